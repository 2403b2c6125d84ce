// SPDX-License-Identifier: GPL-3.0-or-later
#include "toolkit/font_table.h"

#include "platform/pixel_types.h"

namespace toolkit {
namespace {

constexpr const char* kFace = platform::kDefaultFace;
// Rows follow the enum order from kFontSystem to kFontSymbol; only the first is always bold, and
// only the last names its own face and is decorative.
constexpr FontInfo kFonts[kNumFonts] = {
    {kFace, 12, true, false},  {kFace, 18, false, false}, {kFace, 14, false, false}, {kFace, 12, false, false},
    {kFace, 11, false, false}, {kFace, 10, false, false}, {kFace, 9, false, false},  {"Symbol", 13, false, true},
};

}  // namespace

int validFontId(int fontId) { return fontId >= 0 && fontId < kNumFonts ? fontId : kFontSystem; }

// Out-of-range identifiers fall back through validFontId, so fontInfo(8) and fontInfo(-1) both
// return row 0, the bold 12-pixel font.
const FontInfo& fontInfo(int fontId) { return kFonts[validFontId(fontId)]; }

}  // namespace toolkit
