// The pixel formats window creation tries for a colour depth, closest first, as ChoosePixelFormat
// would pick among them. Internal to platform/ (and its tests); common to both back-ends.
// Depends on nothing.
#pragma once

#include <cstdint>

// One pixel format to ask for; sizes are minimums, as SDL's GL attributes take them.
struct PixelFormatRequest {
    int red, green, blue, depth;
};

// Candidates for `bits` colour and depth bits, closest first: 16 gives 5/6/5 and depth 16; 32 gives
// 8/8/8 and depth 32, then depth 24 and 16, then the same depths with 5/6/5 colour. Writes at most
// capacity entries and returns how many it wrote.
int pixelFormatCandidates(int32_t bits, PixelFormatRequest out[], int capacity);
