// writePng, the PNG writer of the programs, is part of the image-writing module: this header is
// kept for the code that includes it by this name.
#pragma once

#include "tools/common/imagewrite.h"
