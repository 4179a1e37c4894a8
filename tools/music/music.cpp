// "Farroad": the score (sections, chords, themes, drum and bass patterns), its rendering through
// the instruments and effects, mastering, and the MP3 encoding.
//
// Time is counted in beats of MUSIC_BEAT_SECONDS. The sections begin where the pictures change:
// beat 0 the titles, 130 the wireframe, 200 the replay with credits, 261 the fountain (its colours
// turn every 50 beats), 522 the second scene with greetings, 700 the closing images; the piece
// dies away before beat 780, where the pictures end.
#include "tools/music/music.h"

#include "tools/common/outputfiles.h"
#include "tools/music/mastering.h"
#include "tools/music/synth.h"
#include "tools/music/voices.h"

#include <lame/lame.h>

#include <algorithm>
#include <cmath>

static const double PI = 3.14159265358979323846;

static double secondsAt(double beat) {
    return beat * MUSIC_BEAT_SECONDS;
}

struct Chord {
    int root; // pitch class, 0 = C
    bool minor;
};
// Each progression is four chords of one bar pair (eight beats) each, unless a section says
// otherwise.
static const Chord ROAD[4] = {{9, true}, {5, false}, {0, false}, {7, false}};    // Am F C G
static const Chord VALLEY[4] = {{2, true}, {9, true}, {5, false}, {4, false}};   // Dm Am F E
static const Chord HOMEWARD[4] = {{5, false}, {7, false}, {4, true}, {9, true}}; // F G Em Am

// A melody as beats from its start (it spans one pass of its progression: 32 beats), lengths in
// beats and MIDI notes.
struct ThemeNote {
    double beat, length;
    int pitch;
};
struct Theme {
    const ThemeNote* notes;
    int count;
};
static const ThemeNote ROAD_THEME[] = {
    {0, 1.5, 76},  {1.5, 0.5, 74},  {2, 1, 72},      {3, 1, 74},  {4, 3, 76},  {7, 1, 69},
    {8, 1.5, 72},  {9.5, 0.5, 74},  {10, 1, 76},     {11, 1, 77}, {12, 2, 76}, {14, 2, 72},
    {16, 1.5, 79}, {17.5, 0.5, 77}, {18, 1, 76},     {19, 1, 74}, {20, 2, 76}, {22, 1, 79},
    {23, 1, 76},   {24, 1.5, 74},   {25.5, 0.5, 72}, {26, 1, 71}, {27, 1, 74}, {28, 3.5, 74},
};
static const ThemeNote VALLEY_THEME[] = {
    {0, 2, 81},  {2, 1, 77},  {3, 1, 74},  {4, 2, 76},  {6, 2, 77},  {8, 3, 76},  {11, 1, 72},
    {12, 4, 69}, {16, 1, 72}, {17, 1, 77}, {18, 2, 81}, {20, 1, 79}, {21, 1, 77}, {22, 2, 76},
    {24, 1, 76}, {25, 1, 80}, {26, 2, 83}, {28, 2, 80}, {30, 2, 76},
};
static const ThemeNote HOMEWARD_THEME[] = {
    {0, 2, 81},  {2, 1, 79},  {3, 1, 77},  {4, 2, 72},  {6, 2, 77},  {8, 2, 79},
    {10, 1, 81}, {11, 1, 83}, {12, 4, 79}, {16, 2, 83}, {18, 1, 81}, {19, 1, 79},
    {20, 2, 76}, {22, 2, 79}, {24, 3, 81}, {27, 1, 79}, {28, 4, 76},
};
#define THEME(notes)                                                                                         \
    Theme {                                                                                                  \
        notes, static_cast<int>(sizeof(notes) / sizeof(notes[0]))                                            \
    }

enum Drums { DRUMS_NONE, DRUMS_TICK, DRUMS_LIGHT, DRUMS_BREAK, DRUMS_DRIVE, DRUMS_HALF };
enum Bass { BASS_NONE, BASS_LONG, BASS_BREAK, BASS_DRIVE, BASS_HALF };

struct Section {
    double start, end; // beats
    const Chord* chords;
    double chordBeats;
    int transpose; // semitones added to every pitch
    Drums drums;
    Bass bass;
    double bassEntry;  // beats into the section before the bass line starts
    Theme lead;        // {nullptr, 0}: no melody
    float leadLevel;   // velocity of the melody
    float doubleLevel; // velocity of the melody doubled an octave below, 0 for none
    double arpStep;    // beats between arpeggio notes, 0 for none
    float padLevel;
    float brightness0, brightness1; // filters open from the first to the second across the section
};

// The whole piece. Section boundaries are the picture changes (and, inside the fountain, its
// colour turns); the intro builds in three steps under the titles.
static const Section SECTIONS[] = {
    {0, 32, ROAD, 8, 0, DRUMS_NONE, BASS_NONE, 0, {nullptr, 0}, 0, 0, 0, 1.0f, 0.1f, 0.3f},
    {32, 98, ROAD, 8, 0, DRUMS_NONE, BASS_NONE, 0, {nullptr, 0}, 0, 0, 0.5, 1.0f, 0.25f, 0.5f},
    {98, 130, ROAD, 8, 0, DRUMS_TICK, BASS_NONE, 0, {nullptr, 0}, 0, 0, 0.25, 1.0f, 0.45f, 0.7f},
    {130, 200, ROAD, 8, 0, DRUMS_BREAK, BASS_BREAK, 0, THEME(ROAD_THEME), 1.0f, 0, 0, 0.85f, 0.5f, 0.7f},
    {200, 261, VALLEY, 8, 0, DRUMS_LIGHT, BASS_NONE, 0, THEME(VALLEY_THEME), 0.9f, 0, 0.5, 0.9f, 0.3f, 0.6f},
    {261, 311, ROAD, 8, 0, DRUMS_DRIVE, BASS_DRIVE, 0, {nullptr, 0}, 0, 0, 0.25, 0.8f, 0.5f, 0.8f},
    {311, 361, ROAD, 8, 0, DRUMS_DRIVE, BASS_DRIVE, 0, THEME(ROAD_THEME), 1.0f, 0, 0.25, 0.75f, 0.6f, 0.8f},
    {361, 411, VALLEY, 8, 0, DRUMS_DRIVE, BASS_DRIVE, 0, THEME(VALLEY_THEME), 1.0f, 0, 0.25, 0.75f, 0.6f,
     0.9f},
    {411, 461, HOMEWARD, 8, 0, DRUMS_HALF, BASS_DRIVE, 0, {nullptr, 0}, 0, 0, 0.25, 0.85f, 0.2f, 0.9f},
    {461, 522, ROAD, 8, 2, DRUMS_DRIVE, BASS_DRIVE, 0, THEME(ROAD_THEME), 1.0f, 0.55f, 0.25, 0.8f, 0.8f,
     1.0f},
    {522, 562, HOMEWARD, 8, 0, DRUMS_NONE, BASS_NONE, 0, THEME(HOMEWARD_THEME), 0.85f, 0, 0, 1.0f, 0.25f,
     0.45f},
    {562, 700, HOMEWARD, 8, 0, DRUMS_HALF, BASS_HALF, 0, THEME(HOMEWARD_THEME), 0.9f, 0, 0.5, 0.85f, 0.4f,
     0.7f},
    {700, 748, ROAD, 12, 0, DRUMS_NONE, BASS_NONE, 0, {nullptr, 0}, 0, 0, 0, 1.0f, 0.4f, 0.2f},
};
const int SECTION_COUNT = sizeof(SECTIONS) / sizeof(SECTIONS[0]);
const double FINAL_CHORD_BEAT = 748; // the last chord, left to ring out
const double FADE_START_BEAT = 752, SILENCE_BEAT = 778;
// Mastering targets before encoding. The encoded file measures about 0.3 LU quieter and its true
// peak up to 0.6 dB higher than the mix it was made from, so these aim a little loud and low to
// land at -14 LUFS with the peaks under -1 dBTP.
const double MASTER_LUFS = -13.7, MASTER_CEILING_DBTP = -2.2;

// Bell chimes where lines of text appear on screen (credits, then greetings) and where the
// closing images come in.
static const double CHIME_BEATS[] = {200, 210, 220, 230, 240, 542, 552, 562, 572, 582, 592, 602, 700, 725};

// Risers that lead into a change: start and end beat, strength.
static const double RISERS[][3] = {{114, 130, 1.0}, {253, 261, 0.5}, {506, 522, 1.0}}; // and strength

static double brightnessAt(const Section& s, double beat) {
    double x = std::clamp((beat - s.start) / (s.end - s.start), 0.0, 1.0);
    return s.brightness0 + (s.brightness1 - s.brightness0) * x;
}

static Chord chordAt(const Section& s, double beat, double& chordStart, double& chordEnd) {
    int index = static_cast<int>((beat - s.start) / s.chordBeats);
    chordStart = s.start + index * s.chordBeats;
    chordEnd = std::min(chordStart + s.chordBeats, s.end);
    return s.chords[index % 4];
}

// The pad's close voicing: root between G3 and F#4, then third, fifth and octave.
static void padVoicing(const Chord& chord, int transpose, int notes[4]) {
    int root = 55 + ((chord.root + transpose - 7) % 12 + 12) % 12;
    notes[0] = root;
    notes[1] = root + (chord.minor ? 3 : 4);
    notes[2] = root + 7;
    notes[3] = root + 12;
}

// The bass root: between E1 and D#2.
static int bassRoot(const Chord& chord, int transpose) {
    return 28 + ((chord.root + transpose - 4) % 12 + 12) % 12;
}

// Length of the fill that ends a section: the bar left over when the section is not whole bars,
// or the last two beats of its last bar.
static double fillLength(const Section& s) {
    double rest = std::fmod(s.end - s.start, 4.0);
    if (rest < 0.5) return 2.0;
    return rest < 2.0 ? rest + 2.0 : rest;
}

static void renderPads(Mix& mix, const Section& s) {
    for (double beat = s.start; beat < s.end - 1e-9;) {
        double chordStart, chordEnd;
        Chord chord = chordAt(s, beat, chordStart, chordEnd);
        int notes[4];
        padVoicing(chord, s.transpose, notes);
        Timbre timbre{static_cast<float>(brightnessAt(s, chordStart)), 0.0f, 0.45f};
        for (int v = 0; v < 4; v++) {
            Note note{secondsAt(chordStart), secondsAt(chordEnd - chordStart), static_cast<double>(notes[v]),
                      s.padLevel * (v == 0 ? 1.0f : 0.8f), (v - 1.5f) * 0.25f};
            renderPad(mix, note, timbre);
        }
        beat = chordEnd;
    }
}

static void renderBassLine(Mix& mix, const Section& s) {
    if (s.bass == BASS_NONE) return;
    for (double bar = s.start + s.bassEntry; bar < s.end - 1e-9; bar += 4) {
        double chordStart, chordEnd;
        Chord chord = chordAt(s, bar, chordStart, chordEnd);
        double root = bassRoot(chord, s.transpose);
        Timbre timbre{static_cast<float>(brightnessAt(s, bar)), 0, 0.02f};
        struct Hit {
            double beat, length, interval;
            float velocity;
        };
        Hit hits[8];
        int count = 0;
        switch (s.bass) {
        case BASS_LONG:
            if (bar == chordStart) hits[count++] = {0, chordEnd - chordStart - 0.25, 0, 0.4f};
            timbre.brightness *= 0.3f;
            break;
        case BASS_BREAK:
            hits[count++] = {0, 2.25, 0, 1.0f};
            hits[count++] = {2.5, 1.25, 0, 0.85f};
            break;
        case BASS_DRIVE: {
            static const double STEPS[8] = {0, 0, 12, 0, 0, 12, 7, 12};
            for (int i = 0; i < 8; i++) hits[count++] = {i * 0.5, 0.38, STEPS[i], i % 2 ? 0.7f : 1.0f};
            break;
        }
        case BASS_HALF:
            hits[count++] = {0, 2.6, 0, 1.0f};
            hits[count++] = {3, 0.75, 7, 0.75f};
            break;
        case BASS_NONE:
            break;
        }
        for (int i = 0; i < count; i++) {
            const Hit& h = hits[i];
            double beat = bar + h.beat;
            if (beat >= s.end - 1e-9) continue;
            double length = std::min(h.length, s.end - beat);
            renderBass(mix, {secondsAt(beat), secondsAt(length), root + h.interval, h.velocity, 0}, timbre);
        }
    }
}

static void renderMelody(Mix& mix, const Section& s) {
    if (!s.lead.notes) return;
    double period = 4 * s.chordBeats;
    for (double pass = s.start; pass < s.end; pass += period)
        for (int i = 0; i < s.lead.count; i++) {
            const ThemeNote& n = s.lead.notes[i];
            double beat = pass + n.beat * s.chordBeats / 8;
            if (beat >= s.end - 0.25) break;
            double length = std::min(n.length * s.chordBeats / 8, s.end - beat);
            Timbre timbre{static_cast<float>(brightnessAt(s, beat)), 0.35f, 0.3f};
            Note note{secondsAt(beat), secondsAt(length * 0.92), static_cast<double>(n.pitch + s.transpose),
                      s.leadLevel, -0.15f};
            renderLead(mix, note, timbre);
            if (s.doubleLevel > 0) {
                note.pitch -= 12;
                note.velocity = s.doubleLevel;
                note.pan = 0.3f;
                renderLead(mix, note, timbre);
            }
        }
}

// The brightness of the pulsing overlay that shows during beats 610 to 650, which the arpeggio
// follows there.
static float overlayPulse(double beat) {
    if (beat <= 610 || beat >= 650) return 0;
    return static_cast<float>(std::clamp(std::sin((beat - 610) / 10.0) + 0.5, 0.0, 1.5));
}

static void renderArpeggio(Mix& mix, const Section& s) {
    if (s.arpStep <= 0) return;
    static const int ORDER[8] = {0, 1, 2, 3, 2, 1, 3, 2};
    int step = 0;
    for (double beat = s.start; beat < s.end - 1e-9; beat += s.arpStep, step++) {
        double chordStart, chordEnd;
        Chord chord = chordAt(s, beat, chordStart, chordEnd);
        int notes[4];
        padVoicing(chord, s.transpose, notes);
        // Under a melody the arpeggio moves up an octave, out of the melody's range.
        bool above = s.lead.notes != nullptr;
        int pitch = notes[ORDER[step % 8]] + (above ? 24 : 12);
        float accent = ((step % 4 == 0) ? 1.0f : 0.75f) * (above ? 0.7f : 1.0f);
        float bright = static_cast<float>(brightnessAt(s, beat)) * 0.8f + 0.4f * overlayPulse(beat);
        Timbre timbre{std::min(bright, 1.2f), 0.3f, 0.2f};
        renderPluck(mix, {secondsAt(beat), 0, static_cast<double>(pitch), accent, step % 2 ? 0.5f : -0.5f},
                    timbre);
    }
}

// Drums of one section: a pattern each bar, a fill at its end, a crash where the drums begin or
// the fountain's colours turn.
static void renderDrums(Mix& mix, const Section& s, uint64_t& seed) {
    if (s.drums == DRUMS_NONE) return;
    double fillStart = s.end - fillLength(s);
    if (s.drums >= DRUMS_BREAK) renderCrash(mix, secondsAt(s.start), 1.0f, seed++);
    auto kick = [&](double beat, float v) {
        if (beat < fillStart) renderKick(mix, secondsAt(beat), v);
    };
    auto snare = [&](double beat, float v) {
        if (beat < fillStart) renderSnare(mix, secondsAt(beat), v, seed++);
    };
    auto hat = [&](double beat, float v, bool open) {
        if (beat < fillStart) renderHat(mix, secondsAt(beat), v, open, seed++);
    };
    NoiseSource feel = seedNoise(static_cast<uint64_t>(s.start) * 977);
    for (double bar = s.start; bar < fillStart - 1e-9; bar += 4) {
        int barIndex = static_cast<int>((bar - s.start) / 4);
        bool turn = barIndex % 4 == 3; // every fourth bar varies
        float ramp = static_cast<float>(std::clamp((bar - s.start) / (s.end - s.start), 0.0, 1.0));
        for (int i = 0; i < 8; i++) {
            double beat = bar + i * 0.5;
            float human = 0.9f + 0.1f * nextNoise(feel);
            switch (s.drums) {
            case DRUMS_TICK:
                hat(beat, (0.25f + 0.5f * ramp) * (i % 2 ? 1.0f : 0.6f) * human, false);
                break;
            case DRUMS_LIGHT:
                hat(beat, (i % 2 ? 0.5f : 0.3f) * human, false);
                break;
            case DRUMS_BREAK:
            case DRUMS_DRIVE:
                hat(beat, (i % 2 ? 0.9f : 0.55f) * human, !turn && i == 7);
                if (s.drums == DRUMS_DRIVE) hat(beat + 0.25, 0.35f * human, false);
                break;
            case DRUMS_HALF:
                if (i % 2 == 0) hat(beat, 0.7f * human, false);
                if (i == 7) hat(beat, 0.6f * human, true);
                break;
            case DRUMS_NONE:
                break;
            }
        }
        switch (s.drums) {
        case DRUMS_LIGHT:
            snare(bar + 3, 0.45f);
            break;
        case DRUMS_BREAK:
        case DRUMS_DRIVE:
            kick(bar, 1.0f);
            kick(bar + 2.5, 0.9f);
            snare(bar + 1, 1.0f);
            snare(bar + 3, 1.0f);
            if (turn) {
                kick(bar + 3.5, 0.8f);
                snare(bar + 3.75, 0.4f);
            } else {
                snare(bar + 1.75, 0.25f);
            }
            break;
        case DRUMS_HALF:
            kick(bar, 1.0f);
            kick(bar + 2.5, 0.7f);
            snare(bar + 2, 1.0f);
            if (turn) kick(bar + 3.5, 0.6f);
            break;
        default:
            break;
        }
    }
    // The fill: snare sixteenths rising in strength, toms falling across the field; the last beat is
    // snares alone, so nothing low rings on into the next section.
    if (s.drums >= DRUMS_LIGHT) {
        double length = s.end - fillStart;
        int count = static_cast<int>(std::lround(length * 4));
        for (int i = 0; i < count; i++) {
            double beat = fillStart + i * 0.25;
            float x = static_cast<float>(i) / count;
            if (i % 4 == 2 && beat < s.end - 1 && s.drums != DRUMS_LIGHT)
                renderTom(mix, secondsAt(beat), 50 - 3 * (i / 4), 0.8f, 0.6f - 0.4f * (i / 4));
            else if (s.drums == DRUMS_LIGHT)
                renderSnare(mix, secondsAt(beat), 0.15f + 0.35f * x, seed++);
            else
                renderSnare(mix, secondsAt(beat), 0.3f + 0.6f * x, seed++);
        }
        if (s.drums != DRUMS_LIGHT) renderKick(mix, secondsAt(fillStart), 0.9f);
    }
}

static const Section& sectionAt(double beat) {
    for (int i = SECTION_COUNT - 1; i > 0; i--)
        if (beat >= SECTIONS[i].start) return SECTIONS[i];
    return SECTIONS[0];
}

// Sparkles while the stars grow on the wireframe (beats 165 to 200): bell notes on the offbeats,
// more of them as the stars grow.
static void renderSparkles(Mix& mix) {
    NoiseSource pick = seedNoise(1650);
    for (double beat = 165; beat < 199.5; beat += 0.5) {
        const Section& s = sectionAt(beat);
        double density = 0.25 + 0.6 * (beat - 165) / 35;
        if ((nextRandom(pick) % 1000) / 1000.0 > density) continue;
        double chordStart, chordEnd;
        int notes[4];
        padVoicing(chordAt(s, beat, chordStart, chordEnd), 0, notes);
        int pitch = notes[nextRandom(pick) % 4] + 24;
        float pan = nextNoise(pick) * 0.8f;
        renderBell(mix, {secondsAt(beat), 0, static_cast<double>(pitch), 0.35f, pan}, Timbre{0, 0.4f, 0.5f});
    }
}

static void renderChimes(Mix& mix) {
    int n = 0;
    for (double beat : CHIME_BEATS) {
        const Section& s = sectionAt(beat);
        double chordStart, chordEnd;
        int notes[4];
        padVoicing(chordAt(s, beat, chordStart, chordEnd), s.transpose, notes);
        for (int v = 0; v < 2; v++)
            renderBell(mix,
                       {secondsAt(beat + v * 0.5), 0, static_cast<double>(notes[(n + v * 2) % 4] + 24), 0.7f,
                        (n % 2 ? 0.45f : -0.45f)},
                       Timbre{0, 0.45f, 0.55f});
        n++;
    }
}

// The ending: the home chord at FINAL_CHORD_BEAT, a slow last statement of the theme's opening
// over the farewell section, and a bell that rings out.
static void renderEnding(Mix& mix) {
    const Section& s = SECTIONS[SECTION_COUNT - 1];
    for (int i = 0; i < 10; i++) {
        const ThemeNote& n = ROAD_THEME[i];
        double beat = s.start + n.beat * 1.5;
        renderLead(
            mix,
            {secondsAt(beat), secondsAt(n.length * 1.5 * 0.9), static_cast<double>(n.pitch), 0.7f, -0.1f},
            Timbre{0.25f, 0.4f, 0.45f});
    }
    int notes[4];
    padVoicing(ROAD[0], 0, notes);
    for (int v = 0; v < 4; v++)
        renderPad(mix,
                  {secondsAt(FINAL_CHORD_BEAT), secondsAt(SILENCE_BEAT - 8 - FINAL_CHORD_BEAT),
                   static_cast<double>(notes[v]), 0.9f, (v - 1.5f) * 0.25f},
                  Timbre{0.25f, 0, 0.5f});
    renderLead(mix, {secondsAt(FINAL_CHORD_BEAT), secondsAt(12), 69.0, 0.6f, -0.1f},
               Timbre{0.15f, 0.4f, 0.5f});
    renderBass(mix, {secondsAt(FINAL_CHORD_BEAT), secondsAt(16), 33.0, 0.35f, 0}, Timbre{0.0f, 0, 0});
    for (int v = 0; v < 3; v++)
        renderBell(mix,
                   {secondsAt(FINAL_CHORD_BEAT + v), 0, static_cast<double>(notes[v] + 24), 0.6f, v - 1.0f},
                   Timbre{0, 0.5f, 0.6f});
}

void renderDemoMusic(std::vector<float>& left, std::vector<float>& right) {
    Mix mix = makeMix(MUSIC_LENGTH_SECONDS);
    uint64_t seed = 1;
    // Kicks first: the sustained instruments read the dips they make.
    for (int i = 0; i < SECTION_COUNT; i++) {
        const Section& s = SECTIONS[i];
        if (s.drums != DRUMS_BREAK && s.drums != DRUMS_DRIVE && s.drums != DRUMS_HALF) continue;
        double fillStart = s.end - fillLength(s);
        for (double bar = s.start; bar < fillStart - 1e-9; bar += 4) {
            addKickDuck(mix, secondsAt(bar), 0.45f);
            double second = bar + 2.5;
            if (second < fillStart) addKickDuck(mix, secondsAt(second), 0.35f);
        }
    }
    for (int i = 0; i < SECTION_COUNT; i++) {
        const Section& s = SECTIONS[i];
        renderPads(mix, s);
        renderBassLine(mix, s);
        renderMelody(mix, s);
        renderArpeggio(mix, s);
        renderDrums(mix, s, seed);
    }
    renderSparkles(mix);
    renderChimes(mix);
    for (const auto& riser : RISERS)
        renderRiser(mix, secondsAt(riser[0]), secondsAt(riser[1]), static_cast<float>(riser[2]), seed++);
    renderEnding(mix);

    applyDelay({0.75 * MUSIC_BEAT_SECONDS, 0.38f, 3200.0f}, mix.delaySend, mix.left, mix.right);
    applyReverb({0.82f, 0.85f, 1.0f}, mix.reverbSend, mix.left, mix.right);
    mix.delaySend = {};
    mix.reverbSend = {};

    // The end: a slow fade from FADE_START_BEAT, silence from SILENCE_BEAT on. A high pass at 20 Hz
    // keeps the mix free of offset.
    size_t fadeStart = static_cast<size_t>(secondsAt(FADE_START_BEAT) * MUSIC_RATE);
    size_t silence = static_cast<size_t>(secondsAt(SILENCE_BEAT) * MUSIC_RATE);
    OnePole offset[2] = {makeOnePole(20.0f), makeOnePole(20.0f)};
    for (size_t i = 0; i < mix.left.size(); i++) {
        float gain = 1.0f;
        if (i >= silence)
            gain = 0.0f;
        else if (i > fadeStart) {
            double x = static_cast<double>(i - fadeStart) / (silence - fadeStart);
            gain = static_cast<float>(0.5 + 0.5 * std::cos(PI * x));
            gain *= gain;
        }
        mix.left[i] = stepHighPass1(offset[0], mix.left[i]) * gain;
        mix.right[i] = stepHighPass1(offset[1], mix.right[i]) * gain;
    }
    masterMix(mix.left, mix.right, MASTER_LUFS, MASTER_CEILING_DBTP);
    left = std::move(mix.left);
    right = std::move(mix.right);
}

bool encodeMusicMp3(const std::vector<float>& left, const std::vector<float>& right,
                    std::vector<uint8_t>& mp3, std::string& error) {
    lame_global_flags* lame = lame_init();
    if (!lame) {
        error = "the MP3 encoder cannot start";
        return false;
    }
    lame_set_in_samplerate(lame, MUSIC_RATE);
    lame_set_out_samplerate(lame, MUSIC_RATE);
    lame_set_num_channels(lame, 2);
    lame_set_mode(lame, JOINT_STEREO);
    lame_set_VBR(lame, vbr_off);
    lame_set_brate(lame, 192);
    lame_set_quality(lame, 2);
    lame_set_bWriteVbrTag(lame, 1); // the LAME tag: exact length and encoder delay for gapless decoding
    if (lame_init_params(lame) < 0) {
        lame_close(lame);
        error = "the MP3 encoder refuses its settings";
        return false;
    }
    mp3.clear();
    const size_t CHUNK = 8192;
    std::vector<unsigned char> buffer(CHUNK * 5 / 4 + 7200); // the size the encoder asks for
    size_t frames = std::min(left.size(), right.size());
    for (size_t at = 0;; at += CHUNK) {
        int count = static_cast<int>(std::min(CHUNK, frames - std::min(at, frames)));
        int written = count > 0
                          ? lame_encode_buffer_ieee_float(lame, left.data() + at, right.data() + at, count,
                                                          buffer.data(), static_cast<int>(buffer.size()))
                          : lame_encode_flush(lame, buffer.data(), static_cast<int>(buffer.size()));
        if (written < 0) {
            lame_close(lame);
            error = "the MP3 encoder failed (" + std::to_string(written) + ")";
            return false;
        }
        mp3.insert(mp3.end(), buffer.begin(), buffer.begin() + written);
        if (count == 0) break;
    }
    // The first frame was kept free for the tag, which is complete only now.
    size_t tagSize = lame_get_lametag_frame(lame, buffer.data(), buffer.size());
    if (tagSize > 0 && tagSize <= mp3.size())
        std::copy(buffer.begin(), buffer.begin() + tagSize, mp3.begin());
    lame_close(lame);
    return true;
}

bool writeDemoMusic(const char* path, std::string& error) {
    // The output is opened first, so a path that cannot be written fails before the rendering.
    OutputSet set;
    const int output = openOutput(set, path, error);
    if (output < 0) return false;
    std::vector<float> left, right;
    renderDemoMusic(left, right);
    std::vector<uint8_t> mp3;
    if (!encodeMusicMp3(left, right, mp3, error)) return false; // the set goes with its temporary
    writeOutput(set, output, mp3.data(), mp3.size());
    return commitOutputs(set, error);
}
