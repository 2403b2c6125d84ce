// SPDX-License-Identifier: GPL-3.0-or-later
// The handle's lifetime and moves: which block a SharedMemory holds passes
// from one object to another and is let go once. Kept apart from the POSIX
// code so that a stand-in over other blocks (the fuzz targets' heap) shares
// it and only has to provide close() and the opening calls.
#include <utility>

#include "platform/shared_memory.h"

namespace platform {

SharedMemory::~SharedMemory() { close(); }

SharedMemory::SharedMemory(SharedMemory&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      address_(std::exchange(other.address_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      name_(std::move(other.name_)),
      readOnly_(std::exchange(other.readOnly_, false)),
      failure_(std::exchange(other.failure_, Failure::none)),
      error_(std::exchange(other.error_, 0)) {}

SharedMemory& SharedMemory::operator=(SharedMemory&& other) noexcept {
  if (this != &other) {
    close();
    fd_ = std::exchange(other.fd_, -1);
    address_ = std::exchange(other.address_, nullptr);
    size_ = std::exchange(other.size_, 0);
    name_ = std::move(other.name_);
    readOnly_ = std::exchange(other.readOnly_, false);
    failure_ = std::exchange(other.failure_, Failure::none);
    error_ = std::exchange(other.error_, 0);
  }
  return *this;
}

}  // namespace platform
