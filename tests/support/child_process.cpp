// SPDX-License-Identifier: GPL-3.0-or-later
// Child-process plumbing for the tests that run other programs.
#include "tests/support/child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sstream>

namespace testsupport {

// PATH is split on ':', and an empty entry means the current directory. The first executable
// candidate wins. With PATH unset, "/usr/bin:/bin" is searched; no match gives an empty string.
std::string findOnPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path ? path : "/usr/bin:/bin");
  std::string dir;
  while (std::getline(dirs, dir, ':')) {
    const std::string candidate = (dir.empty() ? "." : dir) + "/" + program;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return {};
}

bool toolsRequired() {
  // Only the exact value "true" counts, so CI=1 or CI=yes still skips.
  const char* ci = std::getenv("CI");
  return ci && std::strcmp(ci, "true") == 0;
}

ChildProcess::ChildProcess(const std::vector<std::string>& argv, const std::vector<std::string>& environment) {
  // An empty argv starts nothing. pid_ stays -1, and started() reports false.
  if (argv.empty()) return;
  // Everything the child needs is built before fork: the child of a threaded
  // process must not allocate.
  std::vector<std::string> args = argv;
  std::vector<char*> argp;
  // argp points into args' own buffers. args must outlive the execve below, which runs before this
  // constructor returns.
  for (auto& a : args) argp.push_back(a.data());
  argp.push_back(nullptr);
  // The name of an entry with its "=", so "PATH" never matches "PATHS=".
  auto nameOf = [](const std::string& entry) {
    const std::size_t equals = entry.find('=');
    return equals == std::string::npos ? entry + "=" : entry.substr(0, equals + 1);
  };
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    const std::string entry(*e);
    const std::string name = nameOf(entry);
    bool changed = false;
    // An inherited variable is dropped when any change names it, whether the change sets it or
    // removes it.
    for (const auto& change : environment) changed = changed || nameOf(change) == name;
    if (!changed) env.push_back(entry);
  }
  for (const auto& change : environment) {
    // Only entries with '=' are added, so a bare name simply stays removed.
    if (change.find('=') != std::string::npos) env.push_back(change);
  }
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);

  int out[2];
  int in[2];
  // O_CLOEXEC closes all four pipe ends in the child at execve. The dup2 copies on fds 0–2 do not
  // carry the flag and survive.
  if (pipe2(out, O_CLOEXEC) != 0) return;
  if (pipe2(in, O_CLOEXEC) != 0) {
    close(out[0]);
    close(out[1]);
    return;
  }
  const pid_t pid = fork();
  if (pid < 0) {
    for (int fd : {out[0], out[1], in[0], in[1]}) close(fd);
    return;
  }
  if (pid == 0) {
    setpgid(0, 0);
    dup2(out[1], STDOUT_FILENO);
    dup2(out[1], STDERR_FILENO);
    dup2(in[0], STDIN_FILENO);
    execve(argp[0], argp.data(), envp.data());
    // The child reaches this line only when execve fails. _exit skips the parent's atexit handlers
    // and stdio flushing.
    _exit(127);
  }
  setpgid(pid, pid);  // both sides set it, whichever runs first
  // The parent must close its copy of the write end. Otherwise the reader never sees EOF when the
  // child's group goes away.
  close(out[1]);
  close(in[0]);
  pid_ = pid;
  stdin_ = in[1];
  reader_ = std::thread([this, fd = out[0]] { readLoop(fd); });
}

ChildProcess::~ChildProcess() {
  // kill reaps the group first, which lets the reader reach EOF and be joined. stdin is closed
  // last.
  kill();
  if (reader_.joinable()) reader_.join();
  if (stdin_ >= 0) close(stdin_);
}

void ChildProcess::readLoop(int fd) {
  char buffer[4096];
  for (;;) {
    const ssize_t got = read(fd, buffer, sizeof buffer);
    // An interrupted read is retried. End of file (0) or any other error ends the loop.
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    std::lock_guard lock(mutex_);
    output_.append(buffer, static_cast<std::size_t>(got));
    changed_.notify_all();
  }
  close(fd);
  std::lock_guard lock(mutex_);
  eof_ = true;
  changed_.notify_all();
}

bool ChildProcess::waitFor(const std::string& text, std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  // The wait stops early at EOF. The search after it decides the result, so text that arrived
  // together with EOF still counts.
  changed_.wait_for(lock, timeout, [&] { return eof_ || output_.find(text) != std::string::npos; });
  return output_.find(text) != std::string::npos;
}

bool ChildProcess::writeLine(const std::string& line) {
  if (stdin_ < 0) return false;
  const std::string text = line + "\n";
  // A child that has gone would raise SIGPIPE; the failed write says enough.
  struct sigaction ignore {};
  struct sigaction previous {};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGPIPE, &ignore, &previous);
  // A partial write counts as a failure.
  const bool written = write(stdin_, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  sigaction(SIGPIPE, &previous, nullptr);
  return written;
}

// This polls waitpid without blocking every 5 ms until the deadline; a zero timeout still polls
// once. The result is cached after reaping, so later calls return it at once.
int ChildProcess::waitExit(std::chrono::milliseconds timeout) {
  if (pid_ <= 0) return -1;
  if (reaped_) return status_;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    int status = 0;
    const pid_t done = waitpid(pid_, &status, WNOHANG);
    if (done == pid_) {
      reaped_ = true;
      // A normal exit gives its code, and a signal gives 128 + its number, e.g. 137 for SIGKILL.
      status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      if (reader_.joinable()) reader_.join();
      return status_;
    }
    if (std::chrono::steady_clock::now() >= deadline) return -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

void ChildProcess::kill() {
  if (pid_ <= 0 || reaped_) return;
  ::kill(-pid_, SIGKILL);
  int status = 0;
  while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
  reaped_ = true;
  // The status is fixed at 128 + SIGKILL whatever waitpid reported.
  status_ = 128 + SIGKILL;
}

void ChildProcess::signalGroup(int number) {
  // Nothing is sent after reaping, since the pid may then belong to another process.
  if (pid_ > 0 && !reaped_) ::kill(-pid_, number);
}

std::string ChildProcess::output() const {
  // A copy is returned under the lock, because the reader thread may be appending.
  std::lock_guard lock(mutex_);
  return output_;
}

}  // namespace testsupport
