// SPDX-License-Identifier: GPL-3.0-or-later
// A private $HOME for the ardour runs of one test, so no user settings leak in
// or out. Its ardour settings show the dummy backend, enable Linux VST and
// point the plug-in path at a folder holding only a link to the built
// kelbra.so; the destructor removes the whole tree. prepareGui() adds what
// ardour's GUI needs to open a session without asking anything.
//
// NOT thread-safe; one test thread uses it.
#pragma once

#include <string>
#include <vector>

namespace ardourtest {

// Where Debian keeps ardour's helper programs and libraries.
inline constexpr const char* kArdourLibDir = "/usr/lib/ardour7";

// Empty when ardour's headless Lua session runner or its plug-in scanner is
// missing; otherwise the path of `ardour7-lua`.
std::string findArdourLua();
// Empty when that is missing or ardour's GUI is; otherwise the path of `ardour`.
std::string findArdourGui();

class ArdourHome {
 public:
  explicit ArdourHome(const std::string& plugin);
  ~ArdourHome();
  ArdourHome(const ArdourHome&) = delete;
  ArdourHome& operator=(const ArdourHome&) = delete;

  // Empty when the home was made; otherwise what failed.
  const std::string& error() const { return error_; }
  const std::string& path() const { return path_; }
  // The link to the plug-in, as ardour finds it.
  const std::string& linkedPlugin() const { return linked_; }
  // Environment entries for every ardour program run in this home.
  std::vector<std::string> environment() const;

  // Scans the plug-in into ardour's cache. ardour trusts a cached scan only
  // when the cache file is newer than the plug-in at one-second resolution,
  // so this first waits for the second after the plug-in's (and the link's)
  // modification time. Answers the scanner's exit status; `log` gets its output.
  int scanPlugin(std::string& log) const;
  // The text of every scan result in the cache (empty when there is none).
  std::string cachedScans() const;

  // Settings for ardour's GUI: no first-run wizard (its marker file exists),
  // the dummy backend started at once instead of the Audio/MIDI dialog, and
  // an empty osc_url file, which ardour's OSC surface fills with its address
  // when it runs. False when they cannot be written.
  bool prepareGui();
  // The OSC surface's address ("osc.udp://HOST:PORT/"); empty before it runs.
  std::string oscUrl() const;

 private:
  bool writeConfig(bool gui);

  std::string path_;
  std::string linked_;
  std::string error_;
};

}  // namespace ardourtest
