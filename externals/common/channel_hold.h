// SPDX-License-Identifier: GPL-3.0-or-later
// Opens and maps an existing channel for a Pd object. Pd allocates its objects
// as raw zeroed memory, so the hold lives on the heap behind a plain pointer
// that fits the object record's handle field.
//
// Pd's "pd quit" exits without freeing any object, so every live hold is also
// listed here and let go by the library's exit hook: the block's name goes
// with its last holder instead of staying in /dev/shm. The hook keeps the
// memory mapped (an audio thread may still run while the process exits) and
// leaves the holds in place, so an object that Pd frees afterwards is released
// as usual.
//
// NOT real-time safe: call from object creation and release only, on Pd's
// main thread (where Pd also exits).
#pragma once

#include <string>

#include "platform/shared_memory.h"

namespace externals {

enum class OpenResult { opened, noChannel, cannotMap };

// On `opened`, `mapping` holds the channel and `base` is its mapped address;
// otherwise both are null and nothing is held. When a `cause` is given it
// receives a text that says why the channel could not be used, or stays
// empty when the plain answer (no plug-in holds the identifier) says it all.
OpenResult openChannel(const char* id, platform::SharedMemory*& mapping, void*& base,
                       std::string* cause = nullptr) noexcept;

// Unmaps and lets go; safe on null fields. Leaves both fields null.
void releaseChannel(platform::SharedMemory*& mapping, void*& base) noexcept;

// Lets go of every live hold's name, as the exit hook does. Answers how many.
int releaseAllHolds() noexcept;

}  // namespace externals
