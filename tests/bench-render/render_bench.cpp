// Frames per second of renderScene on a generated scene of about 200,000 triangles at 1024x576,
// literal path against array path, each frame timed to glFinish. Each path runs five repetitions
// (--benchmark_repetitions=N for another count); the ratio printed at the end is that of the two
// paths' median frame rates. Run with the headless environment: SDL_VIDEODRIVER=offscreen
// ./render_bench
#include <GL/gl.h>
#include <GL/glu.h>
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "effects/renderstate.h"
#include "engine/camera.h"
#include "engine/renderer.h"
#include "engine/scenebuild.h"
#include "platform/window.h"

#include "tests/support/allocation_count.h"
#include "tests/support/gl_support.h"

namespace {

// Draws one generated scene through renderScene along either value of rendererPath, a global that
// each measuring function sets before it calls drawFrame. main opens the window first because the
// textures need a GL context, then builds the scene, compares the pixels of both paths, counts
// allocations and runs the timed benchmark. While that runs, RatioReporter collects frame rates in
// framesPerSecond, and main takes their medians afterwards. benchScene is filled once and shared
// by all these steps.
const int WIDTH = 1024, HEIGHT = 576;
const int RINGS = 25, SEGMENTS = 40; // 2 * 25 * 40 = 2000 triangles per object
const int OBJECTS = 100;             // 200,000 triangles in all

// Holds GL texture names, so it is of use only while the window's context that buildScene ran in
// exists.
Scene benchScene;
// The two RenderPath values must stay 0 and 1, as they index this array.
std::vector<double> framesPerSecond[2]; // by RenderPath, one entry per repetition

// Needs a current GL context and leaves the new texture bound. The image is a checkerboard of
// 8-texel squares with a ramp across in green and down in blue.
GLuint makeMipmappedTexture(bool withAlpha) {
    const int size = 64;
    std::vector<uint8_t> texels(size * size * 4);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            uint8_t* t = &texels[(y * size + x) * 4];
            // Squares alternate in both directions: x = 8, y = 0 gives 1 + 0, a light one; x = 8,
            // y = 8 gives 2, a dark one.
            bool check = ((x / 8) + (y / 8)) % 2;
            t[0] = check ? 230 : 60;
            // The largest value is 63 * 4 = 252, so the ramp fits a byte without wrapping.
            t[1] = static_cast<uint8_t>(x * 4);
            t[2] = static_cast<uint8_t>(y * 4);
            // With alpha, light squares are opaque and dark ones take a ramp that restarts at 200:
            // x = 49 gives 196 and x = 50 gives 0. An alpha test thus meets many different values.
            t[3] = withAlpha ? static_cast<uint8_t>(check ? 255 : (x * 4) % 200) : 255;
        }
    GLuint id = 0;
    glGenTextures(1, &id);
    glBindTexture(GL_TEXTURE_2D, id);
    // The minifying filter below reads between mipmap levels, so the whole chain must exist;
    // without it the texture would be incomplete and drawn as if texturing were off.
    gluBuild2DMipmaps(GL_TEXTURE_2D, GL_RGBA, size, size, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    return id;
}

// A bumpy sphere of RINGS x SEGMENTS quads around center.
SceneObject makeSphere(Vec3 center, float radius, int32_t material, bool colored, bool textured, int seed) {
    SceneObject o{};
    o.center = center;
    o.materialIndex = material;
    o.visible = 1;
    o.hasFaceColor = colored;
    o.hasTexture = textured;
    // Both loops include their end, giving 26 * 41 = 1066 vertices. The last column repeats the
    // positions of the first so that the texture coordinate can reach 1 there instead of jumping
    // back to 0.
    for (int r = 0; r <= RINGS; ++r)
        for (int s = 0; s <= SEGMENTS; ++s) {
            float theta = static_cast<float>(M_PI) * r / RINGS,
                  phi = 2 * static_cast<float>(M_PI) * s / SEGMENTS;
            // The radius varies by at most 8 percent. sin(4 * theta) vanishes at both poles, so
            // all the vertices of a pole ring still meet in one point; seed only turns the bumps
            // around the axis.
            float bump = radius * (1 + 0.08f * std::sin(5 * phi + seed) * std::sin(4 * theta));
            o.vertices.push_back({center.x + bump * std::sin(theta) * std::cos(phi),
                                  center.y + bump * std::sin(theta) * std::sin(phi),
                                  center.z + bump * std::cos(theta)});
            o.colorVertices.push_back(
                {0.5f + 0.5f * std::sin(phi + seed), 0.5f + 0.5f * std::cos(theta), 0.6f});
            o.textureVertices.push_back({static_cast<float>(s) / SEGMENTS, static_cast<float>(r) / RINGS});
        }
    for (int r = 0; r < RINGS; ++r)
        for (int s = 0; s < SEGMENTS; ++s) {
            // A ring takes SEGMENTS + 1 = 41 vertices, so r = 1, s = 0 gives 41 and the vertex
            // below it on the next ring is 82.
            int32_t v = r * (SEGMENTS + 1) + s;
            // The two triangles of a quad share the diagonal from v to v + SEGMENTS + 2. At each
            // pole one of them shrinks to practically no area but still counts among the 2000.
            o.faces.push_back({v, v + SEGMENTS + 1, v + SEGMENTS + 2});
            o.faces.push_back({v, v + SEGMENTS + 2, v + 1});
        }
    // Position, colour and texture coordinate are pushed together for each vertex, so one set of
    // indices serves all three arrays.
    o.colorFaces = o.faces;
    o.textureFaces = o.faces;
    if (!colored) o.colorVertices.clear(), o.colorFaces.clear();
    if (!textured) o.textureVertices.clear(), o.textureFaces.clear();
    // Comes last, once unused arrays have been emptied, so the counts belong to the final arrays.
    setCountsFromArrays(o);
    return o;
}

// 100 spheres in a 10 x 10 field in front of the camera: 60 coloured opaque, 20 textured opaque
// (10 of them also coloured), 10 additive, 10 alpha-tested.
void buildScene() {
    Scene& s = benchScene;
    s.fieldOfView = static_cast<float>(M_PI / 3);
    s.nearPlane = 1;
    s.farPlane = 500;
    // The last number of each key runs from 0 to 100, the span that drawFrame's frame % 100 stays
    // within.
    s.positionKeys = {{0, -60, 25, 0}, {10, -55, 20, 100}};
    s.targetKeys = {{0, 40, 0, 0}, {0, 40, 5, 100}};
    s.positionKeyCount = s.targetKeyCount = 2;
    prepareCameraTracks(s);
    // Appends a material and returns its index. Objects keep the index, so growth of the vector
    // cannot leave them with a stale reference.
    auto material = [&](uint8_t alpha, float additive, GLuint texture) {
        Material m{};
        m.hasAlpha = alpha;
        m.additiveIntensity = additive;
        m.textureId = texture;
        m.uScale = 2;
        m.vScale = 1;
        s.materials.push_back(m);
        return static_cast<int32_t>(s.materials.size() - 1);
    };
    int32_t opaque = material(0, 0, 0);
    int32_t textured = material(0, 0, makeMipmappedTexture(false));
    int32_t additive = material(0, 0.5f, makeMipmappedTexture(false));
    int32_t blended = material(1, 0, makeMipmappedTexture(true));
    s.hasMaterials = 1;
    for (int i = 0; i < OBJECTS; ++i) {
        // A grid with a spacing of 10: i = 37 lies at x = 25, y = 30. Spheres of radius 4.5 reach
        // 4.86 with their bumps, under half the spacing.
        Vec3 center{-45.0f + 10 * (i % 10), 10.0f * (i / 10), 4.0f * std::sin(i * 0.7f)};
        // The kind is also the column, so each material fills whole columns of ten spheres.
        int kind = i % 10;
        if (kind < 6)
            s.objects.push_back(makeSphere(center, 4.5f, opaque, true, false, i));
        else if (kind < 8)
            s.objects.push_back(makeSphere(center, 4.5f, textured, kind == 7, true, i));
        else if (kind < 9)
            s.objects.push_back(makeSphere(center, 5.0f, additive, false, true, i));
        else
            s.objects.push_back(makeSphere(center, 4.5f, blended, false, true, i));
    }
    setSceneCounts(s);
}

// glFinish returns only when the drawing is done; without it a timing would cover little more than
// the issuing of commands. Frame numbers wrap at 100, so frame 137 shows the same moment as 37.
void drawFrame(int frame) {
    clearFrame();
    renderScene(benchScene, 1, static_cast<float>(frame % 100), 0, 0, 0, 0, 0, 0);
    glFinish();
}

void renderPathBenchmark(benchmark::State& state) {
    rendererPath = static_cast<RenderPath>(state.range(0));
    int frame = 0;
    drawFrame(frame); // warm up: the array path's scratch buffers grow here
    for (auto _ : state) drawFrame(++frame);
    // kIsRate divides the frame count by the elapsed time, which is wall time because of
    // UseRealTime: 300 frames in 1.5 s give 200.
    state.counters["fps"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["triangles"] = OBJECTS * 2.0 * RINGS * SEGMENTS;
    // RatioReporter tells the paths apart by this text, so a change here must be made there too.
    state.SetLabel(rendererPath == RENDER_PATH_ARRAYS ? "arrays" : "literal");
}
BENCHMARK(renderPathBenchmark)
    ->Arg(RENDER_PATH_LITERAL)
    ->Arg(RENDER_PATH_ARRAYS)
    ->UseRealTime()
    ->MinTime(1.0)
    ->Unit(benchmark::kMillisecond);

// Collects the frames per second of each repetition of each path for the ratio printed at the end.
class RatioReporter : public benchmark::ConsoleReporter {
  public:
    // Colours only on a terminal: a reporter of our own does not get --benchmark_color.
    RatioReporter() : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_ColorTabular : OO_Tabular) {}
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            auto fps = run.counters.find("fps");
            // With repetitions the library also reports mean, median and deviation rows; counting
            // those as samples would distort the median taken in main.
            if (fps == run.counters.end() || run.run_type != Run::RT_Iteration) continue;
            bool arrays = run.report_label == "arrays";
            framesPerSecond[arrays ? RENDER_PATH_ARRAYS : RENDER_PATH_LITERAL].push_back(fps->second.value);
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

// Draws frame 37 once along each path and compares all four bytes of each pixel. It leaves
// rendererPath on the second path, so later code must set its own.
bool pathsDrawTheSamePicture() {
    std::vector<uint8_t> frames[2];
    for (int path = 0; path < 2; ++path) {
        rendererPath = static_cast<RenderPath>(path);
        drawFrame(37);
        frames[path] = readPixels().rgba;
    }
    size_t differing = 0;
    for (size_t i = 0; i < frames[0].size(); i += 4)
        if (std::memcmp(&frames[0][i], &frames[1][i], 4) != 0) {
            // Lists only the first eight differences, as column,row with both colours. Alpha is
            // compared but not printed, so two listed colours can look equal.
            if (differing < 8)
                std::printf("  %zu,%zu: %d %d %d / %d %d %d\n", (i / 4) % WIDTH, (i / 4) / WIDTH,
                            frames[0][i], frames[0][i + 1], frames[0][i + 2], frames[1][i], frames[1][i + 1],
                            frames[1][i + 2]);
            ++differing;
        }
    if (differing) std::printf("  %zu of %d pixels differ\n", differing, WIDTH * HEIGHT);
    return differing == 0;
}

// The median of values (the mean of the middle two for an even count); 0 for none.
double median(std::vector<double> values) {
    // Also keeps the even case from reading before the start of an empty array. The vector is a
    // copy, so sorting leaves the caller's order alone; {50, 70, 60, 80} gives 65.
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// C++ allocations during ten frames of one path, after a first frame has grown its buffers: our
// code's, and the driver's in the same frames.
struct TenFrames {
    long program, driver;
};
TenFrames allocationsInTenFrames(RenderPath path) {
    rendererPath = path;
    // Drawn before the counters are read, so that the growth of buffers stays out of the result.
    drawFrame(0);
    long program = programAllocationCount(), all = allocationCount();
    for (int frame = 1; frame <= 10; ++frame) drawFrame(frame);
    program = programAllocationCount() - program;
    // The driver's share is what remains of all calls: if the total rose by 30 and the program's
    // count by 4, it is 26.
    return TenFrames{program, allocationCount() - all - program};
}

} // namespace

int main(int argc, char** argv) {
    // Five repetitions unless the command line asks for another count.
    std::vector<char*> args(argv, argv + argc);
    bool repetitionsGiven = false;
    // The 23 characters are the option's name without its value, so the form with =N matches as
    // well.
    for (char* a : args) repetitionsGiven |= std::strncmp(a, "--benchmark_repetitions", 23) == 0;
    char defaultRepetitions[] = "--benchmark_repetitions=5";
    if (!repetitionsGiven) args.push_back(defaultRepetitions);
    int count = static_cast<int>(args.size());
    // Added after count is taken, so the list ends in a null pointer as argv does without counting
    // it as an argument.
    args.push_back(nullptr);
    benchmark::Initialize(&count, args.data());
    TestWindow window;
    window.width = WIDTH;
    window.height = HEIGHT;
    window.letterbox = true;
    window.culling = false;
    openTestWindow(window);
    long beforeScene = programAllocationCount();
    buildScene();
    long sceneAllocations = programAllocationCount() - beforeScene;
    std::printf("renderer: %s, %d objects, %d triangles, %dx%d\n",
                reinterpret_cast<const char*>(glGetString(GL_RENDERER)), OBJECTS,
                OBJECTS * 2 * RINGS * SEGMENTS, WIDTH, HEIGHT);
    std::printf("paths draw the same picture: %s\n", pathsDrawTheSamePicture() ? "yes" : "NO");
    TenFrames literalAllocations = allocationsInTenFrames(RENDER_PATH_LITERAL);
    TenFrames arrayAllocations = allocationsInTenFrames(RENDER_PATH_ARRAYS);
    std::printf(
        "operator new calls of our code: %ld building the scene; in ten frames literal %ld, arrays %ld "
        "(the driver's in those frames: %ld, %ld)\n",
        sceneAllocations, literalAllocations.program, arrayAllocations.program, literalAllocations.driver,
        arrayAllocations.driver);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    double literal = median(framesPerSecond[RENDER_PATH_LITERAL]);
    double arrays = median(framesPerSecond[RENDER_PATH_ARRAYS]);
    // A path that a benchmark filter left out has a median of 0; the ratio is then not printed,
    // which also avoids a division by zero.
    if (literal > 0 && arrays > 0)
        std::printf("median of %zu and %zu repetitions: literal %.1f frames/s, arrays %.1f frames/s, "
                    "arrays / literal = %.2f\n",
                    framesPerSecond[RENDER_PATH_LITERAL].size(), framesPerSecond[RENDER_PATH_ARRAYS].size(),
                    literal, arrays, arrays / literal);
    return 0;
}
