// SPDX-License-Identifier: GPL-3.0-or-later
// A child process that holds a channel until it is killed.
#include "tests/channel/holder_process.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace channel_test {

// The child writes one status byte into a pipe and then pauses forever holding its SharedMemory;
// the parent blocks reading that byte, so forkHolder returns only once the child reports.
pid_t forkHolder(const std::function<bool(platform::SharedMemory&)>& open) {
  int fds[2];
  if (pipe(fds) != 0) return -1;
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    platform::SharedMemory memory;
    const char ok = open(memory) ? 1 : 0;
    if (write(fds[1], &ok, 1) != 1) _exit(1);
    for (;;) pause();
  }
  close(fds[1]);
  char ok = 0;
  const bool reported = read(fds[0], &ok, 1) == 1 && ok == 1;
  close(fds[0]);
  // A child that failed or exited before writing is killed and reaped.
  if (!reported) {
    killHolder(pid);
    return -1;
  }
  return pid;
}

void killHolder(pid_t pid) {
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
}

}  // namespace channel_test
