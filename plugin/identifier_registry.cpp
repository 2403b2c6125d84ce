// SPDX-License-Identifier: GPL-3.0-or-later
#include "plugin/identifier_registry.h"

IdentifierRegistry& IdentifierRegistry::instance() {
  static IdentifierRegistry registry;
  return registry;
}

// A count of zero means no live instance, so leftover identifiers are dropped before the first one
// counts in.
void IdentifierRegistry::instanceCreated() {
  std::lock_guard lock(mutex_);
  if (instanceCount_ == 0) ids_.clear();
  ++instanceCount_;
}

void IdentifierRegistry::instanceDestroyed(const std::string& id) {
  std::lock_guard lock(mutex_);
  // Erase and decrement share one lock, so no instanceCreated sees zero while the entry remains.
  if (!id.empty()) ids_.erase(id);
  --instanceCount_;
}
