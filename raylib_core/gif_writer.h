// The animated GIF file of a screen recording, handed out as it is made:
// each scene gets a palette of its own, chosen from its colours, and its
// pixels are spread over that palette with error diffusion, so the smooth
// dark shades of a sky stay smooth; the frames loop for ever.
#ifndef RAYLIB_CORE_GIF_WRITER_H
#define RAYLIB_CORE_GIF_WRITER_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct GifFileType;

class GifWriter {
public:
    // Takes the file's bytes as they are made; false when they could not be
    // written, which ends the file.
    using Sink = std::function<bool(const unsigned char *data, size_t size)>;

    GifWriter() = default;
    GifWriter(const GifWriter &) = delete;
    GifWriter &operator=(const GifWriter &) = delete;
    ~GifWriter() { Close(); }

    // Whether frames `width` by `height` fit a GIF.
    static bool SizeFits(int width, int height);
    // Starts a file of frames `width` by `height` into `sink`; false for a
    // size a GIF cannot hold or a sink that failed.
    bool Begin(int width, int height, Sink sink);
    // Adds one frame of the writer's size, RGBA rows from the top, shown for
    // `delay` hundredths of a second; false once the file failed.
    bool AddFrame(const unsigned char *rgba, int delay);
    // Ends the file; false when any of it failed. The writer is closed afterwards.
    bool End();
    // Ends the file without its last byte reaching the sink.
    void Close();

    bool Open() const { return gif_ != nullptr; }
    bool Failed() const { return failed_; }
    // Why the file failed, when the sink did not say it itself.
    const std::string &Error() const { return error_; }
    // Bytes handed to the sink so far.
    uint64_t Bytes() const { return bytes_; }

private:
    struct Colour {
        uint8_t r, g, b;
    };
    void Fail(int code);
    // The palette of one frame, into palette_; false when the frame's
    // colours did not fit one exactly.
    bool ExactPalette(const unsigned char *rgba);
    void ColourBox(const unsigned char *rgba, unsigned char low[3], unsigned char high[3]) const;
    bool AdaptivePalette(const unsigned char *rgba, const unsigned char low[3], const unsigned char high[3]);
    void ExactIndices(const unsigned char *rgba);
    void DiffusedIndices(const unsigned char *rgba);
    int Nearest(int r, int g, int b);
    int NearestEntry(int r, int g, int b) const;

    GifFileType *gif_ = nullptr;
    Sink sink_;
    bool failed_ = false;
    bool closing_ = false;  // the trailer written by a close goes nowhere
    std::string error_;
    uint64_t bytes_ = 0;
    int width_ = 0;
    int height_ = 0;

    // The scene the palette was made for: its colour box, and the pictures
    // it served so far (0 for none).
    unsigned char sceneLow_[3] = {};
    unsigned char sceneHigh_[3] = {};
    int scenePictures_ = 0;
    // Kept from frame to frame, so a recording allocates them once.
    std::vector<Colour> palette_;
    std::vector<unsigned char> planes_;   // red, green and blue, one after another
    std::vector<unsigned char> indices_;  // a palette index a pixel
    std::vector<int32_t> exactKeys_;      // the colour a slot holds, -1 for none
    std::vector<uint8_t> exactIndex_;
    std::vector<int32_t> frameKeys_;      // the same for the colours of one frame, while they are counted
    std::vector<uint8_t> frameIndex_;
    std::vector<Colour> framePalette_;
    std::vector<uint16_t> nearest_;       // what is known of each cell of nearby colours
    std::vector<int32_t> errors_;         // two rows of diffused error, three channels a pixel
};

#endif
