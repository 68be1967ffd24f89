/*
 * Draws decoded video frames as one textured quad into an offscreen OpenGL ES 2 framebuffer and
 * hands the pixels back as the view's image. Creation asks the decoder for YUV to pick a renderer,
 * then makes the context, the buffers and the program; the context comes first because the GL
 * calls need it current. A render sizes the backing, uploads the frame through the renderer,
 * places the quad, draws and reads the result back. The textures and the size of the last accepted
 * frame stay behind, so a render without a frame repeats the picture.
 */
#include "LiveVideo/player/LivePlayerGLView.h"

#include <GLES2/gl2.h>
#include <GLES2/gl2ext.h>

#include <algorithm>
#include <cmath>
#include <mutex>

#include "LiveVideo/media/LiveLog.h"
#include "LiveVideo/player/LivePlayerDecoder.h"
#include "Platform/Media/GLContext.h"
#include "Platform/UI/Screen.h"

namespace {

// The quad supplies only x and y for a corner; GL fills in z = 0 and w = 1, so the projection's
// flipped z has no effect on where the corner lands.
constexpr const char* kVertexShader = R"(
attribute vec4 position;
attribute vec2 texcoord;
uniform mat4 modelViewProjectionMatrix;
varying vec2 v_texcoord;
void main() {
    gl_Position = modelViewProjectionMatrix * position;
    v_texcoord = texcoord.xy;
}
)";

// An RGB texture has no alpha channel, so GL samples alpha as 1 and the drawn pixels are opaque.
constexpr const char* kRGBFragmentShader = R"(
varying highp vec2 v_texcoord;
uniform sampler2D s_texture;
void main() {
    gl_FragColor = texture2D(s_texture, v_texcoord);
}
)";

// Chroma is centred on 0.5: with u = v = 0.5 the offsets are 0 and r, g and b all equal y, a grey.
// Results outside 0..1 are clamped when stored, so y = 1 with v = 1 gives r = 1.701 and is written
// as 1.
constexpr const char* kYUVFragmentShader = R"(
varying highp vec2 v_texcoord;
uniform sampler2D s_texture_y;
uniform sampler2D s_texture_u;
uniform sampler2D s_texture_v;
void main() {
    highp float y = texture2D(s_texture_y, v_texcoord).r;
    highp float u = texture2D(s_texture_u, v_texcoord).r - 0.5;
    highp float v = texture2D(s_texture_v, v_texcoord).r - 0.5;
    highp float r = y + 1.402 * v;
    highp float g = y - 0.344 * u - 0.714 * v;
    highp float b = y + 1.772 * u;
    gl_FragColor = vec4(r, g, b, 1.0);
}
)";

// The first row of the picture at the top: (0, 1), (1, 1), (0, 0), (1, 0).
constexpr GLfloat kTexCoords[] = {0, 1, 1, 1, 0, 0, 1, 0};

// An orthographic projection of the box -1..1 on every axis: the identity with z flipped.
constexpr GLfloat kProjection[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 1};

// Answers 0 on failure, which GL never uses as a shader's name, so callers can test for it. On
// success the caller owns the shader and has to delete it.
GLuint compileShader(GLenum type, const char* source) {
    const GLuint shader = glCreateShader(type);
    if (shader == 0 || shader == GL_INVALID_ENUM) {
        liveLog().error("Failed to create shader {}", type);
        return 0;
    }
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint status = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &status);
    if (status == 0) {
        glDeleteShader(shader);
        liveLog().error("Failed to compile shader:\n");
        return 0;
    }
    return shader;
}

// Validation asks whether the linked program can run in the current GL state, so it has to follow
// a successful link.
bool validateProgram(GLuint program) {
    glValidateProgram(program);
    GLint status = 0;
    glGetProgramiv(program, GL_VALIDATE_STATUS, &status);
    if (status == 0) {
        liveLog().error("Failed to validate program {}", program);
        return false;
    }
    return true;
}

// One single-channel or RGB plane into a texture made on first use.
void uploadPlane(GLuint* texture, GLenum format, std::uint64_t width, std::uint64_t height,
                 const std::uint8_t* data) {
    // The name is written back through the pointer, so later frames reuse the same texture instead
    // of making a new one each time.
    if (*texture == 0) glGenTextures(1, texture);
    glBindTexture(GL_TEXTURE_2D, *texture);
    // The storage is specified anew on each call, so the frame size may change from one frame to
    // the next without further bookkeeping.
    glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(format), static_cast<GLsizei>(width),
                 static_cast<GLsizei>(height), 0, format, GL_UNSIGNED_BYTE, data);
    // Video sizes such as 640 x 360 are not powers of two. ES 2 samples such textures only with
    // clamped edges and a minifying filter without mipmaps; with GL's defaults they would read as
    // black.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
}

}  // namespace

LivePlayerGLRenderer_RGB::~LivePlayerGLRenderer_RGB() {
    if (texture_ != 0) glDeleteTextures(1, &texture_);
}

const char* LivePlayerGLRenderer_RGB::fragmentShader() const {
    return kRGBFragmentShader;
}

void LivePlayerGLRenderer_RGB::resolveUniforms(unsigned program) {
    uniformSampler_ = glGetUniformLocation(program, "s_texture");
}

// The size check comes before any GL call, because glTexImage2D reads as many bytes as the
// dimensions imply, whatever the vector holds. A 4 x 4 frame must bring exactly 48 bytes.
bool LivePlayerGLRenderer_RGB::setFrame(const LiveVideoFrame& frame) {
    const auto* rgb = dynamic_cast<const LiveVideoFrameRGB*>(&frame);
    if (rgb == nullptr || frame.width == 0 || frame.height == 0 ||
        rgb->rgb.size() != frame.width * frame.height * 3)
        return false;
    // Rows are packed without padding. At a width of 5 a row is 15 bytes, but GL's default
    // alignment of 4 would step 16 and skew the picture.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    uploadPlane(&texture_, GL_RGB, frame.width, frame.height, rgb->rgb.data());
    return true;
}

bool LivePlayerGLRenderer_RGB::prepareRender() {
    if (texture_ == 0) return false;
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, texture_);
    // The sampler takes the index of the texture unit, not the texture's name: 0 here matches
    // GL_TEXTURE0 above.
    glUniform1i(uniformSampler_, 0);
    return true;
}

LivePlayerGLRenderer_YUV::~LivePlayerGLRenderer_YUV() {
    // The first name stands for all three, since setFrame uploads the planes together or not at
    // all.
    if (textures_[0] != 0) glDeleteTextures(3, textures_.data());
}

const char* LivePlayerGLRenderer_YUV::fragmentShader() const {
    return kYUVFragmentShader;
}

void LivePlayerGLRenderer_YUV::resolveUniforms(unsigned program) {
    uniformSamplers_ = {glGetUniformLocation(program, "s_texture_y"),
                        glGetUniformLocation(program, "s_texture_u"),
                        glGetUniformLocation(program, "s_texture_v")};
}

bool LivePlayerGLRenderer_YUV::setFrame(const LiveVideoFrame& frame) {
    const auto* yuv = dynamic_cast<const LiveVideoFrameYUV*>(&frame);
    const std::uint64_t width = frame.width, height = frame.height;
    // Chroma planes are (width / 2) x (height / 2), which for odd sizes is not (width x height) / 4.
    const std::uint64_t chroma = (width / 2) * (height / 2);
    // Below 2 in either direction the halved chroma planes would be empty. A 641 x 121 frame needs
    // 77561 luma bytes and 320 x 60 = 19200 bytes in each chroma plane.
    if (yuv == nullptr || width < 2 || height < 2 || yuv->luma.size() != width * height ||
        yuv->chromaB.size() != chroma || yuv->chromaR.size() != chroma)
        return false;
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // Luminance textures repeat their single channel in r, g and b, which is why the shader reads
    // .r from each plane.
    uploadPlane(&textures_[0], GL_LUMINANCE, width, height, yuv->luma.data());
    uploadPlane(&textures_[1], GL_LUMINANCE, width / 2, height / 2, yuv->chromaB.data());
    uploadPlane(&textures_[2], GL_LUMINANCE, width / 2, height / 2, yuv->chromaR.data());
    return true;
}

bool LivePlayerGLRenderer_YUV::prepareRender() {
    if (textures_[0] == 0) return false;
    // Each plane gets its own unit, in the order y, u, v that resolveUniforms stored the sampler
    // locations in.
    for (int i = 0; i < 3; ++i) {
        glActiveTexture(static_cast<GLenum>(GL_TEXTURE0 + i));
        glBindTexture(GL_TEXTURE_2D, textures_[static_cast<std::size_t>(i)]);
        glUniform1i(uniformSamplers_[static_cast<std::size_t>(i)], i);
    }
    return true;
}

LivePlayerGLView::LivePlayerGLView(const platform::Rect& frame) : ImageView(frame) {}

std::shared_ptr<LivePlayerGLView> LivePlayerGLView::initWithFrame(
    const platform::Rect& frame, std::shared_ptr<LivePlayerDecoder> decoder) {
    // The constructor is private, so std::make_shared can't reach it.
    std::shared_ptr<LivePlayerGLView> view(new LivePlayerGLView(frame));
    view->decoder_ = std::move(decoder);
    // Without a decoder, or when it refuses format 1, the view takes RGB frames. The choice must
    // precede setup(), which compiles the chosen renderer's fragment shader.
    if (view->decoder_ && view->decoder_->setupVideoFrameFormat(1)) {
        view->renderer_ = std::make_unique<LivePlayerGLRenderer_YUV>();
        view->usesYUV_ = true;
        liveLog().debug("OK use YUV GL renderer");
    } else {
        view->renderer_ = std::make_unique<LivePlayerGLRenderer_RGB>();
        liveLog().debug("OK use RGB GL renderer");
    }
    if (!view->setup()) return nullptr;  // its destructor releases what was made
    return view;
}

namespace {
struct DisplayPreparation {
    std::mutex mutex;
    bool prepared = false;
    std::function<void()> hook;
};
// A function-local static is built on first use and its initialisation is thread-safe, so callers
// on different threads share one state.
DisplayPreparation& displayPreparation() {
    static DisplayPreparation state;
    return state;
}
}  // namespace

void LivePlayerGLView::prepareDisplay() {
    auto& state = displayPreparation();
    // The lock is held through the whole preparation, so a second caller waits and then finds it
    // done. The hook runs under it too and must not call prepareDisplay or setDisplaySetupHook, as
    // the mutex is not recursive.
    std::lock_guard lock(state.mutex);
    if (state.prepared) return;
    if (state.hook) state.hook();
    std::string error;
    // A context made current once and let go: the display and the driver state it initialised
    // stay for the process.
    if (const auto context = platform::media::GLContext::create(&error)) {
        context->makeCurrent();
    } else {
        liveLog().info("no GL display: {}", error);
    }
    // Set after a failed attempt as well, so this step is not repeated for each view; setup()
    // still tries to create its own context and reports the failure.
    state.prepared = true;
}

void LivePlayerGLView::setDisplaySetupHook(std::function<void()> hook) {
    auto& state = displayPreparation();
    std::lock_guard lock(state.mutex);
    state.hook = std::move(hook);
    state.prepared = false;
}

bool LivePlayerGLView::setup() {
    prepareDisplay();
    std::string error;
    context_ = platform::media::GLContext::create(&error);
    if (!context_ || !context_->makeCurrent()) {
        liveLog().error("failed to setup EAGLContext: {}", error);
        return false;
    }
    glGenFramebuffers(1, &framebuffer_);
    glGenRenderbuffers(1, &renderbuffer_);
    if (!allocateBacking()) return false;
    // GL keeps errors until they are asked for, so this one check covers the calls above that have
    // no status of their own.
    if (const GLenum glError = glGetError(); glError != GL_NO_ERROR) {
        liveLog().error("failed to setup GL {:x}", glError);
        return false;
    }
    if (!loadShaders()) return false;
    vertices_ = {-1, -1, 1, -1, -1, 1, 1, 1};
    liveLog().debug("OK setup GL");
    return true;
}

// The renderbuffer takes the view's size in pixels (at least one), so a view made before the
// video's size is known, or resized later, still has a complete framebuffer of the right size.
bool LivePlayerGLView::allocateBacking() {
    // Points times the screen's scale, rounded: 16 x 8 points at scale 2 give 32 x 16 pixels, and
    // an empty view gives 1 x 1.
    const double scale = platform::Screen::main().scale();
    const int width = std::max(1, static_cast<int>(std::lround(bounds().size.width * scale)));
    const int height = std::max(1, static_cast<int>(std::lround(bounds().size.height * scale)));
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
    glBindRenderbuffer(GL_RENDERBUFFER, renderbuffer_);
    // Storage is replaced only when the size changes, so calling this for every render is cheap.
    // The framebuffer and renderbuffer are bound either way, which render relies on.
    if (width != backingWidth_ || height != backingHeight_) {
        glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8_OES, width, height);
        glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_WIDTH, &backingWidth_);
        glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_HEIGHT, &backingHeight_);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, renderbuffer_);
    }
    const GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
    if (status != GL_FRAMEBUFFER_COMPLETE) {
        liveLog().error("failed to make complete framebuffer object {:x}", status);
        return false;
    }
    return true;
}

// On every failing path the program is deleted and program_ returns to 0, so the destructor does
// not delete it again.
bool LivePlayerGLView::loadShaders() {
    program_ = glCreateProgram();
    const GLuint vertexShader = compileShader(GL_VERTEX_SHADER, kVertexShader);
    if (vertexShader == 0) {
        glDeleteProgram(program_);
        program_ = 0;
        return false;
    }
    const GLuint fragmentShader = compileShader(GL_FRAGMENT_SHADER, renderer_->fragmentShader());
    if (fragmentShader == 0) {
        glDeleteShader(vertexShader);
        glDeleteProgram(program_);
        program_ = 0;
        return false;
    }
    glAttachShader(program_, vertexShader);
    glAttachShader(program_, fragmentShader);
    // Attribute locations take effect at link time, so they are bound before it; render feeds
    // corners to 0 and texture coordinates to 1. Uniform locations exist only after linking and
    // are looked up below.
    glBindAttribLocation(program_, 0, "position");
    glBindAttribLocation(program_, 1, "texcoord");
    glLinkProgram(program_);
    GLint linked = 0;
    glGetProgramiv(program_, GL_LINK_STATUS, &linked);
    bool result = false;
    if (linked == 0) {
        liveLog().error("Failed to link program {}", program_);
    } else {
        result = validateProgram(program_);
        uniformMatrix_ = glGetUniformLocation(program_, "modelViewProjectionMatrix");
        renderer_->resolveUniforms(program_);
    }
    // An attached shader is only marked for deletion and lives on until the program lets go of it,
    // so both can be given up here whatever the result.
    glDeleteShader(vertexShader);
    glDeleteShader(fragmentShader);
    if (result) {
        liveLog().debug("OK setup GL programm");
    } else {
        glDeleteProgram(program_);
        program_ = 0;
    }
    return result;
}

LivePlayerGLView::~LivePlayerGLView() {
    if (context_ && context_->makeCurrent()) {
        // The renderer deletes its textures in its destructor, so it has to go while the context
        // is still current. Left to member destruction, it would run after clearCurrent().
        renderer_.reset();
        if (framebuffer_ != 0) glDeleteFramebuffers(1, &framebuffer_);
        if (renderbuffer_ != 0) glDeleteRenderbuffers(1, &renderbuffer_);
        if (program_ != 0) glDeleteProgram(program_);
        platform::media::GLContext::clearCurrent();
    }
}

// Aspect fit (the smaller scale) or fill (the larger), from the size of the frame being drawn
// (the decoder's before the first frame); nothing to place without a size, so the full quad.
// The view's transform scales the quad as well.
void LivePlayerGLView::updateVertices() {
    auto w = static_cast<float>(frameWidth_), h = static_cast<float>(frameHeight_);
    if ((w == 0 || h == 0) && decoder_) {
        w = static_cast<float>(decoder_->frameWidth());
        h = static_cast<float>(decoder_->frameHeight());
    }
    const auto bw = static_cast<float>(backingWidth_), bh = static_cast<float>(backingHeight_);
    if (w <= 0 || h <= 0 || bw <= 0 || bh <= 0) {
        vertices_ = {-1, -1, 1, -1, -1, 1, 1, 1};
        return;
    }
    // A 640 x 360 frame in a 640 x 480 backing with a = 1 gives sH = 1.333 and sW = 1. Fit takes
    // 1, so x = 1 and y = 0.75, leaving bars above and below; fill takes 1.333, so x = 1.333 and y
    // = 1, and the sides are cut off.
    const auto a = static_cast<float>(transform().a);
    const float sH = bh * a / h, sW = bw * a / w;
    const bool fit = contentMode() == platform::ContentMode::scaleAspectFit;
    const float s = fit ? std::min(sH, sW) : std::max(sH, sW);
    const float x = w * s / bw, y = h * s / bh;
    vertices_ = {-x, -y, x, -y, -x, y, x, y};
}

void LivePlayerGLView::layoutSubviews() {
    ImageView::layoutSubviews();
    if (!context_ || !context_->makeCurrent()) return;
    if (allocateBacking())
        liveLog().debug("OK setup GL framebuffer {}:{}", backingWidth_, backingHeight_);
    // Redraws the loaded textures at the new size, so a resize does not have to wait for the next
    // frame.
    render(nullptr);
}

void LivePlayerGLView::render(const std::shared_ptr<LiveVideoFrame>& frame) {
    if (!context_ || !context_->makeCurrent() || !allocateBacking()) return;
    glViewport(0, 0, backingWidth_, backingHeight_);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glUseProgram(program_);
    // The size is taken over only with an accepted frame. After a rejected one the old textures
    // and the old size still belong together, and the previous picture is drawn again.
    if (frame && renderer_->setFrame(*frame)) {
        frameWidth_ = frame->width;
        frameHeight_ = frame->height;
    }
    updateVertices();
    if (renderer_->prepareRender()) {
        glUniformMatrix4fv(uniformMatrix_, 1, GL_FALSE, kProjection);
        // No vertex buffer is bound, so GL reads the corners from vertices_ itself during
        // glDrawArrays; updateVertices must have run before.
        glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, vertices_.data());
        glEnableVertexAttribArray(0);
        glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 0, kTexCoords);
        glEnableVertexAttribArray(1);
        glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    }
    // Done even when nothing was drawn, so before the first frame the view shows the cleared
    // black.
    setImage(readPixels());
}

platform::Image LivePlayerGLView::readPixels() const {
    if (!context_ || !context_->makeCurrent() || backingWidth_ <= 0 || backingHeight_ <= 0) return {};
    const auto width = static_cast<std::size_t>(backingWidth_);
    const auto height = static_cast<std::size_t>(backingHeight_);
    std::vector<std::uint8_t> rgba(width * height * 4);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, backingWidth_, backingHeight_, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    // GL's rows start at the bottom.
    const std::size_t row = width * 4;
    // Swaps rows from both ends towards the middle: with a height of 3, rows 0 and 2 change places
    // and row 1 stays. A single row needs no swap.
    for (std::size_t top = 0, bottom = height - 1; top < bottom; ++top, --bottom)
        std::swap_ranges(rgba.begin() + static_cast<std::ptrdiff_t>(top * row),
                         rgba.begin() + static_cast<std::ptrdiff_t>((top + 1) * row),
                         rgba.begin() + static_cast<std::ptrdiff_t>(bottom * row));
    return platform::Image::fromPixels(backingWidth_, backingHeight_, std::move(rgba),
                                       platform::Screen::main().scale());
}
