// SPDX-License-Identifier: GPL-3.0-or-later
// What stands on a channel's names besides our own live blocks: things that
// must never be used or followed, blocks nobody holds any more, a block that
// stays locked, and holders coming and going while others join.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "channel/channel_layout.h"
#include "platform/shared_memory.h"
#include "tests/channel/holder_process.h"

namespace {

using platform::SharedMemory;
using Failure = SharedMemory::Failure;
constexpr std::size_t kSize = channel::kChannelBytes;

std::string uniqueId(const std::string& tag) {
  static int next = 0;
  return "guard-" + tag + "-" + std::to_string(getpid()) + "-" + std::to_string(next++);
}

std::string pathOf(const std::string& id, unsigned candidate = 0) {
  return "/dev/shm" + SharedMemory::objectName(id, candidate);
}

bool exists(const std::string& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0;
}

double secondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// A file of ours put on a channel name by hand, held with `lock` (0 for none)
// through a descriptor of its own, as another holder would hold it.
class RawObject {
 public:
  RawObject(const std::string& path, mode_t mode, off_t size, int lock) : path_(path) {
    fd_ = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd_ < 0) return;
    ok_ = fchmod(fd_, mode) == 0 && ftruncate(fd_, size) == 0 && (lock == 0 || flock(fd_, lock | LOCK_NB) == 0);
  }
  ~RawObject() {
    if (fd_ >= 0) close(fd_);
    unlink(path_.c_str());
  }
  RawObject(const RawObject&) = delete;
  RawObject& operator=(const RawObject&) = delete;
  bool ok() const { return ok_; }
  void unlock() { flock(fd_, LOCK_UN); }

 private:
  std::string path_;
  int fd_ = -1;
  bool ok_ = false;
};

// Things on the primary name that are not a usable block of ours. Each pushes
// the channel to the first spare name, for the creator and the opener alike,
// and stays untouched.
using Keep = std::vector<std::unique_ptr<RawObject>>;
struct Squat {
  const char* name;
  // Puts the thing on `path`; `elsewhere` is another live block of ours.
  std::function<bool(const std::string& path, const std::string& elsewhere, Keep& keep)> make;
};

void PrintTo(const Squat& s, std::ostream* os) { *os << s.name; }

bool held(const std::string& path, mode_t mode, off_t size, Keep& keep) {
  keep.push_back(std::make_unique<RawObject>(path, mode, size, LOCK_SH));
  return keep.back()->ok();
}

const Squat kSquats[] = {
    {"LinkToAnotherBlock",
     [](const std::string& p, const std::string& to, Keep&) { return symlink(to.c_str(), p.c_str()) == 0; }},
    {"DanglingLink",
     [](const std::string& p, const std::string&, Keep&) { return symlink("/nowhere", p.c_str()) == 0; }},
    {"Fifo", [](const std::string& p, const std::string&, Keep&) { return mkfifo(p.c_str(), 0600) == 0; }},
    {"Directory", [](const std::string& p, const std::string&, Keep&) { return mkdir(p.c_str(), 0700) == 0; }},
    {"HeldWrongSize", [](const std::string& p, const std::string&, Keep& k) { return held(p, 0600, 4096, k); }},
    {"HeldWrongMode", [](const std::string& p, const std::string&, Keep& k) { return held(p, 0644, kSize, k); }},
};

class SquattedPrimary : public testing::TestWithParam<Squat> {};

TEST_P(SquattedPrimary, ChannelMovesToTheFirstSpareAndBothSidesMeetThere) {
  const std::string id = uniqueId("squat");
  const std::string elsewhere = uniqueId("target");
  // A live block of ours under another identifier: a link must not lead there.
  SharedMemory target;
  ASSERT_EQ(SharedMemory::createOrJoin(elsewhere, kSize, target), SharedMemory::Outcome::created);
  static_cast<int*>(target.map())[0] = 4242;

  Keep keep;
  const std::string primary = pathOf(id);
  ASSERT_TRUE(GetParam().make(primary, pathOf(elsewhere), keep)) << std::strerror(errno);

  const auto start = std::chrono::steady_clock::now();
  SharedMemory plugin, pd;
  ASSERT_EQ(SharedMemory::createOrJoin(id, kSize, plugin), SharedMemory::Outcome::created);
  EXPECT_EQ(plugin.name(), SharedMemory::objectName(id, 1));
  ASSERT_TRUE(SharedMemory::openExisting(id, kSize, pd));
  EXPECT_EQ(pd.name(), SharedMemory::objectName(id, 1));
  EXPECT_LT(secondsSince(start), 0.5);
  auto* a = static_cast<int*>(plugin.map());
  auto* b = static_cast<int*>(pd.map());
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(a[0], 0) << "a fresh block, not the one the link points at";
  a[1] = 99;
  EXPECT_EQ(b[1], 99);
  EXPECT_EQ(static_cast<int*>(target.address())[0], 4242);
  EXPECT_TRUE(exists(primary)) << "what stood there is left alone";

  plugin.close();
  pd.close();
  EXPECT_FALSE(exists(pathOf(id, 1)));
  EXPECT_TRUE(exists(primary));
  if (keep.empty() && unlink(primary.c_str()) != 0) rmdir(primary.c_str());
}

INSTANTIATE_TEST_SUITE_P(Names, SquattedPrimary, testing::ValuesIn(kSquats),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(FailureTexts, EveryFailureHasItsOwnText) {
  const Failure all[] = {Failure::none,      Failure::badName,   Failure::absent,          Failure::foreignOwner,
                         Failure::wrongMode, Failure::wrongSize, Failure::notSharedMemory, Failure::busy,
                         Failure::system};
  std::set<std::string> texts;
  for (Failure f : all) {
    const std::string text = SharedMemory::describe(f);
    EXPECT_FALSE(text.empty());
    EXPECT_EQ(text.find('\n'), std::string::npos);
    texts.insert(text);
  }
  EXPECT_EQ(texts.size(), std::size(all));
}

// A system failure keeps the system's own reason.
TEST(FailureTexts, SystemFailureSaysWhatTheSystemSaid) {
  const std::string id = uniqueId("nofiles");
  const pid_t pid = fork();
  if (pid == 0) {
    SharedMemory memory;
    // Every descriptor number below the limit in use: none is left to open.
    int lowestFree = open("/dev/null", O_RDONLY);
    while (lowestFree >= 0 && lowestFree < 3) lowestFree = open("/dev/null", O_RDONLY);
    close(lowestFree);
    rlimit few{static_cast<rlim_t>(lowestFree), static_cast<rlim_t>(lowestFree)};
    setrlimit(RLIMIT_NOFILE, &few);
    const bool failed = SharedMemory::createOrJoin(id, kSize, memory) == SharedMemory::Outcome::failed;
    const bool right =
        memory.failure() == Failure::system &&
        memory.reason() == std::string(SharedMemory::describe(Failure::system)) + ": " + std::strerror(EMFILE);
    _exit(failed && right ? 0 : 1);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  SharedMemory memory;
  EXPECT_EQ(SharedMemory::createOrJoin(id, kSize, memory), SharedMemory::Outcome::created);
  EXPECT_EQ(memory.reason(), SharedMemory::describe(Failure::none));
}

TEST(SquattedNames, EveryCandidateTakenFailsAtOnceWithTheReasonAndOtherIdentifiersWork) {
  const std::string id = uniqueId("full");
  for (unsigned k = 0; k < SharedMemory::kCandidates; ++k) ASSERT_EQ(mkfifo(pathOf(id, k).c_str(), 0600), 0);
  const auto start = std::chrono::steady_clock::now();
  SharedMemory memory;
  EXPECT_EQ(SharedMemory::createOrJoin(id, kSize, memory), SharedMemory::Outcome::failed);
  EXPECT_EQ(memory.failure(), Failure::notSharedMemory);
  EXPECT_FALSE(SharedMemory::openExisting(id, kSize, memory));
  EXPECT_EQ(memory.failure(), Failure::notSharedMemory);
  EXPECT_LT(secondsSince(start), 0.5);
  EXPECT_STRNE(SharedMemory::describe(memory.failure()), SharedMemory::describe(Failure::absent));

  SharedMemory other;
  EXPECT_EQ(SharedMemory::createOrJoin(uniqueId("free"), kSize, other), SharedMemory::Outcome::created);
  for (unsigned k = 0; k < SharedMemory::kCandidates; ++k) unlink(pathOf(id, k).c_str());
}

// Things of ours that nobody holds are leftovers, whatever their shape.
TEST(SquattedNames, UnheldObjectOfOursIsReplaced) {
  const std::string id = uniqueId("stale");
  RawObject leftover(pathOf(id), 0644, 100, 0);
  ASSERT_TRUE(leftover.ok());
  SharedMemory memory;
  ASSERT_EQ(SharedMemory::createOrJoin(id, kSize, memory), SharedMemory::Outcome::created);
  EXPECT_EQ(memory.name(), SharedMemory::objectName(id));
  struct stat st {};
  ASSERT_EQ(stat(pathOf(id).c_str(), &st), 0);
  EXPECT_EQ(static_cast<std::size_t>(st.st_size), kSize);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
}

// Another of our processes that holds a block exclusively (stopped while
// removing it) delays us by about a second at most.
TEST(SquattedNames, ExclusivelyLockedBlockGivesUpAfterAboutASecond) {
  const std::string id = uniqueId("busy");
  RawObject stuck(pathOf(id), 0600, kSize, LOCK_EX);
  ASSERT_TRUE(stuck.ok());
  SharedMemory memory;
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(SharedMemory::createOrJoin(id, kSize, memory), SharedMemory::Outcome::failed);
  const double createSeconds = secondsSince(start);
  EXPECT_EQ(memory.failure(), Failure::busy);
  start = std::chrono::steady_clock::now();
  EXPECT_FALSE(SharedMemory::openExisting(id, kSize, memory));
  const double openSeconds = secondsSince(start);
  EXPECT_EQ(memory.failure(), Failure::busy);
  // About a second; the upper bound leaves room for a loaded machine.
  EXPECT_GE(createSeconds, 0.9);
  EXPECT_LT(createSeconds, 2.0);
  EXPECT_GE(openSeconds, 0.9);
  EXPECT_LT(openSeconds, 2.0);

  start = std::chrono::steady_clock::now();
  SharedMemory other;
  EXPECT_EQ(SharedMemory::createOrJoin(uniqueId("free"), kSize, other), SharedMemory::Outcome::created);
  EXPECT_LT(secondsSince(start), 0.5) << "other identifiers do not wait";

  stuck.unlock();  // nobody holds it now: a leftover
  EXPECT_EQ(SharedMemory::createOrJoin(id, kSize, memory), SharedMemory::Outcome::created);
}

pid_t spawnHolder(const std::string& id) {
  return channel_test::forkHolder([&](SharedMemory& memory) {
    return SharedMemory::createOrJoin(id, kSize, memory) != SharedMemory::Outcome::failed;
  });
}

TEST(StaleBlocks, KilledHoldersBlockGoesWithTheNextOpenOfAnyChannel) {
  const std::string dead = uniqueId("dead");
  const std::string alive = uniqueId("alive");
  const pid_t victim = spawnHolder(dead);
  const pid_t survivor = spawnHolder(alive);
  ASSERT_GT(victim, 0);
  ASSERT_GT(survivor, 0);
  kill(victim, SIGKILL);
  waitpid(victim, nullptr, 0);
  // Another test process may sweep first; either way it is gone once we
  // have opened something unrelated.
  SharedMemory unrelated;
  EXPECT_FALSE(SharedMemory::openExisting(uniqueId("unrelated"), kSize, unrelated));
  EXPECT_FALSE(exists(pathOf(dead)));
  EXPECT_TRUE(exists(pathOf(alive))) << "a held block is never swept";
  SharedMemory joined;
  EXPECT_TRUE(SharedMemory::openExisting(alive, kSize, joined));
  kill(survivor, SIGKILL);
  waitpid(survivor, nullptr, 0);
  joined.close();  // now the last holder
  EXPECT_FALSE(exists(pathOf(alive)));
}

TEST(StaleBlocks, SweepRemovesOnlyOurUnheldRegularObjects) {
  const std::string id = uniqueId("sweep");
  RawObject unheld(pathOf(id, 3), 0600, kSize, 0);
  RawObject held(pathOf(id, 4), 0600, kSize, LOCK_SH);
  ASSERT_TRUE(unheld.ok());
  ASSERT_TRUE(held.ok());
  ASSERT_EQ(mkfifo(pathOf(id, 5).c_str(), 0600), 0);
  EXPECT_GE(SharedMemory::sweepStale(), 1);
  EXPECT_FALSE(exists(pathOf(id, 3)));
  EXPECT_TRUE(exists(pathOf(id, 4)));
  EXPECT_TRUE(exists(pathOf(id, 5)));
  unlink(pathOf(id, 5).c_str());
}

TEST(ReleaseHold, LetsGoOfTheNameAndKeepsTheMemory) {
  const std::string id = uniqueId("exit");
  SharedMemory first, second;
  ASSERT_EQ(SharedMemory::createOrJoin(id, kSize, first), SharedMemory::Outcome::created);
  ASSERT_TRUE(SharedMemory::openExisting(id, kSize, second));
  auto* a = static_cast<int*>(first.map());
  auto* b = static_cast<int*>(second.map());
  ASSERT_NE(b, nullptr);
  second.releaseHold();
  EXPECT_FALSE(second.isOpen());
  EXPECT_EQ(second.address(), b);
  EXPECT_TRUE(exists(pathOf(id))) << "the other holder is still there";
  a[3] = 17;
  EXPECT_EQ(b[3], 17) << "the memory stays mapped";
  first.releaseHold();
  EXPECT_FALSE(exists(pathOf(id)));
  b[4] = 5;  // still writable after the name went
  EXPECT_EQ(a[4], 5);
  first.releaseHold();  // twice is harmless
  first.close();
  second.close();
  EXPECT_EQ(second.address(), nullptr);
}

// Holders come and go in several processes while others join. A hold must
// always be on the block its name leads to: a joiner that kept a block whose
// last holder was unlinking it, or two creators making two blocks, would show
// up as a second hold on the same name that sees other memory.
TEST(Churn, EveryHoldIsTheBlockItsNameLeadsTo) {
  const std::string id = uniqueId("churn");
  constexpr int kProcesses = 3;
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
  std::vector<pid_t> children;
  for (int p = 0; p < kProcesses; ++p) {
    const pid_t pid = fork();
    if (pid == 0) {
      int rounds = 0, splits = 0, failures = 0;
      while (std::chrono::steady_clock::now() < until) {
        SharedMemory mine, check;
        if (SharedMemory::createOrJoin(id, kSize, mine) == SharedMemory::Outcome::failed) {
          ++failures;
          continue;
        }
        auto* words = static_cast<volatile int*>(mine.map());
        if (!words || !SharedMemory::openExisting(id, kSize, check)) {
          ++splits;
          continue;
        }
        auto* seen = static_cast<volatile int*>(check.map());
        const int marker = (getpid() << 8) | (rounds & 0xff);
        words[16 + p] = marker;
        if (!seen || seen[16 + p] != marker) ++splits;
        ++rounds;
      }
      std::printf("process %d: %d rounds, %d splits, %d failures\n", p, rounds, splits, failures);
      std::fflush(stdout);
      _exit(splits == 0 && failures == 0 && rounds > 20 ? 0 : 1);
    }
    children.push_back(pid);
  }
  for (pid_t pid : children) {
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  SharedMemory probe;
  EXPECT_FALSE(SharedMemory::openExisting(id, kSize, probe));
  for (unsigned k = 0; k < SharedMemory::kCandidates; ++k) EXPECT_FALSE(exists(pathOf(id, k)));
}

}  // namespace
