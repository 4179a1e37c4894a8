// Screen overlays and bitmap-font text in the fixed overlay screen space.
#include "effects/overlay.h"

#include <GL/gl.h>

static const size_t TEXT_MAX_CHARS = 255; // the longest text drawText draws
static const double GLYPH_SPACING = 1.65; // character units between glyph centres
static const double FONT_CELL = 0.0625;   // one cell of the 16 x 16 font grid, in texture units

void loadOverlayMatrices() {
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(-1.0, 1.0, -1.0, 1.0, -10.0, 10.0);
    glMatrixMode(GL_MODELVIEW);
}

void drawOverlay(TextureId texture, float x, float y, float width, float height, bool blend, float red,
                 float green, float blue, uint32_t srcFactor, uint32_t dstFactor) {
    loadOverlayMatrices();
    if (blend) {
        glEnable(GL_BLEND);
        glBlendFunc(srcFactor, dstFactor);
    }
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, texture);

    // The colour scales the texture (modulate environment): this is how overlays fade.
    glColor4f(red, green, blue, 1.0f);
    // Faded to 0 or below, an overlay whose destination factor is GL_ONE adds 0 to every pixel (the
    // colour is clamped to 0 and so is the source term): only its depth writes are drawn, which can
    // hide what is drawn later at the same depth. The texture's alpha decides those only under an
    // alpha test. The frame's alpha channel, which no picture shows, is left as it was.
    const bool addsNothing = blend && dstFactor == GL_ONE && red <= 0.0f && green <= 0.0f && blue <= 0.0f;
    GLboolean colorMask[4] = {GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE};
    if (addsNothing) {
        glGetBooleanv(GL_COLOR_WRITEMASK, colorMask);
        glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
        if (!glIsEnabled(GL_ALPHA_TEST)) glDisable(GL_TEXTURE_2D);
    }
    glBegin(GL_QUADS);
    glTexCoord2f(0.0f, 0.0f);
    glVertex3f(x, y, 0.0f);
    glTexCoord2f(1.0f, 0.0f);
    glVertex3f(x + width, y, 0.0f);
    glTexCoord2f(1.0f, 1.0f);
    glVertex3f(x + width, y + height, 0.0f);
    glTexCoord2f(0.0f, 1.0f);
    glVertex3f(x, y + height, 0.0f);
    glEnd();
    if (addsNothing) {
        glColorMask(colorMask[0], colorMask[1], colorMask[2], colorMask[3]);
        glEnable(GL_TEXTURE_2D);
    }

    if (blend) glDisable(GL_BLEND);
}

// One glyph of code c centred at character position (cx, cy). The cell is inset by one texel on
// its left and upper edges so that the neighbouring glyphs do not bleed in.
static void drawGlyph(unsigned char c, double cx, double cy, double charSize, TextureId fontTexture,
                      int16_t fontTextureSize) {
    loadOverlayMatrices();
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE);
    glBindTexture(GL_TEXTURE_2D, fontTexture);

    double s0 = (c % 16) / 16.0;
    double t0 = (15 - c / 16) / 16.0;
    double e = 1.0 / fontTextureSize;
    glBegin(GL_POLYGON);
    glTexCoord2d(s0 + e, t0);
    glVertex3d((cx - 1.0) * charSize, (cy - 1.0) * charSize, 0.0);
    glTexCoord2d(s0 + FONT_CELL, t0);
    glVertex3d((cx + 1.0) * charSize, (cy - 1.0) * charSize, 0.0);
    glTexCoord2d(s0 + FONT_CELL, t0 + FONT_CELL - e);
    glVertex3d((cx + 1.0) * charSize, (cy + 1.0) * charSize, 0.0);
    glTexCoord2d(s0 + e, t0 + FONT_CELL - e);
    glVertex3d((cx - 1.0) * charSize, (cy + 1.0) * charSize, 0.0);
    glEnd();

    glDisable(GL_BLEND);
}

void drawText(const std::string& text, double x, double y, double red, double green, double blue,
              double charSize, TextureId fontTexture, int16_t fontTextureSize) {
    glColor3d(red, green, blue);
    size_t length = text.size() < TEXT_MAX_CHARS ? text.size() : TEXT_MAX_CHARS;
    for (size_t i = 1; i <= length; ++i) {
        unsigned char c = static_cast<unsigned char>(text[i - 1]);
        drawGlyph(c, x + GLYPH_SPACING * static_cast<double>(i), y, charSize, fontTexture, fontTextureSize);
    }
}
