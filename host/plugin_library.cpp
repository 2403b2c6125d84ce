// SPDX-License-Identifier: GPL-3.0-or-later
#include "host/plugin_library.h"

#include <dlfcn.h>

namespace vsthost {

Library::Library(const std::string& path) {
  // RTLD_NOW resolves every symbol at load, so a missing one fails here rather than mid-call.
  // RTLD_LOCAL keeps the plug-in's symbols out of the global namespace.
  handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle_) {
    const char* message = dlerror();
    // dlerror() can return null, hence the fallback text naming the path.
    error_ = message ? message : "cannot load " + path;
  }
}

Library::~Library() {
  if (handle_) dlclose(handle_);
}

Library::Entry Library::entry(const char* name) const {
  if (!handle_) return nullptr;
  return reinterpret_cast<Entry>(dlsym(handle_, name));
}

}  // namespace vsthost
