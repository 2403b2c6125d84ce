// SPDX-License-Identifier: GPL-3.0-or-later
// What ardour's GUI reads from a session file besides the engine's state:
// the windows to show again (<Extra><UI><Window>), and the control surfaces
// (<ControlProtocols><Protocol>). Edits on the file's text.
#pragma once

#include <string>

namespace ardourtest {

// The name ardour gives the window of a route's plug-in.
std::string pluginWindowName(const std::string& routeId, const std::string& processorId);

// Has the window `name` shown at (`x`, `y`) on the screen when the session
// opens. False when the file has no <Session> element to add it to.
bool showWindowOnLoad(std::string& session, const std::string& name, int x, int y);

// Switches the OSC surface on, answering each question to the port it came
// from. False when the file lists no OSC surface.
bool enableOscSurface(std::string& session);

}  // namespace ardourtest
