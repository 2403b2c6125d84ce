// SPDX-License-Identifier: GPL-3.0-or-later
// A private home with ardour settings, a plug-in folder and a trusted scan.
#include "tests/ardour/ardour_home.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "tests/support/child_process.h"

namespace ardourtest {

using testsupport::ChildProcess;
using testsupport::findOnPath;

namespace {

namespace fs = std::filesystem;

// The scanner is not looked up on PATH; it is expected at its fixed place inside kArdourLibDir.
std::string scannerPath() { return std::string(kArdourLibDir) + "/ardour-vst-scanner"; }

// Modification second of `file`, of the link itself when `link` is set.
long long modificationSecond(const std::string& file, bool link) {
  struct stat info {};
  // stat follows a symbolic link to its target, while lstat reads the link itself; any failure,
  // such as a missing file, answers -1, which every current second exceeds.
  const int rc = link ? lstat(file.c_str(), &info) : stat(file.c_str(), &info);
  return rc == 0 ? static_cast<long long>(info.st_mtim.tv_sec) : -1;
}

}  // namespace

std::string findArdourLua() {
  // An executable scanner is required before the runner is looked up at all, so one empty answer
  // covers either tool being absent.
  if (access(scannerPath().c_str(), X_OK) != 0) return {};
  return findOnPath("ardour7-lua");
}

std::string findArdourGui() {
  if (findArdourLua().empty()) return {};
  return findOnPath("ardour");
}

ArdourHome::ArdourHome(const std::string& plugin) {
  // mkdtemp replaces the six X's in the string's own buffer and creates the directory with
  // owner-only access, which is why path_ is taken from pattern afterwards.
  std::string pattern = (fs::temp_directory_path() / "kelbra-ardour-XXXXXX").string();
  if (!mkdtemp(pattern.data())) {
    error_ = "cannot make a temporary home";
    return;
  }
  path_ = pattern;
  const fs::path plugins = fs::path(path_) / "lxvst";
  const fs::path config = fs::path(path_) / ".config" / "ardour7";
  // The two directory creations are not checked on their own; the link below is made inside the
  // plug-in folder, so a missing folder makes that step fail and its error is reported.
  std::error_code ec;
  fs::create_directories(plugins, ec);
  fs::create_directories(config, ec);
  linked_ = (plugins / "kelbra.so").string();
  // The plug-in is linked rather than copied, so ardour loads the built file itself; remove_all in
  // the destructor deletes the link, not its target.
  fs::create_symlink(plugin, linked_, ec);
  if (ec) {
    error_ = "cannot link the plug-in: " + ec.message();
    return;
  }
  if (!writeConfig(false)) error_ = "cannot write ardour's settings";
}

bool ArdourHome::writeConfig(bool gui) {
  const fs::path config = fs::path(path_) / ".config" / "ardour7";
  // Opening truncates any earlier config, so each call writes the whole file; a failed open also
  // makes the final flush answer false.
  std::ofstream out(config / "config");
  out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<Ardour>\n"
         "  <Config>\n"
         "    <Option name=\"hide-dummy-backend\" value=\"0\"/>\n"
         "    <Option name=\"use-lxvst\" value=\"1\"/>\n"
         "    <Option name=\"plugin-path-lxvst\" value=\""
      << (fs::path(path_) / "lxvst").string() << "\"/>\n";
  // The GUI branch closes Config itself because the Extra element has to follow it inside the
  // Ardour element.
  if (gui) {
    // The GUI starts the engine of the last active state below without
    // showing its Audio/MIDI dialog.
    out << "    <Option name=\"try-autostart-engine\" value=\"1\"/>\n"
           "  </Config>\n"
           "  <Extra>\n"
           "    <AudioMIDISetup>\n"
           "      <EngineStates>\n"
           "        <State backend=\"None (Dummy)\" driver=\"\" device=\"Silence\" input-device=\"\" "
           "output-device=\"\" sample-rate=\"48000\" buffer-size=\"1024\" n-periods=\"2\" input-latency=\"0\" "
           "output-latency=\"0\" input-channels=\"0\" output-channels=\"0\" active=\"1\" use-buffered-io=\"0\" "
           "midi-option=\"\" lru=\"1\">\n"
           "          <MIDIDevices/>\n"
           "        </State>\n"
           "      </EngineStates>\n"
           "    </AudioMIDISetup>\n"
           "  </Extra>\n";
  } else {
    out << "  </Config>\n";
  }
  out << "</Ardour>\n";
  return static_cast<bool>(out.flush());
}

bool ArdourHome::prepareGui() {
  if (!writeConfig(true)) return false;
  const fs::path config = fs::path(path_) / ".config" / "ardour7";
  // The wizard runs unless ".a" plus the major version exists; the OSC
  // surface writes its address only into a file that exists already.
  for (const char* name : {".a7", "osc_url"}) {
    // Opening an ofstream creates the file empty, or empties an existing one, which is all either
    // marker needs.
    std::ofstream touch(config / name);
    if (!touch.flush()) return false;
  }
  return true;
}

std::string ArdourHome::oscUrl() const {
  std::ifstream in(fs::path(path_) / ".config" / "ardour7" / "osc_url");
  std::string url;
  std::getline(in, url);
  return url;
}

ArdourHome::~ArdourHome() {
  // An empty path means mkdtemp failed and nothing was created; removal errors go into ec so the
  // destructor never throws.
  if (path_.empty()) return;
  std::error_code ec;
  fs::remove_all(path_, ec);
}

std::vector<std::string> ArdourHome::environment() const {
  // Config, cache and data locations all resolve inside the temporary home, which is where
  // cachedScans reads the scanner's results.
  return {"HOME=" + path_, "XDG_CONFIG_HOME=" + path_ + "/.config", "XDG_CACHE_HOME=" + path_ + "/.cache",
          "XDG_DATA_HOME=" + path_ + "/.local/share"};
}

int ArdourHome::scanPlugin(std::string& log) const {
  // With the newer of the two times at second 1000, the loop ends only once the clock reads second
  // 1001, so the cache file lands in a strictly newer second; if both stats fail, newest is -1 and
  // there is no wait.
  const long long newest = std::max(modificationSecond(linked_, false), modificationSecond(linked_, true));
  for (;;) {
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    if (std::chrono::duration_cast<std::chrono::seconds>(now).count() > newest) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  std::vector<std::string> env = environment();
  env.push_back(std::string("LD_LIBRARY_PATH=") + kArdourLibDir);
  ChildProcess scanner({scannerPath(), "-f", "-q", linked_}, env);
  const int status = scanner.waitExit(std::chrono::seconds(60));
  log = scanner.output();
  return status;
}

std::string ArdourHome::cachedScans() const {
  std::string all;
  std::error_code ec;
  const fs::path cache = fs::path(path_) / ".cache" / "ardour7" / "vst";
  // With the error_code overload, a missing cache folder gives an empty range instead of throwing;
  // files are joined in the iterator's unspecified order.
  for (const auto& entry : fs::directory_iterator(cache, ec)) {
    std::ifstream in(entry.path());
    std::stringstream text;
    text << in.rdbuf();
    all += text.str();
  }
  return all;
}

}  // namespace ardourtest
