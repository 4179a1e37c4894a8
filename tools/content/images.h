// The demo's pictures: the single images of the texture folder, the material textures of both
// scenes, and the setup dialog's title picture and the program icon.
// Depends on: tools/content/picture.h, tools/content/typeset.h (fonts must be open).
#pragma once

#include <string>
#include <vector>

#include "tools/content/picture.h"

// One image file of the texture folder: its name, the picture and how it is stored.
struct ContentImage {
    std::string fileName; // relative to the texture folder; ".tga" or ".jpg"
    Picture picture;
    int channels; // 3 or 4 (TGA only): 4 where the demo blends with the image's alpha
};

// The 24 single images in the order the demo loads them.
std::vector<ContentImage> makeDemoImages();

// The material texture of the given file name (one of the names the two scenes use).
// Returns false for a name it does not know.
bool makeMaterialTexture(const std::string& fileName, ContentImage& image);

// The setup dialog's title picture (256 x 64), and the program icon (size x size, with alpha: 32
// for the window; the desktop menus' sizes are writeIconFolder's).
Picture makeDialogTitlePicture();
Picture makeProgramIcon(int size = 32);
