// WAV samples: loading one whole, converted to the device format (with bounds on what a damaged
// header may ask for), and its voices, which the mixer plays over everything else.
#include <SDL.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

#include "engine/files.h"
#include "sound/audio/internal.h"
#include "sound/bass.h"

using namespace audio;

static const uint64_t MAX_SAMPLE_BYTES = uint64_t{256} << 20;   // a loaded sample in the device format
static const uint64_t MAX_CONVERSION_BYTES = uint64_t{1} << 30; // SDL's work buffer while converting;
                                                                // also the largest WAV image read

static uint32_t readLittle32(const uint8_t* bytes) {
    return uint32_t{bytes[0]} | uint32_t{bytes[1]} << 8 | uint32_t{bytes[2]} << 16 | uint32_t{bytes[3]} << 24;
}

// Cuts every chunk of a RIFF WAVE image that claims more bytes than the image holds to what it
// holds. SDL's loader allocates what a chunk claims before reading it, so a damaged length (a file
// of 500 bytes whose sound claims 2 GB) would ask for that much memory; with the lengths cut it
// reads the same bytes and treats the sound as it treats any truncated file (partial frames dropped).
// SDL also reads a file that starts at its WAVE chunk, without the RIFF header; its chunks follow
// the 4 bytes of "WAVE".
static void boundWavChunks(std::vector<uint8_t>& wav) {
    size_t position;
    if (wav.size() >= 12 && std::memcmp(wav.data(), "RIFF", 4) == 0 &&
        std::memcmp(wav.data() + 8, "WAVE", 4) == 0)
        position = 12;
    else if (wav.size() >= 4 && std::memcmp(wav.data(), "WAVE", 4) == 0)
        position = 4;
    else
        return;
    while (position + 8 <= wav.size()) {
        uint8_t* field = wav.data() + position + 4;
        uint64_t length = readLittle32(field);
        const uint64_t held = wav.size() - position - 8;
        if (length > held) {
            length = held;
            for (int i = 0; i < 4; i++) field[i] = static_cast<uint8_t>(length >> (8 * i));
        }
        position += 8 + static_cast<size_t>(length) + (length & 1); // chunks keep an even length
    }
}

// Converts the sound of a loaded WAV to the device format; null when it cannot be converted or holds
// no sound. A rate outside what a device may have is refused, and so is a sample whose converted
// form, or SDL's work buffer for it, would pass the limits above: a damaged rate field (1 Hz) would
// otherwise ask for gigabytes.
static std::shared_ptr<Sample> convertWav(const SDL_AudioSpec& wavFormat, const Uint8* wav, Uint32 wavBytes,
                                          DWORD rate, DWORD channels) {
    if (wavFormat.freq < static_cast<int>(MIN_RATE) || wavFormat.freq > static_cast<int>(MAX_RATE) ||
        wavFormat.channels == 0)
        return nullptr;
    const uint64_t frameBytes = uint64_t{SDL_AUDIO_BITSIZE(wavFormat.format) / 8u} * wavFormat.channels;
    const uint64_t frames = frameBytes ? wavBytes / frameBytes : 0;
    if (frames == 0 || !wav) return nullptr; // no sound at all
    const uint64_t convertedFrames = frames * rate / static_cast<uint64_t>(wavFormat.freq) + 1;
    if (convertedFrames * channels * sizeof(int16_t) > MAX_SAMPLE_BYTES) return nullptr;

    SDL_AudioCVT convert;
    if (SDL_BuildAudioCVT(&convert, wavFormat.format, wavFormat.channels, wavFormat.freq, AUDIO_S16SYS,
                          static_cast<Uint8>(channels), static_cast<int>(rate)) < 0)
        return nullptr;
    const uint64_t workBytes = uint64_t{wavBytes} * static_cast<uint64_t>(std::max(1, convert.len_mult));
    if (workBytes > MAX_CONVERSION_BYTES) return nullptr;
    std::vector<Uint8> work(workBytes);
    std::memcpy(work.data(), wav, wavBytes);
    convert.buf = work.data();
    convert.len = static_cast<int>(wavBytes);
    if (SDL_ConvertAudio(&convert) != 0) return nullptr;
    std::shared_ptr<Sample> sample = std::make_shared<Sample>();
    size_t count = static_cast<size_t>(convert.len_cvt) / sizeof(int16_t);
    count -= count % channels;
    if (count == 0) return nullptr;
    sample->pcm.resize(count);
    std::memcpy(sample->pcm.data(), work.data(), count * sizeof(int16_t));
    return sample;
}

HSAMPLE BASS_SampleLoad(BOOL mem, const void* file, DWORD offset, DWORD length, DWORD max, DWORD flags) {
    if (!file || flags != 0) return 0;
    DeviceFormat format;
    if (!readDeviceFormat(format)) return 0;
    DWORD rate = format.rate, channels = format.channels;
    uint32_t openedFor = format.generation;
    // The whole image is read (or copied) first, so that its chunk lengths can be checked.
    std::vector<uint8_t> image;
    try {
        if (mem) {
            if (length == 0 || length > MAX_CONVERSION_BYTES) return 0;
            const uint8_t* first = static_cast<const uint8_t*>(file) + offset;
            image.assign(first, first + length);
        } else if (readRegularFile(systemPath(static_cast<const char*>(file)).c_str(), offset,
                                   MAX_CONVERSION_BYTES, image) != 0) {
            return 0;
        }
    } catch (const std::bad_alloc&) {
        return 0;
    }
    boundWavChunks(image);
    if (image.empty()) return 0;
    SDL_RWops* input = SDL_RWFromConstMem(image.data(), static_cast<int>(image.size()));
    if (!input) return 0;
    SDL_AudioSpec wavFormat{};
    Uint8* wav = nullptr;
    Uint32 wavBytes = 0;
    if (!SDL_LoadWAV_RW(input, 1, &wavFormat, &wav, &wavBytes)) return 0;
    std::shared_ptr<Sample> sample;
    try {
        sample = convertWav(wavFormat, wav, wavBytes, rate, channels);
    } catch (const std::bad_alloc&) {
        sample = nullptr; // memory ran out: refused like any other sample that cannot be loaded
    }
    SDL_FreeWAV(wav);
    if (!sample) return 0;
    sample->maxVoices = std::max<DWORD>(1, max);
    std::lock_guard<std::mutex> lock(libraryMutex);
    if (!initialised || generation != openedFor) return 0;
    sample->handle = newHandle();
    samples.push_back(sample);
    return sample->handle;
}

BOOL BASS_SampleStop(HSAMPLE handle) {
    std::vector<Voice> stopped; // released outside the lock
    std::lock_guard<std::mutex> lock(libraryMutex);
    if (!findSample(handle)) return 0;
    auto firstStopped = std::stable_partition(
        voices.begin(), voices.end(), [handle](const Voice& v) { return v.sample->handle != handle; });
    std::move(firstStopped, voices.end(), std::back_inserter(stopped));
    voices.erase(firstStopped, voices.end());
    return 1;
}

HCHANNEL BASS_SamplePlay(HSAMPLE handle) {
    std::lock_guard<std::mutex> lock(libraryMutex);
    std::shared_ptr<Sample> sample = findSample(handle);
    if (!sample) return 0;
    DWORD playing = 0;
    for (const Voice& voice : voices)
        if (voice.sample == sample) playing++;
    if (playing >= sample->maxVoices) {
        // Voices are kept in the order they started, so the first one of this sample is the oldest.
        voices.erase(
            std::find_if(voices.begin(), voices.end(), [&](const Voice& v) { return v.sample == sample; }));
    }
    Voice voice{newHandle(), sample, 0, LevelMeter{}};
    voices.push_back(voice);
    return voice.handle;
}
