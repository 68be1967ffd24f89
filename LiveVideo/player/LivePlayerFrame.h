#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Platform/Graphics/Image.h"

// Frames the decoder hands out; plain values read by the controller and the renderers.
class LivePlayerFrame {
public:
    virtual ~LivePlayerFrame() = default;
    virtual int type() const { return type_; }
    double position = 0;  // seconds in the stream
    double duration = 0;  // seconds

private:
    int type_ = 0;
};

class LiveAudioFrame : public LivePlayerFrame {
public:
    int type() const override { return 0; }
    // Interleaved 32-bit floats in -1..1, at the output's rate and channel count.
    std::vector<float> samples;
};

class LiveVideoFrame : public LivePlayerFrame {
public:
    int type() const override { return 1; }
    virtual int format() const { return format_; }
    std::uint64_t width = 0;
    std::uint64_t height = 0;
    double pts = 0;
    std::int64_t pos = 0;
    int serial = 0;

private:
    int format_ = 0;
};

class LiveVideoFrameRGB : public LiveVideoFrame {
public:
    int format() const override { return 0; }
    std::uint64_t linesize = 0;
    std::vector<std::uint8_t> rgb;  // linesize x height bytes of packed 24-bit RGB
    // The picture as an image; empty when the bytes do not hold width x height pixels.
    platform::Image asImage() const;
};

class LiveVideoFrameYUV : public LiveVideoFrame {
public:
    int format() const override { return 1; }
    std::vector<std::uint8_t> luma;     // width x height
    std::vector<std::uint8_t> chromaB;  // (width / 2) x (height / 2)
    std::vector<std::uint8_t> chromaR;
};

class LiveArtworkFrame : public LivePlayerFrame {
public:
    int type() const override { return 2; }
    std::vector<std::uint8_t> picture;  // JPEG
    // The decoded picture; empty when it is not a readable JPEG.
    platform::Image asImage() const;
};

class LiveSubtitleFrame : public LivePlayerFrame {
public:
    int type() const override { return 3; }
    std::string text;
};

using LivePlayerFramePtr = std::shared_ptr<LivePlayerFrame>;
