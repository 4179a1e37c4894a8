// kavrios-player's transport: the pass grid, the keys' targets, the loop and the clock.
#include "tools/player/transport.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "demo/demoloop.h"
#include "demo/runin.h"

// Keeps the player's position as a pass number and converts it to and from timer milliseconds,
// demo frames and points on the bar. startClock derives origin from transport.pass, so it has to
// be called again whenever the pass is moved while the clock runs. stepClock then turns a timer
// reading into a pass, wraps it at the loop or stops at the end, and leaves storing the pass to
// the caller. The remaining functions compute targets for seeks, fit the picture into the window,
// and read or write demo times.
void initTransport(Transport& transport, int rate) {
    transport = Transport{};
    transport.rate = rate;
    transport.passTotal = passCount(rate);
    transport.loopOut = transport.passTotal - 1;
}

int64_t clampPass(const Transport& transport, int64_t pass) {
    if (pass < 0) return 0;
    return pass < transport.passTotal ? pass : transport.passTotal - 1;
}

int64_t passAfterSeconds(const Transport& transport, double seconds) {
    double ms = static_cast<double>(passClockTime(transport.pass, transport.rate)) + seconds * 1000.0;
    if (ms <= 0.0) return 0;
    // Keeps the value below the largest uint32_t, 4294967295, so that the cast on the next step is
    // defined.
    if (ms >= 4.0e9) return transport.passTotal - 1;
    return clampPass(transport, passAtOrBefore(static_cast<uint32_t>(ms), transport.rate));
}

// The lower bound of each block's window, in the order of TimelineBlock.
static const float BLOCK_FROM[TIMELINE_BLOCK_COUNT] = {
    0.0f, TIMELINE_FOUNTAIN_FROM, TIMELINE_SECOND_SCENE_FROM, 0.0f, TIMELINE_CLOSING_FROM};

int64_t blockStartPass(TimelineBlock block, int rate) {
    int64_t first = passAtOrAfter(BLOCK_FROM[block], rate), total = passCount(rate);
    // The window's lower bound may fall on a pass where the block does not run yet, so up to four
    // passes from there are tried.
    for (int64_t pass = first; pass < total && pass < first + 4; ++pass)
        if (timelineBlockRuns(block, passDemoFrame(pass, rate))) return pass;
    // Falls back on the bound itself, or on the last pass when the bound lies beyond the demo.
    return first < total ? first : total - 1;
}

int64_t previousBlockStart(const Transport& transport) {
    int64_t best = 0;
    for (int b = 0; b < TIMELINE_BLOCK_COUNT; ++b) {
        int64_t start = blockStartPass(static_cast<TimelineBlock>(b), transport.rate);
        // Strictly before: with starts at 0, 100 and 300, pass 300 goes to 100 and not to itself.
        // Taking the largest match means the blocks need not be in order.
        if (start < transport.pass && start > best) best = start;
    }
    return best;
}

int64_t nextBlockStart(const Transport& transport) {
    int64_t best = transport.passTotal - 1;
    for (int b = 0; b < TIMELINE_BLOCK_COUNT; ++b) {
        int64_t start = blockStartPass(static_cast<TimelineBlock>(b), transport.rate);
        if (start > transport.pass && start < best) best = start;
    }
    return best;
}

void setLoopIn(Transport& transport) {
    transport.loopIn = transport.pass;
    // With 1000 passes and loopOut at 200, an in point at 300 makes the loop 300 to 999, which
    // keeps loopIn <= loopOut.
    if (transport.loopIn > transport.loopOut) transport.loopOut = transport.passTotal - 1;
}

void setLoopOut(Transport& transport) {
    transport.loopOut = transport.pass;
    if (transport.loopOut < transport.loopIn) transport.loopIn = 0;
}

void startClock(Transport& transport, uint32_t now) {
    // The subtraction may wrap below 0, which is harmless in unsigned arithmetic: now 1000 and a
    // pass at 5000 ms give origin 4294963296, and now - origin is 5000 again.
    transport.origin = now - passClockTime(transport.pass, transport.rate);
}

ClockStep stepClock(Transport& transport, uint32_t now) {
    if (!transport.playing) return ClockStep{transport.pass, false, false};
    int64_t pass = passAtOrBefore(now - transport.origin, transport.rate);
    // The test of transport.pass lets playback that already stands beyond the out point run on
    // instead of jumping back.
    if (transport.looping && transport.pass <= transport.loopOut && pass > transport.loopOut) {
        // As far past the in point as the clock went past the out point, within one lap.
        int64_t lap = transport.loopOut - transport.loopIn + 1;
        // For a loop from 100 to 199, pass 205 becomes 105 and pass 450 becomes 150.
        pass = transport.loopIn + (pass - transport.loopOut - 1) % lap;
        // Without the new origin the next step would compute a pass beyond the loop again.
        transport.origin = now - passClockTime(pass, transport.rate);
        return ClockStep{pass, true, false};
    }
    if (pass >= transport.passTotal - 1) {
        transport.playing = false;
        return ClockStep{transport.passTotal - 1, false, true};
    }
    return ClockStep{pass, false, false};
}

int64_t passAtBar(const Transport& transport, float x, float left, float width) {
    double share = width > 0.0f ? (x - left) / width : 0.0;
    // Written as a negation so that a NaN share gives pass 0 too.
    if (!(share > 0.0)) return 0;
    if (share >= 1.0) return transport.passTotal - 1;
    return clampPass(transport, passAtOrAfter(share * DEMO_END_FRAME, transport.rate));
}

GLViewport fitBand(int32_t width, int32_t height) {
    // Compares the ratios by cross-multiplying in 64 bits, without rounding or overflow.
    if (static_cast<int64_t>(width) * 9 <= static_cast<int64_t>(height) * 16)
        return computeViewport(width, height, true);
    // A window of 2560 x 1080 gets a band 1920 wide that starts at x = 320.
    int32_t bandWidth = static_cast<int32_t>(std::nearbyint(height * 16.0 / 9.0));
    return GLViewport{(width - bandWidth) / 2, 0, bandWidth, height};
}

bool parseDemoTime(const std::string& text, double& frame) {
    // A plain number: no blank, no sign, no "inf" or "nan" words.
    if (text.empty() || !(std::isdigit(static_cast<unsigned char>(text[0])) || text[0] == '.')) return false;
    char* end = nullptr;
    double value = std::strtod(text.c_str(), &end);
    // Refuses a lone "." and numbers too large for a double, which strtod turns into infinity.
    if (end == text.c_str() || !std::isfinite(value) || value < 0.0) return false;
    std::string rest(end);
    if (rest.empty()) {
        frame = value;
        return true;
    }
    if (rest == "s" || rest == " s") {
        // 67 seconds are 67000 ms, at 33.5 ms a frame demo frame 2000.
        frame = value * 1000.0 / DEMO_FRAME_MS;
        return true;
    }
    return false;
}

std::string formatDemoTime(double frame) {
    double seconds = std::max(0.0, frame * DEMO_FRAME_MS / 1000.0);
    // Rounded once before being split, so 59.999 seconds give "1:00.00" and not "0:60.00". Frame
    // 2000 is 6700 hundredths, shown as "1:07.00".
    long hundredths = std::lround(seconds * 100.0);
    char text[32];
    std::snprintf(text, sizeof text, "%ld:%02ld.%02ld", hundredths / 6000, hundredths / 100 % 60,
                  hundredths % 100);
    return text;
}
