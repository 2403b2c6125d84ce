// SPDX-License-Identifier: GPL-3.0-or-later
// Real Pd (run by the test process, root) beside another user who squats
// channel names, in the private /dev/shm where every object can be counted:
// the boxes name the cause of a lost identifier, follow a channel that moved
// to a spare name, and leave nothing of ours behind once nobody holds it.
#include <sys/file.h>

#include <fstream>

#include "platform/shared_memory.h"
#include "tests/externals/pd_patch.h"
#include "tests/externals/pd_process.h"
#include "tests/externals/test_channel.h"
#include "tests/users/private_shm.h"

namespace userstest {
namespace {

using namespace std::chrono_literals;
using platform::SharedMemory;

class PdBesideOtherUser : public OtherUser {
 protected:
  void SetUp() override {
    OtherUser::SetUp();
    if (pdtest::findPd().empty()) {
      if (testsupport::toolsRequired()) FAIL() << "pd is not installed, and CI=true requires it";
      GTEST_SKIP() << "pd is not installed";
    }
  }

  // The other user squats every name of "lost" and the primary name of
  // "moved"; both flavours of squat are held.
  void squatNames() {
    std::vector<std::string> paths;
    for (unsigned k = 0; k < SharedMemory::kCandidates; ++k) paths.push_back(pathFor(root(), "lost", k));
    paths.push_back(pathFor(root(), "moved"));
    squatter_ = squat(paths, 0666, LOCK_EX);
    ASSERT_TRUE(squatter_->waitFor("ready", 10s)) << squatter_->output();
  }

  // A patch of `boxes` that quits once the file `stop` exists.
  std::string patchWith(const std::vector<std::string>& boxes) {
    std::vector<std::string> lines;
    int y = 10;
    for (const auto& box : boxes) lines.push_back("#X obj 10 " + std::to_string(y += 30) + " " + box + ";");
    const int n = static_cast<int>(boxes.size());
    auto at = [n](int k) { return std::to_string(n + k); };
    lines.insert(lines.end(),
                 {"#X obj 300 10 loadbang;", "#X obj 300 40 metro 20;", "#X msg 300 70 symbol " + stopFile() + ";",
                  "#X obj 300 100 file isfile;", "#X obj 300 130 sel 1;", "#X msg 300 160 \\; pd quit;",
                  "#X connect " + at(0) + " 0 " + at(1) + " 0;", "#X connect " + at(1) + " 0 " + at(2) + " 0;",
                  "#X connect " + at(2) + " 0 " + at(3) + " 0;", "#X connect " + at(3) + " 0 " + at(4) + " 0;",
                  "#X connect " + at(4) + " 0 " + at(5) + " 0;"});
    return folder_.write("boxes.pd", lines);
  }
  std::string stopFile() const { return folder_.path() + "/stop"; }

  pdtest::PatchFolder folder_;
  std::unique_ptr<Actor> squatter_;
};

TEST_F(PdBesideOtherUser, BoxesNameTheCauseFollowTheMovedChannelAndLeaveNothingOnQuit) {
  squatNames();
  pdtest::TestChannel plugin("moved", 2048);
  ASSERT_TRUE(plugin.ok());
  ASSERT_TRUE(ownedBy(pathFor(root(), "moved", 1), root())) << "the plug-in's side moved to the first spare";

  pdtest::PdProcess pd(patchWith({"kelfeed~ lost", "keltap~ lost", "kelfeed~ moved", "keltap~ moved"}));
  ASSERT_TRUE(pd.waitFor("keltap moved: SUCCESS CONNECT VST", 20s)) << pd.console();
  const std::string cause = SharedMemory::describe(SharedMemory::Failure::foreignOwner);
  std::vector<std::string> ours;
  for (const auto& line : pdtest::lines(pd.console()))
    if (line.rfind("kel", 0) == 0) ours.push_back(line);
  const std::vector<std::string> expected = {"kelfeed lost: error! invalid id or fatal error",
                                             "kelfeed lost: " + cause,
                                             "keltap lost: error! invalid id or fatal error",
                                             "keltap lost: " + cause,
                                             "kelfeed : CONNECTED -> VST[moved]",
                                             "keltap moved: SUCCESS CONNECT VST"};
  EXPECT_EQ(ours, expected) << pd.console();

  plugin.release();  // Pd is the last holder now
  EXPECT_EQ(objectsOf(root()).size(), 1u);
  std::ofstream(stopFile()) << "stop\n";
  ASSERT_EQ(pd.waitExit(20s), 0) << pd.console();
  EXPECT_TRUE(objectsOf(root()).empty()) << "pd quit let go of the channel";
  EXPECT_EQ(objectsOf(other()).size(), SharedMemory::kCandidates + 1) << "the other user's objects stay";
}

TEST_F(PdBesideOtherUser, KilledPdLeavesABlockThatTheNextOpenSweeps) {
  squatNames();
  pdtest::TestChannel plugin("moved", 2048);
  ASSERT_TRUE(plugin.ok());
  pdtest::PdProcess pd(patchWith({"kelfeed~ moved", "keltap~ moved"}));
  ASSERT_TRUE(pd.waitFor("keltap moved: SUCCESS CONNECT VST", 20s)) << pd.console();
  plugin.release();
  pd.kill();
  EXPECT_EQ(objectsOf(root()).size(), 1u) << "nothing ran in Pd, and nobody has opened anything since";
  SharedMemory probe;
  EXPECT_FALSE(SharedMemory::openExisting("moved", channel::kChannelBytes, probe));
  EXPECT_EQ(probe.failure(), SharedMemory::Failure::absent);
  EXPECT_TRUE(objectsOf(root()).empty());
  EXPECT_EQ(objectsOf(other()).size(), SharedMemory::kCandidates + 1);
}

}  // namespace
}  // namespace userstest
