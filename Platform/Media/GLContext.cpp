/*
 * Makes OpenGL ES 2 contexts that need no window. The first create() sets up one EGL display for
 * the whole process, and every later call reuses it, or its error. Each context holds a reference
 * to that display and owns its EGL context plus, where the display cannot do without a surface, a
 * tiny pbuffer. A caller creates a context and then makes it current on the thread that draws; the
 * destructor releases it from the calling thread before destroying it.
 */
#include "Platform/Media/GLContext.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <cstring>
#include <mutex>

namespace platform::media {

// One initialised EGL display for the process, shared by every context.
struct GLContext::Display {
    EGLDisplay display = EGL_NO_DISPLAY;
    bool surfaceless = false;
    std::string error;
};

namespace {

// Finds a whole name in a space-separated list. A bare strstr would also accept a longer name that
// merely begins the same way, so both neighbours of a match are checked: "EGL_foo" is not found in
// "EGL_foo_bar". A null list, which EGL returns when the query is not supported, counts as empty.
bool hasExtension(const char* list, const char* name) {
    if (list == nullptr) return false;
    const std::size_t length = std::strlen(name);
    for (const char* at = std::strstr(list, name); at != nullptr; at = std::strstr(at + 1, name)) {
        if ((at == list || at[-1] == ' ') && (at[length] == ' ' || at[length] == '\0')) return true;
    }
    return false;
}

std::shared_ptr<GLContext::Display> sharedDisplay() {
    static std::once_flag once;
    static std::shared_ptr<GLContext::Display> shared;
    // Runs once even when several threads ask together. A failure is kept as well: later callers
    // get the same display object with its error and nothing is tried again.
    std::call_once(once, [] {
        auto display = std::make_shared<GLContext::Display>();
        const char* clientExtensions = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
        if (hasExtension(clientExtensions, "EGL_MESA_platform_surfaceless")) {
            auto getPlatformDisplay = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(
                eglGetProcAddress("eglGetPlatformDisplayEXT"));
            if (getPlatformDisplay != nullptr)
                display->display = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
        }
        // Reached with no display when the surfaceless platform is not offered, its entry point is
        // missing, or it gave none.
        if (display->display == EGL_NO_DISPLAY) display->display = eglGetDisplay(EGL_DEFAULT_DISPLAY);
        if (display->display == EGL_NO_DISPLAY ||
            eglInitialize(display->display, nullptr, nullptr) != EGL_TRUE) {
            // Resetting the handle makes EGL_NO_DISPLAY the single sign of failure that create()
            // has to test.
            display->display = EGL_NO_DISPLAY;
            display->error = "no EGL display (install libegl-mesa0 and libgl1-mesa-dri)";
        } else {
            display->surfaceless = hasExtension(eglQueryString(display->display, EGL_EXTENSIONS),
                                                "EGL_KHR_surfaceless_context");
            eglBindAPI(EGL_OPENGL_ES_API);
        }
        shared = display;
    });
    return shared;
}

}  // namespace

std::shared_ptr<GLContext> GLContext::create(std::string* error) {
    auto display = sharedDisplay();
    const auto fail = [&](std::string reason) -> std::shared_ptr<GLContext> {
        if (error) *error = std::move(reason);
        return nullptr;
    };
    if (display->display == EGL_NO_DISPLAY) return fail(display->error);
    const EGLint configAttributes[] = {EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RENDERABLE_TYPE,
                                       EGL_OPENGL_ES2_BIT, EGL_RED_SIZE, 8, EGL_GREEN_SIZE, 8,
                                       EGL_BLUE_SIZE, 8, EGL_ALPHA_SIZE, 8, EGL_NONE};
    EGLConfig config = nullptr;
    EGLint count = 0;
    if (eglChooseConfig(display->display, configAttributes, &config, 1, &count) != EGL_TRUE || count == 0)
        return fail("no EGL configuration for OpenGL ES 2");
    const EGLint contextAttributes[] = {EGL_CONTEXT_CLIENT_VERSION, 2, EGL_NONE};
    EGLContext context = eglCreateContext(display->display, config, EGL_NO_CONTEXT, contextAttributes);
    if (context == EGL_NO_CONTEXT) return fail("cannot make an OpenGL ES 2 context");
    // From here the result owns the EGL context, so the early return below frees it through the
    // destructor.
    std::shared_ptr<GLContext> result(new GLContext());
    result->display_ = display;
    result->context_ = context;
    // Without surfaceless support a context can only become current together with a surface. One
    // pixel is enough, since drawing goes to a framebuffer of its own.
    if (!display->surfaceless) {
        const EGLint pbufferAttributes[] = {EGL_WIDTH, 1, EGL_HEIGHT, 1, EGL_NONE};
        result->surface_ = eglCreatePbufferSurface(display->display, config, pbufferAttributes);
        if (result->surface_ == EGL_NO_SURFACE) return fail("cannot make an EGL pbuffer");
    }
    return result;
}

GLContext::~GLContext() {
    if (display_ == nullptr) return;
    // EGL puts off destroying a context that is still current, so it is released from this thread
    // first.
    if (isCurrent()) clearCurrent();
    if (surface_ != nullptr) eglDestroySurface(display_->display, surface_);
    if (context_ != nullptr) eglDestroyContext(display_->display, context_);
}

bool GLContext::makeCurrent() {
    const EGLSurface surface = surface_ != nullptr ? surface_ : EGL_NO_SURFACE;
    return eglMakeCurrent(display_->display, surface, surface, context_) == EGL_TRUE;
}

bool GLContext::isCurrent() const {
    return eglGetCurrentContext() == context_;
}

void GLContext::clearCurrent() {
    const EGLDisplay display = eglGetCurrentDisplay();
    if (display != EGL_NO_DISPLAY) eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
}

}  // namespace platform::media
