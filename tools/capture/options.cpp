// kavrios-capture's option table and its parser; see options.h.
#include "tools/capture/options.h"

#include <algorithm>
#include <cstring>

#include "tools/capture/output.h"
#include "tools/common/args.h"

namespace {

// applyInput compares the whole text after the colon with these names, so "key" matches and "keys"
// does not. Its error message spells the same words out by hand and has to follow a change here.
struct InputName {
    const char* name;
    InputKind kind;
};
const InputName INPUT_NAMES[] = {{"escape", INPUT_ESCAPE},     {"close", INPUT_CLOSE},
                                 {"lclick", INPUT_LEFT_CLICK}, {"rclick", INPUT_RIGHT_CLICK},
                                 {"key", INPUT_KEY},           {"move", INPUT_MOVE}};

// --- Option table ---

typedef bool (*ApplyOption)(const char* value, CaptureOptions& options, std::string& error);

// Like the other handlers of the option table, it returns false to refuse the value. Here error is
// filled before the parts are checked, so it can hold text after a success too; parseOptions goes
// by the return value. "start:3:fullscreen" splits into three parts and gives position 3 and
// fullscreen.
bool applyDialog(const char* value, CaptureOptions& o, std::string& error) {
    std::vector<std::string> parts = splitList(value, ':');
    if (parts.size() == 1 && parts[0] == "exit") {
        o.start = false;
        return true;
    }
    error = std::string("--dialog needs start[:POSITION][:fullscreen] or exit, not '") + value + "'";
    // Reading parts[0] relies on splitList returning at least one part. The longest valid form has
    // three: start, a position and fullscreen.
    if (parts[0] != "start" || parts.size() > 3) return false;
    o.start = true;
    for (size_t i = 1; i < parts.size(); ++i) {
        int32_t position = 0;
        // fullscreen counts only as the last part and a position only as the second, which fixes
        // their order: "start:fullscreen:3" fails at its second part, which is neither last nor a
        // number.
        if (parts[i] == "fullscreen" && i == parts.size() - 1)
            o.fullscreen = true;
        else if (i == 1 && parseInt32(parts[i].c_str(), position) && position >= 0 && position <= 11)
            o.modePosition = position;
        else
            return false;
    }
    return true;
}

bool applySize(const char* value, CaptureOptions& o, std::string& error) {
    // Both sides are filled by one call, so 640x480 gives width 640 and height 480. requestedSize
    // later tests the width alone and relies on the two being set together.
    if (parseSize(value, CAPTURE_MAX_SIDE, o.width, o.height)) return true;
    error = std::string("--size needs WIDTHxHEIGHT from 1 to ") + std::to_string(CAPTURE_MAX_SIDE) +
            ", not '" + value + "'";
    return false;
}

// A whole number from low to high for option.
bool applyWholeNumber(int32_t& field, const char* value, const char* option, int32_t low, int32_t high,
                      std::string& error) {
    // parseInt32 writes straight into the option's field before the range is tested, so a refused
    // number can stay there: --crf 60 parses, then fails 60 <= 51. The options must therefore not
    // be used after a false.
    if (parseInt32(value, field) && field >= low && field <= high) return true;
    error = std::string(option) + " needs a whole number from " + std::to_string(low) + " to " +
            std::to_string(high) + ", not '" + value + "'";
    return false;
}

bool applyFps(const char* value, CaptureOptions& o, std::string& error) {
    // This limit is the one for a run without a recording. --fps 5000 passes here and is turned
    // down by checkCaptureSettings, through checkOptionsTogether, when -o or --png is given.
    return applyWholeNumber(o.fps, value, "--fps", 1, CAPTURE_MAX_FPS, error);
}

bool applyInput(const char* value, CaptureOptions& o, std::string& error) {
    // Events are appended, so a repeated --input adds to the earlier ones instead of replacing
    // them.
    for (const std::string& item : splitList(value, ',')) {
        size_t colon = item.find(':');
        float frame = 0.0f;
        const InputName* found = nullptr;
        // In "120:lclick" the colon is at 3, so "120" becomes the frame and the name is compared
        // from position 4. found stays null for a missing colon, a bad or negative frame and an
        // unknown name, so the one test below covers these cases.
        if (colon != std::string::npos && parseFrame(item.substr(0, colon).c_str(), frame) && frame >= 0.0f)
            for (const InputName& n : INPUT_NAMES)
                if (item.compare(colon + 1, std::string::npos, n.name) == 0) found = &n;
        if (!found) {
            error = "--input needs FRAME:EVENT items with EVENT escape, close, lclick, rclick, key or move, "
                    "not '" +
                    item + "'";
            return false;
        }
        o.input.push_back(InputEvent{frame, found->kind});
    }
    // Events of one frame keep the order in which they were given: "10:move,5:key,10:lclick"
    // becomes 5:key, 10:move, 10:lclick. Events from an earlier --input are sorted in as well.
    std::stable_sort(o.input.begin(), o.input.end(),
                     [](const InputEvent& a, const InputEvent& b) { return a.frame < b.frame; });
    return true;
}

bool applyShots(const char* value, CaptureOptions& o, std::string& error) {
    for (const std::string& item : splitList(value, ',')) {
        int32_t frame = 0;
        if (!parseInt32(item.c_str(), frame) || frame < 0) {
            error = "--shots needs whole demo frames from 0 up, comma-separated, not '" + item + "'";
            return false;
        }
        o.shots.push_back(frame);
    }
    // std::unique drops only neighbouring repeats, so the sort has to come first: "30,10,30"
    // becomes 10,30,30 and then 10,30. Frames from an earlier --shots merge in the same way.
    std::sort(o.shots.begin(), o.shots.end());
    o.shots.erase(std::unique(o.shots.begin(), o.shots.end()), o.shots.end());
    return true;
}

bool applyCrf(const char* value, CaptureOptions& o, std::string& error) {
    return applyWholeNumber(o.crf, value, "--crf", 0, 51, error);
}
bool applyLossless(const char*, CaptureOptions& o, std::string&) {
    // The value of the assignment, true, is also the result, since an option without a value has
    // nothing to refuse.
    return o.lossless = true;
}
bool applyFrame(float& field, const char* value, const char* option, std::string& error) {
    // Frames below 0 are refused because fromFrame and toFrame hold -1 when the option was not
    // given, and checkOptionsTogether tells the two cases apart by >= 0.
    if (parseFrame(value, field) && field >= 0.0f) return true;
    error = std::string(option) + " needs a demo frame from 0 up, not '" + value + "'";
    return false;
}
bool applyFrom(const char* v, CaptureOptions& o, std::string& e) {
    return applyFrame(o.fromFrame, v, "--from", e);
}
bool applyTo(const char* v, CaptureOptions& o, std::string& e) {
    return applyFrame(o.toFrame, v, "--to", e);
}
bool applyJobs(const char* value, CaptureOptions& o, std::string& error) {
    // The range starts at 1, so the field's default of 0, which leaves the number to the program,
    // can be had only by leaving the option out.
    return applyWholeNumber(o.jobs, value, "--jobs", 1, CAPTURE_MAX_JOBS, error);
}
bool applySegment(const char* value, CaptureOptions& o, std::string& error) {
    std::vector<std::string> parts = splitList(value, '/');
    int32_t k = 0, n = 0;
    // K counts from 0, so 3/4 is the last of four segments and 4/4 is refused. The numbers go into
    // locals first and reach the options only when both have passed.
    if (parts.size() == 2 && parseInt32(parts[0].c_str(), k) && parseInt32(parts[1].c_str(), n) && n >= 1 &&
        n <= CAPTURE_MAX_SEGMENTS && k >= 0 && k < n) {
        o.segment[0] = k, o.segment[1] = n;
        return true;
    }
    error = std::string("--segment needs K/N with 0 <= K < N <= ") + std::to_string(CAPTURE_MAX_SEGMENTS) +
            ", not '" + value + "'";
    return false;
}
bool applyPlan(const char* value, CaptureOptions& o, std::string& error) {
    return applyWholeNumber(o.plan, value, "--plan", 1, CAPTURE_MAX_SEGMENTS, error);
}
bool applyJoin(const char* value, CaptureOptions& o, std::string& error) {
    return applyWholeNumber(o.join, value, "--join", 1, CAPTURE_MAX_SEGMENTS, error);
}
bool applyPreset(const char* value, CaptureOptions& o, std::string& error) {
    // knownPreset decides what is accepted. The names in the message below are plain text, so a
    // preset added to knownPreset has to be added there by hand.
    if (knownPreset(value)) {
        o.preset = value;
        return true;
    }
    error =
        std::string("--preset needs an x264 preset (ultrafast, superfast, veryfast, faster, fast, medium, "
                    "slow, slower, veryslow, placebo), not '") +
        value + "'";
    return false;
}
bool applyVerbose(const char*, CaptureOptions& o, std::string&) {
    return o.verbose = true;
}
bool applyBenchmark(const char*, CaptureOptions& o, std::string&) {
    return o.benchmark = true;
}
bool applyHelp(const char*, CaptureOptions& o, std::string&) {
    return o.help = true;
}
bool applyVersion(const char*, CaptureOptions& o, std::string&) {
    return o.version = true;
}

// A row has either apply or path. parseOptions looks at path first and otherwise calls apply, so a
// row with neither would call a null pointer. Rows that leave path out get null from its default.
struct Option {
    const char* name;  // without the leading "--"
    const char* value; // what the value looks like; null for an option without one
    const char* help;
    ApplyOption apply;                           // null for a path option
    std::string CaptureOptions::*path = nullptr; // a path option: the field its non-empty value goes to
};

// parseOptions takes the known names from this table, and printCaptureHelp prints it in this
// order. Some names are also written as text in checkOptionsTogether, parseOptions, applyPath and
// printCaptureHelp, so renaming a row means changing those too. Help lines after the first carry
// their own indent, because the printing code indents just the first.
const Option OPTIONS[] = {
    {"content", "DIR",
     "Plays the content folder DIR (scene/, texture/, music/). Default: the working directory\n"
     "      when it has a scene folder, else the content installed with the program. Paths of\n"
     "      the other options stay relative to the working directory.",
     nullptr, &CaptureOptions::contentDir},
    {"dialog", "start[:POSITION][:fullscreen]|exit",
     "Answers the setup dialog: Start (default) with list item POSITION 0..11 (default 9,\n"
     "      640x480 32bit) and optionally Fullscreen, or Exit.",
     applyDialog},
    {"size", "WxH", "Renders at this window size instead of the chosen mode's.", applySize},
    {"fps", "N", "Presented frames per second: each moves the virtual clock 1000/N ms (default 60).",
     applyFps},
    {"input", "LIST",
     "Window input, comma-separated FRAME:EVENT items, EVENT one of escape, close, lclick,\n"
     "      rclick, key, move; delivered before the first pass whose demo frame is at least FRAME.",
     applyInput},
    {"shots", "LIST",
     "Saves the first frame presented at or after each demo frame of LIST (whole numbers) as\n"
     "      DIR/FRAME.png, 8-bit RGB, top row first. The loading picture is presented at frame 0.",
     applyShots},
    {"shots-dir", "DIR", "Where --shots go (default: the working directory); made if missing.", nullptr,
     &CaptureOptions::shotsDir},
    {"console", "FILE",
     "Writes the demo's console output to FILE, byte for byte; - is standard output (default:\n"
     "      discarded).",
     nullptr, &CaptureOptions::consolePath},
    {"messages", "FILE", "Writes one line per message box to FILE (default: standard error).", nullptr,
     &CaptureOptions::messagesPath},
    {"output", "FILE",
     "Records the demo into FILE (-o FILE for short): .mp4 is H.264 (yuv420p) with AAC sound,\n"
     "      .mkv the same or, with --lossless, FFV1 with FLAC. Encoded by ffmpeg. Exits 0 once the\n"
     "      file is complete (the demo's own exit code is printed); the file appears only then.",
     nullptr, &CaptureOptions::outputPath},
    {"png", "DIR",
     "Records the demo as DIR/frame-000000.png... (8-bit RGB) with DIR/soundtrack.flac; DIR\n"
     "      must not exist or be empty, and appears only once complete.",
     nullptr, &CaptureOptions::pngDir},
    {"crf", "N", "H.264 quality of -o, 0 (best) to 51 (default 18).", applyCrf},
    {"preset", "NAME",
     "x264 preset of -o (default superfast with a fixed pattern of B-frames and no scene-cut\n"
     "      detection, x264's b-adapt=0:scenecut=0): a slower one costs more processor time for\n"
     "      a smaller file (medium at CRF 18: the same quality in about half the size).",
     applyPreset},
    {"lossless", nullptr, "With -o FILE.mkv: lossless FFV1 video and FLAC sound.", applyLossless},
    {"from", "FRAME",
     "Records from the first frame at or after this demo frame; the demo still runs from its\n"
     "      start, drawing nothing before it, so the picture is the one a whole recording has.",
     applyFrom},
    {"to", "FRAME", "Records up to the last frame at or before this demo frame, then stops the demo.",
     applyTo},
    {"jobs", "N",
     "Records in N processes side by side, which take segments in turn, shorter towards the\n"
     "      end, joined without re-encoding (default: one per core, one llvmpipe thread each;\n"
     "      one on a single core or with --console or --messages). --verbose prints the plan.",
     applyJobs},
    {"plan", "N",
     "Prints the plan of N segments of the recording (segment, first and end video frame, demo\n"
     "      frames, estimated processor seconds) and records nothing.",
     applyPlan},
    {"segment", "K/N",
     "Records segment K (0 to N-1) of the plan of N into the partial folder beside the\n"
     "      destination (.NAME.partial); segments may run on different machines sharing it.",
     applySegment},
    {"join", "N",
     "Joins the N segments of the partial folder into the destination, with the sound, and\n"
     "      removes the partial folder.",
     applyJoin},
    {"verbose", nullptr, "Prints the segment plan of --jobs.", applyVerbose},
    {"benchmark", nullptr,
     "Prints the start-up time, the peak memory and, per timeline block, the median and 99th\n"
     "      percentile pass time and the frames per second; when recording, also the wall time\n"
     "      and each stage's share (run-in, demo work, render, read-back, pipe, encode).",
     applyBenchmark},
    {"help", nullptr, "Prints this help.", applyHelp},
    {"version", nullptr, "Prints the version.", applyVersion},
};

// Looks at the names given rather than at the fields, because a field cannot show that an option
// was given with its default value: --crf 18 leaves crf unchanged, yet must be refused without a
// destination.
bool wasGiven(const CaptureOptions& o, const char* name) {
    return std::find(o.given.begin(), o.given.end(), name) != o.given.end();
}

std::string frameText(float frame) {
    char text[32];
    // %g drops trailing zeros, so 120 prints as "120" and 12.5 as "12.5", where std::to_string
    // would give "120.000000". The longest such text of a float is far shorter than the buffer.
    std::snprintf(text, sizeof text, "%g", static_cast<double>(frame));
    return text;
}

// The rules between options: the recording options need -o or --png, and fit together; what the
// recording is asked to be must be something it can make.
bool checkOptionsTogether(const CaptureOptions& o, std::string& error) {
    // The tests below run in order and the first broken rule supplies the message.
    bool recording = isRecording(o);
    if (!o.outputPath.empty() && !o.pngDir.empty()) {
        error = "-o and --png: record into one of them";
        return false;
    }
    // --verbose and --benchmark are left out of this list and pass without a recording.
    for (const char* name : {"crf", "preset", "lossless", "from", "to", "jobs", "plan", "segment", "join"})
        if (!recording && wasGiven(o, name)) {
            error = std::string("--") + name + " needs -o FILE or --png DIR";
            return false;
        }
    if (recording && wasGiven(o, "shots")) {
        error = "--shots and -o or --png: a recording keeps every frame already";
        return false;
    }
    if (o.lossless && !o.pngDir.empty()) {
        error = "--lossless is for -o FILE.mkv; PNG frames are lossless already";
        return false;
    }
    // Each wasGiven adds 0 or 1, so --plan 4 --join 4 gives 2 and is refused.
    int steps = wasGiven(o, "plan") + wasGiven(o, "segment") + wasGiven(o, "join") + wasGiven(o, "jobs");
    if (steps > 1) {
        error = "--plan, --segment, --join and --jobs: one of them at a time";
        return false;
    }
    // The default of 0 passes as well as 1: according to the help, the automatic choice is one
    // process when either log is asked for.
    if (o.jobs > 1 && (!o.consolePath.empty() || !o.messagesPath.empty())) {
        error = "--console and --messages are written by one process: give --jobs 1 or leave it out";
        return false;
    }
    // The comparisons with 0 make sure that both ends were given. Equal ends pass, so --from 100
    // --to 100 is a valid range.
    if (o.fromFrame >= 0 && o.toFrame >= 0 && o.fromFrame > o.toFrame) {
        error = "--from " + frameText(o.fromFrame) + " is after --to " + frameText(o.toFrame);
        return false;
    }
    if (!recording) return true;
    // The fields filled in here are the ones checkCaptureSettings reads; the others stay zero. If
    // that function comes to test another field, it has to be set here too, or the parser would
    // judge a zero.
    CaptureSettings s{};
    s.kind = o.outputPath.empty() ? OUTPUT_PNG : OUTPUT_VIDEO;
    s.path = o.outputPath.empty() ? o.pngDir : o.outputPath;
    s.lossless = o.lossless;
    s.crf = o.crf;
    s.fps = o.fps;
    // The evenness rule for H.264 needs the size that will really be used: --size 641x480 -o a.mp4
    // is refused below, while -o a.mp4 alone is judged by 1920x1080 and passes.
    requestedSize(o, s.width, s.height);
    return checkCaptureSettings(s, error);
}

// Sets a path option's field; an empty path is refused.
bool applyPath(const Option& option, const char* value, CaptureOptions& o, std::string& error) {
    // An empty path field means that the option was not given, which is what isRecording tests.
    // Accepting "--output=" would quietly turn a recording into a plain run.
    if (*value) {
        o.*option.path = value;
        return true;
    }
    // strcmp returns 0 for equal names, so the -o spelling sits in the false branch.
    error = (std::strcmp(option.name, "output") ? std::string("--") + option.name : std::string("-o")) +
            " needs a path";
    return false;
}

} // namespace

bool isRecording(const CaptureOptions& o) {
    return !o.outputPath.empty() || !o.pngDir.empty();
}

void requestedSize(const CaptureOptions& o, int& width, int& height) {
    // The width alone is tested for both sides, since --size fills both fields or fails.
    // isRecording reads the path fields, so the result holds only once the whole command line has
    // been applied.
    width = o.width > 0 ? o.width : isRecording(o) ? RECORDING_WIDTH : 0;
    height = o.width > 0 ? o.height : isRecording(o) ? RECORDING_HEIGHT : 0;
}

void printCaptureHelp(FILE* out) {
    std::fprintf(
        out, "usage: kavrios-capture [OPTIONS]\n\n"
             "       kavrios-capture -o FILE | --png DIR [--size WxH] [--fps N] [--from F] [--to F] ...\n\n"
             "Runs the Kavrios demo with no display, reading scene/, texture/ and music/ from a\n"
             "content folder (--content). The exit code is the demo's own: 0, 1 (the demo ended or\n"
             "was quit), 217 (a scene file could not be read); 3 when a file of the capture's own\n"
             "(a shot, --console, --messages) cannot be written; 2 for a bad command line or no\n"
             "content folder to play. When recording (-o, --png; default 1920x1080 at 60 fps), 0\n"
             "when the recording is complete, 1 when it failed; SIGINT, SIGTERM, SIGHUP and SIGQUIT\n"
             "stop it, remove what it wrote and end it by that signal.\n\noptions:\n");
    for (const Option& option : OPTIONS) {
        // The output row becomes "-o, --output FILE", while the others follow the pattern "--size
        // WxH".
        std::string synopsis =
            std::string(std::strcmp(option.name, "output") ? "--" : "-o, --") + option.name;
        if (option.value) synopsis += std::string(" ") + option.value;
        std::fprintf(out, "  %s\n      %s\n", synopsis.c_str(), option.help);
    }
}

// The message with the control characters of the values it quotes written as escapes ("\n",
// "\x1b"), so that it stays one line and a name cannot steer the terminal.
static std::string oneLine(const std::string& message) {
    std::string shown;
    for (char c : message) {
        // Where char is signed, a byte above 0x7f would be negative and fail the test against
        // 0x20. As unsigned values, UTF-8 bytes such as 0xc3 pass through unchanged.
        unsigned char u = static_cast<unsigned char>(c);
        if (u >= 0x20 && u != 0x7f) {
            shown += c;
            continue;
        }
        // An escape such as \x1b takes four characters and a terminator. It is built for newline
        // and tab too, but those are shown in their short forms.
        char escape[8];
        std::snprintf(escape, sizeof escape, "\\x%02x", u);
        shown += c == '\n' ? "\\n" : c == '\t' ? "\\t" : escape;
    }
    return shown;
}

static bool parseOptions(int argc, char** argv, CaptureOptions& options, std::string& error) {
    // "-o FILE" and "-o=FILE" are the short forms of "--output FILE" (before a "--" only).
    std::vector<std::string> spelled;
    // Works on copies, because the short forms are rewritten below and argv stays as it was.
    for (int i = 0; i < argc; ++i) spelled.emplace_back(argv[i]);
    // Starts at 1 to leave the program's name alone. substr(2) keeps what follows the two
    // characters: "-o" becomes "--output" and "-o=a.mkv" becomes "--output=a.mkv".
    for (size_t i = 1; i < spelled.size() && spelled[i] != "--"; ++i)
        if (spelled[i] == "-o" || spelled[i].compare(0, 3, "-o=") == 0)
            spelled[i] = "--output" + spelled[i].substr(2);
    std::vector<char*> arguments;
    // These pointers lead into the strings of spelled, so they are taken after the rewriting, and
    // spelled must not grow or change while args is in use below.
    for (std::string& a : spelled) arguments.push_back(&a[0]);
    std::vector<OptionDef> defs;
    for (const Option& option : OPTIONS) defs.push_back(OptionDef{option.name, option.value != nullptr});
    ParsedArgs args;
    if (!parseArgs(static_cast<int>(arguments.size()), arguments.data(), 1, defs, args, error)) return false;
    if (!args.positional.empty()) {
        error = std::string("unexpected argument '") + args.positional[0] + "'";
        return false;
    }
    options.help = args.help;
    for (const auto& [name, value] : args.options) {
        options.given.push_back(name);
        // Repeated values are joined into one list: 5:key and 9:move become "5:key,9:move", which
        // parses to the same events as the two options did.
        if (name == "input")
            options.inputText += (options.inputText.empty() ? "" : ",") + std::string(value ? value : "");
        for (const Option& option : OPTIONS) {
            if (name != option.name) continue;
            // Handlers build strings from their value, so they get "" in place of a null pointer.
            const char* text = value ? value : "";
            if (!(option.path ? applyPath(option, text, options, error) : option.apply(text, options, error)))
                return false;
        }
    }
    // The rules between options wait until the loop has applied them, so their order on the
    // command line does not matter.
    return checkOptionsTogether(options, error);
}

bool parseCaptureCommandLine(int argc, char** argv, CaptureOptions& options, std::string& error) {
    if (parseOptions(argc, argv, options, error)) return true;
    // A refusal from parseOptions passes through here whatever its source, so the handlers can
    // quote a value as it was typed.
    error = oneLine(error);
    return false;
}
