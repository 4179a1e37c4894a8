// Writes the seed corpora of the audio library's fuzz targets: WAV files of every kind of sound that
// the loader takes (PCM of 8 to 32 bits, float, A-law and mu-law, MS and IMA ADPCM, the extensible
// header) and short MP3 files at the rates and channel counts of MPEG 1, 2 and 2.5.
//   sound_fuzz_seeds WAV-FOLDER MP3-FOLDER
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/sound/fixtures.h"

namespace {

// Little-endian, as RIFF wants: 0x1234 becomes 34 12. Higher bits are dropped by the casts, which
// put32 relies on for its upper half.
void put16(std::vector<uint8_t>& out, uint32_t value) {
    out.push_back(static_cast<uint8_t>(value));
    out.push_back(static_cast<uint8_t>(value >> 8));
}

void put32(std::vector<uint8_t>& out, uint32_t value) {
    put16(out, value & 0xFFFF);
    put16(out, value >> 16);
}

// Copies exactly four characters and no terminator, so a shorter tag must be padded with spaces,
// as "fmt " is.
void putTag(std::vector<uint8_t>& out, const char* tag) {
    out.insert(out.end(), tag, tag + 4);
}

// Filled by position in main, so the order of the fields matters. For PCM and float blockAlign is
// the size of one frame (24-bit stereo: 6 bytes); for ADPCM it is the size of a whole compressed
// block.
struct WavFormat {
    uint16_t tag; // 1 PCM, 2 MS ADPCM, 3 float, 6 A-law, 7 mu-law, 0x11 IMA ADPCM, 0xFFFE extensible
    uint16_t channels;
    uint32_t rate;
    uint16_t bits;
    uint16_t blockAlign;
    std::vector<uint8_t> extra; // the bytes after the 16-byte format, with their length first
};

// A RIFF WAVE image of format and dataBytes bytes of sound that vary from byte to byte.
std::vector<uint8_t> wavImage(const WavFormat& format, size_t dataBytes) {
    std::vector<uint8_t> fmt;
    put16(fmt, format.tag);
    put16(fmt, format.channels);
    put32(fmt, format.rate);
    put32(fmt, format.rate * format.blockAlign);
    put16(fmt, format.blockAlign);
    put16(fmt, format.bits);
    // Plain formats add nothing and keep a 16-byte chunk; the helpers below make it 50 bytes for
    // MS ADPCM, 20 for IMA and 40 for extensible.
    fmt.insert(fmt.end(), format.extra.begin(), format.extra.end());
    std::vector<uint8_t> out;
    putTag(out, "RIFF");
    // Counts all that follows this field: "WAVE", then two chunks with 8-byte headers. For 300
    // bytes of 8-bit PCM that is 4 + 8 + 16 + 8 + 300 = 336. No pad byte is written, so dataBytes
    // must be even, as RIFF pads chunks of odd length.
    put32(out, static_cast<uint32_t>(4 + 8 + fmt.size() + 8 + dataBytes));
    putTag(out, "WAVE");
    putTag(out, "fmt ");
    put32(out, static_cast<uint32_t>(fmt.size()));
    out.insert(out.end(), fmt.begin(), fmt.end());
    putTag(out, "data");
    put32(out, static_cast<uint32_t>(dataBytes));
    // A fixed start and unsigned wraparound give the same bytes on each run. The output comes from
    // bits 16 to 23, since the low bits of such a generator repeat after short periods.
    uint32_t noise = 12345;
    for (size_t i = 0; i < dataBytes; ++i) {
        noise = noise * 1103515245u + 12345u;
        out.push_back(static_cast<uint8_t>(noise >> 16));
    }
    return out;
}

// The leading length is 32: two bytes of samples per block, two of pair count and 7 * 4 of
// coefficients. samplesPerBlock must fit the block size: 256 bytes mono have a 7-byte header
// holding two samples, then two samples a byte, so 2 + 249 * 2 = 500.
std::vector<uint8_t> msAdpcmExtra(uint16_t samplesPerBlock) {
    static const int16_t COEFFICIENTS[7][2] = {{256, 0}, {512, -256}, {0, 0},     {192, 64},
                                               {240, 0}, {460, -208}, {392, -232}};
    std::vector<uint8_t> extra;
    put16(extra, 4 + 7 * 4);
    put16(extra, samplesPerBlock);
    put16(extra, 7);
    for (const auto& pair : COEFFICIENTS) {
        put16(extra, static_cast<uint16_t>(pair[0]));
        put16(extra, static_cast<uint16_t>(pair[1]));
    }
    return extra;
}

// Here the block header is 4 bytes a channel and holds one sample, so 256 bytes mono give 1 + 252
// * 2 = 505 samples, and 512 bytes stereo give as many for each channel.
std::vector<uint8_t> imaAdpcmExtra(uint16_t samplesPerBlock) {
    std::vector<uint8_t> extra;
    put16(extra, 2);
    put16(extra, samplesPerBlock);
    return extra;
}

std::vector<uint8_t> extensibleExtra(uint16_t bits, uint32_t channelMask, uint16_t subformat) {
    std::vector<uint8_t> extra;
    // 22 is 2 bytes of valid bits, 4 of channel mask and 16 of GUID.
    put16(extra, 22);
    put16(extra, bits);
    put32(extra, channelMask);
    put16(extra, subformat); // the first two bytes of the sub-format GUID; the rest is the usual suffix
    static const uint8_t GUID_TAIL[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                          0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
    extra.insert(extra.end(), GUID_TAIL, GUID_TAIL + 14);
    return extra;
}

bool writeSeed(const std::string& path, const std::vector<uint8_t>& bytes) {
    FILE* file = std::fopen(path.c_str(), "wb");
    bool written = file && std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // Closing flushes buffered bytes, so a full disk may show only here. The file is closed after
    // a short write too.
    if (file && std::fclose(file) != 0) written = false;
    if (!written) std::fprintf(stderr, "sound_fuzz_seeds: %s: cannot write\n", path.c_str());
    return written;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: sound_fuzz_seeds WAV-FOLDER MP3-FOLDER\n");
        return 2;
    }
    const std::string wavs = argv[1], mp3s = argv[2];
    // The ADPCM seeds hold two whole blocks each, such as 512 bytes in blocks of 256. The
    // extensible ones name their real format in the last argument, 1 for PCM and 3 for float.
    struct WavSeed {
        const char* name;
        std::vector<uint8_t> bytes;
    } wavSeeds[] = {
        {"pcm16-stereo-44100.wav", makeWav(44100, 2, 256, 1000)},
        {"pcm16-mono-8000.wav", makeWav(8000, 1, 100, -5)},
        {"pcm16-stereo-192000.wav", makeWav(192000, 2, 64, 7)},
        {"pcm8-mono-11025.wav", wavImage({1, 1, 11025, 8, 1, {}}, 300)},
        {"pcm24-stereo-48000.wav", wavImage({1, 2, 48000, 24, 6, {}}, 600)},
        {"pcm32-mono-22050.wav", wavImage({1, 1, 22050, 32, 4, {}}, 400)},
        {"float-stereo-44100.wav", wavImage({3, 2, 44100, 32, 8, {}}, 800)},
        {"alaw-mono-8000.wav", wavImage({6, 1, 8000, 8, 1, {}}, 200)},
        {"mulaw-stereo-8000.wav", wavImage({7, 2, 8000, 8, 2, {}}, 200)},
        {"msadpcm-mono-22050.wav", wavImage({2, 1, 22050, 4, 256, msAdpcmExtra(500)}, 512)},
        {"msadpcm-stereo-44100.wav", wavImage({2, 2, 44100, 4, 512, msAdpcmExtra(500)}, 1024)},
        {"imaadpcm-mono-22050.wav", wavImage({0x11, 1, 22050, 4, 256, imaAdpcmExtra(505)}, 512)},
        {"imaadpcm-stereo-44100.wav", wavImage({0x11, 2, 44100, 4, 512, imaAdpcmExtra(505)}, 1024)},
        {"extensible-pcm16-stereo.wav", wavImage({0xFFFE, 2, 48000, 16, 4, extensibleExtra(16, 3, 1)}, 400)},
        {"extensible-float-mono.wav", wavImage({0xFFFE, 1, 32000, 32, 4, extensibleExtra(32, 4, 3)}, 400)},
    };
    for (const WavSeed& seed : wavSeeds)
        if (!writeSeed(wavs + "/" + seed.name, seed.bytes)) return 1;

    // Lower rates get longer sounds so that each still spans several MP3 frames: 0.3 s at 8000 Hz
    // is 2400 samples, just over four frames of 576.
    struct Mp3Seed {
        const char* name;
        int rate, channels;
        double seconds;
    } mp3Seeds[] = {
        {"mpeg1-stereo-44100.mp3", 44100, 2, 0.1}, {"mpeg1-mono-32000.mp3", 32000, 1, 0.1},
        {"mpeg2-stereo-22050.mp3", 22050, 2, 0.2}, {"mpeg2-mono-16000.mp3", 16000, 1, 0.2},
        {"mpeg25-mono-8000.mp3", 8000, 1, 0.3},
    };
    for (const Mp3Seed& seed : mp3Seeds)
        if (!writeSeed(mp3s + "/" + seed.name, makeMp3(seed.rate, seed.channels, seed.seconds))) return 1;
    return 0;
}
