// SPDX-License-Identifier: GPL-3.0-or-later
// platform::SharedMemory over heap blocks, for the hostile-peer fuzz target:
// the plug-in's sources link against this instead of POSIX shared memory, so
// the channel is a heap block of exactly its size and AddressSanitizer reports
// any access outside it (a mapping would let an overrun into the rest of its
// last page pass unseen). Blocks live in this process only, named by the
// identifier, with the create-or-join and last-holder-frees lifetime.
//
// Threads: any thread; one mutex guards the table. NOT real-time safe.
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "platform/shared_memory.h"

namespace platform {
namespace {

struct Block {
  std::unique_ptr<unsigned char[]> bytes;
  std::size_t size = 0;
  int holders = 0;
};

std::mutex& tableMutex() {
  static std::mutex mutex;
  return mutex;
}

std::map<std::string, Block>& table() {
  static std::map<std::string, Block> blocks;
  return blocks;
}

constexpr int kOpen = 1;  // fd_ of a held block; there is no descriptor

}  // namespace

// Heap blocks fail only for a bad name or size; there is no system error.
const char* SharedMemory::describe(Failure failure) noexcept {
  return failure == Failure::none ? "no failure" : "no heap block of that name and size";
}

std::string SharedMemory::reason() const { return describe(failure_); }

SharedMemory::Outcome SharedMemory::createOrJoin(std::string_view id, std::size_t size, SharedMemory& out) noexcept {
  out.close();
  if (id.empty() || size == 0) return Outcome::failed;
  std::lock_guard lock(tableMutex());
  const std::string name(id);
  Block& block = table()[name];
  Outcome outcome = Outcome::joined;
  if (block.holders == 0) {
    block.bytes = std::make_unique<unsigned char[]>(size);  // zeroed
    block.size = size;
    outcome = Outcome::created;
  } else if (block.size != size) {
    return Outcome::failed;
  }
  ++block.holders;
  out.fd_ = kOpen;
  out.size_ = size;
  out.name_ = name;
  return outcome;
}

bool SharedMemory::openExisting(std::string_view id, std::size_t size, SharedMemory& out) noexcept {
  out.close();
  std::lock_guard lock(tableMutex());
  const auto it = table().find(std::string(id));
  if (it == table().end() || it->second.holders == 0 || it->second.size != size) return false;
  ++it->second.holders;
  out.fd_ = kOpen;
  out.size_ = size;
  out.name_ = it->first;
  return true;
}

void* SharedMemory::map() noexcept {
  if (fd_ < 0) return nullptr;
  if (!address_) {
    std::lock_guard lock(tableMutex());
    address_ = table().at(name_).bytes.get();
  }
  return address_;
}

void SharedMemory::unmap() noexcept { address_ = nullptr; }

void SharedMemory::close() noexcept {
  unmap();
  if (fd_ < 0) return;
  {
    std::lock_guard lock(tableMutex());
    const auto it = table().find(name_);
    if (it != table().end() && --it->second.holders == 0) table().erase(it);
  }
  fd_ = -1;
  size_ = 0;
  name_.clear();
}

}  // namespace platform
