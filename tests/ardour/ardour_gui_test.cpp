// SPDX-License-Identifier: GPL-3.0-or-later
// kelbra.so inside Debian's ardour GUI, in an Xvfb of the test's own: with
// the pointer over kelbra's editor, the space bar still starts and stops
// ardour's transport. The editor lives in a child window of the window ardour
// gives it; X sends a key to the window under the pointer and hands it on to
// its ancestors only when that window does not ask for keys itself, so an
// editor that selects key events swallows the host's shortcuts.
//
// The session is made headless (ardour7-lua), then opened by the GUI with
// kelbra's window reopened as if left open when it was saved; ardour's OSC
// surface tells the transport's speed. The keys are real (XTest), typed while
// the pointer is really over the editor.
#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/ardour/ardour_home.h"
#include "tests/ardour/osc_query.h"
#include "tests/ardour/session_chunk.h"
#include "tests/ardour/session_gui.h"
#include "tests/editor/x11_session.h"
#include "tests/support/child_process.h"
#include "tests/support/xvfb_server.h"
#include "vst/vst2_abi.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// ardour's GUI showed kelbra's editor 1 to 3 s after its start here; the
// bounds are for a loaded machine.
constexpr auto kArdourTimeout = 120s;
// The transport answered a key within 0.1 s here; a key it never hears
// leaves it stopped, so this bound only sets how long a failure takes.
constexpr auto kTransportTimeout = 10s;
constexpr auto kOscAnswerTimeout = 500ms;

const std::string kUniqueId = std::to_string(vst::fourCharCode('k', 'e', 'l', 'b'));
const std::string kSessionName = "keys";
const std::string kTrack = "keys";
// The editor's own window, as kelbra names and sizes it.
constexpr const char* kEditorWindowName = "Window";
constexpr int kEditorWidth = 170;
constexpr int kEditorHeight = 150;
// Where ardour puts the plug-in's window, and a spot of the editor that holds
// no control (the band above the identifier field).
constexpr int kPluginWindowX = 200;
constexpr int kPluginWindowY = 150;
constexpr int kBlankX = 85;
constexpr int kBlankY = 12;

std::string script(const char* name) { return std::string(KELBRA_ARDOUR_SCRIPTS) + "/" + name; }

double secondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// The route and processor identifiers save_session.lua printed for `track`.
bool processorIds(const std::string& output, const std::string& track, std::string& route, std::string& processor) {
  std::stringstream in(output);
  std::string line;
  while (std::getline(in, line)) {
    std::stringstream fields(line);
    std::string tag;
    std::string name;
    if (fields >> tag >> name >> route >> processor && tag == "kelbra-processor" && name == track) return true;
  }
  return false;
}

// ardour's GUI with a session, and the ways the test watches it.
class ArdourGui {
 public:
  ArdourGui(const std::string& program, const std::string& sessionDir, const ardourtest::ArdourHome& home)
      : home_(home), process_({program, "--no-splash", "--no-announcements", sessionDir}, home.environment()) {}

  bool started() const { return process_.started(); }
  bool exited() { return process_.waitExit(0ms) != -1; }
  std::string output() const { return process_.output(); }

  // The OSC surface, once it runs and answers.
  bool connectOsc(Clock::time_point deadline) {
    while (Clock::now() < deadline && !exited()) {
      const int port = ardourtest::oscUrlPort(home_.oscUrl());
      if (port > 0) {
        if (!osc_ || osc_port_ != port) {
          osc_.emplace(port);
          osc_port_ = port;
        }
        if (osc_->ok() && speed()) return true;
      }
      std::this_thread::sleep_for(50ms);
    }
    return false;
  }

  std::optional<double> speed() { return ask("/transport_speed"); }

  // Asks `address` until `wanted` holds for its answer or the time is up;
  // answers the last answer heard.
  template <typename Wanted>
  std::optional<double> waitFor(const char* address, Wanted wanted, std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    std::optional<double> last;
    do {
      if (const auto now = ask(address)) {
        last = now;
        if (wanted(*now)) break;
      }
      std::this_thread::sleep_for(20ms);
    } while (Clock::now() < deadline);
    return last;
  }

 private:
  std::optional<double> ask(const char* address) { return osc_ ? osc_->ask(address, kOscAnswerTimeout) : std::nullopt; }

  const ardourtest::ArdourHome& home_;
  testsupport::ChildProcess process_;
  std::optional<ardourtest::OscQuery> osc_;
  int osc_port_ = 0;
};

bool rolling(double speed) { return speed > 0; }
bool stopped(double speed) { return speed == 0; }
bool playheadMoved(double sample) { return sample > 0; }

std::string describe(const std::optional<double>& speed) {
  return speed ? "speed " + std::to_string(*speed) : std::string("no answer");
}

TEST(ArdourGui, SpaceOverTheEditorStartsAndStopsTheTransport) {
  const auto start = Clock::now();
  const std::string lua = ardourtest::findArdourLua();
  const std::string gui = ardourtest::findArdourGui();
  ASSERT_FALSE(gui.empty());
  ardourtest::ArdourHome home(KELBRA_PLUGIN_FILE);
  ASSERT_EQ(home.error(), "");
  ASSERT_TRUE(home.prepareGui());
  std::string scanLog;
  ASSERT_EQ(home.scanPlugin(scanLog), 0) << scanLog;

  // The session, headless: one track holding kelbra.
  const std::string sessionDir = home.path() + "/" + kSessionName;
  std::string route;
  std::string processor;
  {
    testsupport::ChildProcess save(
        {lua, script("save_session.lua"), sessionDir, kSessionName, kUniqueId, kTrack + "=0.5,0.5,0.5"},
        home.environment());
    ASSERT_EQ(save.waitExit(kArdourTimeout), 0) << save.output();
    ASSERT_TRUE(processorIds(save.output(), kTrack, route, processor)) << save.output();
  }
  const std::string sessionFile = sessionDir + "/" + kSessionName + ".ardour";
  std::string session = ardourtest::readFile(sessionFile);
  ASSERT_TRUE(ardourtest::showWindowOnLoad(session, ardourtest::pluginWindowName(route, processor), kPluginWindowX,
                                           kPluginWindowY));
  ASSERT_TRUE(ardourtest::enableOscSurface(session)) << session;
  ASSERT_TRUE(ardourtest::writeFile(sessionFile, session));
  const double prepareSeconds = secondsSince(start);

  // Declared in this order so that ardour goes first, then our connection,
  // then the X server.
  toolkit_test::XvfbServer xvfb;
  ASSERT_TRUE(xvfb.running()) << xvfb.error();
  editor_test::X11Session x11;
  ASSERT_TRUE(x11.ok());
  ASSERT_TRUE(x11.hasXTest());
  const auto launch = Clock::now();
  ArdourGui ardour(gui, sessionDir, home);
  ASSERT_TRUE(ardour.started());

  // kelbra's editor, shown by ardour as the session opens, once it sits in
  // the window ardour made for the track's plug-in (ardour first opens it in
  // a window of its own, then moves that into the plug-in's window).
  const auto deadline = launch + kArdourTimeout;
  editor_test::WindowBox editor;
  while (editor.id == 0 && Clock::now() < deadline && !ardour.exited()) {
    for (const auto& box : x11.viewableWindowsNamed(kEditorWindowName)) {
      if (box.width == kEditorWidth && box.height == kEditorHeight &&
          x11.topLevelName(box.id).rfind(kTrack + ": ", 0) == 0)
        editor = box;
    }
    if (editor.id == 0) std::this_thread::sleep_for(50ms);
  }
  ASSERT_NE(editor.id, 0u) << "ardour showed no kelbra editor:\n" << ardour.output();
  const double editorSeconds = secondsSince(launch);
  ASSERT_TRUE(ardour.connectOsc(deadline)) << "ardour's OSC surface does not answer (" << home.oscUrl() << "):\n"
                                           << ardour.output();
  const double readySeconds = secondsSince(launch);
  const auto before = ardour.speed();
  ASSERT_TRUE(before.has_value());
  ASSERT_EQ(*before, 0.0) << "the transport rolls before any key";

  // The pointer over a blank spot of the editor, until the editor is really
  // under it and a key goes there first (ardour may still place its window).
  bool overEditor = false;
  while (!overEditor && Clock::now() < deadline) {
    x11.pointerTo(editor.id, kBlankX, kBlankY);
    overEditor = x11.windowAtPointer() == editor.id && x11.keyEventWindow() == editor.id;
    if (!overEditor) std::this_thread::sleep_for(50ms);
  }
  ASSERT_TRUE(overEditor) << "the pointer is not over kelbra's editor (window 0x" << std::hex << x11.windowAtPointer()
                          << " under it, keys to 0x" << x11.keyEventWindow() << ", the editor is 0x" << editor.id
                          << ")";

  const auto pressed = Clock::now();
  x11.key(XK_space);
  const auto afterPress = ardour.waitFor("/transport_speed", rolling, kTransportTimeout);
  const double rollSeconds = secondsSince(pressed);
  const bool rolled = afterPress && rolling(*afterPress);
  double moveSeconds = 0;
  EXPECT_TRUE(rolled) << "space over kelbra's editor did not start ardour's transport (" << describe(afterPress) << ")";
  EXPECT_EQ(x11.keyEventWindow(), editor.id) << "keys went elsewhere than kelbra's editor meanwhile";

  if (rolled) {
    // ardour answers speed 1 at once, but takes a key for "stop" only once
    // its playhead moves: here a second key 20 ms after the first, while the
    // playhead still stood at the start, left the transport rolling.
    const auto moved = ardour.waitFor("/transport_frame", playheadMoved, kTransportTimeout);
    moveSeconds = secondsSince(pressed);
    ASSERT_TRUE(moved && playheadMoved(*moved)) << "the playhead stays at the start while the transport rolls";
    x11.key(XK_space);
    const auto afterSecond = ardour.waitFor("/transport_speed", stopped, kTransportTimeout);
    EXPECT_TRUE(afterSecond && stopped(*afterSecond))
        << "a second space over kelbra's editor did not stop the transport (" << describe(afterSecond) << ")";
  } else {
    // Whether ardour hears the key at all beside the editor, in its own part
    // of the same window, tells a swallowed key from a deaf host.
    x11.pointerTo(editor.id, kEditorWidth + 20, kBlankY);
    const unsigned long beside = x11.keyEventWindow();
    x11.key(XK_space);
    const auto besideSpeed = ardour.waitFor("/transport_speed", rolling, kTransportTimeout);
    ADD_FAILURE() << "with the pointer beside the editor (keys to window 0x" << std::hex << beside << std::dec
                  << ", the editor is 0x" << std::hex << editor.id << std::dec << "), space gave "
                  << describe(besideSpeed);
  }
  std::printf(
      "ardour GUI timings: session made in %.2f s, editor shown %.2f s and OSC answering %.2f s after the start\n",
      prepareSeconds, editorSeconds, readySeconds);
  if (rolled) {
    std::printf("ardour GUI timings: transport rolling %.3f s and playhead moving %.3f s after the key\n", rollSeconds,
                moveSeconds);
  }
  std::printf("ardour GUI test: %.2f s in all\n", secondsSince(start));
}

// The OSC codec that reads ardour's answers: a wrong reading could make a
// stopped transport look rolling.
TEST(ArdourOsc, ReadsTheNumbersOfAnswersToItsQuestion) {
  const std::vector<unsigned char> question = ardourtest::encodeOscQuestion("/transport_speed");
  const std::string expected("/transport_speed\0\0\0\0,\0\0\0", 24);
  EXPECT_EQ(std::string(question.begin(), question.end()), expected);

  struct Case {
    std::string packet;
    std::optional<double> value;
  };
  const std::string speed("/transport_speed\0\0\0\0", 20);
  const Case cases[] = {
      {speed + std::string(",d\0\0\x3f\xf0\0\0\0\0\0\0", 12), 1.0},
      {speed + std::string(",d\0\0\0\0\0\0\0\0\0\0", 12), 0.0},
      {speed + std::string(",d\0\0\xbf\xf0\0\0\0\0\0\0", 12), -1.0},
      {speed + std::string(",f\0\0\x3f\0\0\0", 8), 0.5},
      {speed + std::string(",h\0\0\0\0\0\0\0\x04\x40\0", 12), 278528.0},
      {speed + std::string(",i\0\0\xff\xff\xff\xfe", 8), -2.0},
      {speed + std::string(",d\0\0\x3f\xf0\0\0", 8), std::nullopt},                           // cut short
      {speed + std::string(",s\0\0abc\0", 8), std::nullopt},                                  // not a number
      {speed + std::string(",\0\0\0", 4), std::nullopt},                                      // no argument
      {std::string("/transport_frame\0\0\0\0,d\0\0\x3f\xf0\0\0\0\0\0\0", 32), std::nullopt},  // another address
      {std::string("/transport_speed", 16), std::nullopt},                                    // no terminator
  };
  for (const auto& c : cases) {
    const auto value = ardourtest::decodeOscNumber(reinterpret_cast<const unsigned char*>(c.packet.data()),
                                                   c.packet.size(), "/transport_speed");
    EXPECT_EQ(value, c.value) << "packet of " << c.packet.size() << " bytes";
  }

  const std::pair<const char*, int> urls[] = {
      {"osc.udp://vm:3819/", 3819}, {"osc.udp://[::1]:3820/", 3820}, {"osc.udp://vm/", 0},
      {"osc.udp://vm:99999/", 0},   {"osc.udp://vm:38x9/", 0},       {"", 0},
  };
  for (const auto& [url, port] : urls) EXPECT_EQ(ardourtest::oscUrlPort(url), port) << url;
}

}  // namespace
