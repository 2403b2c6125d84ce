// SPDX-License-Identifier: GPL-3.0-or-later
// Namespace, users and child processes for the tests between local users.
#include "tests/users/private_shm.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sys/file.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>

#include "channel/channel_layout.h"
#include "platform/shared_memory.h"

namespace userstest {

// Returns an empty string on success, otherwise the reason. / is made recursively private before
// the mount so the new tmpfs stays inside this process's mount namespace; mode 1777 makes /dev/shm
// world-writable with the sticky bit, and size caps it at 64 MB.
std::string enterPrivateShm() {
  if (geteuid() != 0) return "not root";
  if (unshare(CLONE_NEWNS) != 0) return std::string("unshare: ") + std::strerror(errno);
  // Our mounts must not propagate back to the machine.
  if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
    return std::string("making / private: ") + std::strerror(errno);
  if (mount("tmpfs", "/dev/shm", "tmpfs", MS_NOSUID | MS_NODEV, "mode=1777,size=64m") != 0)
    return std::string("mounting /dev/shm: ") + std::strerror(errno);
  return {};
}

// useradd runs on attempts 0, 10, 20, 30 and 40; after a successful run, continue skips the sleep
// and looks the user up again. With 100 ms sleeps this gives up after about 5 s and returns uid
// and gid 0.
User ensureUser(const std::string& name) {
  // Parallel test processes may race to make it; whoever loses finds it made.
  for (int attempt = 0; attempt < 50; ++attempt) {
    if (const passwd* pw = getpwnam(name.c_str())) return {name, pw->pw_uid, pw->pw_gid};
    if (attempt % 10 == 0) {
      const std::string command =
          "useradd --system --user-group --no-create-home --home-dir /nonexistent "
          "--shell /usr/sbin/nologin " +
          name + " >/dev/null 2>&1";
      if (std::system(command.c_str()) == 0) continue;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return {name, 0, 0};
}

// The function-local static makes the user once per process, on first use.
const User& owner() {
  static const User user = ensureUser("kelbra-user");
  return user;
}

const User& other() {
  static const User user = ensureUser("kelbra-other");
  return user;
}

User root() { return {"root", 0, 0}; }

Actor::Actor(const User& user, std::function<int()> body) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return;
  // Flushing before fork keeps buffered parent output from being printed a second time by the
  // child.
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid < 0) {
    close(fds[0]);
    close(fds[1]);
    return;
  }
  if (pid == 0) {
    dup2(fds[1], STDOUT_FILENO);
    dup2(fds[1], STDERR_FILENO);
    // Unbuffered stdout sends each printf into the pipe at once, which waitFor relies on.
    setvbuf(stdout, nullptr, _IONBF, 0);
    // Groups are dropped and the gid set before the uid, because once the process is no longer
    // root it cannot change them. Exit code 125 marks a failed switch; uid 0 keeps running as
    // root.
    if (user.uid != 0 && (setgroups(0, nullptr) != 0 || setresgid(user.gid, user.gid, user.gid) != 0 ||
                          setresuid(user.uid, user.uid, user.uid) != 0)) {
      std::printf("cannot become %s: %s\n", user.name.c_str(), std::strerror(errno));
      _exit(125);
    }
    const int code = body();
    std::fflush(nullptr);
    // _exit skips the exit handlers and static destructors inherited from the parent.
    _exit(code);
  }
  // Closing the write end here lets read report end of file once the child side closes.
  close(fds[1]);
  pid_ = pid;
  fd_ = fds[0];
}

// Kills and reaps a child that was never waited for, retrying waitpid on EINTR.
Actor::~Actor() {
  if (pid_ > 0 && !reaped_) {
    kill(pid_, SIGKILL);
    while (waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
    }
  }
  if (fd_ >= 0) close(fd_);
}

// Returns 1 when bytes were appended, 0 when nothing arrived in time, and -1 once the pipe reports
// end of file or an error.
int Actor::readSome(int timeoutMs) {
  if (fd_ < 0) return -1;
  pollfd p{fd_, POLLIN, 0};
  if (poll(&p, 1, timeoutMs) <= 0) return 0;
  char buffer[1024];
  const ssize_t got = read(fd_, buffer, sizeof buffer);
  if (got <= 0) {
    close(fd_);
    fd_ = -1;
    return -1;
  }
  output_.append(buffer, static_cast<std::size_t>(got));
  return 1;
}

bool Actor::waitFor(const std::string& text, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  // The text is checked once more after the loop, since the last read may have brought it.
  while (output_.find(text) == std::string::npos && std::chrono::steady_clock::now() < deadline) {
    if (readSome(20) < 0) break;
  }
  return output_.find(text) != std::string::npos;
}

int Actor::wait(std::chrono::milliseconds timeout) {
  if (pid_ <= 0) return -1;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!reaped_) {
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      reaped_ = true;
      // A killed child reports 128 plus the signal number, so SIGKILL gives 137. On timeout the
      // child is left running and -1 is returned.
      status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      break;
    }
    if (std::chrono::steady_clock::now() >= deadline) return -1;
    // Reading while waiting keeps a talkative child from blocking on a full pipe.
    readSome(10);
  }
  output();
  return status_;
}

void Actor::signal(int number) {
  if (pid_ > 0 && !reaped_) kill(pid_, number);
}

const std::string& Actor::output() {
  while (readSome(0) > 0) {
  }
  return output_;
}

// Rewrites root's object name for id and candidate k into the user's name by replacing the
// "/kelbra.0." prefix; for uid 1001 it becomes "/kelbra.1001.".
std::string pathFor(const User& user, const std::string& id, unsigned k) {
  // The test process is root, so its own names carry uid 0.
  std::string name = platform::SharedMemory::objectName(id, k);
  const std::string mine = "/kelbra.0.";
  name.replace(0, mine.size(), "/kelbra." + std::to_string(user.uid) + ".");
  return "/dev/shm" + name;
}

bool ownedBy(const std::string& path, const User& user) {
  struct stat st {};
  // lstat judges a symbolic link by its own owner, not its target's.
  return lstat(path.c_str(), &st) == 0 && st.st_uid == user.uid;
}

std::vector<std::string> objectsOf(const User& user) {
  std::vector<std::string> paths;
  std::error_code ignored;
  for (const auto& entry : std::filesystem::directory_iterator("/dev/shm", ignored))
    if (ownedBy(entry.path().string(), user)) paths.push_back(entry.path().string());
  return paths;
}

std::unique_ptr<Actor> squat(const std::vector<std::string>& paths, mode_t mode, int lock, const std::string& linkTo) {
  return std::make_unique<Actor>(other(), [=] {
    for (const std::string& path : paths) {
      if (!linkTo.empty()) {
        if (symlink(linkTo.c_str(), path.c_str()) != 0) return 1;
        continue;
      }
      // O_EXCL fails on an existing name; fchmod sets the mode after creation so the umask cannot
      // narrow it; the descriptors stay open so each flock is held until the child is killed.
      const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);  // kept open
      if (fd < 0 || fchmod(fd, mode) != 0 || ftruncate(fd, static_cast<off_t>(channel::kChannelBytes)) != 0) return 1;
      if (lock != 0 && flock(fd, lock) != 0) return 1;
    }
    std::printf("ready\n");
    for (;;) pause();
  });
}

// Empties the private /dev/shm before each test so objectsOf counts only this test's objects.
void OtherUser::SetUp() {
  std::error_code ignored;
  for (const auto& entry : std::filesystem::directory_iterator("/dev/shm", ignored))
    std::filesystem::remove_all(entry.path(), ignored);
}

}  // namespace userstest
