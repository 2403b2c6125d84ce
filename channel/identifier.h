// SPDX-License-Identifier: GPL-3.0-or-later
// The connection identifier that names a channel: every party keeps the same
// first characters of the text it is given, so one long identifier typed in the
// plug-in and in a Pd box names the same channel. Real-time safe.
#pragma once

#include <cstddef>

namespace channel {

// Characters of an identifier that every party keeps; fields hold one more
// byte for the terminator.
inline constexpr std::size_t kIdentifierChars = 32;

// Copies at most kIdentifierChars characters of `text` (null counts as empty)
// and always terminates; never writes past `field`.
inline void copyIdentifier(char (&field)[kIdentifierChars + 1], const char* text) noexcept {
  std::size_t i = 0;
  if (text) {
    for (; i < kIdentifierChars && text[i] != '\0'; ++i) field[i] = text[i];
  }
  field[i] = '\0';
}

}  // namespace channel
