// Texture loading: image files into mipmapped OpenGL textures, for single images and for the
// materials of a scene. Missing or unreadable files are reported in message boxes that only inform.
// Depends on: textures/imagelib.h (decoding), engine/scene.h (Material, Scene), engine/text.h
// (texture names are Windows-1250), platform/messagebox.h, OpenGL and GLU.
#pragma once

#include "engine/scene.h"
#include "textures/imagelib.h"

// Loads an image file (a path relative to the working directory, used unchanged) into a new texture
// and returns its name. A missing file shows "File not found : " with the name, then
// "Error occoured !"; a file that cannot be decoded shows the second box only. The texture is made
// either way: after a failure it holds one transparent black texel, so drawing with it adds
// nothing in the blended and additive passes and draws black where it is opaque.
// Leaves GL_TEXTURE_2D enabled and the new texture bound. Needs a current rendering context.
TextureId loadTexture(const char* fileName);

// Loads the image of every material of scene (the first materialCount, never past the end of the
// table) with a non-empty textureName from folder/textureName
// (the name converted from Windows-1250), writing the new texture into textureId and the image's
// alpha indication into hasAlpha (0 when nothing could be loaded). Materials without a name keep
// their values; a scene whose hasMaterials is clear is not touched. Boxes as in loadTexture, with
// the scene texture texts. A name that is absolute or climbs out of folder ("../x", "a/../../x") is
// never opened: it counts as a file that cannot be read (the second box only, an empty texture).
// Leaves GL_TEXTURE_2D enabled and the last texture bound.
void loadSceneTextures(Scene& scene, const char* folder);

// True when name, joined to a folder, stays inside it: not absolute, and no ".." part that climbs
// above where it starts ("a/../b" stays, "../b" and "a/../../b" do not). Scene texture names that
// fail it are never opened.
bool textureNameStaysInFolder(const std::string& name);

// Releases a decoded image: a record of the image library goes to txFree; a record the program
// owns has its pixel block (from std::malloc) released and every field cleared, the record itself
// stays. Null does nothing.
void freeImage(TxImage* image);

// True when the image carries an alpha channel; false for null.
bool imageHasAlpha(const TxImage* image);
