// ksf's command lines through the shared option parser and the commands' option tables.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tools/common/args.h"
#include "tools/ksf/commands.h"

namespace {

TEST(KsfArguments, OutputShorthandAndValues) {
    const struct {
        const char* command;
        std::vector<std::string> words;
        std::vector<std::string> positional;
        std::vector<std::pair<std::string, std::string>> options;
    } cases[] = {
        {"import", {"m.gltf", "-o", "out.ksf"}, {"m.gltf"}, {{"output", "out.ksf"}}},
        {"import",
         {"m.gltf", "--output=a.ksf", "--scale", "-2"},
         {"m.gltf"},
         {{"output", "a.ksf"}, {"scale", "-2"}}},
        // A value that reads "-o" is a value: the output is named "-o", the textures go to "-o".
        {"import", {"m.gltf", "-o", "-o"}, {"m.gltf"}, {{"output", "-o"}}},
        {"import",
         {"m.gltf", "--texture-dir", "-o", "-o", "x.ksf"},
         {"m.gltf"},
         {{"texture-dir", "-o"}, {"output", "x.ksf"}}},
        {"render",
         {"s.ksf", "3", "-o", "f.png", "--cull"},
         {"s.ksf", "3"},
         {{"output", "f.png"}, {"cull", ""}}},
        // After "--", and for commands without an output, "-o" is a word like any other.
        {"export", {"s.ksf", "--", "-o"}, {"s.ksf", "-o"}, {}},
        {"camera", {"s.ksf", "-o", "-5"}, {"s.ksf", "-o", "-5"}, {}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> words = {c.command};
        words.insert(words.end(), c.words.begin(), c.words.end());
        std::vector<char*> argv;
        for (std::string& word : words) argv.push_back(&word[0]);
        ParsedArgs args{};
        std::string error;
        ASSERT_TRUE(
            parseArgs(static_cast<int>(argv.size()), argv.data(), 1, commandOptions(c.command), args, error))
            << c.command << ": " << error;
        std::vector<std::string> positional(args.positional.begin(), args.positional.end());
        EXPECT_EQ(positional, c.positional) << c.command << " " << c.words.back();
        std::vector<std::pair<std::string, std::string>> options;
        for (const auto& [name, value] : args.options) options.emplace_back(name, value ? value : "");
        EXPECT_EQ(options, c.options) << c.command << " " << c.words.back();
    }
}

} // namespace
