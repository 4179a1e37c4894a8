// render_frame: loads a Kavrios scene file, draws one frame of it as the demo draws a scene, with
// no display (the headless back-end's offscreen OpenGL context), and writes the picture as a PNG.
//   render_frame SCENE.ksf FRAME OUT.png [TEXTURE_DIR]
// FRAME is a demo frame of the scene's camera flight (33.5 ms each). Exit codes: 0 written,
// 1 the scene cannot be read or drawn or the PNG cannot be written, 2 usage.
#include <GL/gl.h>
#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "effects/renderstate.h"
#include "engine/camera.h"
#include "engine/renderer.h"
#include "engine/runerror.h"
#include "engine/scene.h"
#include "platform/window.h"
#include "textures/texture.h"

static const int WIDTH = 640, HEIGHT = 360; // the demo's 16:9 band fills the whole picture

// Writes bottom-up RGB rows (as glReadPixels gives them) as an 8-bit RGB PNG, top row first.
static bool writePicture(const char* path, const std::vector<unsigned char>& rgb) {
    FILE* file = std::fopen(path, "wb");
    if (!file) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(file);
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, WIDTH, HEIGHT, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = HEIGHT - 1; y >= 0; --y) png_write_row(png, &rgb[static_cast<size_t>(y) * WIDTH * 3]);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return std::fclose(file) == 0;
}

int main(int argc, char** argv) {
    if (argc < 4 || argc > 5) {
        std::fprintf(stderr, "usage: render_frame SCENE.ksf FRAME OUT.png [TEXTURE_DIR]\n");
        return 2;
    }
    const char* sceneFile = argv[1];
    const float frame = std::strtof(argv[2], nullptr);
    const char* output = argv[3];

    // The reader that returns its error rather than ending the program as the demo's loadScene does.
    Scene scene{};
    SceneReadError error{};
    if (!readSceneFile(scene, sceneFile, error)) {
        std::fprintf(stderr, "render_frame: %s: %s\n", sceneFile,
                     runErrorMessage(error.error, error.systemError));
        return 1;
    }
    if (!cameraTracksUsable(scene)) {
        std::fprintf(stderr, "render_frame: %s: the scene has no camera flight\n", sceneFile);
        return 1;
    }

    // The window (offscreen here) with the demo's letterbox band, the base render state, the
    // scene's textures, then one cleared and drawn frame.
    createGLWindow(WIDTH, HEIGHT, 32, true, false);
    Scene black{};
    initRenderState(black);
    glDisable(GL_CULL_FACE);
    if (argc == 5) loadSceneTextures(scene, argv[4]);
    clearFrame();
    renderScene(scene, 1, frame, 0, 0, 0, 0, 0, 0);
    glFinish();

    std::vector<unsigned char> rgb(static_cast<size_t>(WIDTH) * HEIGHT * 3);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadBuffer(GL_BACK);
    glReadPixels(0, 0, WIDTH, HEIGHT, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
    if (!writePicture(output, rgb)) {
        std::fprintf(stderr, "render_frame: %s: %s\n", output, std::strerror(errno));
        return 1;
    }
    return 0;
}
