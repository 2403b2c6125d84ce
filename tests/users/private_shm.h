// SPDX-License-Identifier: GPL-3.0-or-later
// The stage for the tests between local users: the test process as root in a
// mount namespace of its own, with a fresh tmpfs on /dev/shm, and two
// unprivileged users that act in child processes. Nothing outside the
// namespace sees the objects, and the users persist (made once, idempotently).
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace userstest {

struct User {
  std::string name;
  uid_t uid = 0;
  gid_t gid = 0;
};

// Enters a private mount namespace with its own /dev/shm. Must run before any
// thread starts. Answers an empty text, or why the stage cannot be set.
std::string enterPrivateShm();

// Makes the system user `name` unless it exists. Answers it; uid 0 on failure.
User ensureUser(const std::string& name);

// The user that owns the channels, another local user, and root.
const User& owner();
const User& other();
User root();

// A child process that runs `body` as `user`, with its stdout and stderr on a
// pipe read here. The body's return value is the child's exit code. The child
// is killed (by its id) and reaped on destruction.
class Actor {
 public:
  Actor(const User& user, std::function<int()> body);
  ~Actor();
  Actor(const Actor&) = delete;
  Actor& operator=(const Actor&) = delete;

  bool started() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }
  // Waits until the output holds `text`; false on timeout or exit without it.
  bool waitFor(const std::string& text, std::chrono::milliseconds timeout);
  // Waits for the child to end; its exit code (128 + signal), or -1 on timeout.
  int wait(std::chrono::milliseconds timeout);
  void signal(int number);
  const std::string& output();

 private:
  // 1 when text came, 0 when none came in time, -1 once the pipe is closed.
  int readSome(int timeoutMs);

  pid_t pid_ = -1;
  int fd_ = -1;
  int status_ = -1;
  bool reaped_ = false;
  std::string output_;
};

// `user`'s file in /dev/shm for candidate `k` of the channel `id`.
std::string pathFor(const User& user, const std::string& id, unsigned k = 0);
// Whether `path` exists (links not followed) and belongs to `user`.
bool ownedBy(const std::string& path, const User& user);
// Paths of every object in /dev/shm that belongs to `user`.
std::vector<std::string> objectsOf(const User& user);

// The other user's squatter: makes each path (a file of `mode` and the
// channel's size, locked with `lock` (0: none), or a link to `linkTo`),
// reports "ready" and keeps everything until it is killed.
std::unique_ptr<Actor> squat(const std::vector<std::string>& paths, mode_t mode, int lock,
                             const std::string& linkTo = {});

// Every test starts on an empty /dev/shm (the private one).
class OtherUser : public testing::Test {
 protected:
  void SetUp() override;
};

}  // namespace userstest
