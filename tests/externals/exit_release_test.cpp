// SPDX-License-Identifier: GPL-3.0-or-later
// No block outlives its holders, whichever way Pd leaves: closing the patch,
// "pd quit" (which frees no object), or SIGKILL; before or after the plug-in
// side lets go.
#include <fstream>

#include "tests/externals/pd_fixture.h"

namespace pdtest {
namespace {

enum class Leave { closePatchThenQuit, quit, kill };

struct ExitCase {
  const char* name;
  Leave leave;
  bool pluginLeavesFirst;
};

void PrintTo(const ExitCase& c, std::ostream* os) { *os << c.name; }

const ExitCase kCases[] = {
    {"PluginFirstThenPatchClosed", Leave::closePatchThenQuit, true},
    {"PluginFirstThenPdQuit", Leave::quit, true},
    {"PluginFirstThenPdKilled", Leave::kill, true},
    {"PdQuitThenPlugin", Leave::quit, false},
    {"PdKilledThenPlugin", Leave::kill, false},
};

class ExitRelease : public PdTest, public testing::WithParamInterface<ExitCase> {};

TEST_P(ExitRelease, NoBlockStaysOnceNobodyHoldsIt) {
  const ExitCase& c = GetParam();
  const std::string id = newId("exit");
  const std::string stopFile = folder_.path() + "/stop";
  // The boxes sit in a patch of their own, so that "menuclose" frees them; a
  // second patch polls for the stop file and then closes the first one (when
  // asked) and quits.
  const std::string boxes =
      folder_.write("boxes.pd", {"#X obj 10 10 keltap~ " + id + ";", "#X obj 10 40 kelfeed~ " + id + ";"});
  const std::string quitMessage =
      c.leave == Leave::closePatchThenQuit ? "\\; pd-boxes.pd menuclose 1 \\; pd quit" : "\\; pd quit";
  const std::string control =
      folder_.write("control.pd", {"#X obj 200 10 loadbang;",                 // 0
                                   "#X obj 200 40 metro 20;",                 // 1
                                   "#X msg 200 70 symbol " + stopFile + ";",  // 2
                                   "#X obj 200 100 file isfile;",             // 3
                                   "#X obj 200 130 sel 1;",                   // 4
                                   "#X msg 200 160 " + quitMessage + ";",     // 5
                                   "#X connect 0 0 1 0;", "#X connect 1 0 2 0;", "#X connect 2 0 3 0;",
                                   "#X connect 3 0 4 0;", "#X connect 4 0 5 0;"});

  TestChannel plugin(id, 2048);
  ASSERT_TRUE(plugin.ok());
  PdProcess pd(control, {"-open", boxes});
  ASSERT_TRUE(pd.started());
  ASSERT_TRUE(pd.waitFor("kelfeed : CONNECTED -> VST[" + id + "]", 20s)) << pd.console();
  ASSERT_NE(pd.console().find("keltap " + id + ": SUCCESS CONNECT VST"), std::string::npos) << pd.console();

  if (c.pluginLeavesFirst) {
    plugin.release();
    EXPECT_TRUE(channelObjectExists(id)) << "Pd still holds the channel";
  }
  if (c.leave == Leave::kill) {
    pd.kill();
  } else {
    std::ofstream(stopFile) << "stop\n";
    ASSERT_EQ(pd.waitExit(20s), 0) << pd.console();
  }
  if (!c.pluginLeavesFirst) {
    // The plug-in side still holds it: nothing may take it away.
    EXPECT_TRUE(channelObjectExists(id));
    plugin.release();
  } else if (c.leave == Leave::kill) {
    // Nothing ran in Pd: the name goes with the next open of any channel.
    platform::SharedMemory unrelated;
    EXPECT_FALSE(platform::SharedMemory::openExisting(uniqueId("unrelated"), channel::kChannelBytes, unrelated));
  }
  // Checked straight away: no open on our side has swept anything yet, so for
  // "pd quit" this is Pd's own doing.
  EXPECT_FALSE(channelObjectExists(id)) << pd.console();
}

INSTANTIATE_TEST_SUITE_P(Externals, ExitRelease, testing::ValuesIn(kCases),
                         [](const auto& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace pdtest
