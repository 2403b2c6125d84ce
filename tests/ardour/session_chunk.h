// SPDX-License-Identifier: GPL-3.0-or-later
// The plug-in state inside an ardour session file: each Linux VST processor
// keeps its chunk as base64 text in <lxvst><chunk program="0">, inside the
// <Route> that holds it.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ardourtest {

using Bytes = std::vector<unsigned char>;

std::string encodeBase64(const Bytes& bytes);
// Standard alphabet with padding; nullopt for anything else.
std::optional<Bytes> decodeBase64(std::string_view text);

// The chunk of the first Linux VST processor on the route named `route`;
// nullopt when there is none or it is not valid base64.
std::optional<Bytes> routeChunk(const std::string& session, const std::string& route);
// Replaces that chunk's text with `chunk`; false when there is none.
bool replaceRouteChunk(std::string& session, const std::string& route, const Bytes& chunk);

// Whole-file helpers; a missing file reads as empty.
std::string readFile(const std::string& path);
bool writeFile(const std::string& path, const std::string& text);

}  // namespace ardourtest
