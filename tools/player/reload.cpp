// kavrios-player's reloads of scenes, images and the music.
#include "tools/player/reload.h"

#include <GL/gl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "demo/startup.h"
#include "engine/camera.h"
#include "engine/files.h"
#include "engine/renderer.h"
#include "engine/runerror.h"
#include "engine/scene.h"
#include "engine/text.h"
#include "sound/bass.h"
#include "sound/sound.h"
#include "textures/texture.h"

// Reads changed assets from disk and swaps them into the running demo, letting go of the old ones
// after the new file has been read and checked. reloadAsset picks the job from the path, and the
// ReloadResult it returns tells the caller what to follow up. Trouble in the texture loader
// arrives as message boxes, so the image and scene code notes the size of collectedBoxes before a
// load and treats whatever was appended as that load's problems. The music plays from musicCopy,
// which has to stay alive while the playlist names it, and musicLength then drives the wrap in
// musicBytesAt.
std::vector<std::string> collectedBoxes;

namespace {

// The limit also keeps a file's size within 32 bits, so the cast to DWORD in loadMusicCopy loses
// nothing.
const size_t MAX_ASSET_BYTES = size_t{1} << 30; // files larger than this are not read into memory
const char* const MUSIC_PATH = "music/Farroad.mp3";
const uint32_t MUSIC_RATE = 44100, MUSIC_FRAME_BYTES = 4; // the device format initSound opens

std::vector<uint8_t> musicCopy; // the MP3 the music plays from; the playlist's block
// Doubles as the divisor of the wraps below, which test it for 0 first.
uint32_t musicLength = 0;       // its length in bytes of output; 0 when none plays

double millisecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

std::string tookText(std::chrono::steady_clock::time_point start) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f ms", millisecondsSince(start));
    return text;
}

bool reloading = false; // boxes shown now become part of a reload's message, not lines of their own

// Marks a reload under way for as long as it lives.
struct Reloading {
    // The earlier value is kept, not assumed false, so that a nested Reloading does not end the
    // outer one early.
    bool was = reloading;
    Reloading() { reloading = true; }
    ~Reloading() { reloading = was; }
};

// The flags other than tried stay false, which tells the caller that nothing was replaced and no
// seek is due. kept ends the message with what goes on being used.
ReloadResult failed(const std::string& path, const std::string& why, const char* kept) {
    ReloadResult result{};
    result.tried = true;
    result.message = path + ": " + why + "; " + kept;
    return result;
}

// The boxes collected since `from`, as one text.
std::string boxesSince(size_t from) {
    // With from = 2 and four boxes collected, boxes 2 and 3 are joined with "; ". Taking the size
    // before a load and passing it here isolates that load's boxes.
    std::string text;
    for (size_t i = from; i < collectedBoxes.size(); ++i)
        text += (text.empty() ? "" : "; ") + collectedBoxes[i];
    return text;
}

void deleteTexture(TextureId id) {
    if (id != 0) glDeleteTextures(1, &id);
}

void deleteSceneTextures(const Scene& scene) {
    for (const Material& material : scene.materials) deleteTexture(material.textureId);
}

// Scene n (1 or 4) read again from its file, checked, given its textures and the start-up's values.
ReloadResult reloadScene(Scene& scene, const char* path, int n) {
    // The steps that can refuse the file work on fresh alone, so an early return leaves scene and
    // its textures untouched.
    auto start = std::chrono::steady_clock::now();
    const char* kept = "the scene loaded before stays";
    std::vector<uint8_t> bytes;
    std::string error;
    if (!readWholeFile(path, bytes, error)) return failed(path, error, kept);
    Scene fresh{};
    SceneReadError readError{};
    if (!readSceneFromMemory(fresh, bytes.data(), bytes.size(), readError))
        return failed(path, runErrorMessage(readError.error, readError.systemError), kept);
    if (!cameraTracksUsable(fresh))
        return failed(path, "the scene has no camera animation it can be drawn with", kept);
    // Boxes from here on concern textures. They do not stop the reload: the scene is still
    // replaced and the texts are added to the message in parentheses.
    size_t boxes = collectedBoxes.size();
    loadSceneTextures(fresh, "texture");
    // Has to come before the move, which overwrites the material list that holds the old texture
    // identifiers; afterwards they could no longer be deleted.
    deleteSceneTextures(scene);
    scene = std::move(fresh);
    // Runs after the move because it takes no argument and sets up the scenes in place, not the
    // local copy.
    setUpSceneMaterials();
    reserveRenderScratch(scene);
    ReloadResult result{};
    // timelineState is set because states saved with the old scene no longer fit the new one.
    result.tried = result.ok = result.timelineState = true;
    result.sceneReplaced = n;
    result.message = std::string(path) + " reloaded in " + tookText(start);
    if (collectedBoxes.size() > boxes) result.message += " (" + boxesSince(boxes) + ")";
    return result;
}

// A single image read again: its identifier gets the new texture when the loader showed no box.
ReloadResult reloadImage(const SingleImage& image) {
    auto start = std::chrono::steady_clock::now();
    size_t boxes = collectedBoxes.size();
    TextureId fresh = loadTexture(image.fileName);
    // A box means the load went wrong even if an identifier came back, so that texture is dropped
    // and *image.id keeps its old value.
    if (collectedBoxes.size() > boxes) {
        deleteTexture(fresh);
        return failed(image.fileName, boxesSince(boxes), "the picture loaded before stays");
    }
    // The old texture goes only once the new one is known to be good, so the identifier never
    // names a deleted texture between frames.
    deleteTexture(*image.id);
    *image.id = fresh;
    ReloadResult result{};
    result.tried = result.ok = true;
    // Compares addresses, not identifiers: it asks whether this entry is the one that fills
    // texStar.
    result.particleImage = image.id == &texStar;
    // The particles hold their own copy of the identifier, which would otherwise still name the
    // texture deleted above.
    if (result.particleImage) demoParticles.texture = texStar;
    result.message = std::string(image.fileName) + " reloaded in " + tookText(start);
    return result;
}

// Whether a material of either scene names file (a name inside texture/) as its texture.
bool namedByMaterial(const std::string& file) {
    for (const Scene* scene : {&scene1, &scene4})
        for (size_t i = 0; scene->hasMaterials && i < heldCount(scene->materialCount, scene->materials);
             ++i) {
            const Material& material = scene->materials[i];
            // Material names are stored in code page 1250 while the path is UTF-8, so the name is
            // converted before the comparison. An empty name never matches.
            if (material.textureName.length > 0 && cp1250ToUtf8(nameToString(material.textureName)) == file)
                return true;
        }
    return false;
}

// The textures of the scenes' materials that name file (a name inside texture/), read again one
// material at a time; a material keeps its texture when its file cannot be read.
ReloadResult reloadMaterialTextures(const std::string& path, const std::string& file) {
    auto start = std::chrono::steady_clock::now();
    ReloadResult result{};
    std::string problems;
    for (Scene* scene : {&scene1, &scene4}) {
        if (!scene->hasMaterials) continue;
        for (size_t i = 0; i < heldCount(scene->materialCount, scene->materials); ++i) {
            Material& material = scene->materials[i];
            if (material.textureName.length == 0 || cp1250ToUtf8(nameToString(material.textureName)) != file)
                continue;
            // Set at the first match, before the load, so a failed load is still reported as an
            // attempt on a known asset.
            result.tried = true;
            // A throwaway scene with a single material lets loadSceneTextures load this texture
            // alone. Materials that share a file each get their own load, so each can delete its
            // texture without affecting another.
            Scene one{};
            one.hasMaterials = 1;
            one.materialCount = 1;
            one.materials.push_back(material);
            size_t boxes = collectedBoxes.size();
            loadSceneTextures(one, "texture");
            if (collectedBoxes.size() > boxes) {
                deleteTexture(one.materials[0].textureId);
                problems = boxesSince(boxes);
                continue;
            }
            deleteTexture(material.textureId);
            material.textureId = one.materials[0].textureId;
            // The new picture may have gained or lost its alpha channel, so the flag moves
            // together with the texture.
            material.hasAlpha = one.materials[0].hasAlpha;
            result.ok = result.timelineState = true;
        }
    }
    // No material uses the file; the empty result lets reloadAsset fall back on what the single
    // images gave.
    if (!result.tried) return result;
    if (!problems.empty()) return failed(path, problems, "the texture loaded before stays");
    result.message = path + " reloaded in " + tookText(start);
    return result;
}

// Everything again: both scenes (with their textures), every single image, the music.
ReloadResult reloadEverything(uint32_t musicBytes, bool musicPlaying) {
    ReloadResult all{};
    all.tried = all.ok = all.timelineState = true;
    std::string problems;
    // Merges one result into the total. A failure adds its message but does not stop the remaining
    // reloads, so one bad file does not hold back the others.
    auto note = [&](const ReloadResult& r) {
        if (!r.tried) return;
        if (!r.ok) problems += (problems.empty() ? "" : "; ") + r.message;
        all.particleImage = all.particleImage || r.particleImage;
        all.musicReplaced = all.musicReplaced || r.musicReplaced;
    };
    note(reloadScene(scene1, "scene/part1.ksf", 1));
    note(reloadScene(scene4, "scene/part4.ksf", 4));
    for (const SingleImage& image : SINGLE_IMAGES) note(reloadImage(image));
    note(loadMusicCopy(musicBytes, musicPlaying));
    all.message = problems.empty() ? "every file reloaded (changes were missed)" : problems;
    // One failed asset is enough to clear ok, even though the rest were replaced.
    all.ok = problems.empty();
    return all;
}

} // namespace

void collectMessageBox(const char* caption, const char* text, unsigned) {
    // A null caption or text becomes an empty string, since building a std::string from a null
    // pointer is undefined.
    collectedBoxes.push_back(std::string(caption ? caption : "") + ": " + (text ? text : ""));
    if (!reloading) std::fprintf(stderr, "kavrios-player: %s\n", collectedBoxes.back().c_str());
}

bool readWholeFile(const char* path, std::vector<uint8_t>& bytes, std::string& error) {
    struct stat info {};
    // info supplies the size used below, both for the limit and for the buffer.
    int fd = openRegularFile(path, &info);
    if (fd < 0) {
        error = errno == EINVAL ? "not a regular file" : std::strerror(errno);
        return false;
    }
    if (static_cast<uint64_t>(info.st_size) > MAX_ASSET_BYTES) {
        close(fd);
        error = "larger than 1 GiB";
        return false;
    }
    bytes.resize(static_cast<size_t>(info.st_size));
    size_t done = 0;
    // read may return fewer bytes than asked, so the loop goes on until the size taken at opening
    // is reached. Bytes appended to the file later are not read, and an empty file succeeds with
    // no bytes.
    while (done < bytes.size()) {
        ssize_t got = read(fd, bytes.data() + done, bytes.size() - done);
        // A signal interrupted the call before anything was read; try again.
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) {
            // The reason is taken before close, which may change errno. A return of 0 means the
            // end came before the expected size, as when the file is being rewritten.
            error = got < 0 ? std::strerror(errno) : "the file became shorter while it was read";
            close(fd);
            return false;
        }
        done += static_cast<size_t>(got);
    }
    close(fd);
    return true;
}

uint64_t musicBytesUnwrapped(uint32_t ms) {
    // Widened first, because ms * 44100 passes 32 bits after about 97 seconds. Dividing before the
    // multiplication by 4 keeps the result on a whole frame: 15 ms gives 661 frames, so 2644
    // bytes.
    return static_cast<uint64_t>(ms) * MUSIC_RATE / 1000 * MUSIC_FRAME_BYTES;
}

uint32_t musicBytesAt(uint32_t ms) {
    uint64_t bytes = musicBytesUnwrapped(ms);
    // With a length of 1000000 bytes, position 2500000 becomes 500000.
    return static_cast<uint32_t>(musicLength > 0 ? bytes % musicLength : bytes);
}

uint32_t musicLengthBytes() {
    return musicLength;
}

ReloadResult loadMusicCopy(uint32_t musicBytes, bool musicPlaying) {
    auto start = std::chrono::steady_clock::now();
    // Chosen before anything changes, for the failures that leave the current music alone.
    const char* kept = musicCopy.empty() ? "the demo plays silent" : "the music loaded before plays on";
    std::vector<uint8_t> bytes;
    std::string error;
    if (!readWholeFile(MUSIC_PATH, bytes, error)) return failed(MUSIC_PATH, error, kept);
    DWORD size = static_cast<DWORD>(bytes.size());
    // A trial stream shows whether BASS accepts the data while the old music is still untouched.
    // An empty file is refused without asking.
    HSTREAM probe = bytes.empty() ? 0 : BASS_StreamCreateFile(1, bytes.data(), 0, size, 0);
    if (!probe) return failed(MUSIC_PATH, "holds no MP3 audio that can be played", kept);
    BASS_StreamFree(probe);
    // The output held while the music changes, so that no block of the new music's start is heard.
    BASS_Stop();
    setPlayMode(PLAY_MODE_STOP);
    // The playlist must let go of the old block before musicCopy gives it up below.
    clearPlaylist();
    addMusicFromMemory(bytes.data(), size);
    bool playing = playMusicTrack(0);
    // Swapping vectors exchanges their buffers without moving the bytes, so the pointer given to
    // addMusicFromMemory stays valid. The old block is freed when bytes goes out of scope.
    musicCopy.swap(bytes); // the block the playlist names; the old one is no longer read
    musicLength = playing ? getMusicLength() : 0;
    if (playing) {
        // The position is wrapped by the new length, which may differ from that of the music it
        // replaces.
        setMusicPosition(musicLength > 0 ? musicBytes % musicLength : musicBytes);
        if (!musicPlaying) pauseMusic();
    }
    BASS_Start();
    ReloadResult result{};
    result.tried = true;
    result.ok = result.musicReplaced = playing;
    result.message = playing ? std::string(MUSIC_PATH) + " reloaded in " + tookText(start)
                             : std::string(MUSIC_PATH) + ": cannot be played";
    return result;
}

ReloadResult reloadAsset(const std::string& path, bool removed, uint32_t musicBytes, bool musicPlaying) {
    // Lives until the return, so boxes raised by the work below go into the result's message and
    // are not printed separately.
    Reloading quiet;
    if (path.empty()) return reloadEverything(musicBytes, musicPlaying);
    bool isScene = path == "scene/part1.ksf" || path == "scene/part4.ksf";
    bool isImage = false;
    for (const SingleImage& image : SINGLE_IMAGES) isImage = isImage || path == image.fileName;
    const std::string texturePrefix = "texture/";
    bool inTextures = path.compare(0, texturePrefix.size(), texturePrefix) == 0;
    if (removed) {
        // Nothing is read: what was loaded stays until the file is back.
        ReloadResult result{};
        // A path that belongs to no asset leaves tried false, although the message is filled in
        // either way.
        result.tried = isScene || isImage || path == MUSIC_PATH ||
                       (inTextures && namedByMaterial(path.substr(texturePrefix.size())));
        // For "texture/G1.tga" the part after the prefix is "G1.tga", the form in which materials
        // name their textures.
        result.message = path + " was removed; what was loaded from it stays";
        return result;
    }
    if (path == "scene/part1.ksf") return reloadScene(scene1, path.c_str(), 1);
    if (path == "scene/part4.ksf") return reloadScene(scene4, path.c_str(), 4);
    if (path == MUSIC_PATH) return loadMusicCopy(musicBytes, musicPlaying);
    ReloadResult result{};
    for (const SingleImage& image : SINGLE_IMAGES)
        if (path == image.fileName) result = reloadImage(image);
    // Not an alternative to the loop above: one file can be both a single image and a material's
    // texture, and then both are reloaded.
    if (inTextures) {
        ReloadResult materials = reloadMaterialTextures(path, path.substr(texturePrefix.size()));
        if (materials.tried) {
            // The materials' result is the one returned, so the star's flag and a failed image's
            // message are carried over into it.
            materials.particleImage = result.particleImage;
            if (result.tried && !result.ok) materials.message = result.message + "; " + materials.message;
            return materials;
        }
    }
    return result;
}
