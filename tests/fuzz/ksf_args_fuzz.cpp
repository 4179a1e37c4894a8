// libFuzzer target for ksf's command-line parsing: the words of the input (split at NUL bytes) as
// the arguments of every command, through the option tables of the commands (with the "-o"
// shorthand) and the readers of the values the commands take. A value handed back always points
// into the arguments given.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tools/common/args.h"
#include "tools/ksf/commands.h"

namespace {

bool inside(const char* value, const std::vector<std::string>& words) {
    for (const std::string& word : words)
        if (value >= word.data() && value <= word.data() + word.size()) return true;
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<std::string> words(1);
    for (size_t i = 0; i < size && words.size() <= 64; ++i) {
        if (data[i] == 0)
            words.emplace_back();
        else
            words.back() += static_cast<char>(data[i]);
    }
    for (const char* command : {"info", "camera", "render", "import", "demo-scene", "export"}) {
        std::vector<std::string> argumentWords = {command};
        argumentWords.insert(argumentWords.end(), words.begin(), words.end());
        std::vector<char*> argv;
        for (std::string& word : argumentWords) argv.push_back(&word[0]);
        argv.push_back(nullptr);
        ParsedArgs args{};
        std::string error;
        if (!parseArgs(static_cast<int>(argv.size()) - 1, argv.data(), 1, commandOptions(command), args,
                       error)) {
            if (error.empty()) std::abort();
            continue;
        }
        for (const char* positional : args.positional) {
            if (!inside(positional, argumentWords)) std::abort();
            float frame = 0;
            parseFrame(positional, frame);
        }
        for (const auto& [name, value] : args.options) {
            if (!value) continue;
            if (!inside(value, argumentWords)) std::abort();
            int32_t whole = 0, width = 0, height = 0;
            float number = 0;
            ShowFlags show{};
            std::string bad;
            parseInt32(value, whole);
            parseFrame(value, number);
            if (parseSize(value, 16384, width, height) &&
                (width < 1 || height < 1 || width > 16384 || height > 16384))
                std::abort();
            parseShowList(value, show, bad);
            splitList(value, ',');
        }
    }
    return 0;
}
