// Text for the demo's pictures: UTF-8 lines set with FreeType from the system's DejaVu fonts into
// coverage masks, with kerning and extra letter spacing.
// Depends on: FreeType, tools/content/picture.h. The faces are loaded once by openFonts.
#pragma once

#include <string>

#include "tools/content/picture.h"

enum FontStyle { FONT_SANS, FONT_SANS_BOLD, FONT_SERIF, FONT_SERIF_BOLD, FONT_MONO, FONT_STYLE_COUNT };

// Loads the faces from fontDir (DejaVuSans.ttf and its siblings). Returns false with a message
// naming the file that is missing or unreadable.
bool openFonts(const std::string& fontDir, std::string& error);
void closeFonts();

struct TextStyle {
    FontStyle font = FONT_SANS;
    int pixelSize = 48;    // em size in pixels
    float tracking = 0.0f; // extra space after every character, in pixels
};

// The width in pixels that text takes, and the font's ascender for the baseline.
int textWidth(const std::string& text, const TextStyle& style);
int textAscender(const TextStyle& style);

// Sets text into a mask just large enough for it, plus pad pixels on every side (room for glows).
// The baseline lies textAscender(style) + pad pixels below the mask's top edge.
Mask setText(const std::string& text, const TextStyle& style, int pad = 0);

// The widest em size up to maxSize at which text fits into width pixels.
int fitTextSize(const std::string& text, TextStyle style, int width, int maxSize);
