// SPDX-License-Identifier: GPL-3.0-or-later
// POSIX shared memory behind the create-or-join / open-only interface. The
// header says why the locking and naming are as they are.
#include "platform/shared_memory.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace platform {
namespace {

constexpr const char* kDirectory = "/dev/shm";
// NAME_MAX for a file below /dev/shm.
constexpr std::size_t kMaxObjectName = 255;
// Room for the longest spare suffix (".15").
constexpr std::size_t kSpareSuffix = 3;
constexpr mode_t kMode = 0600;
// How long an operation may retry a lock that another of our processes holds
// exclusively (it is removing the block), and the step between tries.
constexpr std::int64_t kPatienceNs = 1'000'000'000;
constexpr long kStepNs = 2'000'000;

constexpr int kOpenFlags = O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;

std::string userPrefix() {
  char buffer[48];
  std::snprintf(buffer, sizeof buffer, "kelbra.%u.", static_cast<unsigned>(geteuid()));
  return buffer;
}

std::int64_t nowNs() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<std::int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

void pauseStep() {
  timespec step{0, kStepNs};
  nanosleep(&step, nullptr);  // a signal ends the step early; the caller retries
}

class Directory {
 public:
  Directory() : fd_(open(kDirectory, O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {}
  ~Directory() {
    if (fd_ >= 0) ::close(fd_);
  }
  Directory(const Directory&) = delete;
  Directory& operator=(const Directory&) = delete;
  int fd() const { return fd_; }

 private:
  int fd_;
};

// Whether `name` in `dir` still leads to the file open as `fd`.
bool nameLeadsTo(int dir, const char* name, int fd) {
  struct stat byName {
  }, byFd{};
  return fstatat(dir, name, &byName, AT_SYMLINK_NOFOLLOW) == 0 && fstat(fd, &byFd) == 0 &&
         byName.st_dev == byFd.st_dev && byName.st_ino == byFd.st_ino;
}

// With the exclusive lock held nobody else unlinks the name, so the check and
// the unlink cannot be separated by a replacement.
void unlinkIfStillOurs(int dir, const char* name, int fd) {
  if (nameLeadsTo(dir, name, fd)) unlinkat(dir, name, 0);
}

// Drops our shared lock; if nobody else holds one, frees the name. Closes fd.
void letGo(int dir, const char* name, int fd) {
  flock(fd, LOCK_UN);
  if (dir >= 0 && flock(fd, LOCK_EX | LOCK_NB) == 0) unlinkIfStillOurs(dir, name, fd);
  ::close(fd);
}

// What stands on a name that could not be opened (or was opened and is not a
// usable block): another user's object, something that is no block, or a
// block of ours that we may not open.
SharedMemory::Failure classify(const struct stat& st) {
  if (st.st_uid != geteuid()) return SharedMemory::Failure::foreignOwner;
  if (!S_ISREG(st.st_mode)) return SharedMemory::Failure::notSharedMemory;
  return SharedMemory::Failure::wrongMode;
}

struct Probe {
  enum Kind { absent, live, taken, failed } kind;
  SharedMemory::Failure why = SharedMemory::Failure::none;
  int fd = -1;    // held with a shared lock when live
  int error = 0;  // errno behind a system failure
};

// A system failure, keeping errno; closes `fd` when given.
Probe systemFailure(int fd = -1) {
  const int error = errno;
  if (fd >= 0) ::close(fd);
  return {Probe::failed, SharedMemory::Failure::system, -1, error};
}

// Looks at one candidate name: absent (or stale, and then removed), a live
// block of ours of the right size (now held), or taken by something we must
// not use.
Probe probe(int dir, const char* name, std::size_t size, std::int64_t deadline) {
  using Failure = SharedMemory::Failure;
  for (int round = 0;; ++round) {
    // Every retry below waits on another of our processes (removing the
    // block, or made while we looked); none may keep us past the deadline.
    if (round > 0 && nowNs() >= deadline) return {Probe::failed, Failure::busy};
    const int fd = openat(dir, name, kOpenFlags);
    if (fd < 0) {
      if (errno == ENOENT) return {Probe::absent};
      if (errno == EINTR) continue;
      if (errno == ENOMEM || errno == EMFILE || errno == ENFILE) return systemFailure();
      struct stat st {};
      if (fstatat(dir, name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT) continue;  // gone meanwhile
        return systemFailure();
      }
      return {Probe::taken, classify(st)};
    }
    struct stat st {};
    if (fstat(fd, &st) != 0) return systemFailure(fd);
    if (st.st_uid != geteuid() || !S_ISREG(st.st_mode)) {
      ::close(fd);  // never locked, never unlinked: not ours to touch
      return {Probe::taken, classify(st)};
    }
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
      // Ours and held by nobody: left behind by holders that are gone.
      unlinkIfStillOurs(dir, name, fd);
      ::close(fd);
      continue;
    }
    if (errno != EWOULDBLOCK && errno != EINTR) return systemFailure(fd);
    if ((st.st_mode & 07777) != kMode) {
      ::close(fd);
      return {Probe::taken, Failure::wrongMode};
    }
    if (static_cast<std::size_t>(st.st_size) != size) {
      ::close(fd);
      return {Probe::taken, Failure::wrongSize};
    }
    if (flock(fd, LOCK_SH | LOCK_NB) == 0) {
      if (nameLeadsTo(dir, name, fd)) return {Probe::live, Failure::none, fd};
      ::close(fd);  // its last holder unlinked it before our lock: look again
      continue;
    }
    ::close(fd);
    // Another of our processes holds it exclusively while removing it.
    pauseStep();
  }
}

std::string temporaryName() {
  std::uint64_t bits = 0;
  if (getrandom(&bits, sizeof bits, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof bits)) {
    bits = static_cast<std::uint64_t>(nowNs()) ^ (static_cast<std::uint64_t>(getpid()) << 40);
  }
  char buffer[40];
  std::snprintf(buffer, sizeof buffer, "new-%016llx", static_cast<unsigned long long>(bits));
  return userPrefix() + buffer;
}

struct Creation {
  enum Kind { created, exists, failed } kind;
  int fd = -1;
  int error = 0;  // errno behind a failure
};

// Prepares a zeroed, locked block under a temporary name and links it to
// `name`, so that the name never shows a block of the wrong size or one
// nobody holds.
Creation create(int dir, const char* name, std::size_t size) {
  for (int attempt = 0; attempt < 8; ++attempt) {
    const std::string temporary = temporaryName();
    const int fd = openat(dir, temporary.c_str(), kOpenFlags | O_CREAT | O_EXCL, kMode);
    if (fd < 0) {
      if (errno == EEXIST || errno == EINTR) continue;
      return {Creation::failed, -1, errno};
    }
    // A sweep may take the lock between open and here; it then removes the
    // temporary name and we start over.
    if (flock(fd, LOCK_SH | LOCK_NB) != 0) {
      ::close(fd);
      continue;
    }
    if (fchmod(fd, kMode) != 0 || ftruncate(fd, static_cast<off_t>(size)) != 0) {
      const int error = errno;
      letGo(dir, temporary.c_str(), fd);
      return {Creation::failed, -1, error};
    }
    const int linked = linkat(dir, temporary.c_str(), dir, name, 0);
    const int linkError = errno;
    unlinkat(dir, temporary.c_str(), 0);  // ours: we hold its lock, so no sweep took it
    if (linked == 0) return {Creation::created, fd};
    ::close(fd);
    if (linkError == EEXIST) return {Creation::exists};
    if (linkError != ENOENT) return {Creation::failed, -1, linkError};
    // ENOENT: swept before our lock; try again.
  }
  return {Creation::failed, -1, EEXIST};
}

bool validSize(std::size_t size) { return size != 0 && size <= static_cast<std::size_t>(PTRDIFF_MAX); }

}  // namespace

std::string SharedMemory::objectName(std::string_view id, unsigned candidate) {
  if (id.empty() || candidate >= kCandidates) return {};
  // Identifiers live under "<prefix>id-"; temporary names under "<prefix>new-".
  // Percent-encode every byte outside a small safe set ('%' included), which
  // keeps the mapping injective and keeps '/' and '.' out of the encoded part,
  // so a spare suffix ".N" never meets another identifier's primary name.
  std::string name = "/" + userPrefix() + "id-";
  static const char hex[] = "0123456789ABCDEF";
  for (unsigned char c : id) {
    const bool safe =
        (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
    if (safe) {
      name += static_cast<char>(c);
    } else {
      name += '%';
      name += hex[c >> 4];
      name += hex[c & 15];
    }
  }
  // The leading '/' is not part of the file name.
  if (name.size() - 1 + kSpareSuffix > kMaxObjectName) return {};
  if (candidate > 0) name += "." + std::to_string(candidate);
  return name;
}

const char* SharedMemory::describe(Failure failure) noexcept {
  switch (failure) {
    case Failure::none: return "no failure";
    case Failure::badName: return "the identifier cannot name a channel";
    case Failure::absent: return "no process holds a channel of this identifier";
    case Failure::foreignOwner: return "another user owns the shared memory objects of this identifier in /dev/shm";
    case Failure::wrongMode: return "the shared memory object of this identifier has the wrong access mode";
    case Failure::wrongSize: return "the shared memory object of this identifier has the wrong size";
    case Failure::notSharedMemory: return "the name of this identifier in /dev/shm is not a shared memory object";
    case Failure::busy: return "the shared memory object of this identifier stayed locked for more than a second";
    case Failure::system: return "the system refused to create or open the shared memory object";
  }
  return "unknown failure";
}

std::string SharedMemory::reason() const {
  std::string text = describe(failure_);
  if (failure_ == Failure::system && error_ != 0) {
    text += ": ";
    text += std::strerror(error_);
  }
  return text;
}

int SharedMemory::sweepStale() noexcept {
  int removed = 0;
  try {
    const Directory dir;
    if (dir.fd() < 0) return 0;
    const int listFd = dup(dir.fd());
    if (listFd < 0) return 0;
    DIR* list = fdopendir(listFd);
    if (!list) {
      ::close(listFd);
      return 0;
    }
    const std::string prefix = userPrefix();
    while (const dirent* entry = readdir(list)) {
      const char* name = entry->d_name;
      if (std::strncmp(name, prefix.c_str(), prefix.size()) != 0) continue;
      const int fd = openat(dir.fd(), name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
      if (fd < 0) continue;
      struct stat st {};
      if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid() && flock(fd, LOCK_EX | LOCK_NB) == 0 &&
          nameLeadsTo(dir.fd(), name, fd) && unlinkat(dir.fd(), name, 0) == 0) {
        ++removed;
      }
      ::close(fd);
    }
    closedir(list);
  } catch (...) {
  }
  return removed;
}

namespace {

struct Found {
  int fd = -1;  // a live block, held
  unsigned candidate = 0;
  int firstFree = -1;  // the first candidate with nothing on it
  SharedMemory::Failure why = SharedMemory::Failure::none;
  int error = 0;  // errno behind a system failure
};

// Probes every candidate in order; stops at the first live block. `why` is the
// primary name's reason when every candidate is taken, or the failure that
// stopped the search.
bool findLive(int dir, std::string_view id, std::size_t size, std::int64_t deadline, Found& found) {
  found = Found{};
  for (unsigned k = 0; k < SharedMemory::kCandidates; ++k) {
    const std::string name = SharedMemory::objectName(id, k);
    const Probe p = probe(dir, name.c_str() + 1, size, deadline);
    switch (p.kind) {
      case Probe::live:
        found.fd = p.fd;
        found.candidate = k;
        return true;
      case Probe::absent:
        if (found.firstFree < 0) found.firstFree = static_cast<int>(k);
        break;
      case Probe::taken:
        if (found.why == SharedMemory::Failure::none) found.why = p.why;
        break;
      case Probe::failed:
        found.why = p.why;
        found.error = p.error;
        return false;
    }
  }
  return true;
}

}  // namespace

bool SharedMemory::startOpening(std::string_view id, std::size_t size) {
  close();
  failure_ = Failure::none;
  error_ = 0;
  if (objectName(id).empty() || !validSize(size)) {
    failure_ = Failure::badName;
    return false;
  }
  return true;
}

SharedMemory::Outcome SharedMemory::createOrJoin(std::string_view id, std::size_t size, SharedMemory& out) noexcept {
  try {
    if (!out.startOpening(id, size)) return Outcome::failed;
    sweepStale();
    const Directory dir;
    if (dir.fd() < 0) {
      out.failure_ = Failure::system;
      out.error_ = errno;
      return Outcome::failed;
    }
    const std::int64_t deadline = nowNs() + kPatienceNs;
    for (;;) {
      Found found;
      if (!findLive(dir.fd(), id, size, deadline, found)) {
        out.failure_ = found.why;
        out.error_ = found.error;
        return Outcome::failed;
      }
      if (found.fd >= 0) {
        out.fd_ = found.fd;
        out.size_ = size;
        out.name_ = objectName(id, found.candidate);
        return Outcome::joined;
      }
      if (found.firstFree < 0) {
        out.failure_ = found.why;  // every name is taken
        return Outcome::failed;
      }
      const std::string name = objectName(id, static_cast<unsigned>(found.firstFree));
      const Creation made = create(dir.fd(), name.c_str() + 1, size);
      if (made.kind == Creation::created) {
        out.fd_ = made.fd;
        out.size_ = size;
        out.name_ = name;
        return Outcome::created;
      }
      if (made.kind == Creation::failed) {
        out.failure_ = Failure::system;
        out.error_ = made.error;
        return Outcome::failed;
      }
      // Somebody made that name meanwhile: look again.
      if (nowNs() >= deadline) {
        out.failure_ = Failure::busy;
        return Outcome::failed;
      }
    }
  } catch (...) {
    out.failure_ = Failure::system;
    out.error_ = ENOMEM;
    return Outcome::failed;
  }
}

bool SharedMemory::openExisting(std::string_view id, std::size_t size, SharedMemory& out) noexcept {
  try {
    if (!out.startOpening(id, size)) return false;
    sweepStale();
    const Directory dir;
    if (dir.fd() < 0) {
      out.failure_ = Failure::system;
      out.error_ = errno;
      return false;
    }
    Found found;
    if (!findLive(dir.fd(), id, size, nowNs() + kPatienceNs, found)) {
      out.failure_ = found.why;
      out.error_ = found.error;
      return false;
    }
    if (found.fd < 0) {
      // Something else on a name is worth telling only when it left no free
      // name: otherwise the plug-in would have used a free one.
      out.failure_ = found.firstFree >= 0 ? Failure::absent : found.why;
      return false;
    }
    out.fd_ = found.fd;
    out.size_ = size;
    out.name_ = objectName(id, found.candidate);
    return true;
  } catch (...) {
    out.failure_ = Failure::system;
    out.error_ = ENOMEM;
    return false;
  }
}

namespace {

// A live block of ours on `name`, opened for reading without a lock of our
// own; -1 when the name holds nothing usable. A block that nobody holds is
// stale and removed on the way, as every opener does.
int watchOne(int dir, const char* name, std::size_t size) {
  const int fd = openat(dir, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return -1;
  struct stat st {};
  if (fstat(fd, &st) != 0 || st.st_uid != geteuid() || !S_ISREG(st.st_mode) || (st.st_mode & 07777) != kMode ||
      static_cast<std::size_t>(st.st_size) != size) {
    ::close(fd);
    return -1;
  }
  if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
    unlinkIfStillOurs(dir, name, fd);
    ::close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

bool SharedMemory::openReadOnly(std::string_view id, std::size_t size, SharedMemory& out) noexcept {
  try {
    if (!out.startOpening(id, size)) return false;
    const Directory dir;
    if (dir.fd() < 0) {
      out.failure_ = Failure::system;
      out.error_ = errno;
      return false;
    }
    // The same order of names as the holders probe, so the watcher finds the
    // block they meet on.
    for (unsigned k = 0; k < kCandidates; ++k) {
      const std::string name = objectName(id, k);
      const int fd = watchOne(dir.fd(), name.c_str() + 1, size);
      if (fd < 0) continue;
      out.fd_ = fd;
      out.size_ = size;
      out.name_ = name;
      out.readOnly_ = true;
      return true;
    }
    out.failure_ = Failure::absent;
    return false;
  } catch (...) {
    out.failure_ = Failure::system;
    out.error_ = ENOMEM;
    return false;
  }
}

void* SharedMemory::map() noexcept {
  if (fd_ < 0) return nullptr;
  if (address_) return address_;
  void* p = mmap(nullptr, size_, readOnly_ ? PROT_READ : PROT_READ | PROT_WRITE, MAP_SHARED, fd_, 0);
  address_ = (p == MAP_FAILED) ? nullptr : p;
  return address_;
}

void SharedMemory::unmap() noexcept {
  if (address_) {
    munmap(address_, size_);
    address_ = nullptr;
  }
}

void SharedMemory::releaseHold() noexcept {
  if (fd_ < 0) return;
  if (readOnly_) {
    ::close(fd_);  // a watcher holds no lock: nothing to let go
    readOnly_ = false;
  } else {
    const Directory dir;
    letGo(dir.fd(), name_.c_str() + 1, fd_);
  }
  fd_ = -1;
  name_.clear();
}

void SharedMemory::close() noexcept {
  unmap();
  releaseHold();
  size_ = 0;
}

}  // namespace platform
