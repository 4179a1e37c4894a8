// Text conversion: names in scene files and the demo's own messages are Windows-1250 bytes inside
// the program; they become UTF-8 where they meet Linux (console, message boxes, file paths).
// Depends on nothing.
#pragma once

#include <string>

// Converts Windows-1250 bytes to UTF-8. The five bytes the code page leaves undefined
// (0x81, 0x83, 0x88, 0x90, 0x98) become U+FFFD.
std::string cp1250ToUtf8(const std::string& bytes);

// Converts UTF-8 to Windows-1250 bytes. A character the code page cannot hold, and each byte of a
// malformed sequence, becomes "?".
std::string utf8ToCp1250(const std::string& utf8);
