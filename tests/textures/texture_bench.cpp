// Benchmarks of image decoding and texture upload: decoding from memory per format, and the whole
// loadTexture (file read, decode, gluBuild2DMipmaps) on the headless back-end's Mesa context.
//   texture_bench [benchmark options]      (runs offscreen; needs no display)
#include <GL/gl.h>
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <string>

#include "fixtures.h"
#include "platform/window.h"
#include "tests/support/process_support.h"
#include "textures/texture.h"

namespace {

Picture noisyPicture(int width, int height) {
    Picture picture{width, height, std::vector<uint8_t>(size_t(width) * height * 4)};
    uint32_t state = 1;
    for (size_t i = 0; i < picture.rgba.size(); ++i) {
        state = state * 1664525u + 1013904223u;
        // Smooth gradients with a little noise, closer to real textures than pure noise.
        const size_t pixel = i / 4;
        const int x = int(pixel % width), y = int(pixel / width);
        picture.rgba[i] = uint8_t((x * (i % 4 + 1) + y * 2 + (state >> 28)) & 0xff);
    }
    return picture;
}

enum Format { TGA, TGA_RLE, PNG, JPEG };

std::vector<uint8_t> encode(Format format, const Picture& picture) {
    switch (format) {
    case TGA:
        return encodeTga(picture, {32, false, false, false});
    case TGA_RLE:
        return encodeTga(picture, {32, true, false, false});
    case PNG:
        return encodePng(picture, 4);
    case JPEG:
        return encodeJpeg(picture, 90);
    }
    return {};
}

void BM_Decode(benchmark::State& state) {
    const int side = int(state.range(1));
    const std::vector<uint8_t> bytes = encode(Format(state.range(0)), noisyPicture(side, side));
    txHFlip(1);
    for (auto _ : state) {
        TxImage* image = txLoadFromMemory(bytes.data(), bytes.size());
        if (!image) state.SkipWithError("decode failed");
        benchmark::DoNotOptimize(image);
        txFree(image);
    }
    state.SetItemsProcessed(state.iterations() * side * side);
    state.SetLabel(std::to_string(bytes.size()) + " bytes");
}
BENCHMARK(BM_Decode)
    ->ArgNames({"format", "side"})
    ->ArgsProduct({{TGA, TGA_RLE, PNG, JPEG}, {256, 1024}})
    ->Unit(benchmark::kMillisecond);

// The demo's own images are a few hundred pixels a side; 300 x 200 is rescaled by GLU first.
void BM_LoadTexture(benchmark::State& state) {
    const int width = int(state.range(1)), height = int(state.range(2));
    const std::string path = processTempPath("texture-bench-" + std::to_string(state.range(0)) + ".img");
    writeFile(path, encode(Format(state.range(0)), noisyPicture(width, height)));
    for (auto _ : state) {
        TextureId id = loadTexture(path.c_str());
        glFinish();
        state.PauseTiming();
        glDeleteTextures(1, &id);
        state.ResumeTiming();
    }
    std::remove(path.c_str());
    state.SetItemsProcessed(state.iterations() * width * height);
}
BENCHMARK(BM_LoadTexture)
    ->ArgNames({"format", "w", "h"})
    ->Args({TGA, 256, 256})
    ->Args({TGA, 512, 512})
    ->Args({TGA, 300, 200})
    ->Args({JPEG, 512, 512})
    ->Args({TGA, 1024, 1024})
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    benchmark::Initialize(&argc, argv);
    createGLWindow(64, 64, 32, false, false);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    destroyGLWindow();
    return 0;
}
