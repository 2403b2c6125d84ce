// SPDX-License-Identifier: GPL-3.0-or-later
// Entry of the ardour suite: without ardour it skips (77), unless CI requires it.
#include <gtest/gtest.h>

#include <cstdio>

#include "tests/ardour/ardour_home.h"
#include "tests/ardour/child_process.h"

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  if (!GTEST_FLAG_GET(list_tests) && ardourtest::findArdourLua().empty()) {
    if (ardourtest::toolsRequired()) {
      std::fprintf(stderr, "ardour (ardour7-lua, ardour-vst-scanner) is not installed, and CI=true requires it\n");
      return 1;
    }
    std::fprintf(stderr, "ardour is not installed: skipping\n");
    return 77;
  }
  return RUN_ALL_TESTS();
}
