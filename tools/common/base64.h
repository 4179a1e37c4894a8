// Base64 text (the standard alphabet, '=' padding) from bytes, for data: URIs in the files the tools
// write. Depends on nothing.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// bytes as base64: four characters for every three bytes, the last group padded with '='.
std::string encodeBase64(const std::vector<uint8_t>& bytes);
