// kavrios-player's overlay: the timeline bar and the status lines, drawn with ImGui's draw lists.
#include "tools/player/overlay.h"

#include <GL/gl.h>
#include <imgui.h>
#include <imgui_impl_opengl2.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "demo/demoloop.h"
#include "demo/runin.h"

namespace {

// DejaVu Sans Mono: digits that keep their places while they change.
const char* const OVERLAY_FONT_PATH = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";
const size_t LOG_LINES_SHOWN = 3;
// The keys, on as few lines as the bar's width holds.
const char* const KEYS_HELP[] = {"Space pause",
                                 "Left/Right 1 s (Shift 10 s)",
                                 "Home",
                                 "PgUp/PgDn, 1-5 blocks",
                                 "[ ] loop in/out",
                                 "L loop",
                                 "H overlay",
                                 "F12 picture",
                                 "Esc quit"};
const char* const KEYS_GAP = "   ";

// Besides being the size the padding is derived from, 0 tells buildFont that there is no font
// texture to destroy yet.
float fontSize = 0.0f; // pixels of the font built; 0 before the first frame

// The font size for a window: legible from 360 to 2160 pixels high, and no larger than a narrow
// window's width holds (the longest status line in about 85 characters).
float fontSizeFor(int32_t pixelWidth, int32_t pixelHeight) {
    // 1920 by 1080 gives min(22.5, 22.6), rounded to 23; 640 by 360 gives 7.5, raised to 12. Whole
    // sizes also mean that a small resize often keeps the font already built.
    return std::round(std::clamp(std::min(pixelHeight / 48.0f, pixelWidth / 85.0f), 12.0f, 36.0f));
}

// Replaces the whole font atlas and its texture. ImGui locks the atlas between NewFrame and
// Render, so this has to run before the frame begins, as drawPlayerOverlay does.
void buildFont(float size) {
    ImGuiIO& io = ImGui::GetIO();
    if (fontSize > 0.0f) ImGui_ImplOpenGL2_DestroyFontsTexture();
    io.Fonts->Clear();
    // ImGui can assert on a font file it cannot open, so the file is tried first; that keeps the
    // built-in font below reachable on a machine without DejaVu.
    std::FILE* probe = std::fopen(OVERLAY_FONT_PATH, "rb");
    if (probe) std::fclose(probe);
    if (!probe || !io.Fonts->AddFontFromFileTTF(OVERLAY_FONT_PATH, size)) {
        ImFontConfig config;
        config.SizePixels = size;
        io.Fonts->AddFontDefault(&config);
    }
    ImGui_ImplOpenGL2_CreateFontsTexture();
    fontSize = size;
}

ImU32 grey(int level, int alpha = 255) {
    return IM_COL32(level, level, level, alpha);
}

// x of demo frame on the bar.
float barX(const BarRect& bar, double frame) {
    // Frames outside the demo land on the bar's ends. With left 30 and width 1000, half of
    // DEMO_END_FRAME falls at 530.
    return bar.left + bar.width * static_cast<float>(std::clamp(frame / DEMO_END_FRAME, 0.0, 1.0));
}

void drawSpan(ImDrawList* d, const BarRect& bar, double from, double to, float top, float bottom,
              ImU32 colour, const char* name, float size) {
    float x0 = barX(bar, from), x1 = barX(bar, to);
    // Because barX clamps, a span that is empty or wholly outside the demo collapses to no width
    // and is dropped here, label included.
    if (x1 <= x0) return;
    d->AddRectFilled(ImVec2(x0, top), ImVec2(x1, bottom), colour);
    ImVec2 text = ImGui::GetFont()->CalcTextSizeA(size, 1e9f, 0.0f, name);
    // The name is left out rather than cut: it needs its own width plus 6, and may be at most 2
    // taller than the lane.
    if (text.x + 6 < x1 - x0 && text.y <= bottom - top + 2)
        d->AddText(ImGui::GetFont(), size, ImVec2(x0 + 4, (top + bottom - text.y) / 2), grey(255), name);
}

// Later shapes cover earlier ones, so the order is backdrop, spans, section marks, loop, and the
// position marker on top.
void drawBar(ImDrawList* d, const OverlayView& v, const BarRect& bar) {
    const Transport& t = *v.transport;
    float top = bar.top, split = bar.top + bar.height * 0.62f, bottom = bar.top + bar.height;
    float small = fontSize * 0.8f;
    d->AddRectFilled(ImVec2(bar.left - 2, top - 2), ImVec2(bar.left + bar.width + 2, bottom + 2),
                     grey(20, 200));
    // The scenes on the upper lane, the overlays' blocks below, as the timeline bounds them.
    double secondEnd = std::min<double>(TIMELINE_SECOND_SCENE_FROM + v.secondSceneFrames, DEMO_END_FRAME);
    // Starts at 0 and lasts as long as the first scene's own length, capped at the demo's end.
    // Where it reaches past TIMELINE_FOUNTAIN_FROM, the fountain's span paints over it.
    drawSpan(d, bar, 0, std::min<double>(v.firstSceneFrames, DEMO_END_FRAME), top, split,
             IM_COL32(56, 104, 176, 255), "first scene", small);
    drawSpan(d, bar, TIMELINE_FOUNTAIN_FROM, TIMELINE_SECOND_SCENE_FROM, top, split,
             IM_COL32(196, 116, 36, 255), "particle fountain", small);
    drawSpan(d, bar, TIMELINE_SECOND_SCENE_FROM, secondEnd, top, split, IM_COL32(60, 150, 84, 255),
             "second scene", small);
    drawSpan(d, bar, 0, TIMELINE_TITLES_END, split + 1, bottom, IM_COL32(120, 120, 132, 255), "titles",
             small * 0.8f);
    drawSpan(d, bar, TIMELINE_CLOSING_FROM, DEMO_END_FRAME, split + 1, bottom, IM_COL32(140, 72, 168, 255),
             "closing", small * 0.8f);
    // Where the music changes section inside the first block.
    for (float mark : {TIMELINE_WIREFRAME_FROM, TIMELINE_REPLAY_FROM}) {
        float x = barX(bar, mark);
        d->AddLine(ImVec2(x, top), ImVec2(x, split), grey(220, 160));
    }
    // The loop: filled when it is on, outlined when it is only set.
    float in = barX(bar, passDemoFrame(t.loopIn, t.rate)), out = barX(bar, passDemoFrame(t.loopOut, t.rate));
    // loopOut is the last pass inside the loop, so with 6000 passes the whole demo is 0 to 5999. A
    // loop that spans everything and is off draws nothing.
    bool whole = t.loopIn == 0 && t.loopOut == t.passTotal - 1;
    if (t.looping) d->AddRectFilled(ImVec2(in, top - 4), ImVec2(out, bottom + 4), IM_COL32(255, 214, 64, 90));
    if (t.looping || !whole) {
        d->AddLine(ImVec2(in, top - 6), ImVec2(in, bottom + 6), IM_COL32(255, 214, 64, 255), 2.0f);
        d->AddLine(ImVec2(out, top - 6), ImVec2(out, bottom + 6), IM_COL32(255, 214, 64, 255), 2.0f);
    }
    // Where the demo is.
    float x = barX(bar, v.frame);
    d->AddRectFilled(ImVec2(x - 1.5f, top - 7), ImVec2(x + 1.5f, bottom + 7), grey(255));
    d->AddTriangleFilled(ImVec2(x - 6, top - 12), ImVec2(x + 6, top - 12), ImVec2(x, top - 5), grey(255));
}

std::string loopText(const Transport& t) {
    char text[96];
    // The loop is held in passes but shown in demo frames, so the numbers compare with the frame
    // line above it, whatever the pass rate.
    std::snprintf(text, sizeof text, "loop %.0f to %.0f, %s",
                  static_cast<double>(passDemoFrame(t.loopIn, t.rate)),
                  static_cast<double>(passDemoFrame(t.loopOut, t.rate)), t.looping ? "on" : "off");
    return text;
}

// Collects all lines before drawing, since the box behind them needs the widest text and the
// number of lines.
void drawStatus(ImDrawList* d, const OverlayView& v) {
    const Transport& t = *v.transport;
    char line[160];
    std::vector<StatusLine> lines;
    std::snprintf(line, sizeof line, "frame %7.1f   %s / %s", static_cast<double>(v.frame),
                  formatDemoTime(v.frame).c_str(), formatDemoTime(DEMO_END_FRAME).c_str());
    lines.push_back({line, false});
    lines.push_back({v.blocks.empty() ? "no block" : v.blocks, false});
    // Stays "--" until a positive speed has been measured.
    char rate[32] = "--";
    if (v.passesPerSecond > 0)
        std::snprintf(rate, sizeof rate, "%.1f", static_cast<double>(v.passesPerSecond));
    std::snprintf(line, sizeof line, "%s   %s passes/s   pass %lld of %lld at %d/s",
                  t.playing ? "playing" : "paused", rate, static_cast<long long>(t.pass),
                  static_cast<long long>(t.passTotal), t.rate);
    lines.push_back({line, false});
    lines.push_back({loopText(t), false});
    // The newest lines are kept: of 5 log lines, 2 to 4 are shown. The size is tested first
    // because the unsigned subtraction would wrap for a shorter log.
    size_t first = v.log.size() > LOG_LINES_SHOWN ? v.log.size() - LOG_LINES_SHOWN : 0;
    for (size_t i = first; i < v.log.size(); ++i) lines.push_back(v.log[i]);

    float pad = fontSize * 0.5f, width = 0.0f, height = pad;
    for (const StatusLine& l : lines) width = std::max(width, ImGui::CalcTextSize(l.text.c_str()).x);
    height += lines.size() * ImGui::GetTextLineHeightWithSpacing() + pad;
    d->AddRectFilled(ImVec2(pad, pad), ImVec2(pad * 3 + width, pad + height), grey(0, 150), pad * 0.5f);
    float y = pad * 2;
    for (size_t i = 0; i < lines.size(); ++i) {
        // The four lines pushed above come first, so index 4 is where the log starts; adding or
        // removing a status line means changing this number. The error colour takes precedence
        // over both others.
        bool logLine = i >= 4;
        ImU32 colour = lines[i].error ? IM_COL32(255, 120, 100, 255)
                       : logLine      ? IM_COL32(150, 230, 150, 255)
                                      : grey(255);
        d->AddText(ImVec2(pad * 2, y), colour, lines[i].text.c_str());
        y += ImGui::GetTextLineHeightWithSpacing();
    }
}

void drawKeys(ImDrawList* d, const BarRect& bar) {
    // Starts with one empty line so that back() is valid from the first item on.
    std::vector<std::string> lines(1);
    for (const char* item : KEYS_HELP) {
        std::string longer = lines.back().empty() ? item : lines.back() + KEYS_GAP + item;
        // Greedy filling: an item joins the current line if the result still fits the bar, else it
        // opens a new one. The first item is accepted even when it is wider than the bar, and no
        // item is ever split.
        if (lines.back().empty() || ImGui::CalcTextSize(longer.c_str()).x <= bar.width)
            lines.back() = longer;
        else
            lines.push_back(item);
    }
    float lineHeight = ImGui::GetTextLineHeight();
    // The block grows upwards from 16 above the bar, which leaves room for the position marker's
    // triangle, whose top is 12 above it.
    float y = bar.top - 16 - lines.size() * lineHeight;
    for (const std::string& line : lines) {
        float width = ImGui::CalcTextSize(line.c_str()).x;
        // Centred on the bar, but a line wider than the bar starts at its left edge instead of
        // running off to the left.
        ImVec2 at(std::max(bar.left, bar.left + (bar.width - width) / 2), y);
        d->AddRectFilled(ImVec2(at.x - 6, at.y - 1), ImVec2(at.x + width + 6, at.y + lineHeight + 1),
                         grey(0, 170));
        d->AddText(at, grey(220), line.c_str());
        y += lineHeight;
    }
}

} // namespace

// Works in the same units as the size passed in. For 1920 by 1080 the height is 48.6, rounded to
// 49, and the margin 29, so the bar starts at (29, 1002) and is 1862 wide. The width never drops
// below 1.
BarRect overlayBar(int32_t width, int32_t height) {
    float h = std::round(std::clamp(height * 0.045f, 18.0f, 64.0f));
    float margin = std::round(h * 0.6f);
    return BarRect{margin, height - margin - h, std::max(1.0f, width - 2 * margin), h};
}

// Sets up only ImGui's renderer, no platform back-end, so drawPlayerOverlay supplies the display
// size and time step itself. The font is left to the first frame drawn, when the pixel size is
// known.
void startOverlay() {
    IMGUI_CHECKVERSION();
    ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr; // nothing is written beside the content
    io.LogFilename = nullptr;
    ImGui_ImplOpenGL2_Init();
    fontSize = 0.0f;
}

// The renderer goes first because its data hangs on the ImGui context. Clearing fontSize makes the
// first frame after another startOverlay build a font again, without destroying a texture that is
// already gone.
void stopOverlay() {
    ImGui_ImplOpenGL2_Shutdown();
    ImGui::DestroyContext();
    fontSize = 0.0f;
}

void drawPlayerOverlay(const OverlayView& view, int32_t width, int32_t height, int32_t pixelWidth,
                       int32_t pixelHeight) {
    // Leaves before the divisions by width and height below, and before anything is pushed.
    if (width <= 0 || height <= 0) return;
    // Everything the demo's passes may read is put back afterwards.
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    glPushClientAttrib(GL_CLIENT_ALL_ATTRIB_BITS);
    float wanted = fontSizeFor(pixelWidth, pixelHeight);
    if (wanted != fontSize) buildFont(wanted);
    ImGuiIO& io = ImGui::GetIO();
    io.DisplaySize = ImVec2(static_cast<float>(width), static_cast<float>(height));
    // Layout is in window units while the font is built in framebuffer pixels. A 960 by 540 window
    // on 1920 by 1080 pixels gets a scale of 2 and a font scale of 0.5, so the 23-pixel font is
    // laid out at 11.5 and still rasterised at 23.
    io.DisplayFramebufferScale =
        ImVec2(static_cast<float>(pixelWidth) / width, static_cast<float>(pixelHeight) / height);
    io.FontGlobalScale = static_cast<float>(width) / pixelWidth;
    // ImGui wants a positive step; a fixed one will do, since nothing drawn here depends on time.
    io.DeltaTime = 1.0f / 60.0f;
    ImGui_ImplOpenGL2_NewFrame();
    ImGui::NewFrame();
    // The background list can be drawn to directly, without opening an ImGui window.
    ImDrawList* d = ImGui::GetBackgroundDrawList();
    BarRect bar = overlayBar(width, height);
    drawBar(d, view, bar);
    drawStatus(d, view);
    drawKeys(d, bar);
    ImGui::Render();
    ImGui_ImplOpenGL2_RenderDrawData(ImGui::GetDrawData());
    glPopClientAttrib();
    glPopAttrib();
}
