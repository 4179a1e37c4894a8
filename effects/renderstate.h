// Base OpenGL state that every drawing operation starts from, and the clear at the start of a frame.
// Depends on: engine/scene.h (the background colour), OpenGL.
#pragma once

#include "engine/scene.h"

// Sets the clear colour (scene's backgroundColor, alpha 1), clear depth 1, depth test GL_LESS on,
// nicest polygon-smooth and perspective-correction hints, back-face culling on. Needs a current
// context; calling it again re-issues the same state.
void initRenderState(const Scene& scene);

// Clears the colour and depth buffers (not stencil or accumulation). Needs a current context.
void clearFrame();
