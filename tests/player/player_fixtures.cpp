// Writes the content folder the player's reload test runs on and the files it swaps in:
//   player_fixtures DIR
// DIR/content: the demo tests' content with a second scene whose quad is textured from
// texture/wall.tga. DIR/variants: part4-moved.ksf (the quad moved right), part4-truncated.ksf (its
// first half), wall-changed.tga and G1-changed.tga (other colours), wall-truncated.tga and
// G1-truncated.tga (a few bytes of header), music-changed.mp3 (two seconds, another tone) and
// music-truncated.mp3 (its first 100 bytes). The originals are kept as part4.ksf, wall.tga, G1.tga
// and music.mp3 beside them, for putting back.
#include <sys/stat.h>

#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/editing.h"
#include "engine/scene.h"
#include "tests/demo/content.h"
#include "tests/sound/fixtures.h"
#include "tests/support/process_support.h"
#include "tests/support/scene_builder.h"
#include "tests/textures/fixtures.h"

namespace {

void put(const std::string& path, const std::vector<uint8_t>& bytes) {
    if (!writeFile(path, bytes)) throw std::runtime_error("cannot write " + path);
}

std::vector<uint8_t> get(const std::string& path) {
    std::string text = readFile(path);
    if (text.empty()) throw std::runtime_error("cannot read " + path);
    return std::vector<uint8_t>(text.begin(), text.end());
}

std::vector<uint8_t> firstBytes(const std::vector<uint8_t>& bytes, size_t count) {
    return std::vector<uint8_t>(bytes.begin(), bytes.begin() + std::min(count, bytes.size()));
}

std::vector<uint8_t> flatTga(uint8_t red, uint8_t green, uint8_t blue) {
    uint32_t rgba = red | green << 8 | blue << 16 | 0xFF000000u;
    return encodeTga(makeQuadrantPicture(8, 8, rgba, rgba, rgba, rgba), TgaOptions{24, false, false, false});
}

std::vector<uint8_t> sceneBytes(const Scene& scene) {
    std::vector<uint8_t> bytes;
    if (!writeSceneToMemory(scene, bytes)) throw std::runtime_error("cannot write a scene");
    return bytes;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: player_fixtures DIR\n");
        return 2;
    }
    try {
        std::string dir = argv[1], content = dir + "/content", variants = dir + "/variants";
        mkdir(content.c_str(), 0777);
        mkdir(variants.c_str(), 0777);
        writeDemoContent(content);

        // The second scene: one textured quad, its material naming wall.tga.
        Scene second = makeTestScene();
        second.frameCount = 2580;
        for (int i = 0; i < 5; ++i) addMaterial(second, 0, 0.0f);
        setName(second.materials[0].textureName, "wall.tga");
        const Vec3 white = {1, 1, 1};
        addQuad(second, 0, -8.0f, -4.0f, 8.0f, 4.0f, 0.0f, &white, true);
        std::vector<uint8_t> original = sceneBytes(second);
        put(content + "/scene/part4.ksf", original);
        put(variants + "/part4.ksf", original);
        translateObject(second, 0, 4.0f, 0.0f, 0.0f);
        put(variants + "/part4-moved.ksf", sceneBytes(second));
        put(variants + "/part4-truncated.ksf", firstBytes(original, original.size() / 2));

        std::vector<uint8_t> wall = flatTga(200, 120, 40), g1 = get(content + "/texture/G1.tga");
        put(content + "/texture/wall.tga", wall);
        put(variants + "/wall.tga", wall);
        put(variants + "/wall-changed.tga", flatTga(40, 200, 230));
        put(variants + "/wall-truncated.tga", firstBytes(wall, 10));
        put(variants + "/G1.tga", g1);
        put(variants + "/G1-changed.tga", flatTga(255, 255, 255));
        put(variants + "/G1-truncated.tga", firstBytes(g1, 10));

        std::vector<uint8_t> music = get(content + "/music/Farroad.mp3");
        put(variants + "/music.mp3", music);
        put(variants + "/music-changed.mp3", makeMp3(44100, 2, 2.0, 0.5, 0.5, 660.0));
        put(variants + "/music-truncated.mp3", firstBytes(music, 100));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "player_fixtures: %s\n", e.what());
        return 1;
    }
    return 0;
}
