// The audio library's lifecycle and output device: BASS_Init opens the device and starts the
// decoder and notifier threads, BASS_Start and BASS_Stop run and pause it, BASS_Free undoes it all.
// The library's shared state is defined here (described in sound/audio/internal.h).
#include <SDL.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "sound/audio/internal.h"
#include "sound/bass.h"

namespace audio {

std::mutex lifecycleMutex;
std::mutex deviceMutex;
std::mutex libraryMutex;

SDL_AudioDeviceID outputDevice = 0;

bool initialised = false;
uint32_t generation = 0;
DWORD deviceRate = 0;
DWORD deviceChannels = 0;
bool outputRunning = false;
std::vector<std::shared_ptr<Stream>> streams;
std::vector<std::shared_ptr<Sample>> samples;
std::vector<Voice> voices;
std::deque<Notification> pendingSyncs;
bool decoderQuit = false;
bool decodeWanted = false;
bool notifierQuit = false;
std::condition_variable decoderWake;
std::condition_variable notifierWake;
std::thread decoderThread;
std::thread notifierThread;
std::thread::id notifierThreadId;

bool readDeviceFormat(DeviceFormat& format) {
    std::lock_guard<std::mutex> lock(libraryMutex);
    if (!initialised) return false;
    format = DeviceFormat{deviceRate, deviceChannels, generation};
    return true;
}

} // namespace audio

using namespace audio;

static const int DEVICE_BUFFER_FRAMES = 1024; // frames per device callback: 23 ms at 44.1 kHz

static std::atomic<DWORD> reportedVersion{0}; // bassOverrideVersion; 0 = BASS_VERSION

// Whether the caller is a sync procedure, which must not wait for the notifier thread.
static bool onNotifierThread() {
    std::lock_guard<std::mutex> lock(libraryMutex);
    return notifierThreadId != std::thread::id() && std::this_thread::get_id() == notifierThreadId;
}

void bassOverrideVersion(DWORD version) {
    reportedVersion = version;
}

DWORD BASS_GetVersion() {
    DWORD version = reportedVersion;
    return version ? version : BASS_VERSION;
}

// A process that ends while the library runs (exit, or a return from main) frees it first: its
// threads would still be joinable when their objects are destroyed, and that aborts the process.
static void freeAtExit() {
    BASS_Free();
}

BOOL BASS_Init(int32_t device, DWORD freq, DWORD channels, void* /*window*/) {
    if (onNotifierThread()) return 0;
    std::lock_guard<std::mutex> lifecycle(lifecycleMutex);
    {
        std::lock_guard<std::mutex> lock(libraryMutex);
        if (initialised) return 0;
    }
    if (freq < MIN_RATE || freq > MAX_RATE || (channels != 1 && channels != 2) || device < -1) return 0;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return 0;

    const char* deviceName = nullptr;
    if (device >= 1) {
        if (device > SDL_GetNumAudioDevices(0) || !(deviceName = SDL_GetAudioDeviceName(device - 1, 0))) {
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
            return 0;
        }
    }
    SDL_AudioSpec wanted{};
    wanted.freq = static_cast<int>(freq);
    wanted.format = AUDIO_S16SYS;
    wanted.channels = static_cast<Uint8>(channels);
    wanted.samples = DEVICE_BUFFER_FRAMES;
    wanted.callback = audioCallback;
    SDL_AudioSpec obtained{};
    // No changes allowed: SDL converts to whatever the hardware takes, so the mixer's format is ours.
    SDL_AudioDeviceID id = SDL_OpenAudioDevice(deviceName, 0, &wanted, &obtained, 0);
    if (id == 0) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return 0;
    }
    {
        std::lock_guard<std::mutex> lock(libraryMutex);
        initialised = true;
        generation++;
        deviceRate = freq;
        deviceChannels = channels;
        outputRunning = false;
        decoderQuit = notifierQuit = decodeWanted = false;
        pendingSyncs.clear();
        decoderThread = std::thread(runDecoder);
        notifierThread = std::thread(runNotifier);
        notifierThreadId = notifierThread.get_id();
    }
    // Registered after every static object of the library exists, so it runs before they are destroyed.
    static std::once_flag atExitRegistered;
    std::call_once(atExitRegistered, [] { std::atexit(freeAtExit); });
    std::lock_guard<std::mutex> deviceLock(deviceMutex);
    outputDevice = id; // opened paused; BASS_Start runs it
    return 1;
}

static BOOL pauseOutput(bool pause) {
    std::lock_guard<std::mutex> deviceLock(deviceMutex);
    if (outputDevice == 0) return 0;
    SDL_PauseAudioDevice(outputDevice, pause ? 1 : 0);
    std::lock_guard<std::mutex> lock(libraryMutex);
    outputRunning = !pause;
    return 1;
}

BOOL BASS_Start() {
    return pauseOutput(false);
}

BOOL BASS_Stop() {
    return pauseOutput(true);
}

BOOL BASS_Free() {
    if (onNotifierThread()) return 0;
    std::lock_guard<std::mutex> lifecycle(lifecycleMutex);
    {
        std::lock_guard<std::mutex> lock(libraryMutex);
        if (!initialised) return 0;
        notifierQuit = true;
        pendingSyncs.clear();
    }
    // A sync procedure that runs now may still call the library; it is waited for here.
    notifierWake.notify_all();
    notifierThread.join();
    {
        std::lock_guard<std::mutex> deviceLock(deviceMutex);
        SDL_CloseAudioDevice(outputDevice); // returns once the callback has finished
        outputDevice = 0;
    }
    {
        std::lock_guard<std::mutex> lock(libraryMutex);
        decoderQuit = true;
    }
    decoderWake.notify_all();
    decoderThread.join();

    std::vector<std::shared_ptr<Stream>> oldStreams;
    std::vector<std::shared_ptr<Sample>> oldSamples;
    std::vector<Voice> oldVoices;
    {
        std::lock_guard<std::mutex> lock(libraryMutex);
        for (const std::shared_ptr<Stream>& stream : streams) stream->freed = true;
        oldStreams.swap(streams);
        oldSamples.swap(samples);
        oldVoices.swap(voices);
        initialised = false;
        outputRunning = false;
        notifierThreadId = std::thread::id();
    }
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return 1; // the old channels are released here, outside the lock
}
