// JSON text for the files ksf writes (glTF): strings, numbers and arrays as text pieces that the
// caller joins into objects.
#pragma once

#include <string>
#include <vector>

// utf8 as a quoted JSON string: quotes and backslashes escaped, control characters as \u00XX.
std::string jsonString(const std::string& utf8);

// value with 9 significant digits (enough to give a float back exactly); 0 for NaN and infinities,
// which JSON cannot hold.
std::string jsonNumber(double value);

// count floats as a JSON array of jsonNumber.
std::string jsonArray(const float* values, int count);

// items joined with commas, without brackets.
std::string joinJson(const std::vector<std::string>& items);
