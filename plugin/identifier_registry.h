// SPDX-License-Identifier: GPL-3.0-or-later
// The connection identifiers held by the instances of this process. Hosts
// create and delete instances from several threads, so the identifiers and
// the count of live instances (the first one starts from an empty registry)
// sit behind one mutex; audio processing never touches it.
#pragma once

#include <mutex>
#include <set>
#include <string>

class IdentifierRegistry {
 public:
  // Exclusive access for the duration of one check-open-insert sequence.
  class Access {
   public:
    bool contains(const std::string& id) const { return registry_.ids_.count(id) != 0; }
    void insert(const std::string& id) { registry_.ids_.insert(id); }
    void erase(const std::string& id) { registry_.ids_.erase(id); }

   private:
    friend class IdentifierRegistry;
    explicit Access(IdentifierRegistry& r) : registry_(r), lock_(r.mutex_) {}
    IdentifierRegistry& registry_;
    std::lock_guard<std::mutex> lock_;
  };

  static IdentifierRegistry& instance();
  Access access() { return Access(*this); }

  // The first instance of a process starts from an empty registry.
  void instanceCreated();
  // Removes the instance's identifier (none when empty) and counts it out, in
  // one step: no instance created meanwhile sees the count without the entry.
  void instanceDestroyed(const std::string& id);

 private:
  std::mutex mutex_;
  std::set<std::string> ids_;
  int instanceCount_ = 0;
};
