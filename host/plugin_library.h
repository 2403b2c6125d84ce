// SPDX-License-Identifier: GPL-3.0-or-later
// A VST 2.4 plug-in library opened with dlopen, and its entry points.
// NOT real-time safe; any thread, one at a time.
#pragma once

#include <string>

#include "vst/vst2_abi.h"

namespace vsthost {

class Library {
 public:
  explicit Library(const std::string& path);
  ~Library();
  Library(const Library&) = delete;
  Library& operator=(const Library&) = delete;

  bool loaded() const { return handle_ != nullptr; }
  // Why it did not load (the dynamic linker's message).
  const std::string& error() const { return error_; }
  using Entry = vst::AEffect* (*)(vst::audioMasterCallback);
  // The entry point under `name` ("VSTPluginMain" or "main"), or null.
  Entry entry(const char* name = "VSTPluginMain") const;

 private:
  void* handle_ = nullptr;
  std::string error_;
};

}  // namespace vsthost
