// Command-line parsing for the tools.
#include "tools/common/args.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

// Walks argv once from first, sorting each argument into args.help, args.positional or
// args.options. Options keep their command-line order and a repeated one is appended again, so the
// caller decides which counts. On false, error names the option and args holds what was read
// before it.
bool parseArgs(int argc, char** argv, int first, const std::vector<OptionDef>& options, ParsedArgs& args,
               std::string& error) {
    args = ParsedArgs{};
    bool optionsEnded = false;
    bool hasOutput = false;
    for (const OptionDef& s : options) hasOutput = hasOutput || std::strcmp(s.name, "output") == 0;
    for (int i = first; i < argc; ++i) {
        // "-o" is "--output" where there is one; a "-o" that is an option's value stays one.
        const char* arg =
            !optionsEnded && hasOutput && std::strcmp(argv[i], "-o") == 0 ? "--output" : argv[i];
        // A lone "-" or a word such as "-5" counts as positional, since only a leading "--" marks
        // an option here. After a bare "--" even "-h" is positional.
        if (optionsEnded || std::strncmp(arg, "--", 2) != 0) {
            if (!optionsEnded && std::strcmp(arg, "-h") == 0)
                args.help = true;
            else
                args.positional.push_back(arg);
            continue;
        }
        if (arg[2] == '\0') {
            optionsEnded = true;
            continue;
        }
        std::string name = arg + 2;
        const char* value = nullptr;
        size_t equals = name.find('=');
        if (equals != std::string::npos) {
            // Points into the argument itself, past the '='. "--name=" thus gives an empty value,
            // which is not null and still counts as given.
            value = arg + 2 + equals + 1;
            name.resize(equals);
        }
        if (name == "help" && !value) {
            args.help = true;
            continue;
        }
        const OptionDef* option = nullptr;
        for (const OptionDef& s : options)
            if (name == s.name) option = &s;
        if (!option) {
            error = "unknown option '--" + name + "'";
            return false;
        }
        if (option->takesValue && !value) {
            if (i + 1 >= argc) {
                error = "option '--" + name + "' needs a value";
                return false;
            }
            // The next argument is taken whatever it looks like, so "--output --help" makes
            // "--help" the value; the increment keeps the loop from reading it again.
            value = argv[++i];
        } else if (!option->takesValue && value) {
            error = "option '--" + name + "' takes no value";
            return false;
        }
        args.options.emplace_back(name, value);
    }
    return true;
}

bool parseInt32(const char* text, int32_t& value) {
    // strtoll would skip leading blanks and read an empty text as 0, so both are refused first.
    if (!*text || std::isspace(static_cast<unsigned char>(*text))) return false;
    errno = 0;
    char* end = nullptr;
    long long parsed = std::strtoll(text, &end, 10);
    // errno catches overflow of long long, the range test what fits there but not in 32 bits, such
    // as 2147483648, and *end trailing text as in "12x". value is untouched on failure.
    if (errno != 0 || *end != '\0' || parsed < INT32_MIN || parsed > INT32_MAX) return false;
    value = static_cast<int32_t>(parsed);
    return true;
}

bool parseFrame(const char* text, float& value) {
    if (!*text || std::isspace(static_cast<unsigned char>(*text))) return false;
    char* end = nullptr;
    float parsed = std::strtof(text, &end); // too large a value gives Inf, refused below
    if (*end != '\0' || !std::isfinite(parsed)) return false;
    value = parsed;
    return true;
}

// Only turns flags on, so the caller's earlier settings stay. Words before a bad one have already
// taken effect: "faces,foo" sets faces, then fails with bad = "foo".
bool parseShowList(const char* text, ShowFlags& flags, std::string& bad) {
    struct Name {
        const char* name;
        bool ShowFlags::*flag;
    };
    static const Name NAMES[] = {
        {"vertices", &ShowFlags::vertices},
        {"faces", &ShowFlags::faces},
        {"color-vertices", &ShowFlags::colorVertices},
        {"color-faces", &ShowFlags::colorFaces},
        {"texture-vertices", &ShowFlags::textureVertices},
        {"texture-faces", &ShowFlags::textureFaces},
    };
    std::string list = text;
    size_t start = 0;
    while (true) {
        // An empty word, from an empty list or a trailing comma, matches no name and fails with
        // bad empty.
        size_t comma = list.find(',', start);
        std::string word = list.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        if (word == "all") {
            for (const Name& n : NAMES) flags.*(n.flag) = true;
        } else {
            const Name* found = nullptr;
            for (const Name& n : NAMES)
                if (word == n.name) found = &n;
            if (!found) {
                bad = word;
                return false;
            }
            flags.*(found->flag) = true;
        }
        if (comma == std::string::npos) return true;
        start = comma + 1;
    }
}

bool parseSize(const char* text, int32_t maxSide, int32_t& width, int32_t& height) {
    const char* x = std::strchr(text, 'x');
    if (!x) return false;
    std::string w(text, x - text);
    // "640x480" splits at the first 'x' into "640" and "480"; a second 'x' stays in the height's
    // text and fails there. width may already be written when this returns false.
    if (!parseInt32(w.c_str(), width) || !parseInt32(x + 1, height)) return false;
    return width >= 1 && height >= 1 && width <= maxSide && height <= maxSide;
}

std::vector<std::string> splitList(const char* text, char sep) {
    // Starts with one item, so an empty text gives one empty string and "a,,b" gives three items,
    // the middle one empty.
    std::vector<std::string> items(1);
    for (const char* c = text; *c; ++c) {
        if (*c == sep)
            items.emplace_back();
        else
            items.back() += *c;
    }
    return items;
}
