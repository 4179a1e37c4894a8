// The demo tests' content folder, written with the scene writer, the image fixtures and the MP3
// encoder of the sound tests.
#include "tests/demo/content.h"

#include <sys/stat.h>

#include <algorithm>
#include <stdexcept>

#include "tests/sound/fixtures.h"
#include "tests/support/process_support.h"
#include "tests/support/scene_builder.h"
#include "tests/textures/fixtures.h"

// Builds the demo's scenes, pictures and music in code and writes them under a given folder. One
// colour table, built on the first call and shared by reference afterwards, drives both sides: the
// writer makes one picture per entry, and tests look up the colour they expect by file name. The
// pixel helper repeats the quad layout of the first scene, so the two must change together. Failed
// writes and unknown names throw.
const std::vector<ImageColour>& demoImageColours() {
    // G1..G8 are dark reds 10..80, M1..M7 dark greens 10..70; the rest stand apart.
    static const std::vector<ImageColour> colours = [] {
        static const char* const G[] = {"texture/G1.tga", "texture/G2.tga", "texture/G3.tga",
                                        "texture/G4.tga", "texture/G5.tga", "texture/G6.tga",
                                        "texture/G7.tga", "texture/G8.tga"};
        static const char* const M[] = {"texture/M1.tga", "texture/M2.tga", "texture/M3.tga",
                                        "texture/M4.tga", "texture/M5.tga", "texture/M6.tga",
                                        "texture/M7.tga"};
        std::vector<ImageColour> list = {{"texture/loading.jpg", 200, 120, 40},
                                         {"texture/star.jpg", 255, 255, 255}};
        // The cast is needed because braces reject narrowing from int; i = 7 gives the last red,
        // 80.
        for (int i = 0; i < 8; ++i) list.push_back({G[i], static_cast<uint8_t>(10 * (i + 1)), 0, 0});
        for (int i = 0; i < 7; ++i) list.push_back({M[i], 0, static_cast<uint8_t>(10 * (i + 1)), 0});
        list.insert(list.end(), {{"texture/WELCOME.tga", 0, 0, 250},
                                 {"texture/kavrios.tga", 0, 100, 200},
                                 {"texture/KAVRIO.tga", 100, 0, 200},
                                 {"texture/SPECIAL.tga", 0, 0, 100},
                                 {"texture/valdrion.tga", 200, 0, 100},
                                 {"texture/valdrion.jpg", 240, 240, 0},
                                 {"texture/contact.tga", 0, 240, 240}});
        return list;
    }();
    return colours;
}

// Compares text, not pointers, and needs the exact relative path. An unknown name throws, so a
// typo cannot pass as a colour.
ImageColour demoImageColour(const char* file) {
    for (const ImageColour& c : demoImageColours())
        if (std::string(c.file) == file) return c;
    throw std::invalid_argument(std::string("no demo image ") + file);
}

void firstSceneObjectPixel(int object, int width, int height, int& x, int& y) {
    // At distance 10 with 90 degrees of vertical view, the band shows z from -10 to 10 and x from
    // -160/9 to 160/9.
    double worldX = -15.0 + 4.0 * object + 1.5;
    // Twenty world units span the height. At 160 x 90 a unit is 4.5 pixels, so object 0, centred
    // on x = -13.5, lands at 80 - 60.75 = 19.25, cut to 19.
    x = static_cast<int>(width / 2.0 + worldX * (height / 20.0));
    y = height / 2;
}

static void writeOrFail(const std::string& path, const std::vector<uint8_t>& bytes) {
    if (!writeFile(path, bytes)) throw std::runtime_error("cannot write " + path);
}

void writeDemoContent(const std::string& dir, const DemoContent& content) {
    // Entries must match the relative path exactly. Omitting a file only skips writing it; a copy
    // already in the folder stays.
    auto omitted = [&](const std::string& file) {
        return std::find(content.omit.begin(), content.omit.end(), file) != content.omit.end();
    };
    // The result is ignored so that existing folders are accepted.
    for (const char* sub : {"/scene", "/texture", "/music"}) mkdir((dir + sub).c_str(), 0777);
    const Vec3 white = {1, 1, 1};

    Scene first = makeTestScene();
    first.frameCount = content.firstSceneFrames;
    first.backgroundColor = {1, 0, 0};
    // The quads use material 0, while the demo's set-up changes materials 1 and 2 here and 4 in
    // the second scene.
    for (int i = 0; i < 3; ++i) addMaterial(first, 0, 0.0f);
    // Each quad is 3 wide with a gap of 1: object 0 spans -15 to -12, object 1 starts at -11.
    for (int i = 0; i < content.firstSceneObjects; ++i)
        addQuad(first, 0, -15.0f + 4.0f * i, -2.0f, -12.0f + 4.0f * i, 2.0f, 0.0f, &white);
    if (!omitted("scene/part1.ksf") && !saveScene(first, (dir + "/scene/part1.ksf").c_str()))
        throw std::runtime_error("cannot write part1.ksf");

    Scene second = makeTestScene();
    second.frameCount = content.secondSceneFrames;
    for (int i = 0; i < 5; ++i) addMaterial(second, 0, 0.0f);
    addQuad(second, 0, -8.0f, -4.0f, 8.0f, 4.0f, 0.0f, &white);
    if (!omitted("scene/part4.ksf") && !saveScene(second, (dir + "/scene/part4.ksf").c_str()))
        throw std::runtime_error("cannot write part4.ksf");

    for (const ImageColour& c : demoImageColours()) {
        std::string file = c.file;
        if (omitted(file)) continue;
        // Red sits in the low byte and alpha is 255: (0, 0, 250) becomes 0xFFFA0000.
        uint32_t rgba = c.red | c.green << 8 | c.blue << 16 | 0xFF000000u;
        Picture picture = makeQuadrantPicture(8, 8, rgba, rgba, rgba, rgba);
        // The length test comes first because size() - 4 would wrap around for a shorter name.
        bool jpeg = file.size() > 4 && file.compare(file.size() - 4, 4, ".jpg") == 0;
        writeOrFail(dir + "/" + file, jpeg ? encodeJpeg(picture, 100)
                                           : encodeTga(picture, TgaOptions{24, false, false, false}));
    }
    if (!omitted("music/Farroad.mp3")) writeOrFail(dir + "/music/Farroad.mp3", makeMp3(44100, 2, 1.0));
}
