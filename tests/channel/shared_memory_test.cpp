// SPDX-License-Identifier: GPL-3.0-or-later
// The named channel's lifetime across processes: create-or-join, open-only,
// the last holder freeing the name, and holders that crashed.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <set>
#include <string>

#include "channel/channel_layout.h"
#include "platform/shared_memory.h"
#include "tests/channel/holder_process.h"

namespace {

using platform::SharedMemory;
constexpr std::size_t kSize = channel::kChannelBytes;

// The process id keeps separate test runs apart. There is no counter, so a tag gives the same
// identifier on every call within one process, and each test here uses its own tag so that their
// blocks never meet.
std::string uniqueId(const char* tag) { return std::string("shm-test-") + tag + "-" + std::to_string(getpid()); }

// Looks only at the primary name, candidate 0, under /dev/shm, where POSIX shared memory objects
// show up as files on Linux. Unlike lstat, stat follows a link.
bool nameExists(const std::string& id) {
  struct stat st {};
  return stat(("/dev/shm" + SharedMemory::objectName(id)).c_str(), &st) == 0;
}

// A child process that creates the channel, writes a marker and then waits to
// be killed.
pid_t spawnHolder(const std::string& id, int marker) {
  return channel_test::forkHolder([&](SharedMemory& memory) {
    // Returns false when the channel can be neither created nor joined, or cannot be mapped. The
    // marker is written only once the block is mapped.
    if (SharedMemory::createOrJoin(id, kSize, memory) == SharedMemory::Outcome::failed || !memory.map()) return false;
    static_cast<int*>(memory.address())[0] = marker;
    return true;
  });
}

using channel_test::killHolder;

// Each SharedMemory in the first two calls gets its own result for the same name: the first
// creates and the second joins. 0.25f is exactly representable, so an exact float comparison is
// sound.
TEST(SharedMemory, CreateThenJoinSeesTheSameBlock) {
  const std::string id = uniqueId("join");
  SharedMemory first, second, third;
  ASSERT_EQ(SharedMemory::createOrJoin(id, kSize, first), SharedMemory::Outcome::created);
  ASSERT_EQ(SharedMemory::createOrJoin(id, kSize, second), SharedMemory::Outcome::joined);
  ASSERT_TRUE(SharedMemory::openExisting(id, kSize, third));
  auto* a = static_cast<float*>(first.map());
  auto* c = static_cast<float*>(third.map());
  ASSERT_NE(a, nullptr);
  ASSERT_NE(c, nullptr);
  a[100] = 0.25f;
  EXPECT_EQ(c[100], 0.25f);
}

TEST(SharedMemory, OpenOnlyFailsWhenNobodyCreatedTheName) {
  SharedMemory memory;
  EXPECT_FALSE(SharedMemory::openExisting(uniqueId("absent"), kSize, memory));
  EXPECT_FALSE(memory.isOpen());
  EXPECT_EQ(memory.failure(), SharedMemory::Failure::absent);
}

// The inner scope matters. Destroying second and probe at its end drops the last holds, and only
// then may the name disappear.
TEST(SharedMemory, LastReleaseFreesTheNameAndTheNextCreationIsZeroed) {
  const std::string id = uniqueId("release");
  {
    SharedMemory first, second;
    ASSERT_EQ(SharedMemory::createOrJoin(id, kSize, first), SharedMemory::Outcome::created);
    ASSERT_TRUE(SharedMemory::openExisting(id, kSize, second));
    // This 1234 at int index 7 is what the fresh block below must not show.
    static_cast<int*>(first.map())[7] = 1234;
    first.close();
    EXPECT_TRUE(nameExists(id)) << "a holder is still there";
    SharedMemory probe;
    EXPECT_TRUE(SharedMemory::openExisting(id, kSize, probe));
  }
  EXPECT_FALSE(nameExists(id));
  SharedMemory probe;
  EXPECT_FALSE(SharedMemory::openExisting(id, kSize, probe));
  SharedMemory fresh;
  ASSERT_EQ(SharedMemory::createOrJoin(id, kSize, fresh), SharedMemory::Outcome::created);
  EXPECT_EQ(static_cast<int*>(fresh.map())[7], 0);
}

// The holder runs in another process, so releasing our own hold must leave its block and name in
// place. Once it is killed without releasing, the leftover block must not be joined.
TEST(SharedMemory, AnotherProcessHoldsTheChannelUntilItIsKilled) {
  const std::string id = uniqueId("crash");
  const pid_t holder = spawnHolder(id, 77);
  ASSERT_GT(holder, 0);
  {
    SharedMemory memory;
    ASSERT_TRUE(SharedMemory::openExisting(id, kSize, memory));
    EXPECT_EQ(static_cast<int*>(memory.map())[0], 77);
  }
  EXPECT_TRUE(nameExists(id)) << "our release must not free a block the holder still has";
  killHolder(holder);  // dies holding the channel: no release runs
  SharedMemory memory;
  EXPECT_FALSE(SharedMemory::openExisting(id, kSize, memory)) << "a name nobody holds counts as absent";
  EXPECT_EQ(memory.failure(), SharedMemory::Failure::absent);
  // The same SharedMemory that just failed is reused for a creation.
  ASSERT_EQ(SharedMemory::createOrJoin(id, kSize, memory), SharedMemory::Outcome::created);
  EXPECT_EQ(static_cast<int*>(memory.map())[0], 0) << "a fresh block, not the dead holder's";
}

TEST(SharedMemory, BlocksAreReadableByTheirUserOnly) {
  const std::string id = uniqueId("mode");
  SharedMemory memory;
  ASSERT_EQ(SharedMemory::createOrJoin(id, kSize, memory), SharedMemory::Outcome::created);
  struct stat st {};
  ASSERT_EQ(stat(("/dev/shm" + SharedMemory::objectName(id)).c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(st.st_uid, geteuid());
}

// The identifiers come in pairs that a naive escaping would merge: "a/b" and "a%2Fb", "a b" and
// "a%20b", case, an embedded NUL (a std::string of length 3), "..", "/" and bytes beyond ASCII.
// The set size must equal the 18 inputs.
TEST(ObjectName, IsInjectiveAndStaysInsideTheNamespace) {
  const std::string identifiers[] = {"a/b",
                                     "a%2Fb",
                                     "a b",
                                     "a%20b",
                                     "a_b",
                                     "a-b",
                                     "a.b",
                                     "A",
                                     "a",
                                     "\xc3\xa9t\xc3\xa9",
                                     "\xff",
                                     "\x01",
                                     std::string("x\0y", 3),
                                     "..",
                                     "/",
                                     "%",
                                     "lock",
                                     std::string(32, '\xff')};
  std::set<std::string> names;
  for (const std::string& id : identifiers) {
    const std::string name = SharedMemory::objectName(id);
    ASSERT_FALSE(name.empty()) << id;
    EXPECT_EQ(name[0], '/');
    EXPECT_EQ(name.find('/', 1), std::string::npos) << name;
    EXPECT_LE(name.size(), 255u);
    names.insert(name);
  }
  EXPECT_EQ(names.size(), std::size(identifiers));
  // Asking again for "lock" gives a name already in the set, so the mapping is deterministic.
  EXPECT_EQ(names.count(SharedMemory::objectName("lock")), 1u);
  // The spare names of every identifier join the set without meeting any
  // other identifier's names.
  for (const std::string& id : identifiers) {
    // Spare candidates run from 1 to kCandidates - 1. The final size check, 18 × kCandidates,
    // holds only if no spare equals any primary or any other spare.
    for (unsigned k = 1; k < SharedMemory::kCandidates; ++k) {
      const std::string spare = SharedMemory::objectName(id, k);
      ASSERT_FALSE(spare.empty());
      EXPECT_EQ(spare.find('/', 1), std::string::npos);
      // This bound leaves out the leading slash.
      EXPECT_LE(spare.size() - 1, 255u);
      names.insert(spare);
    }
  }
  EXPECT_EQ(names.size(), std::size(identifiers) * SharedMemory::kCandidates);
  // A candidate index equal to kCandidates is out of range and gives an empty name.
  EXPECT_EQ(SharedMemory::objectName("a", SharedMemory::kCandidates), "");
}

// Both refusals leave memory unopened with badName. An identifier of 255 bytes cannot fit once the
// leading slash and any encoding are added.
TEST(ObjectName, RefusesTheEmptyIdentifierAndNamesTooLongToExist) {
  EXPECT_EQ(SharedMemory::objectName(""), "");
  EXPECT_EQ(SharedMemory::objectName(std::string(255, 'a')), "");
  SharedMemory memory;
  EXPECT_EQ(SharedMemory::createOrJoin("", kSize, memory), SharedMemory::Outcome::failed);
  EXPECT_EQ(SharedMemory::createOrJoin(std::string(255, '\xee'), kSize, memory), SharedMemory::Outcome::failed);
  EXPECT_FALSE(memory.isOpen());
  EXPECT_EQ(memory.failure(), SharedMemory::Failure::badName);
  // The longest name that can take every spare suffix is accepted.
  const std::string longest(255 - 3 - (SharedMemory::objectName("a").size() - 2), 'a');
  // longest is derived from objectName("a") less two characters, with three more held back for
  // spare suffixes. One more character makes it refused, and even its last spare stays within 255
  // characters after the slash.
  EXPECT_FALSE(SharedMemory::objectName(longest).empty());
  EXPECT_EQ(SharedMemory::objectName(longest + "a"), "");
  EXPECT_LE(SharedMemory::objectName(longest, SharedMemory::kCandidates - 1).size() - 1, 255u);
}

// Both identifiers are created rather than joined, and the 5 written through one stays invisible
// through the other.
TEST(SharedMemory, IdentifiersThatDifferOnlyInEncodedBytesGetDifferentBlocks) {
  const std::string base = uniqueId("enc");
  SharedMemory slash, percent;
  ASSERT_EQ(SharedMemory::createOrJoin(base + "/x", kSize, slash), SharedMemory::Outcome::created);
  ASSERT_EQ(SharedMemory::createOrJoin(base + "%2Fx", kSize, percent), SharedMemory::Outcome::created);
  static_cast<int*>(slash.map())[0] = 5;
  EXPECT_EQ(static_cast<int*>(percent.map())[0], 0);
}

}  // namespace
