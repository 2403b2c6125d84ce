// SPDX-License-Identifier: GPL-3.0-or-later
// A child process that holds a channel until it is killed, for the tests of
// holders that crash and of blocks nobody holds any more.
#pragma once

#include <sys/types.h>

#include <functional>

#include "platform/shared_memory.h"

namespace channel_test {

// Forks a child that runs `open` on a SharedMemory of its own, reports through
// a pipe whether `open` answered true, and then waits, still holding the
// block, to be killed. Answers the child's pid; -1, with no child left behind,
// when the fork failed or the child could not open.
pid_t forkHolder(const std::function<bool(platform::SharedMemory&)>& open);

// Kills the child with SIGKILL, so that it dies holding the channel and runs
// no release, and reaps it.
void killHolder(pid_t pid);

}  // namespace channel_test
