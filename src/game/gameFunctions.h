#ifndef GAME_GAMEFUNCTIONS_H
#define GAME_GAMEFUNCTIONS_H

// Game-level console functions: screenshots of the canvas.

#include "platform/types.h"

class GBitmap;

// An RGB bitmap of width x height from pixels read bottom row first (as GL
// returns them), 3 bytes a pixel and no row padding: the first row read
// becomes the bitmap's last. Null when the size is 0 or too large.
GBitmap* buildScreenShotBitmap(const U8* pixels, U32 width, U32 height);

// Reads the canvas's front buffer and writes it to file: JPEG when format is
// exactly "JPEG", PNG otherwise. False, with one console line, when there is
// no canvas or the file cannot be opened for writing.
bool takeScreenShot(const char* file, const char* format);

#endif
