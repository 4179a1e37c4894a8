// Screen overlays and bitmap-font text: textured rectangles drawn flat over the picture in a fixed
// screen space, (-1, -1) at the lower left to (1, 1) at the upper right of the viewport, z = 0.
// Depends on: engine/scene.h (TextureId). Main thread, with a current rendering context.
#pragma once

#include <cstdint>
#include <string>

#include "engine/scene.h"

// Draws texture on the rectangle with lower-left corner (x, y) and the given width and height,
// texture coordinates (0, 0) to (1, 1), modulated by the colour (red, green, blue), alpha 1.
// Loads identity modelview and projection = ortho(-1, 1, -1, 1, -10, 10), leaves the matrix mode on
// modelview, polygon mode GL_FILL, GL_TEXTURE_2D enabled and texture bound. blend true: blends with
// (srcFactor, dstFactor) and disables GL_BLEND afterwards; false: the blend state and function are
// left exactly as they were (so the overlay blends if blending was already on). Depth test and
// depth mask are used as they are. With blend true, dstFactor GL_ONE and no colour component above
// 0, which would add nothing, only the quad's depth is drawn (the frame's alpha stays as it was).
void drawOverlay(TextureId texture, float x, float y, float width, float height, bool blend, float red,
                 float green, float blue, uint32_t srcFactor, uint32_t dstFactor);

// The matrices an overlay is drawn with: identity modelview, projection = ortho(-1, 1, -1, 1, -10,
// 10), the matrix mode left on modelview. Draws nothing.
void loadOverlayMatrices();

// Draws text as a row of additively blended glyphs from fontTexture, a square texture holding a
// 16 x 16 grid of cells (code c in column c mod 16, row c div 16 from the top), fontTextureSize texels
// wide. Character i (1-based) is centred at (x + 1.65 i, y) in character units, each glyph 2 units
// square; positions and sizes are multiplied by charSize in screen space. At most the first 255
// characters are drawn. Texturing is not switched on here: GL_TEXTURE_2D must already be enabled.
// Leaves the current colour at (red, green, blue); after at least one glyph also GL_BLEND off and
// the overlay matrices loaded (an empty text changes nothing else).
void drawText(const std::string& text, double x, double y, double red, double green, double blue,
              double charSize, TextureId fontTexture, int16_t fontTextureSize);
