// SPDX-License-Identifier: GPL-3.0-or-later
// Entry of the tests between local users: they need root and a private mount
// namespace; elsewhere they skip (77), unless CI=true requires them.
#include <gtest/gtest.h>

#include <cstdio>

#include "tests/support/child_process.h"
#include "tests/users/private_shm.h"

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  if (GTEST_FLAG_GET(list_tests)) return RUN_ALL_TESTS();
  // Before anything can start a thread: a shared filesystem context cannot
  // move to a new mount namespace.
  std::string why = userstest::enterPrivateShm();
  if (why.empty() && (userstest::owner().uid == 0 || userstest::other().uid == 0))
    why = "cannot make the test users (useradd)";
  if (!why.empty()) {
    if (testsupport::toolsRequired()) {
      std::fprintf(stderr, "tests between users: %s, and CI=true requires them\n", why.c_str());
      return 1;
    }
    std::fprintf(stderr, "tests between users: %s: skipping\n", why.c_str());
    return 77;
  }
  return RUN_ALL_TESTS();
}
