// The images of the materials that ksf export writes: read from the texture folder, decoded to see
// what the demo's texture loader would make of them, and kept in the form the output format holds.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct ExportImage {
    std::string name;           // the material's texture name in UTF-8, relative to the texture folder
    std::string mimeType;       // "image/jpeg" or "image/png" (glTF)
    std::vector<uint8_t> bytes; // glTF: the image in one of glTF's formats; OBJ: the file as it is
    bool hasAlpha = false;      // the texture loader finds an alpha channel: the material blends
};

enum ExportImageResult {
    EXPORT_IMAGE_LOADED,       // image is filled in
    EXPORT_IMAGE_UNUSABLE,     // the file cannot be read or decoded: left out, with a warning
    EXPORT_IMAGE_NOT_CONVERTED // decoded, but the PNG encoder refused it: the export fails
};

// Loads the image file at path into image (its name is left to the caller). forGltf: a JPEG or PNG
// stays as it is and any other image (TGA) is converted to PNG; otherwise the file is kept byte
// for byte. Anything but EXPORT_IMAGE_LOADED comes with the reason in reason.
ExportImageResult loadExportImage(const std::string& path, bool forGltf, ExportImage& image,
                                  std::string& reason);
