// Choosing the content folder: --content, the working directory, or the installed content.
#include "tools/common/contentfolder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <string>

#ifndef KAVRIOS_BIN_TO_CONTENT
// Relative to the program's folder, not the working directory; a build may define another value.
#define KAVRIOS_BIN_TO_CONTENT "../share/kavrios"
#endif

namespace {

bool holdsScenes(const std::string& folder) {
    struct stat info;
    // stat follows symbolic links, so a link to a folder counts too.
    return stat((folder + "/scene").c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Compares device and inode, so different spellings of one folder and links to it match; a path
// that stat fails on matches nothing.
bool sameFolder(const std::string& a, const std::string& b) {
    struct stat first, second;
    return stat(a.c_str(), &first) == 0 && stat(b.c_str(), &second) == 0 && first.st_dev == second.st_dev &&
           first.st_ino == second.st_ino;
}

} // namespace

std::string runningProgramPath() {
    char self[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    // readlink adds no terminating zero, so the string is built from the returned length; a
    // failure (-1) gives "".
    return length > 0 ? std::string(self, static_cast<size_t>(length)) : std::string();
}

std::string installedContentFolder() {
    const std::string program = runningProgramPath();
    const size_t slash = program.rfind('/');
    if (slash == std::string::npos) return "";
    // The slash is kept: /usr/bin/tool gives /usr/bin/../share/kavrios with the default value.
    return program.substr(0, slash + 1) + KAVRIOS_BIN_TO_CONTENT;
}

bool chooseContentFolder(const std::string& given, std::string& folder, std::string& error) {
    if (!given.empty()) {
        // A named folder without scenes fails here instead of falling back to the other
        // candidates.
        if (!holdsScenes(given)) {
            error = given + ": not a content folder (it has no scene folder)";
            return false;
        }
        folder = sameFolder(given, ".") ? "." : given;
        return true;
    }
    if (holdsScenes(".")) {
        folder = ".";
        return true;
    }
    const std::string installed = installedContentFolder();
    if (!installed.empty() && holdsScenes(installed)) {
        folder = installed;
        return true;
    }
    error = "no content to play: the working directory has no scene folder" +
            (installed.empty() ? std::string() : ", nor has " + installed) + " (--content DIR names one)";
    return false;
}

std::string absoluteFromWorkingDirectory(const std::string& path) {
    if (path.empty() || path[0] == '/') return path;
    char here[PATH_MAX];
    // When getcwd fails the path comes back still relative, with no error reported.
    if (!getcwd(here, sizeof here)) return path;
    return std::string(here) + "/" + path;
}
