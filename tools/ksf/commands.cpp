// What every ksf command shares: the usage text, the error lines and the start of a command's
// argument handling. No OpenGL: the scene commands' library holds it.
#include "tools/ksf/commands.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

// Keeps one table from which both the usage text and each command's accepted options are taken, so
// help and parsing are changed in the same place. A command such as runCamera passes its options
// from commandOptions to startCommand, which parses the arguments and deals with --help and wrong
// counts; the command then does its work and ends through finishOutput. Failures go through
// usageError or toolError, which print to standard error and return the exit status for the caller
// to hand on.
struct CommandUsage {
    const char* name;
    const char* synopsis;           // arguments after the name
    const char* summary;            // what it does, with its options
    std::vector<OptionDef> options; // what its arguments are parsed against ("-o" is "--output")
};

// In the order the usage lists them; runKsf runs the command of each name.
const CommandUsage USAGE[] = {
    {"info",
     "FILE [--object N] [--element N] [--show LIST]",
     "Prints the scene listing (CRLF line ends): the header and material table, then every\n"
     "      object's summary (--object -1, the default), object N in full (--element -1, the\n"
     "      default) or only element N of its arrays. LIST selects the arrays, comma-separated:\n"
     "      vertices,faces,color-vertices,color-faces,texture-vertices,texture-faces, or all\n"
     "      (default: none).",
     {{"object", true}, {"element", true}, {"show", true}}},
    {"camera",
     "FILE FRAME...",
     "Prints, for each scene-local demo FRAME, one line: the frame, the camera position x y z\n"
     "      and the target x y z.",
     {}},
    {"render",
     "FILE FRAME -o OUT.png [--size WxH] [--style N] [--tint W] [--cull] [--textures DIR]",
     "Draws the scene at the scene-local FRAME as the demo does (headless, a 16:9 band between\n"
     "      black bars, default size 640x480) and writes an RGB PNG. --style: 0 wireframe,\n"
     "      1 filled (default), 2 points; --tint: scene tint (default 1); --cull: back faces\n"
     "      culled; --textures: load the material textures from DIR.",
     {{"output", true},
      {"size", true},
      {"style", true},
      {"tint", true},
      {"cull", false},
      {"textures", true}}},
    {"import",
     "IN -o OUT.ksf [--texture-dir DIR] [--fps N] [--frames N] [--scale S]",
     "Makes a scene file from a glTF 2.0 (.gltf, .glb), OBJ with MTL, FBX or COLLADA file: every\n"
     "      mesh an object, the materials with their base colour images (written into DIR as TGA\n"
     "      with alpha, else JPEG), the first camera's animation as camera keys sampled every\n"
     "      33.5 ms (--fps: N a second). --frames: the scene's length (default: the\n"
     "      animation's); --scale: multiplies every coordinate.",
     {{"output", true}, {"texture-dir", true}, {"fps", true}, {"frames", true}, {"scale", true}}},
    {"demo-scene",
     "OUT.ksf [--textures DIR]",
     "Writes a small example scene to try the other commands on: a textured ground, a cube\n"
     "      with a colour per corner, an additive pyramid and a camera flight of 300 frames\n"
     "      around them. --textures: also writes the ground's texture (checker.png) into DIR,\n"
     "      made when missing.",
     {{"textures", true}}},
    {"export",
     "IN.ksf -o OUT.gltf|OUT.glb|OUT.obj [--textures DIR]",
     "Writes the scene as glTF 2.0 (.gltf with everything inline, or .glb) or as OBJ with its\n"
     "      MTL: every object a node (hidden ones hidden), unlit materials with their images from\n"
     "      DIR, and (glTF) the camera tracks as an animated camera sampled every demo frame.",
     {{"output", true}, {"textures", true}}},
};

} // namespace

// Finds the command by comparing names in table order. The reference points into static storage,
// so callers may keep it; an unknown name gets the shared empty list instead of an error.
const std::vector<OptionDef>& commandOptions(const std::string& name) {
    static const std::vector<OptionDef> none;
    for (const CommandUsage& c : USAGE)
        if (name == c.name) return c.options;
    return none;
}

// Help that was asked for goes to standard output, while usage after an error goes to standard
// error and stays out of a command's results.
void printUsage(bool toStdout) {
    FILE* out = toStdout ? stdout : stderr;
    std::fprintf(out, "usage: ksf COMMAND ARGUMENTS\n       ksf --help | --version\n\ncommands:\n");
    // The format indents only the first line of a summary, by six spaces; its further lines carry
    // the same indent inside the table's strings.
    for (const CommandUsage& c : USAGE)
        std::fprintf(out, "  ksf %s %s\n      %s\n", c.name, c.synopsis, c.summary);
    if (!toStdout) return; // a usage error shows the commands only
    // This text is itself the format string, so a percent sign added here has to be doubled.
    std::fprintf(out, "\nExit status:\n"
                      "  0    done\n"
                      "  1    the scene has no camera animation (camera, render), the input cannot be\n"
                      "       read (import, export) or an output cannot be written\n"
                      "  2    the command line is wrong\n"
                      "  217  the scene file cannot be read (the run-time error report is on standard\n"
                      "       output)\n"
                      "\nExamples:\n"
                      "  ksf demo-scene demo.ksf --textures tex\n"
                      "  ksf render demo.ksf 100 -o frame.png --size 1280x720 --textures tex\n"
                      "  ksf export demo.ksf -o demo.glb --textures tex\n");
}

int usageError(const std::string& message) {
    std::fprintf(stderr, "ksf: %s\n", message.c_str());
    printUsage(false);
    return KSF_EXIT_USAGE;
}

// Leaves out the usage text, unlike usageError, because the failure does not lie in how the
// command was typed.
int toolError(const std::string& message) {
    std::fprintf(stderr, "ksf: %s\n", message.c_str());
    return KSF_EXIT_FAILURE;
}

// Returns true when the command may go on with args filled in. On false the message or help is
// already printed and exitCode is set, so the caller only returns it; on true exitCode is left
// untouched.
bool startCommand(int argc, char** argv, const std::vector<OptionDef>& options,
                  const std::vector<const char*>& required, bool moreAllowed, ParsedArgs& args,
                  int& exitCode) {
    std::string error;
    if (!parseArgs(argc, argv, 1, options, args, error)) {
        exitCode = usageError(error);
        return false;
    }
    // Help is handled before the counts are checked, so a command with --help and no file still
    // prints the usage.
    if (args.help) {
        printUsage(true);
        exitCode = finishOutput();
        return false;
    }
    const std::string command = argv[0];
    if (args.positional.size() < required.size()) {
        // The number of arguments given is also the index of the first one missing: camera with
        // only a scene file has 1, so required[1] yields "camera: no frame given".
        exitCode = usageError(command + ": no " + required[args.positional.size()] + " given");
        return false;
    }
    // With moreAllowed the last required name can repeat, as camera's frames do. Otherwise the
    // first surplus argument is named: with two required and three given, that is index 2.
    if (!moreAllowed && args.positional.size() > required.size()) {
        exitCode = usageError(command + ": unexpected argument '" + args.positional[required.size()] + "'");
        return false;
    }
    return true;
}

// Call this after the last print. Output is buffered, so a full disk may show up only at the
// flush, while ferror also catches an earlier write that failed; either way the command does not
// report success for incomplete output.
int finishOutput() {
    if (std::fflush(stdout) != 0 || std::ferror(stdout))
        return toolError(std::string("standard output: ") + std::strerror(errno));
    return 0;
}
