#pragma once

#include <memory>
#include <string>

namespace platform::media {

// An OpenGL ES 2.0 context without a window, through EGL (Mesa's surfaceless platform, or the
// default display with a small pbuffer): what a video view draws into, in an offscreen
// framebuffer of its own, on the main thread.
class GLContext {
public:
    // Null, with the reason in `error`, when no EGL display or ES 2 context can be had.
    static std::shared_ptr<GLContext> create(std::string* error = nullptr);
    ~GLContext();
    GLContext(const GLContext&) = delete;
    GLContext& operator=(const GLContext&) = delete;

    bool makeCurrent();
    bool isCurrent() const;
    // Leaves the calling thread without a current context.
    static void clearCurrent();

    struct Display;  // the process's one EGL display

private:
    GLContext() = default;
    std::shared_ptr<Display> display_;
    void* context_ = nullptr;
    void* surface_ = nullptr;  // a 1x1 pbuffer where surfaceless contexts are not offered
};

}  // namespace platform::media
