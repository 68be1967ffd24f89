#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "LiveVideo/player/LivePlayerFrame.h"
#include "Platform/Graphics/Image.h"
#include "Platform/UI/Controls.h"

namespace platform::media {
class GLContext;
}
class LivePlayerDecoder;

// Uploads frames of one kind into textures and supplies the fragment shader that draws them.
class LivePlayerGLRenderer {
public:
    virtual ~LivePlayerGLRenderer() = default;
    virtual bool isValid() const = 0;
    virtual const char* fragmentShader() const = 0;
    virtual void resolveUniforms(unsigned program) = 0;
    // False, uploading nothing, for a frame of the wrong kind or whose planes do not match its
    // size: such a frame is never drawn from the wrong amount of data.
    virtual bool setFrame(const LiveVideoFrame& frame) = 0;
    virtual bool prepareRender() = 0;
};

// Packed 24-bit RGB frames as one texture.
class LivePlayerGLRenderer_RGB : public LivePlayerGLRenderer {
public:
    ~LivePlayerGLRenderer_RGB() override;
    bool isValid() const override { return texture_ != 0; }
    const char* fragmentShader() const override;
    void resolveUniforms(unsigned program) override;
    bool setFrame(const LiveVideoFrame& frame) override;
    bool prepareRender() override;

private:
    int uniformSampler_ = -1;
    unsigned texture_ = 0;
};

// Planar YUV 4:2:0 frames as three single-channel textures, converted in the shader with
// BT.601 full-range coefficients.
class LivePlayerGLRenderer_YUV : public LivePlayerGLRenderer {
public:
    ~LivePlayerGLRenderer_YUV() override;
    bool isValid() const override { return textures_[0] != 0; }
    const char* fragmentShader() const override;
    void resolveUniforms(unsigned program) override;
    bool setFrame(const LiveVideoFrame& frame) override;
    bool prepareRender() override;

private:
    std::array<int, 3> uniformSamplers_{-1, -1, -1};
    std::array<unsigned, 3> textures_{};
};

// The live player's video view: draws each frame as one textured quad placed so the video
// keeps its aspect ratio (fit or fill, from the view's content mode), with OpenGL ES 2 into
// an offscreen framebuffer whose renderbuffer follows the view's size in pixels. What was
// drawn becomes the view's picture, so the desktop window and screenshots show it.
// Main thread only; every render makes the view's context current first.
class LivePlayerGLView : public platform::ImageView {
public:
    // Null when the GL set-up fails (no EGL display, shaders, framebuffer).
    static std::shared_ptr<LivePlayerGLView> initWithFrame(const platform::Rect& frame,
                                                           std::shared_ptr<LivePlayerDecoder> decoder);
    ~LivePlayerGLView() override;
    std::string className() const override { return "LivePlayerGLView"; }

    // Makes the process's EGL display and driver ready, once: the first GL set-up costs tens
    // to hundreds of milliseconds, which a view made only after an open would add to every
    // picture's lag. Any thread; a caller while it runs waits for it. Views call it too.
    static void prepareDisplay();
    // Runs inside the next display preparation, which it makes happen again (tests script
    // the cost of a first set-up with it); empty removes it.
    static void setDisplaySetupHook(std::function<void()> hook);

    // Draws the frame; with null it redraws the textures already loaded (black before any).
    void render(const std::shared_ptr<LiveVideoFrame>& frame);
    void layoutSubviews() override;

    int backingWidth() const { return backingWidth_; }
    int backingHeight() const { return backingHeight_; }
    // The quad's corners (lower-left, lower-right, upper-left, upper-right) as (x, y) pairs.
    const std::array<float, 8>& vertices() const { return vertices_; }
    bool usesYUV() const { return usesYUV_; }
    // What the last render drew: RGBA, first row at the top.
    platform::Image readPixels() const;

private:
    explicit LivePlayerGLView(const platform::Rect& frame);
    bool setup();
    bool loadShaders();
    bool allocateBacking();
    void updateVertices();

    std::shared_ptr<LivePlayerDecoder> decoder_;
    std::shared_ptr<platform::media::GLContext> context_;
    unsigned framebuffer_ = 0;
    unsigned renderbuffer_ = 0;
    int backingWidth_ = 0;
    int backingHeight_ = 0;
    unsigned program_ = 0;
    int uniformMatrix_ = -1;
    std::array<float, 8> vertices_{};
    std::unique_ptr<LivePlayerGLRenderer> renderer_;
    bool usesYUV_ = false;
    // The size of the frame last drawn: the quad follows it (0 until the first frame).
    std::uint64_t frameWidth_ = 0;
    std::uint64_t frameHeight_ = 0;
};
