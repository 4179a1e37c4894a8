// Pieces of file names for ksf import and ksf export.
#include "tools/ksf/interchange.h"

// The last slash decides: "a/b/" gives "a/b" and "/c.obj" gives "/", where a plain cut before the
// slash would leave an empty text.
std::string folderOf(const std::string& path) {
    size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string fileNameOf(const std::string& path) {
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string stemOf(const std::string& path) {
    std::string name = fileNameOf(path);
    size_t dot = name.find_last_of('.');
    // A dot that opens the name is no extension: ".obj" stays ".obj", and "a.b.obj" loses only its
    // last part, giving "a.b".
    return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

std::string lowerExtensionOf(const std::string& path) {
    std::string name = fileNameOf(path);
    size_t dot = name.find_last_of('.');
    if (dot == std::string::npos || dot == 0) return "";
    std::string extension = name.substr(dot);
    for (char& c : extension)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return extension;
}

std::string joinPath(const std::string& folder, const std::string& name) {
    // Dropping "." keeps the pair with folderOf plain: the folder of "c.obj" joined with "x.png"
    // is "x.png".
    if (folder.empty() || folder == ".") return name;
    return folder.back() == '/' ? folder + name : folder + "/" + name;
}
