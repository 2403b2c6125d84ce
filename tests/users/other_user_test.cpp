// SPDX-License-Identifier: GPL-3.0-or-later
// Another local user puts things on a user's channel names in /dev/shm: lock
// files, objects of any mode held with any lock, links. None of it may block,
// deny or redirect the user's channels, or make anybody wait for long.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "channel/channel_layout.h"
#include "platform/shared_memory.h"
#include "plugin/kelbra.h"
#include "tests/plugin/test_support.h"
#include "tests/users/private_shm.h"

namespace userstest {
namespace {

using namespace std::chrono_literals;
using platform::SharedMemory;
constexpr std::size_t kSize = channel::kChannelBytes;

long millisecondsSince(std::chrono::steady_clock::time_point start) {
  return static_cast<long>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count());
}

// The number printed after `key=` in `text`, or -1.
long valueAfter(const std::string& text, const std::string& key) {
  const auto at = text.find(key + "=");
  return at == std::string::npos ? -1 : std::strtol(text.c_str() + at + key.size() + 1, nullptr, 10);
}

// The owner's holder: creates or joins `id`, maps it, writes `marker` into
// word 1 and reports its name, the time the call took and "held".
std::unique_ptr<Actor> holder(const std::string& id, int marker) {
  return std::make_unique<Actor>(owner(), [=] {
    SharedMemory memory;
    const auto start = std::chrono::steady_clock::now();
    const auto outcome = SharedMemory::createOrJoin(id, kSize, memory);
    const long took = millisecondsSince(start);
    if (outcome == SharedMemory::Outcome::failed || !memory.map()) {
      std::printf("failed: %s\n", SharedMemory::describe(memory.failure()));
      return 1;
    }
    static_cast<int*>(memory.address())[1] = marker;
    std::printf("name=%s took_ms=%ld\nheld\n", memory.name().c_str(), took);
    for (;;) pause();
  });
}

// The owner's second party (as Pd): opens `id` and answers 0 when it sees
// `marker`.
int openAndSee(const std::string& id, int marker) {
  Actor pd(owner(), [=] {
    SharedMemory memory;
    if (!SharedMemory::openExisting(id, kSize, memory) || !memory.map()) {
      std::printf("open failed: %s\n", SharedMemory::describe(memory.failure()));
      return 1;
    }
    std::printf("name=%s word=%d\n", memory.name().c_str(), static_cast<int*>(memory.address())[1]);
    return static_cast<int*>(memory.address())[1] == marker ? 0 : 2;
  });
  const int code = pd.wait(10s);
  EXPECT_EQ(code, 0) << pd.output();
  return code;
}

struct ForeignCase {
  const char* name;
  enum { lockFile, primary, link } where;
  mode_t mode;
  int lock;
  unsigned expectedCandidate;  // where the owner's channel ends up
};

void PrintTo(const ForeignCase& c, std::ostream* os) { *os << c.name; }

const ForeignCase kForeign[] = {
    {"LockFile0666HeldExclusively", ForeignCase::lockFile, 0666, LOCK_EX, 0},
    {"LockFile0600HeldExclusively", ForeignCase::lockFile, 0600, LOCK_EX, 0},
    {"Object0666HeldExclusively", ForeignCase::primary, 0666, LOCK_EX, 1},
    {"Object0600HeldExclusively", ForeignCase::primary, 0600, LOCK_EX, 1},
    {"Object0666HeldShared", ForeignCase::primary, 0666, LOCK_SH, 1},
    {"Object0644NotHeld", ForeignCase::primary, 0644, 0, 1},
    {"LinkToTheOwnersOtherChannel", ForeignCase::link, 0, 0, 1},
};

class ForeignObject : public OtherUser, public testing::WithParamInterface<ForeignCase> {};

TEST_P(ForeignObject, NeitherBlocksNorDeniesNorRedirects) {
  const ForeignCase& c = GetParam();
  const std::string id = "chan";
  // The owner's other channel, which a link would lead to.
  auto elsewhere = holder("elsewhere", 4242);
  ASSERT_TRUE(elsewhere->waitFor("held", 10s)) << elsewhere->output();

  std::string squatted;
  std::unique_ptr<Actor> squatter;
  if (c.where == ForeignCase::lockFile) {
    squatted = "/dev/shm/kelbra." + std::to_string(owner().uid) + ".lock";
    squatter = squat({squatted}, c.mode, c.lock);
  } else if (c.where == ForeignCase::primary) {
    squatted = pathFor(owner(), id);
    squatter = squat({squatted}, c.mode, c.lock);
  } else {
    squatted = pathFor(owner(), id);
    squatter = squat({squatted}, 0, 0, pathFor(owner(), "elsewhere"));
  }
  ASSERT_TRUE(squatter->waitFor("ready", 10s)) << squatter->output();

  auto plugin = holder(id, 777);
  ASSERT_TRUE(plugin->waitFor("held", 5s)) << plugin->output();
  const std::string expectedName = pathFor(owner(), id, c.expectedCandidate).substr(std::strlen("/dev/shm"));
  EXPECT_NE(plugin->output().find("name=" + expectedName + " "), std::string::npos) << plugin->output();
  // Measured here: under 10 ms; the bound leaves room for a loaded machine.
  const long took = valueAfter(plugin->output(), "took_ms");
  EXPECT_GE(took, 0);
  EXPECT_LT(took, 500);

  openAndSee(id, 777);  // Pd's side meets the plug-in's block, not the link's

  // The other user cannot get at the owner's block.
  const std::string block = pathFor(owner(), id, c.expectedCandidate);
  Actor intruder(other(), [=] { return open(block.c_str(), O_RDWR) < 0 && errno == EACCES ? 0 : 1; });
  EXPECT_EQ(intruder.wait(5s), 0);
  EXPECT_TRUE(ownedBy(squatted, other())) << "the other user's object is left as it was";
}

INSTANTIATE_TEST_SUITE_P(Users, ForeignObject, testing::ValuesIn(kForeign),
                         [](const auto& p) { return std::string(p.param.name); });

struct FullCase {
  const char* name;
  mode_t mode;
  int lock;
};

void PrintTo(const FullCase& c, std::ostream* os) { *os << c.name; }

class EveryNameForeign : public OtherUser, public testing::WithParamInterface<FullCase> {};

// With every candidate name squatted the identifier is lost, at once and with
// the reason, while the owner's other identifiers work.
TEST_P(EveryNameForeign, FailsWithinASecondWithTheReason) {
  const std::string id = "lost";
  std::vector<std::string> paths;
  for (unsigned k = 0; k < SharedMemory::kCandidates; ++k) paths.push_back(pathFor(owner(), id, k));
  paths.push_back("/dev/shm/kelbra." + std::to_string(owner().uid) + ".lock");
  auto squatter = squat(paths, GetParam().mode, GetParam().lock);
  ASSERT_TRUE(squatter->waitFor("ready", 10s)) << squatter->output();

  Actor attempt(owner(), [&] {
    SharedMemory memory;
    auto start = std::chrono::steady_clock::now();
    const bool created = SharedMemory::createOrJoin(id, kSize, memory) != SharedMemory::Outcome::failed;
    std::printf("create_ms=%ld create_failure=%d\n", millisecondsSince(start), static_cast<int>(memory.failure()));
    start = std::chrono::steady_clock::now();
    const bool opened = SharedMemory::openExisting(id, kSize, memory);
    std::printf("open_ms=%ld open_failure=%d\n", millisecondsSince(start), static_cast<int>(memory.failure()));
    SharedMemory fine;
    const bool other = SharedMemory::createOrJoin("fine", kSize, fine) == SharedMemory::Outcome::created;
    std::printf("other_identifier=%d\n", other ? 1 : 0);
    return created || opened ? 1 : 0;
  });
  ASSERT_EQ(attempt.wait(10s), 0) << attempt.output();
  const std::string& out = attempt.output();
  const int foreign = static_cast<int>(SharedMemory::Failure::foreignOwner);
  EXPECT_EQ(valueAfter(out, "create_failure"), foreign) << out;
  EXPECT_EQ(valueAfter(out, "open_failure"), foreign) << out;
  std::printf("create %ld ms, open %ld ms\n", valueAfter(out, "create_ms"), valueAfter(out, "open_ms"));
  EXPECT_LT(valueAfter(out, "create_ms"), 1000) << out;
  EXPECT_LT(valueAfter(out, "open_ms"), 1000) << out;
  EXPECT_EQ(valueAfter(out, "other_identifier"), 1) << out;
  for (const std::string& path : paths) EXPECT_TRUE(ownedBy(path, other())) << path;
}

INSTANTIATE_TEST_SUITE_P(Users, EveryNameForeign,
                         testing::Values(FullCase{"Mode0600HeldExclusively", 0600, LOCK_EX},
                                         FullCase{"Mode0666HeldExclusively", 0666, LOCK_EX},
                                         FullCase{"Mode0666HeldShared", 0666, LOCK_SH}),
                         [](const auto& p) { return std::string(p.param.name); });

// The plug-in keeps its fixed status text and logs the cause, and takes
// another identifier at once.
TEST_F(OtherUser, PluginShowsItsStatusTextAndLogsTheCause) {
  const std::string id = "taken";
  std::vector<std::string> paths;
  for (unsigned k = 0; k < SharedMemory::kCandidates; ++k) paths.push_back(pathFor(owner(), id, k));
  auto squatter = squat(paths, 0600, LOCK_EX);
  ASSERT_TRUE(squatter->waitFor("ready", 10s)) << squatter->output();

  Actor host(owner(), [&] {
    Kelbra plugin(nullptr);
    auto* editor = new testing_support::RecordingEditor(&plugin);
    plugin.attachEditor(editor);  // owned by the plug-in
    const auto start = std::chrono::steady_clock::now();
    plugin.setConnectionId(id.c_str());
    std::printf("took_ms=%ld\nstatus=%s connected=%d\n", millisecondsSince(start), editor->statuses.back().c_str(),
                plugin.isConnected() ? 1 : 0);
    plugin.setConnectionId("free");
    std::printf("status=%s connected=%d\n", editor->statuses.back().c_str(), plugin.isConnected() ? 1 : 0);
    return 0;
  });
  ASSERT_EQ(host.wait(10s), 0) << host.output();
  const std::string& out = host.output();
  EXPECT_NE(out.find("kelbra " + id + ": " + SharedMemory::describe(SharedMemory::Failure::foreignOwner) + "\n"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("status=Filed CreateFileMapping() connected=0\n"), std::string::npos) << out;
  EXPECT_NE(out.find("status=All succeeded connected=1\n"), std::string::npos) << out;
  EXPECT_LT(valueAfter(out, "took_ms"), 1000) << out;
}

// The sweep takes only the sweeping user's own blocks that nobody holds: not
// a live block, not another user's object on the user's names, and not
// another user's leftovers, even when the sweeping user is root.
TEST_F(OtherUser, SweepTakesKilledHoldersBlockAndNothingOfAnotherUser) {
  auto dead = holder("dead", 1);
  auto alive = holder("alive", 2);
  ASSERT_TRUE(dead->waitFor("held", 5s)) << dead->output();
  ASSERT_TRUE(alive->waitFor("held", 5s)) << alive->output();
  dead->signal(SIGKILL);
  dead->wait(5s);
  EXPECT_TRUE(ownedBy(pathFor(owner(), "dead"), owner())) << "nobody has opened anything since";

  const std::vector<std::string> foreign = {pathFor(owner(), "planted"), pathFor(other(), "leftover"),
                                            pathFor(root(), "planted")};
  auto squatter = squat(foreign, 0600, 0);
  ASSERT_TRUE(squatter->waitFor("ready", 10s)) << squatter->output();
  squatter.reset();  // killed: nobody holds its files now

  Actor next(owner(), [] {
    SharedMemory memory;
    return SharedMemory::openExisting("unrelated", kSize, memory) ? 1 : 0;
  });
  EXPECT_EQ(next.wait(10s), 0) << next.output();
  EXPECT_FALSE(ownedBy(pathFor(owner(), "dead"), owner())) << "swept by the next open";
  EXPECT_TRUE(ownedBy(pathFor(owner(), "alive"), owner())) << "a held block stays";
  EXPECT_EQ(openAndSee("alive", 2), 0);

  SharedMemory::sweepStale();  // as root, which could remove anything
  for (const std::string& path : foreign) EXPECT_TRUE(ownedBy(path, other())) << path;
}

// A host that cannot have its channel still runs and still stops on SIGINT.
#ifdef KELBRA_HOST_PATH
TEST_F(OtherUser, HostConnectsAtOnceAndStopsOnInterrupt) {
  const std::string id = "hosted";
  std::vector<std::string> paths;
  for (unsigned k = 0; k < SharedMemory::kCandidates; ++k) paths.push_back(pathFor(owner(), id, k));
  paths.push_back("/dev/shm/kelbra." + std::to_string(owner().uid) + ".lock");
  auto squatter = squat(paths, 0666, LOCK_EX);
  ASSERT_TRUE(squatter->waitFor("ready", 10s)) << squatter->output();

  // The build tree may sit where the owner cannot reach (below /root): run
  // copies from a folder of the owner's own.
  char folderName[] = "/tmp/kelbra-users-XXXXXX";
  ASSERT_NE(mkdtemp(folderName), nullptr);
  const std::filesystem::path folder = folderName;
  const std::string hostCopy = folder / "kelbra-host", pluginCopy = folder / "kelbra.so";
  std::filesystem::copy_file(KELBRA_HOST_PATH, hostCopy);
  std::filesystem::copy_file(KELBRA_PLUGIN_PATH, pluginCopy);
  ASSERT_EQ(chown(folderName, owner().uid, owner().gid), 0);

  const auto start = std::chrono::steady_clock::now();
  Actor host(owner(), [&] {
    execl(hostCopy.c_str(), hostCopy.c_str(), "--plugin", pluginCopy.c_str(), "--id", id.c_str(), "--seconds", "60",
          "--quiet", static_cast<char*>(nullptr));
    std::printf("exec failed: %s\n", std::strerror(errno));
    return 127;
  });
  // The header comes once the identifier has been tried.
  ASSERT_TRUE(host.waitFor("| identifier " + id, 10s)) << host.output();
  const long startup = millisecondsSince(start);
  host.signal(SIGINT);
  const auto interrupted = std::chrono::steady_clock::now();
  EXPECT_EQ(host.wait(5s), 0) << host.output();
  const long stopping = millisecondsSince(interrupted);
  const std::string& out = host.output();
  EXPECT_NE(out.find("kelbra " + id + ": " + SharedMemory::describe(SharedMemory::Failure::foreignOwner)),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("interrupted"), std::string::npos) << out;
  // Measured here: under 10 ms to the header (loading the plug-in included)
  // and under 10 ms to stop; the bounds leave room for a loaded machine.
  std::printf("kelbra-host: %ld ms to its header, %ld ms to stop after SIGINT\n", startup, stopping);
  EXPECT_LT(startup, 3000) << out;
  EXPECT_LT(stopping, 2000) << out;
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
}
#endif

}  // namespace
}  // namespace userstest
