// SPDX-License-Identifier: GPL-3.0-or-later
// Finding and replacing a route's plug-in chunk in a session file's text.
#include "tests/ardour/session_chunk.h"

#include <algorithm>
#include <fstream>
#include <sstream>

namespace ardourtest {
namespace {

// Locates a route's first lxvst chunk by plain text search and converts its base64 text to bytes
// or overwrites it with encoded bytes; both routeChunk and replaceRouteChunk find it through
// findChunkText, so they agree on the span. readFile and writeFile move whole texts in binary mode
// for a read, edit, write-back cycle.
constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Half-open offsets into the session text: begin is just past the chunk tag's '>', end is where
// "</chunk>" starts.
struct Span {
  std::size_t begin;
  std::size_t end;
};

// The text between <chunk ...> and </chunk> of the first <lxvst> element of
// the route named `route`. A route's element runs up to the next <Route.
std::optional<Span> findChunkText(const std::string& session, const std::string& route) {
  // The leading space and the closing quote keep "Audio 1" from matching name="Audio 10" or an
  // attribute such as display-name.
  const std::string wanted = " name=\"" + route + "\"";
  for (std::size_t at = session.find("<Route "); at != std::string::npos; at = session.find("<Route ", at + 1)) {
    const std::size_t tagEnd = session.find('>', at);
    if (tagEnd == std::string::npos) return std::nullopt;
    if (session.substr(at, tagEnd - at).find(wanted) == std::string::npos) continue;
    const std::size_t routeEnd = session.find("<Route ", tagEnd);
    const std::size_t plugin = session.find("<lxvst", tagEnd);
    // routeEnd is npos for the last route, so nothing after it counts as outside; only the first
    // route with the name is tried.
    if (plugin == std::string::npos || plugin > routeEnd) return std::nullopt;
    const std::size_t chunk = session.find("<chunk", plugin);
    if (chunk == std::string::npos || chunk > routeEnd) return std::nullopt;
    const std::size_t textBegin = session.find('>', chunk);
    const std::size_t textEnd = session.find("</chunk>", chunk);
    if (textBegin == std::string::npos || textEnd == std::string::npos || textEnd < textBegin) return std::nullopt;
    return Span{textBegin + 1, textEnd};
  }
  return std::nullopt;
}

}  // namespace

std::string encodeBase64(const Bytes& bytes) {
  std::string out;
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    const std::size_t n = std::min<std::size_t>(3, bytes.size() - i);
    unsigned group = static_cast<unsigned>(bytes[i]) << 16;
    if (n > 1) group |= static_cast<unsigned>(bytes[i + 1]) << 8;
    if (n > 2) group |= bytes[i + 2];
    // One byte 0x4D gives group 0x4D0000; k <= n emits n + 1 = 2 sextets, 19 and 16, then two
    // pads: "TQ==".
    for (std::size_t k = 0; k < 4; ++k) out += k <= n ? kAlphabet[(group >> (18 - 6 * k)) & 63] : '=';
  }
  return out;
}

std::optional<Bytes> decodeBase64(std::string_view text) {
  if (text.size() % 4 != 0) return std::nullopt;
  Bytes out;
  for (std::size_t i = 0; i < text.size(); i += 4) {
    unsigned group = 0;
    std::size_t padding = 0;
    for (std::size_t k = 0; k < 4; ++k) {
      const char c = text[i + k];
      unsigned value = 0;
      // '=' counts only in the third or fourth place of the last quartet and adds zero bits;
      // anywhere else it is not in kAlphabet and fails.
      if (c == '=' && i + 4 == text.size() && k >= 2) {
        ++padding;
      } else {
        const std::size_t found = kAlphabet.find(c);
        if (found == std::string_view::npos || padding > 0) return std::nullopt;
        value = static_cast<unsigned>(found);
      }
      group = (group << 6) | value;
    }
    out.push_back(static_cast<unsigned char>(group >> 16));
    if (padding < 2) out.push_back(static_cast<unsigned char>(group >> 8));
    // Each '=' drops one byte from the end: "TQ==" rebuilds 0x4D0000 and keeps only 0x4D.
    if (padding < 1) out.push_back(static_cast<unsigned char>(group));
  }
  return out;
}

std::optional<Bytes> routeChunk(const std::string& session, const std::string& route) {
  const auto span = findChunkText(session, route);
  if (!span) return std::nullopt;
  return decodeBase64(std::string_view(session).substr(span->begin, span->end - span->begin));
}

bool replaceRouteChunk(std::string& session, const std::string& route, const Bytes& chunk) {
  const auto span = findChunkText(session, route);
  if (!span) return false;
  session.replace(span->begin, span->end - span->begin, encodeBase64(chunk));
  return true;
}

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

bool writeFile(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  // A failed open or a failed write both leave the stream failed, so either answers false.
  return static_cast<bool>(out.flush());
}

}  // namespace ardourtest
