// The frame as x264 takes it: the read-back BGRA frame turned into planar 4:2:0 YUV with BT.709
// colours in the limited range (Y 16-235, Cb and Cr 16-240), each chroma sample the mean of its 2x2
// pixels. Done here rather than by ffmpeg's scaler: the pipe then carries 1.5 bytes a pixel instead
// of 4, and this conversion costs a fraction of swscale's. Depends on nothing. Any thread.
#pragma once

#include <cstddef>
#include <cstdint>

// Bytes of one converted frame: the Y plane, then Cb, then Cr, each top row first. width and
// height are even.
size_t yuv420FrameSize(int width, int height);

// Converts one frame of height rows of width BGRA pixels, given bottom row first (as glReadPixels
// reads them; the alpha byte is ignored), into yuv, which holds yuv420FrameSize bytes. width and
// height are even.
void convertBgraToYuv420(const uint8_t* bgra, int width, int height, uint8_t* yuv);
