// Dialog windows of the interactive back-end: each dialog is an SDL window of its own with an
// OpenGL context, drawn with Dear ImGui from its template and its controls' state. The viewer's
// clicks become posted dialog messages (platform/dialogwindow.h); the dialog manager applies them
// when they are dispatched, so the drawing never changes a control itself. One dialog at a time.
#include "platform/sdl/dialog.h"

#include <GL/gl.h>
#include <SDL.h>
#include <cmath>
#include <cstdio>

#include "imgui.h"
#include "imgui_impl_opengl2.h"
#include "imgui_impl_sdl.h"
#include "platform/backend.h"
#include "platform/dialogwindow.h"
#include "platform/resources.h"

// Dialog base units of the templates' font, Tahoma 8 point at 96 dots per inch: a dialog unit is a
// quarter of the average character width horizontally and an eighth of the character height.
const int DIALOG_BASE_X = 6;
const int DIALOG_BASE_Y = 13;

static const char* const DIALOG_FONT_PATH = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// Frames drawn after anything happened: a click needs one frame for the press and one for the
// release, and a drop-down list appears one frame after it opens.
const int FRAMES_AFTER_INPUT = 4;

struct ImGuiDialog {
    DialogWindow* dialog; // null when no dialog is shown
    SDL_Window* window;
    SDL_GLContext context;
    ImGuiContext* imgui;
    GLuint pictureTexture; // the SS_BITMAP static's picture, 0 when none
    int framesToDraw;      // frames still to draw at the next pumps
};
static ImGuiDialog shown = {};  // main thread
static bool dialogOpen = false; // from the start of backendCreateDialog until its window is released;
                                // main thread, read by the handler of a lost display

// Windows' MulDiv: value * numerator / denominator rounded to the nearest, halves away from zero.
static int mulDiv(int value, int numerator, int denominator) {
    return static_cast<int>(std::lround(static_cast<double>(value) * numerator / denominator));
}

int dialogUnitsToPixelsX(int units) {
    return mulDiv(units, DIALOG_BASE_X, 4);
}

int dialogUnitsToPixelsY(int units) {
    return mulDiv(units, DIALOG_BASE_Y, 8);
}

// Colours of a flat Windows dialog.
static ImU32 rgb(int r, int g, int b) {
    return IM_COL32(r, g, b, 255);
}
static const ImVec4 FACE = ImVec4(240 / 255.f, 240 / 255.f, 240 / 255.f, 1);
static const ImU32 EDGE_DARK = rgb(160, 160, 160);
static const ImU32 EDGE_LIGHT = rgb(255, 255, 255);
static const ImU32 BORDER = rgb(100, 100, 100);
static const ImU32 TEXT = rgb(0, 0, 0);
static const ImU32 DEFAULT_BORDER = rgb(0, 120, 215);

static void applyFlatStyle() {
    ImGuiStyle& style = ImGui::GetStyle();
    style.WindowPadding = ImVec2(0, 0);
    style.WindowRounding = 0;
    style.WindowBorderSize = 0;
    style.FrameRounding = 0;
    style.FrameBorderSize = 1;
    style.FramePadding = ImVec2(3, 2);
    style.ItemSpacing = ImVec2(0, 0);
    style.PopupRounding = 0;
    style.PopupBorderSize = 1;
    style.ScrollbarSize = 15;
    style.ScrollbarRounding = 0;
    style.GrabRounding = 0;
    style.GrabMinSize = 12;
    ImVec4* c = style.Colors;
    c[ImGuiCol_Text] = ImVec4(0, 0, 0, 1);
    c[ImGuiCol_WindowBg] = FACE;
    c[ImGuiCol_PopupBg] = ImVec4(1, 1, 1, 1);
    c[ImGuiCol_Border] = ImVec4(100 / 255.f, 100 / 255.f, 100 / 255.f, 1);
    c[ImGuiCol_BorderShadow] = ImVec4(0, 0, 0, 0);
    c[ImGuiCol_FrameBg] = ImVec4(1, 1, 1, 1);
    c[ImGuiCol_FrameBgHovered] = ImVec4(1, 1, 1, 1);
    c[ImGuiCol_FrameBgActive] = ImVec4(1, 1, 1, 1);
    c[ImGuiCol_Button] = ImVec4(225 / 255.f, 225 / 255.f, 225 / 255.f, 1);
    c[ImGuiCol_ButtonHovered] = ImVec4(229 / 255.f, 241 / 255.f, 251 / 255.f, 1);
    c[ImGuiCol_ButtonActive] = ImVec4(204 / 255.f, 228 / 255.f, 247 / 255.f, 1);
    c[ImGuiCol_Header] = ImVec4(0, 120 / 255.f, 215 / 255.f, 1);
    c[ImGuiCol_HeaderHovered] = ImVec4(204 / 255.f, 232 / 255.f, 1, 1);
    c[ImGuiCol_HeaderActive] = ImVec4(0, 120 / 255.f, 215 / 255.f, 1);
    c[ImGuiCol_ScrollbarBg] = FACE;
    c[ImGuiCol_ScrollbarGrab] = ImVec4(205 / 255.f, 205 / 255.f, 205 / 255.f, 1);
    c[ImGuiCol_ScrollbarGrabHovered] = ImVec4(166 / 255.f, 166 / 255.f, 166 / 255.f, 1);
    c[ImGuiCol_ScrollbarGrabActive] = ImVec4(96 / 255.f, 96 / 255.f, 96 / 255.f, 1);
}

// DejaVu Sans at the size whose average character width is the base unit the dialog units are
// counted in (Windows' measure: the width of "A".."Z" "a".."z" over 52), so texts fill their
// controls as the template's font does. Without the font file, ImGui's own 13-pixel font.
static void loadDialogFont() {
    ImGuiIO& io = ImGui::GetIO();
    const float reference = 20.0f;
    FILE* probe = std::fopen(DIALOG_FONT_PATH, "rb");
    if (!probe) {
        io.Fonts->AddFontDefault();
        return;
    }
    std::fclose(probe);
    ImFont* font = io.Fonts->AddFontFromFileTTF(DIALOG_FONT_PATH, reference);
    if (!font || !io.Fonts->Build()) {
        io.Fonts->Clear();
        io.Fonts->AddFontDefault();
        return;
    }
    const char* letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    float average = font->CalcTextSizeA(reference, 1e9f, 0, letters).x / 52;
    float size = std::round(reference * DIALOG_BASE_X / average);
    io.Fonts->Clear();
    io.Fonts->AddFontFromFileTTF(DIALOG_FONT_PATH, size);
}

static GLuint uploadPicture(const BitmapResource* bitmap) {
    if (!bitmap) return 0;
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    GLint unpack = 4;
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &unpack);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, bitmap->width, bitmap->height, 0, GL_RGB, GL_UNSIGNED_BYTE,
                 bitmap->rgb);
    glPixelStorei(GL_UNPACK_ALIGNMENT, unpack);
    glBindTexture(GL_TEXTURE_2D, 0);
    return texture;
}

// A control's rectangle in pixels of the dialog's client area.
static void controlRect(const DialogItemTemplate* item, ImVec2& min, ImVec2& size) {
    min = ImVec2(static_cast<float>(dialogUnitsToPixelsX(item->x)),
                 static_cast<float>(dialogUnitsToPixelsY(item->y)));
    size = ImVec2(static_cast<float>(dialogUnitsToPixelsX(item->cx)),
                  static_cast<float>(dialogUnitsToPixelsY(item->cy)));
}

// A one-pixel sunken edge just inside the rectangle: dark above and left, light below and right.
static void drawSunkenEdge(ImDrawList* draw, ImVec2 min, ImVec2 max) {
    draw->AddLine(ImVec2(min.x, min.y), ImVec2(max.x - 1, min.y), EDGE_DARK);
    draw->AddLine(ImVec2(min.x, min.y), ImVec2(min.x, max.y - 1), EDGE_DARK);
    draw->AddLine(ImVec2(min.x, max.y - 1), ImVec2(max.x, max.y - 1), EDGE_LIGHT);
    draw->AddLine(ImVec2(max.x - 1, min.y), ImVec2(max.x - 1, max.y), EDGE_LIGHT);
}

// Push buttons and push-like check boxes; a set check box is drawn pressed.
static void drawButton(HWND hwnd, const DialogControl& control, ImVec2 min, ImVec2 size) {
    const DialogItemTemplate* item = control.item;
    bool checkBox = (item->style & BS_TYPEMASK) == BS_AUTOCHECKBOX;
    bool pressed = checkBox && control.checkState == BST_CHECKED;
    if (pressed) {
        ImVec4 down = ImGui::GetStyle().Colors[ImGuiCol_ButtonActive];
        ImGui::PushStyleColor(ImGuiCol_Button, down);
        ImGui::PushStyleColor(ImGuiCol_ButtonHovered, down);
    }
    ImGui::SetCursorPos(min);
    ImGui::PushID(item->id);
    if (ImGui::Button(item->text ? item->text : "", size)) postDialogClick(hwnd, item->id);
    ImGui::PopID();
    if (pressed) ImGui::PopStyleColor(2);
    ImDrawList* draw = ImGui::GetWindowDrawList();
    ImVec2 max(min.x + size.x, min.y + size.y);
    if (pressed)
        drawSunkenEdge(draw, ImVec2(min.x + 1, min.y + 1), ImVec2(max.x - 1, max.y - 1));
    else if ((item->style & BS_TYPEMASK) == BS_DEFPUSHBUTTON)
        draw->AddRect(min, max, DEFAULT_BORDER, 0, 0, 2);
}

// A drop-down list: the selected item in a field with a narrow arrow, the list dropped below (or
// above, where the window has no room) as tall as the template's height less the field.
static void drawComboBox(HWND hwnd, const DialogControl& control, ImVec2 min, ImVec2 size) {
    const DialogItemTemplate* item = control.item;
    float fieldHeight = ImGui::GetFrameHeight();
    float arrowWidth = 15;
    ImGui::SetCursorPos(min);
    // The field's rectangle, taken before the list opens: while it is open the last item is the list's.
    ImVec2 fieldMin = ImGui::GetCursorScreenPos();
    ImVec2 fieldMax(fieldMin.x + size.x, fieldMin.y + fieldHeight);
    ImGui::SetNextItemWidth(size.x);
    float listHeight = size.y - fieldHeight;
    if (listHeight < fieldHeight) listHeight = fieldHeight;
    ImGui::SetNextWindowSizeConstraints(ImVec2(size.x, 0), ImVec2(size.x, listHeight));
    ImGui::PushID(item->id);
    bool open = ImGui::BeginCombo("##list", "", ImGuiComboFlags_NoArrowButton);
    if (open) {
        for (size_t i = 0; i < control.listItems.size(); ++i) {
            bool selected = static_cast<int>(i) == control.selection;
            ImGui::PushStyleColor(ImGuiCol_Text, selected ? ImVec4(1, 1, 1, 1) : ImVec4(0, 0, 0, 1));
            if (ImGui::Selectable(control.listItems[i].c_str(), selected))
                postDialogChoice(hwnd, item->id, static_cast<int>(i));
            ImGui::PopStyleColor();
            if (selected && ImGui::IsWindowAppearing()) ImGui::SetScrollHereY();
        }
        ImGui::EndCombo();
    }
    ImGui::PopID();

    ImDrawList* draw = ImGui::GetWindowDrawList();
    if (control.selection >= 0 && control.selection < static_cast<int>(control.listItems.size())) {
        const char* text = control.listItems[static_cast<size_t>(control.selection)].c_str();
        ImVec2 textPos(fieldMin.x + 3, fieldMin.y + (fieldHeight - ImGui::GetFontSize()) / 2);
        ImVec4 clip(fieldMin.x, fieldMin.y, fieldMax.x - arrowWidth, fieldMax.y);
        draw->AddText(ImGui::GetFont(), ImGui::GetFontSize(), textPos, TEXT, text, nullptr, 0, &clip);
    }
    // The arrow button, a flat face with a small triangle.
    ImVec2 arrowMin(fieldMax.x - arrowWidth, fieldMin.y + 1), arrowMax(fieldMax.x - 1, fieldMax.y - 1);
    draw->AddRectFilled(arrowMin, arrowMax, ImGui::GetColorU32(ImGuiCol_Button));
    float cx = (arrowMin.x + arrowMax.x) / 2, cy = (arrowMin.y + arrowMax.y) / 2;
    draw->AddTriangleFilled(ImVec2(cx - 4, cy - 2), ImVec2(cx + 4, cy - 2), ImVec2(cx, cy + 2), TEXT);
    if (item->exStyle & WS_EX_STATICEDGE)
        drawSunkenEdge(draw, ImVec2(fieldMin.x - 1, fieldMin.y - 1), ImVec2(fieldMax.x + 1, fieldMax.y + 1));
}

// A bitmap static: the picture at its own size (the control takes the size of its bitmap), inside a
// sunken edge and a border.
static void drawBitmapStatic(const DialogControl& control, ImVec2 min) {
    const DialogItemTemplate* item = control.item;
    ImDrawList* draw = ImGui::GetWindowDrawList();
    float inset = 0;
    float width = control.bitmap ? static_cast<float>(control.bitmap->width) : 0;
    float height = control.bitmap ? static_cast<float>(control.bitmap->height) : 0;
    float frame = ((item->style & WS_BORDER) ? 1.f : 0.f) + ((item->style & SS_SUNKEN) ? 1.f : 0.f);
    ImVec2 max(min.x + width + 2 * frame, min.y + height + 2 * frame);
    if (item->style & WS_BORDER) {
        draw->AddRect(min, max, BORDER);
        inset = 1;
    }
    if (item->style & SS_SUNKEN)
        drawSunkenEdge(draw, ImVec2(min.x + inset, min.y + inset), ImVec2(max.x - inset, max.y - inset));
    if (shown.pictureTexture) {
        ImVec2 pictureMin(min.x + frame, min.y + frame);
        draw->AddImage(reinterpret_cast<ImTextureID>(static_cast<intptr_t>(shown.pictureTexture)), pictureMin,
                       ImVec2(pictureMin.x + width, pictureMin.y + height));
    }
}

static void drawDialogFrame() {
    DialogWindow* dialog = shown.dialog;
    ImGui::SetCurrentContext(shown.imgui);
    SDL_GL_MakeCurrent(shown.window, shown.context);
    ImGui_ImplOpenGL2_NewFrame();
    ImGui_ImplSDL2_NewFrame();
    ImGui::NewFrame();
    ImGuiIO& io = ImGui::GetIO();
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(io.DisplaySize);
    ImGui::Begin("##dialog", nullptr,
                 ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings |
                     ImGuiWindowFlags_NoBringToFrontOnFocus | ImGuiWindowFlags_NoNav);
    for (const DialogControl& control : dialog->controls) {
        const DialogItemTemplate* item = control.item;
        if (!(item->style & WS_VISIBLE)) continue;
        ImVec2 min, size;
        controlRect(item, min, size);
        switch (item->windowClass) {
        case CONTROL_CLASS_BUTTON:
            drawButton(dialog->hwnd, control, min, size);
            break;
        case CONTROL_CLASS_COMBOBOX:
            drawComboBox(dialog->hwnd, control, min, size);
            break;
        case CONTROL_CLASS_STATIC:
            if ((item->style & SS_TYPEMASK) == SS_BITMAP) drawBitmapStatic(control, min);
            break;
        }
    }
    ImGui::End();
    ImGui::Render();
    int width = 0, height = 0;
    SDL_GL_GetDrawableSize(shown.window, &width, &height);
    glViewport(0, 0, width, height);
    glClearColor(FACE.x, FACE.y, FACE.z, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    ImGui_ImplOpenGL2_RenderDrawData(ImGui::GetDrawData());
    SDL_GL_SwapWindow(shown.window);
}

// Mouse and window events of the dialog's window go to ImGui; keys do not (no keyboard handling).
static void observeEvent(const SDL_Event* event) {
    if (!shown.dialog) return;
    switch (event->type) {
    case SDL_MOUSEMOTION:
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
    case SDL_MOUSEWHEEL:
    case SDL_WINDOWEVENT:
        ImGui::SetCurrentContext(shown.imgui);
        ImGui_ImplSDL2_ProcessEvent(event);
        shown.framesToDraw = FRAMES_AFTER_INPUT;
        break;
    }
}

void drawPendingDialogFrames() {
    if (!shown.dialog || !shown.dialog->visible) return;
    for (; shown.framesToDraw > 0; --shown.framesToDraw) drawDialogFrame();
}

static void releaseDialogWindow() {
    if (shown.imgui) {
        ImGui::SetCurrentContext(shown.imgui);
        if (shown.context) SDL_GL_MakeCurrent(shown.window, shown.context);
        ImGui_ImplOpenGL2_Shutdown();
        ImGui_ImplSDL2_Shutdown();
        ImGui::DestroyContext(shown.imgui);
    }
    if (shown.pictureTexture) glDeleteTextures(1, &shown.pictureTexture);
    if (shown.context) {
        SDL_GL_MakeCurrent(shown.window, nullptr);
        SDL_GL_DeleteContext(shown.context);
    }
    if (shown.window) SDL_DestroyWindow(shown.window);
    setNativeEventObserver(nullptr);
    // The ImGui back-end asks SDL to pass on the click that focuses a window; the demo window
    // should not take that click as a draw-style change.
    SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "0");
    shown = ImGuiDialog{};
    dialogOpen = false;
    // The window was destroyed on the display connection that the demo window is made on next,
    // so the display server removes it before that window exists. The connection is kept open:
    // closing it and opening a new one at once sometimes failed on a busy machine, and SDL then
    // fell back to a video driver that shows nothing. Input left over from the dialog is dropped,
    // as leaving the video subsystem dropped it.
    SDL_PumpEvents();
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
}

bool backendCreateDialog(DialogWindow* dialog) {
    dialog->native = nullptr;
    if (shown.dialog) return false; // one at a time
    dialogOpen = true;
    if (!backendStartVideo()) {
        dialogOpen = false;
        return false;
    }
    if (!backendVideoDriverUsable()) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        dialogOpen = false;
        return false;
    }
    const DialogTemplate* t = dialog->dialogTemplate;
    int width = dialogUnitsToPixelsX(t->cx), height = dialogUnitsToPixelsY(t->cy);
    SDL_GL_ResetAttributes();
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    int position = (t->style & DS_CENTER) ? static_cast<int>(SDL_WINDOWPOS_CENTERED) : 0;
    shown.window = SDL_CreateWindow(t->caption ? t->caption : "", position, position, width, height,
                                    SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (shown.window) shown.context = SDL_GL_CreateContext(shown.window);
    if (!shown.context || SDL_GL_MakeCurrent(shown.window, shown.context) != 0) {
        releaseDialogWindow();
        return false;
    }
    SDL_GL_SetSwapInterval(1);

    SDL_Surface* icon = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint8_t*>(programIcon), 32, 32, 32,
                                                           32 * 4, SDL_PIXELFORMAT_RGBA32);
    if (icon) {
        SDL_SetWindowIcon(shown.window, icon);
        SDL_FreeSurface(icon);
    }

    IMGUI_CHECKVERSION();
    shown.imgui = ImGui::CreateContext();
    ImGui::SetCurrentContext(shown.imgui);
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr; // nothing is written to disk
    io.LogFilename = nullptr;
    applyFlatStyle();
    loadDialogFont();
    ImGui_ImplSDL2_InitForOpenGL(shown.window, shown.context);
    ImGui_ImplOpenGL2_Init();
    for (const DialogControl& control : dialog->controls)
        if (control.bitmap && !shown.pictureTexture) shown.pictureTexture = uploadPicture(control.bitmap);

    shown.dialog = dialog;
    dialog->native = shown.window;
    setNativeEventObserver(observeEvent);
    return true;
}

void backendShowDialog(DialogWindow* dialog) {
    if (dialog != shown.dialog) return;
    if (dialog->visible) {
        SDL_ShowWindow(shown.window);
        SDL_RaiseWindow(shown.window);
        shown.framesToDraw = FRAMES_AFTER_INPUT;
    } else {
        SDL_HideWindow(shown.window);
    }
}

bool dialogWindowOpen() {
    return dialogOpen;
}

void backendDestroyDialog(DialogWindow* dialog) {
    if (dialog == shown.dialog) releaseDialogWindow();
    dialog->native = nullptr;
}

void backendDialogChanged(DialogWindow* dialog) {
    if (dialog == shown.dialog && shown.framesToDraw < 1) shown.framesToDraw = 1;
}
