// SPDX-License-Identifier: GPL-3.0-or-later
// The help patches as Pd opens them: every box made and every connection
// drawn, without a word from Pd; the subpatches there; the live example's box
// connected to a plug-in that holds its identifier; the messages and the flag
// documented; the version line of this build.
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/externals/pd_fixture.h"

namespace pdtest {
namespace {

struct HelpCase {
  const char* name;
  std::string connected;             // what the example's box posts when the channel exists
  std::vector<std::string> phrases;  // texts the patch must hold
};

void PrintTo(const HelpCase& c, std::ostream* os) { *os << c.name; }

const std::vector<HelpCase> kCases = {
    {"keltap~",
     "keltap @ID: SUCCESS CONNECT VST",
     {"-adapt - ", "connect - ", "connect <symbol> - ", "disconnect - ", "status - ", "msg 100 556 kelfeed~;"}},
    {"kelfeed~",
     "kelfeed : CONNECTED -> VST[@ID]",
     {"-adapt - ", "connect - ", "connect <symbol> - ", "disconnect - ", "status - ", "msg 100 556 keltap~;",
      "one leg takes one latency", "the round trip through the plug-in is 2 x latency"}},
};

class HelpPatch : public PdTest, public testing::WithParamInterface<HelpCase> {};

std::string readFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST_P(HelpPatch, OpensCleanAndItsExampleConnects) {
  const HelpCase& c = GetParam();
  std::string patch = readFile(std::string(KELBRA_PD_DIR) + "/" + c.name + "-help.pd");
  ASSERT_FALSE(patch.empty()) << c.name << "-help.pd is not beside the externals";

  // Top left, the class with its one-line description.
  const std::vector<std::string> rows = lines(patch);
  ASSERT_GE(rows.size(), 3u);
  const std::string box = "#X obj 24 14 " + std::string(c.name) + " help;";
  EXPECT_EQ(rows[1], box);
  EXPECT_EQ(rows[2].rfind("#X text ", 0), 0u) << rows[2];
  EXPECT_NE(rows[2].find(" 14 - "), std::string::npos) << rows[2];
  EXPECT_EQ(countLines(patch, "updated for kelbra " KELBRA_VERSION ";"), 1) << "no version line for " KELBRA_VERSION;
  EXPECT_EQ(countLines(patch, "#N canvas 200 60 640 "), 1) << "no reference subpatch";
  for (const auto& phrase : c.phrases) EXPECT_NE(patch.find(phrase), std::string::npos) << phrase;

  // The example's box, on an identifier of this test that a plug-in holds.
  const std::string id = newId("help");
  const auto at = patch.find(box);
  ASSERT_NE(at, std::string::npos);
  patch.replace(at, box.size(), "#X obj 24 14 " + std::string(c.name) + " " + id + ";");
  const std::string help = folder_.path() + "/" + c.name + "-help.pd";
  std::ofstream(help) << patch;
  TestChannel plugin(id, 1024);
  ASSERT_TRUE(plugin.ok());

  // Opened after the help patch: asks each subpatch for its loadbang (Pd says
  // "no such object" for a name that nothing holds), then quits.
  const std::string driver = folder_.write(
      "driver.pd", {"#X obj 20 20 loadbang;",
                    "#X msg 20 50 \\; pd-reference loadbang \\; pd-console-messages loadbang \\; pd-open-beside "
                    "loadbang \\; pd quit;",
                    "#X connect 0 0 1 0;"});
  PdProcess pd(driver, {"-batch", "-open", help});
  ASSERT_TRUE(pd.started());
  ASSERT_EQ(pd.waitExit(60s), 0) << pd.console();
  // The example's connection line, and nothing else: no box that could not be
  // made, no connection that failed, no missing subpatch.
  EXPECT_EQ(lines(pd.console()), std::vector<std::string>{withId(c.connected, id)}) << pd.console();
}

INSTANTIATE_TEST_SUITE_P(BothClasses, HelpPatch, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<HelpCase>& param) {
                           const std::string name = param.param.name;
                           return name.substr(0, name.size() - 1);  // no '~' in a test's name
                         });

}  // namespace
}  // namespace pdtest
