// kavrios-capture's command line: the option table, the parser that fills CaptureOptions from it
// (every rule between options included, so that whatever it accepts can run), the help text, and
// the exit codes the program ends with. No output and no state of its own.
// Depends on: tools/common/args.h, tools/capture/output.h (the recording's settings checks).
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "tools/capture/encoder.h"

// Exit codes of kavrios-capture besides the demo's own (0, 1, 217), which a run without a recording
// passes on. A recording replaces the demo's code with 0 (complete) or CAPTURE_EXIT_FAILED.
const int CAPTURE_EXIT_FAILED = 1;      // the recording could not be made
const int CAPTURE_EXIT_USAGE = 2;       // the command line is wrong; nothing ran
const int CAPTURE_EXIT_OWN_FAILURE = 3; // a file of the capture's own (a shot, the console or the
                                        // message log) could not be written; no demo exit uses it

const int32_t CAPTURE_MAX_SIDE = 16384; // larger windows than this are refused rather than half-made
const int32_t CAPTURE_MAX_FPS = 10000;  // a run without a recording; a recording takes up to 1000
const int32_t CAPTURE_MAX_JOBS = 64;
const int32_t CAPTURE_MAX_SEGMENTS = 10000;                    // --plan, --segment and --join
const int32_t RECORDING_WIDTH = 1920, RECORDING_HEIGHT = 1080; // -o and --png without --size

// Scripted window input: one event delivered before the first pass whose demo frame is at least
// frame.
enum InputKind { INPUT_ESCAPE, INPUT_CLOSE, INPUT_LEFT_CLICK, INPUT_RIGHT_CLICK, INPUT_KEY, INPUT_MOVE };
struct InputEvent {
    float frame;
    InputKind kind;
};

struct CaptureOptions {
    bool start = true;         // --dialog start (true) or exit
    int32_t modePosition = -1; // list item picked in the dialog; -1 keeps its default
    bool fullscreen = false;   // the Fullscreen button pressed before Start
    int32_t width = 0;         // --size; 0 keeps the chosen mode's size
    int32_t height = 0;
    int32_t fps = 60;              // presented frames per second of virtual time
    std::vector<InputEvent> input; // sorted by frame, stable
    std::vector<int32_t> shots;    // demo frames, ascending, no repeats
    std::string shotsDir = ".";
    std::string consolePath;  // "" discards the console
    std::string messagesPath; // "" writes message boxes to standard error
    std::string contentDir;   // --content: the folder to play; "" chooses (chooseContentFolder)
    bool benchmark = false;
    bool help = false;
    bool version = false;
    // Recording (-o FILE or --png DIR); the rest apply only to it.
    std::string outputPath;         // -o: a .mp4 or .mkv file
    std::string pngDir;             // --png: a folder of PNG frames
    int32_t crf = DEFAULT_CRF;      // --crf: H.264 quality
    std::string preset;             // --preset: x264 preset; "" the default setting (encoder.h)
    bool lossless = false;          // --lossless: FFV1 and FLAC in .mkv
    float fromFrame = -1.0f;        // --from: demo frame; -1 from the start
    float toFrame = -1.0f;          // --to: demo frame; -1 to the end
    int32_t jobs = 0;               // --jobs: segment processes; 0 chooses for the machine
    int32_t plan = 0;               // --plan N
    int32_t segment[2] = {-1, 0};   // --segment K/N
    int32_t join = 0;               // --join N
    bool verbose = false;           // --verbose
    std::string inputText;          // --input as given, handed on to segment processes
    std::vector<std::string> given; // names of the options given, for the checks across options
};

// Fills options (which start as CaptureOptions{}) from argv[1 .. argc). Values may be given as
// "--opt VALUE" or "--opt=VALUE"; "-o FILE" and "-o=FILE" are "--output FILE" (before a "--").
// False with a one-line message in error, without the program's name, for anything that makes the
// command line wrong: an unknown option, a bad value, options that do not go together, and what a
// recording cannot be (an unknown extension, an odd size for H.264, --lossless without .mkv, a
// frame rate above 1000). Control characters in the values it quotes are written as escapes.
bool parseCaptureCommandLine(int argc, char** argv, CaptureOptions& options, std::string& error);

// The usage, the exit codes and every option with its help, for --help.
void printCaptureHelp(FILE* out);

// -o or --png was given.
bool isRecording(const CaptureOptions& options);

// The window size the run asks for: --size, else 1920x1080 when recording; 0x0 keeps the chosen
// mode's.
void requestedSize(const CaptureOptions& options, int& width, int& height);
