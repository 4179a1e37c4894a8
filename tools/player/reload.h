// kavrios-player's assets read again while the demo plays: a scene, a single image or a scene's
// texture, the music. Each is read and checked before anything is replaced, so a file that cannot
// be read (half-written, damaged, removed) leaves the one loaded before in place; the start-up's
// set-up is applied to what replaces it (the scenes' materials, the particles' star). The message
// boxes the texture loader shows are collected here instead of being shown.
// Depends on: engine/scene.h (the non-fatal reader), textures/texture.h, sound/sound.h,
// demo/startup.h (the scenes, the images, setUpSceneMaterials). Main thread, GL context current.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct ReloadResult {
    bool tried;          // the path names an asset of the demo (other files are left alone)
    bool ok;             // the new asset is in place
    bool timelineState;  // the timeline's saved states no longer hold (a scene, a scene's texture):
                         // seek again from the start
    bool particleImage;  // texStar changed: the particles' texture is a new one
    int sceneReplaced;   // 1 or 4 when that scene was replaced, else 0
    bool musicReplaced;  // a new music plays, from where it was asked to
    std::string message; // one line: "scene/part1.ksf reloaded in 12 ms" or what went wrong
};

// Reads the asset at path ("scene/part1.ksf", "texture/G1.tga", a texture a scene's material
// names, "music/Farroad.mp3") again, or notes that it was removed; "" reads every asset again.
// musicBytes is where the music is to play from (bytes of output from its start) and
// musicPlaying whether it plays, for a new music file.
ReloadResult reloadAsset(const std::string& path, bool removed, uint32_t musicBytes, bool musicPlaying);

// Plays the music from a copy of music/Farroad.mp3 in memory (so that the file written over in
// place never reaches the stream that plays), at musicBytes, paused unless musicPlaying; the play
// mode becomes "stop" (the player itself restarts the music where the demo would). The music
// that played before stays when the file cannot be read or holds no MP3 audio.
ReloadResult loadMusicCopy(uint32_t musicBytes, bool musicPlaying);

// Bytes of music output at ms of the demo clock (44.1 kHz stereo, 16-bit), within the music's
// length when it is known (the demo's repeat mode starts the music again at its end); the same
// without the wrap; and that length (0 when no music plays).
uint32_t musicBytesAt(uint32_t ms);
uint64_t musicBytesUnwrapped(uint32_t ms);
uint32_t musicLengthBytes();

// The message box handler for setMessageBoxHandler: the box becomes one line of collectedBoxes.
void collectMessageBox(const char* caption, const char* text, unsigned style);
extern std::vector<std::string> collectedBoxes; // "caption: text", oldest first; main thread

// Reads the whole regular file at path into bytes (a FIFO or a device is refused at once);
// false with the reason in error.
bool readWholeFile(const char* path, std::vector<uint8_t>& bytes, std::string& error);
