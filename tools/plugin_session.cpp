// SPDX-License-Identifier: GPL-3.0-or-later
// Loading and driving the plug-in for kelbra-host.
#include "tools/plugin_session.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <system_error>

namespace kelbrahost {
namespace fs = std::filesystem;

namespace {

// Reads the four bytes from the highest down; a byte outside 32–126 becomes '?', so 0x41424344
// gives "ABCD".
std::string fourCharacters(std::int32_t code) {
  std::string text;
  for (int shift = 24; shift >= 0; shift -= 8) {
    const auto c = static_cast<unsigned char>((static_cast<std::uint32_t>(code) >> shift) & 0xFF);
    text += (c >= 32 && c < 127) ? static_cast<char>(c) : '?';
  }
  return text;
}

// Follows /proc/self/exe to the running executable; gives an empty path when that link cannot be
// read.
fs::path ownDirectory() {
  std::error_code ec;
  const fs::path self = fs::read_symlink("/proc/self/exe", ec);
  return ec ? fs::path{} : self.parent_path();
}

}  // namespace

// Candidates that depend on the executable's directory are left out when it is unknown; the list
// can hold the same file twice, and findDefaultPlugin takes the first one that exists.
std::vector<std::string> defaultPluginCandidates() {
  std::vector<std::string> out;
  const fs::path here = ownDirectory();
#ifdef KELBRA_HOST_BUILD_DIR
  // Run from the build tree: the plug-in built with it, never an older copy
  // installed in ~/.vst.
  std::error_code ec;
  // equivalent() compares file identity, so a differently spelled path to the build directory
  // still matches; an error counts as no match.
  if (!here.empty() && fs::equivalent(here, KELBRA_HOST_BUILD_DIR, ec)) out.push_back(KELBRA_BUILD_PLUGIN_PATH);
#endif
  if (!here.empty()) {
    out.push_back((here / "kelbra.so").string());
    out.push_back((here.parent_path() / "lib" / "vst" / "kelbra.so").string());
  }
  // An unset or empty HOME adds nothing.
  if (const char* home = std::getenv("HOME"); home && *home) out.push_back(std::string(home) + "/.vst/kelbra.so");
  out.push_back("/usr/local/lib/vst/kelbra.so");
  out.push_back("/usr/lib/vst/kelbra.so");
  return out;
}

// A filesystem error on a candidate counts as absent, and the search moves on.
std::string findDefaultPlugin() {
  for (const std::string& path : defaultPluginCandidates()) {
    std::error_code ec;
    if (fs::is_regular_file(path, ec)) return path;
  }
  return {};
}

PluginSession::PluginSession() = default;

// The plug-in is switched off before its instance is torn down.
PluginSession::~PluginSession() {
  stop();
  instance_.reset();  // effClose before the library goes
  library_.reset();
}

// Each refusal leaves one line in error_; the library or instance made so far stays held, and the
// destructor releases it.
bool PluginSession::load(const std::string& path) {
  std::error_code ec;
  if (!fs::exists(path, ec)) {
    error_ = "no plug-in at " + path;
    return false;
  }
  if (!fs::is_regular_file(path, ec)) {
    error_ = path + " is not a plug-in library (not a regular file)";
    return false;
  }
  // dlopen needs a path with a slash to avoid the library search path.
  const std::string absolute = fs::absolute(path, ec).string();
  // If the absolute path could not be formed, the path as given is used.
  library_ = std::make_unique<vsthost::Library>(ec ? path : absolute);
  if (!library_->loaded()) {
    // dlerror-style text may span lines; flattening it keeps error() to one line.
    std::string reason = library_->error();
    for (char& c : reason) {
      if (c == '\n') c = ' ';
    }
    error_ = path + " is not a loadable library: " + reason;
    return false;
  }
  // Keep the library mapped until the process ends, as many hosts do: what it
  // leaves behind (caches of the display and font libraries it pulled in, exit
  // handlers) may refer to its code, which must not be unmapped under them.
  dlopen((ec ? path : absolute).c_str(), RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
  // VSTPluginMain is preferred; "main" is the fallback entry name.
  const char* entryName = library_->entry("VSTPluginMain") ? "VSTPluginMain" : "main";
  if (!library_->entry(entryName)) {
    error_ = path + " is not a VST 2.4 plug-in: it exports neither VSTPluginMain nor main";
    return false;
  }
  instance_ = std::make_unique<vsthost::Instance>(*library_, host_, entryName);
  if (!instance_->ok()) {
    error_ = path + " did not start: its entry point gave no VST 2.4 effect";
    return false;
  }
  const vst::AEffect* effect = instance_->effect();
  // Only plug-ins with processReplacing and at least one input and one output are accepted.
  if (!(effect->flags & vst::effFlagsCanReplacing) || effect->numInputs < 1 || effect->numOutputs < 1) {
    error_ = path + " cannot be hosted here: it needs processReplacing with inputs and outputs";
    return false;
  }
  return true;
}

// False before load and when the instance did not start.
bool PluginSession::hasEditor() const {
  return instance_ && instance_->ok() && (instance_->effect()->flags & vst::effFlagsHasEditor);
}

// Needs a successful load: instance_ is dereferenced without a check.
std::string PluginSession::describe() {
  vsthost::Instance& in = *instance_;
  const vst::AEffect* effect = in.effect();
  std::ostringstream out;
  out << "effect:   " << in.text(vst::effGetEffectName) << "\n";
  out << "product:  " << in.text(vst::effGetProductString) << "\n";
  out << "vendor:   " << in.text(vst::effGetVendorString) << " (version " << in.dispatch(vst::effGetVendorVersion)
      << ")\n";
  out << "VST:      " << in.dispatch(vst::effGetVstVersion) << ", unique id '" << fourCharacters(effect->uniqueID)
      << "', " << effect->numInputs << " in, " << effect->numOutputs << " out, "
      << (effect->flags & vst::effFlagsHasEditor ? "with editor" : "no editor")
      << (effect->flags & vst::effFlagsProgramChunks ? ", state as chunk" : "") << "\n";
  out << "program:  " << in.text(vst::effGetProgramName) << " (" << effect->numPrograms << " in all)\n";
  out << "parameters:\n";
  for (std::int32_t i = 0; i < effect->numParams; ++i) {
    const std::string display = in.text(vst::effGetParamDisplay, i);
    const std::string label = in.text(vst::effGetParamLabel, i);
    char value[32];
    std::snprintf(value, sizeof value, "%g", static_cast<double>(in.getParameter(i)));
    out << "  " << i << "  " << in.text(vst::effGetParamName, i) << "  " << value;
    // The display text, and its label when there is one, is added only when the plug-in gives a
    // display.
    if (!display.empty()) out << "  (" << display << (label.empty() ? "" : " " + label) << ")";
    out << "\n";
  }
  return out.str();
}

// Called before start(): opens the effect, then gives it the sample rate and the block size.
void PluginSession::prepare(double sampleRate, int blockSize) {
  instance_->dispatch(vst::effOpen);
  instance_->dispatch(vst::effSetSampleRate, 0, 0, nullptr, static_cast<float>(sampleRate));
  instance_->dispatch(vst::effSetBlockSize, 0, blockSize);
}

// running_ makes a second start() a no-op, so effMainsChanged on is sent only once.
void PluginSession::start() {
  if (running_) return;
  instance_->dispatch(vst::effMainsChanged, 0, 1);
  running_ = true;
}

void PluginSession::stop() {
  // Also a no-op without an instance, so that the destructor can call it after a failed load.
  if (!running_ || !instance_) return;
  instance_->dispatch(vst::effMainsChanged, 0, 0);
  running_ = false;
}

}  // namespace kelbrahost
