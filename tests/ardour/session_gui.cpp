// SPDX-License-Identifier: GPL-3.0-or-later
// Text edits of an ardour session file for its GUI.
#include "tests/ardour/session_gui.h"

namespace ardourtest {

// Edits the session's XML as text, each edit anchored at the first match of a literal tag:
// showWindowOnLoad adds a visible custom-ui Window under an existing <UI>, else a new <UI> in
// <Extra>, else both before the last </Session>; enableOscSurface rewrites the self-closing OSC
// Protocol element as active with address-only="0".
std::string pluginWindowName(const std::string& routeId, const std::string& processorId) {
  return "P-" + routeId + "-" + processorId;
}

bool showWindowOnLoad(std::string& session, const std::string& name, int x, int y) {
  // custom-ui: the plug-in's own editor rather than ardour's generic controls.
  const std::string window = "<Window name=\"" + name + "\" visible=\"1\" x-off=\"" + std::to_string(x) +
                             "\" y-off=\"" + std::to_string(y) + "\" x-size=\"-1\" y-size=\"-1\" custom-ui=\"1\"/>";
  const std::size_t ui = session.find("<UI>");
  if (ui != std::string::npos) {
    session.insert(ui + 4, window);
    return true;
  }
  const std::size_t extra = session.find("<Extra>");
  if (extra != std::string::npos) {
    session.insert(extra + 7, "<UI>" + window + "</UI>");
    return true;
  }
  const std::size_t end = session.rfind("</Session>");
  if (end == std::string::npos) return false;
  session.insert(end, "<Extra><UI>" + window + "</UI></Extra>\n");
  return true;
}

bool enableOscSurface(std::string& session) {
  const std::string name = "<Protocol name=\"Open Sound Control (OSC)\"";
  const std::size_t start = session.find(name);
  if (start == std::string::npos) return false;
  // An empty element; one with children would hold the surface's own settings.
  std::size_t end = session.find('>', start);
  // Only a self-closing element is changed.
  if (end == std::string::npos || session[end - 1] != '/') return false;
  // end now points at '/', so the copied element ends at its last attribute and the "/>" stays in
  // the session untouched.
  --end;
  std::string element = session.substr(start, end - start);
  // An element that already sets address-only is left alone, so a second call answers false.
  if (element.find("address-only") != std::string::npos) return false;
  const std::size_t inactive = element.find(" active=\"0\"");
  // 11 is the length of the text active="0" with its leading space.
  if (inactive != std::string::npos)
    element.replace(inactive, 11, " active=\"1\"");
  else if (element.find(" active=\"1\"") == std::string::npos)
    element += " active=\"1\"";
  element.insert(name.size(), " address-only=\"0\"");
  session.replace(start, end - start, element);
  return true;
}

}  // namespace ardourtest
