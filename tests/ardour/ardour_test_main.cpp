// SPDX-License-Identifier: GPL-3.0-or-later
// Entry of the ardour suites: without ardour (and, for the GUI suite, without
// ardour's GUI or Xvfb) they skip (77), unless CI requires them.
#include <gtest/gtest.h>

#include <cstdio>

#include "tests/ardour/ardour_home.h"
#include "tests/support/child_process.h"
#if KELBRA_ARDOUR_GUI
#include "tests/support/xvfb_server.h"
#endif

namespace {

// What the suite needs and cannot find, or nullptr.
const char* missingTool() {
  if (ardourtest::findArdourLua().empty()) return "ardour (ardour7-lua, ardour-vst-scanner)";
#if KELBRA_ARDOUR_GUI
  if (ardourtest::findArdourGui().empty()) return "ardour's GUI (ardour)";
  if (toolkit_test::XvfbServer::findProgram().empty()) return "Xvfb";
#endif
  return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  if (GTEST_FLAG_GET(list_tests)) return RUN_ALL_TESTS();
  if (const char* missing = missingTool()) {
    if (testsupport::toolsRequired()) {
      std::fprintf(stderr, "%s is not installed, and CI=true requires it\n", missing);
      return 1;
    }
    std::fprintf(stderr, "%s is not installed: skipping\n", missing);
    return 77;
  }
  return RUN_ALL_TESTS();
}
