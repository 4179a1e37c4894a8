// JSON text pieces for ksf export's glTF files.
#include "tools/ksf/json.h"

#include <cmath>
#include <cstdio>

std::string jsonString(const std::string& utf8) {
    std::string out = "\"";
    for (char c : utf8) {
        // Where char is signed, UTF-8 bytes from 0x80 up are negative and would pass for control
        // characters; as unsigned they are copied unchanged.
        const unsigned char u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (u < 0x20) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", u);
            out += escape;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

std::string jsonNumber(double value) {
    char text[32];
    // The longest result, such as -1.23456789e-308, has 16 characters, so 32 hold it.
    std::snprintf(text, sizeof text, "%.9g", std::isfinite(value) ? value : 0.0);
    return text;
}

std::string jsonArray(const float* values, int count) {
    std::string out = "[";
    // The comma goes before every item but the first; a count of 0 gives "[]".
    for (int i = 0; i < count; ++i) out += (i ? "," : "") + jsonNumber(values[i]);
    return out + "]";
}

std::string joinJson(const std::vector<std::string>& items) {
    std::string out;
    for (size_t i = 0; i < items.size(); ++i) out += (i ? "," : "") + items[i];
    return out;
}
