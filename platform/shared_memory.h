// SPDX-License-Identifier: GPL-3.0-or-later
// Named shared memory with the lifetime of a reference-counted kernel object:
// a block lives while any process holds it; when the last holder lets go the
// name is free, and a block whose holders all died counts as absent and is
// swept away by the next process that opens any channel.
//
// Blocks live in /dev/shm, a directory every local user may write to. Nothing
// another user can put there may block, deny or redirect our channels:
//
// - Holders are tracked with flock: every holder keeps a shared lock on its
//   own descriptor. A block whose exclusive lock can be taken has no holder.
//   Only our own processes can open our 0600 blocks, so nobody else can hold
//   or block their locks. No lock file is used, and no lock is ever waited
//   for: lock attempts are non-blocking, retried for about a second at most.
// - Only a holder of the exclusive lock unlinks a name, and only after
//   checking that the name still leads to its inode; a joiner checks the same
//   after taking its shared lock. So no name is removed under a holder, and a
//   joiner never keeps a block that has just been unlinked.
// - A new block is prepared (sized, 0600, locked) under a private temporary
//   name and linked into place, so its name never shows a half-made block.
// - Names are opened with O_NOFOLLOW|O_NONBLOCK and checked with fstat: a
//   symbolic link, FIFO, directory, another user's object, or one of ours of
//   the wrong mode or size is never used. Only regular objects of ours that
//   nobody holds are ever unlinked.
// - Because /dev/shm is sticky, another user's object on our name cannot be
//   removed by us. Each identifier therefore has a primary name and
//   kCandidates - 1 spare names ("<primary>.1", ...). Every party probes them
//   in the same order and uses the first one that is a live block of ours; a
//   creator that finds none makes the block at the first free name. Whoever
//   squats a name only pushes the block one name further, and denies the
//   identifier only by squatting every candidate, which leaves the user's
//   other identifiers working. The names stay predictable on purpose: the
//   plug-in and Pd may run with different environments, so there is no
//   per-user secret both could be sure to share.
//
// NOT real-time safe: every operation makes system calls, and opening may
// sleep in short steps for up to about a second. Never call it from an audio
// callback. One SharedMemory object is used by one thread at a time.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

class SharedMemory {
 public:
  enum class Outcome { created, joined, failed };

  // Why the last createOrJoin / openExisting into an object failed.
  enum class Failure {
    none,             // it did not fail
    badName,          // empty identifier, one too long to name, or size 0
    absent,           // no live block of that identifier (open only)
    foreignOwner,     // every candidate name holds another user's object
    wrongMode,        // a held block of ours whose mode is not 0600
    wrongSize,        // a held block of ours of another size
    notSharedMemory,  // a link, FIFO, directory... on the name
    busy,             // a block stayed exclusively locked for about a second
    system,           // the system refused (no memory, no /dev/shm...)
  };

  // Primary name plus spares, probed in this order by every party.
  static constexpr unsigned kCandidates = 16;

  SharedMemory() = default;
  ~SharedMemory();
  SharedMemory(SharedMemory&& other) noexcept;
  SharedMemory& operator=(SharedMemory&& other) noexcept;
  SharedMemory(const SharedMemory&) = delete;
  SharedMemory& operator=(const SharedMemory&) = delete;

  // Creates a zeroed block of `size` bytes named by `id`, or joins the live
  // block of that name (which must have the same size). On failure
  // out.failure() tells why.
  static Outcome createOrJoin(std::string_view id, std::size_t size, SharedMemory& out) noexcept;

  // Opens the live block named by `id`; fails when no live process holds one.
  // On failure out.failure() tells why.
  static bool openExisting(std::string_view id, std::size_t size, SharedMemory& out) noexcept;

  // Opens the live block named by `id` for reading only, without becoming one
  // of its holders: the block goes away when its holders let go, whatever
  // this opening does. Fails when no live process holds one.
  static bool openReadOnly(std::string_view id, std::size_t size, SharedMemory& out) noexcept;

  // Removes every block of ours that no process holds. Opening does this by
  // itself; answers how many names were removed.
  static int sweepStale() noexcept;

  // Maps the whole block (read-write, or read-only after openReadOnly); null
  // on failure. Mapping twice answers the existing address.
  void* map() noexcept;
  void unmap() noexcept;
  // Lets go of the block; the last holder frees the name. A read-only opening
  // only closes its descriptor.
  void close() noexcept;
  // Lets go of the block as close() does but leaves the mapping in place, for
  // a process on its way out whose audio may still touch the memory; close()
  // or destruction unmaps it later.
  void releaseHold() noexcept;

  bool isOpen() const noexcept { return fd_ >= 0; }
  void* address() const noexcept { return address_; }
  std::size_t size() const noexcept { return size_; }
  Failure failure() const noexcept { return failure_; }
  // describe(failure()), with the system's own words after a system failure.
  std::string reason() const;
  // The object name in use while open ("/kelbra...."), else empty.
  const std::string& name() const noexcept { return name_; }

  // A short English text for a failure, for status lines and consoles.
  static const char* describe(Failure failure) noexcept;

  // The POSIX object name for an identifier: per user, injective for every byte
  // string, free of slashes. `candidate` 0 is the primary name, 1 up to
  // kCandidates - 1 the spares. Empty when the identifier is empty, too long
  // to name, or the candidate is out of range.
  static std::string objectName(std::string_view id, unsigned candidate = 0);

 private:
  // Lets go of what this object held and checks the request; false (with
  // badName) when no block can have that name or size.
  bool startOpening(std::string_view id, std::size_t size);

  int fd_ = -1;
  void* address_ = nullptr;
  std::size_t size_ = 0;
  std::string name_;
  bool readOnly_ = false;
  Failure failure_ = Failure::none;
  int error_ = 0;  // errno behind a system failure
};

}  // namespace platform
