// SPDX-License-Identifier: GPL-3.0-or-later
// The connection identifier as both externals keep it: the channel's own cut
// of the creation argument, the same the plug-in makes, so one long identifier
// typed in both places names the same channel.
#pragma once

#include "channel/identifier.h"

namespace externals {

using channel::copyIdentifier;
using channel::kIdentifierChars;

}  // namespace externals
