// The animated GIF file of a screen recording, written frame by frame into
// memory: one fixed palette of 6 x 7 x 6 levels for every frame, LZW-coded,
// looping for ever.
#ifndef RAYLIB_CORE_GIF_WRITER_H
#define RAYLIB_CORE_GIF_WRITER_H

#include <vector>

struct GifWriter {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> bytes;  // the file so far
};

// Starts a file of frames `width` by `height`; false (and an empty writer)
// for a size a GIF cannot hold.
bool BeginGif(GifWriter &gif, int width, int height);

// Adds one frame of the writer's size, RGBA rows from the top, shown for
// `delay` hundredths of a second.
void AddGifFrame(GifWriter &gif, const unsigned char *rgba, int delay);

// Ends the file and hands its bytes over; the writer is empty afterwards.
std::vector<unsigned char> EndGif(GifWriter &gif);

#endif
