// Windows-1250 to UTF-8.
#include <iconv.h>

#include <gtest/gtest.h>

#include "engine/text.h"

namespace {

TEST(Cp1250, HungarianLettersAndAscii) {
    EXPECT_EQ(cp1250ToUtf8("Kavrios"), "Kavrios");
    EXPECT_EQ(cp1250ToUtf8("\xF5\xFB\xD5\xDB"), "őűŐŰ");
    EXPECT_EQ(cp1250ToUtf8("\xE1rv\xEDzt\xFBr\xF5 t\xFCk\xF6rf\xFAr\xF3g\xE9p"), "árvíztűrő tükörfúrógép");
    EXPECT_EQ(cp1250ToUtf8(std::string("a\0b", 3)), std::string("a\0b", 3));
    EXPECT_EQ(cp1250ToUtf8("\x80\x8A\x9E\xFF"), "€Šž˙");
    EXPECT_EQ(cp1250ToUtf8(""), "");
}

TEST(Cp1250, UndefinedBytesBecomeTheReplacementCharacter) {
    EXPECT_EQ(cp1250ToUtf8("\x81\x83\x88\x90\x98"), "\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD");
}

// Every defined byte against the C library's own Windows-1250 table.
TEST(Cp1250, AgreesWithTheSystemConverter) {
    iconv_t converter = iconv_open("UTF-8", "CP1250");
    if (converter == reinterpret_cast<iconv_t>(-1)) GTEST_SKIP() << "no CP1250 converter installed";
    for (int byte = 0; byte < 256; byte++) {
        if (byte == 0x81 || byte == 0x83 || byte == 0x88 || byte == 0x90 || byte == 0x98) continue;
        char in[1] = {static_cast<char>(byte)};
        char out[8];
        char* inPointer = in;
        char* outPointer = out;
        size_t inLeft = 1, outLeft = sizeof(out);
        ASSERT_NE(iconv(converter, &inPointer, &inLeft, &outPointer, &outLeft), static_cast<size_t>(-1))
            << byte;
        EXPECT_EQ(cp1250ToUtf8(std::string(1, in[0])), std::string(out, outPointer)) << "byte " << byte;
    }
    iconv_close(converter);
}

// The way back: every byte that has a character returns to itself; characters the code page lacks
// and malformed UTF-8 become "?", one per character or per bad byte.
TEST(Cp1250, FromUtf8) {
    for (int byte = 1; byte < 256; byte++) {
        if (byte == 0x81 || byte == 0x83 || byte == 0x88 || byte == 0x90 || byte == 0x98) continue;
        const std::string one(1, static_cast<char>(byte));
        EXPECT_EQ(utf8ToCp1250(cp1250ToUtf8(one)), one) << "byte " << byte;
    }
    const struct {
        const char* utf8;
        const char* bytes;
    } cases[] = {
        {"Kavrios", "Kavrios"},
        {"árvíztűrő", "\xE1rv\xEDzt\xFBr\xF5"},
        {"日本", "??"}, // outside the code page
        {"a\xF0\x9F\x98\x80"
         "b",
         "a?b"},                 // a character beyond U+FFFF
        {"a\xC3", "a?"},         // cut short at the end
        {"\xC3\x28", "?("},      // a lead byte without its continuation
        {"\xC0\xAF", "??"},      // overlong "/"
        {"\xED\xA0\x80", "???"}, // a surrogate
        {"\xEF\xBF\xBD", "?"},   // U+FFFD, which stands for the undefined bytes
    };
    for (const auto& c : cases) EXPECT_EQ(utf8ToCp1250(c.utf8), c.bytes) << c.utf8;
}

} // namespace
