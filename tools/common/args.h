// Command-line parsing for the tools: options in "--name VALUE" or "--name=VALUE" form, positional
// arguments, and the numbers and lists the commands take. No output: callers report the errors.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct OptionDef {
    const char* name; // without the leading "--"
    bool takesValue;
};

struct ParsedArgs {
    std::vector<const char*> positional;                      // in the order given
    std::vector<std::pair<std::string, const char*>> options; // name and value (nullptr without one)
    bool help;                                                // --help or -h was given
};

// Splits argv[first .. argc) into options from options and positional arguments. "--" ends the
// options; anything else that starts with "--" must be a known option. "-o" is short for
// "--output" when options has it. A single "-" or a word such as "-5" is positional, so negative
// numbers need no "--". Returns false with a message in
// error for an unknown option, a missing value or a value given to an option that takes none.
bool parseArgs(int argc, char** argv, int first, const std::vector<OptionDef>& options, ParsedArgs& args,
               std::string& error);

// A whole decimal int32 ("-1", "+7"); false for anything else, including out-of-range values.
bool parseInt32(const char* text, int32_t& value);

// "WxH" with two whole numbers from 1 to maxSide; false for anything else.
bool parseSize(const char* text, int32_t maxSide, int32_t& width, int32_t& height);

// A whole finite number in C notation ("12", "-3.5", "1e2"), read as a 32-bit float; false for
// anything else, and for Inf, NaN and values beyond the float range.
bool parseFrame(const char* text, float& value);

// The items of a list separated by sep, empty ones included ("a,,b" gives "a", "", "b").
std::vector<std::string> splitList(const char* text, char sep);

// The arrays that `ksf info --show` selects.
struct ShowFlags {
    bool vertices, faces, colorVertices, colorFaces, textureVertices, textureFaces;
};

// A comma-separated subset of "vertices,faces,color-vertices,color-faces,texture-vertices,
// texture-faces", or "all". Sets the named flags in flags (others keep their value). False with the
// offending word in bad for an unknown or empty name.
bool parseShowList(const char* text, ShowFlags& flags, std::string& bad);
