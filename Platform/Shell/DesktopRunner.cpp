/*
 * Runs the app in an SDL window: events become touches, scrolls and key commands, and the screen
 * is drawn into a canvas, copied to a texture and presented. start() builds the SDL objects,
 * starts the services, then launches the app; after that step() repeats events, queued work,
 * layout and, when something changed, drawing. The destructor undoes this in the opposite
 * direction. Everything goes through the main run loop, which start() binds to the calling thread,
 * so the runner belongs on that one thread.
 */
#include "Platform/Shell/DesktopRunner.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <optional>

#include "Platform/Core/Bundle.h"
#include "Platform/Core/Json.h"
#include "Platform/Core/RunLoop.h"
#include "Platform/Device/URLOpener.h"
#include "Platform/Graphics/Renderer.h"
#include "Platform/Shell/ScreenImage.h"
#include "Platform/UI/Application.h"
#include "Platform/UI/FrameClock.h"
#include "Platform/UI/KeyCommands.h"
#include "Platform/UI/SearchBar.h"
#include "Platform/UI/Screen.h"
#include "Platform/UI/UIDriver.h"
#include "Platform/UI/ViewController.h"
#include "Platform/UI/WheelScroll.h"
#include "Platform/UI/Window.h"

namespace platform {

namespace {

// Turns the device between portrait and landscape, as a person turns the phone.
constexpr SDL_Keycode kRotateKey = SDLK_F2;

void rotateDevice() {
    auto& app = Application::shared();
    // Any orientation other than portrait goes back to portrait, so repeated presses alternate
    // between two positions.
    app.rotateDevice(app.deviceOrientation == orientation::portrait ? orientation::landscapeLeft : orientation::portrait);
}

// Points of content a wheel's notch moves (touchpads report fractions of notches).
constexpr double kPointsPerWheelNotch = 40;

double wheelNotches(const SDL_MouseWheelEvent& wheel, bool horizontal) {
#if SDL_VERSION_ATLEAST(2, 0, 18)
    // From SDL 2.0.18 the event carries fractions of a notch; older versions give whole notches
    // only.
    return horizontal ? wheel.preciseX : wheel.preciseY;
#else
    return horizontal ? wheel.x : wheel.y;
#endif
}

// An empty result means the key is no command. The letters count only with Ctrl or the GUI key
// held; typed plainly they arrive as text input events instead.
std::optional<KeyCommand> keyCommandFor(const SDL_Keysym& key) {
    const bool command = key.mod & (KMOD_CTRL | KMOD_GUI);
    const bool shift = key.mod & KMOD_SHIFT;
    switch (key.sym) {
    case SDLK_TAB: return shift ? KeyCommand::previousField : KeyCommand::nextField;
    case SDLK_LEFT: return shift ? KeyCommand::selectLeft : KeyCommand::caretLeft;
    case SDLK_RIGHT: return shift ? KeyCommand::selectRight : KeyCommand::caretRight;
    case SDLK_UP: return shift ? KeyCommand::selectUp : KeyCommand::caretUp;
    case SDLK_DOWN: return shift ? KeyCommand::selectDown : KeyCommand::caretDown;
    case SDLK_HOME: return shift ? KeyCommand::selectToLineStart : KeyCommand::lineStart;
    case SDLK_END: return shift ? KeyCommand::selectToLineEnd : KeyCommand::lineEnd;
    case SDLK_ESCAPE:
    case SDLK_AC_BACK: return KeyCommand::back;
    case SDLK_a: return command ? std::optional(KeyCommand::selectAll) : std::nullopt;
    case SDLK_c: return command ? std::optional(KeyCommand::copy) : std::nullopt;
    case SDLK_x: return command ? std::optional(KeyCommand::cut) : std::nullopt;
    case SDLK_v: return command ? std::optional(KeyCommand::paste) : std::nullopt;
    default: return std::nullopt;
    }
}

// The app's pasteboard and the desktop's clipboard are one: a paste takes the desktop's text,
// a copy or cut gives it the app's.
void performWithClipboard(Window& window, KeyCommand command) {
    // The desktop's text is copied in before the command runs, so that the paste finds it. With no
    // text on the clipboard, the app's own pasteboard stays as it was.
    if (command == KeyCommand::paste && SDL_HasClipboardText()) {
        if (char* text = SDL_GetClipboardText()) {
            Pasteboard::general().string = text;
            // SDL allocates the returned text, and the caller must release it with SDL_free.
            SDL_free(text);
        }
    }
    bool done = performKeyCommand(window, command);
    // A copy or cut that was not carried out leaves the desktop's clipboard untouched.
    if (done && (command == KeyCommand::copy || command == KeyCommand::cut))
        SDL_SetClipboardText(Pasteboard::general().string.c_str());
}

}  // namespace

struct DesktopRunner::Impl {
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* texture = nullptr;
    std::unique_ptr<Renderer> canvas;
    bool sdlStarted = false;
    // True from a left press until its release, so that pointer motion without a press is not
    // passed on as a touch.
    bool pressed = false;

    // The screen drawn at the window's own pixels (its drawable, HiDPI included) with its aspect
    // kept: the canvas and its texture are made again whenever that size changes.
    bool fitCanvas(Size screen) {
        int pw = 0, ph = 0;
        // This size is in pixels, which can exceed the window's size on HiDPI displays. A window
        // with no area fails here, before anything is replaced.
        if (SDL_GetRendererOutputSize(renderer, &pw, &ph) != 0 || pw <= 0 || ph <= 0) return false;
        // The smaller ratio keeps the whole screen visible. A 320 by 480 screen on 800 by 960
        // pixels gives min(2.5, 2) = 2.
        double fit = std::min(pw / screen.width, ph / screen.height);
        // Scale alone cannot detect a turn: on 960 by 960 pixels, 320 by 480 and 480 by 320 both
        // fit at 2, but the widths 640 and 960 differ.
        if (canvas && canvas->scale() == fit && canvas->pixelWidth() == int(screen.width * fit)) return true;
        canvas = std::make_unique<Renderer>(screen, fit);
        if (texture) SDL_DestroyTexture(texture);
        texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, canvas->pixelWidth(),
                                    canvas->pixelHeight());
        return texture != nullptr;
    }

    ~Impl() {
        // Released in the reverse order of creation, since the texture belongs to the renderer and
        // the renderer to the window. The checks let a start() that failed halfway be cleaned up
        // too.
        if (texture) SDL_DestroyTexture(texture);
        if (renderer) SDL_DestroyRenderer(renderer);
        if (window) SDL_DestroyWindow(window);
        if (sdlStarted) SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
};

DesktopRunner::DesktopRunner(std::shared_ptr<ApplicationDelegate> delegate, Options options)
    : impl_(std::make_unique<Impl>()), delegate_(std::move(delegate)), options_(std::move(options)) {}

DesktopRunner::~DesktopRunner() {
    if (started_) {
        // Services stop in the reverse of their starting order, then the app terminates. The drain
        // runs what termination queued while the window still exists; impl_ is reset last.
        for (auto it = services_.rbegin(); it != services_.rend(); ++it) (*it)->stop();
        Application::shared().terminate();
        RunLoop::main().drain();
        URLOpener::shared().launcher = nullptr;
        SDL_StopTextInput();
    }
    impl_.reset();
}

void DesktopRunner::addService(std::shared_ptr<Service> service) { services_.push_back(std::move(service)); }

bool DesktopRunner::displayAvailable() {
    // A variable that is set but empty counts as not set.
    auto set = [](const char* name) {
        const char* v = std::getenv(name);
        return v && *v;
    };
    return set("DISPLAY") || set("WAYLAND_DISPLAY");
}

// An explicit option wins over the deployment setting, and both over the automatic choice. Values
// of zero or less are passed over, and a display whose bounds cannot be read gives 1.
double DesktopRunner::chooseWindowScale() const {
    if (options_.windowScale > 0) return options_.windowScale;
    if (auto configured = DeploymentSettings::number("desktop.windowScale"); configured && *configured > 0) return *configured;
    SDL_Rect usable;
    if (SDL_GetDisplayUsableBounds(0, &usable) != 0) return 1;
    return automaticWindowScale(options_.screenSize, {double(usable.w), double(usable.h)});
}

double DesktopRunner::automaticWindowScale(Size screen, Size usable) {
    // As large as the display's usable area holds, in quarter steps, at least the screen's
    // own size: about twice on a 1080-line display, three times on a 4K one.
    double fit = std::min(usable.width / screen.width, usable.height / screen.height);
    // A 320 by 480 screen in a usable 1920 by 1040 fits 2.17 times, and floor(8.67) / 4 gives 2.
    // In 300 by 400 the result would be 0.75, which the lower bound raises to 1.
    return std::max(1.0, std::floor(fit * 4) / 4);
}

bool DesktopRunner::start(std::string* error) {
    auto fail = [&](const std::string& what) {
        // SDL's error text is read right away, before another SDL call can replace it.
        if (error) *error = what + ": " + SDL_GetError();
        return false;
    };
    if (started_) return true;
    RunLoop::main().bindToCurrentThread();
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return fail("video");
    // Recorded at once so that the destructor balances the initialisation even if a later step
    // fails.
    impl_->sdlStarted = true;
    const double windowScale = chooseWindowScale();
    int w = int(options_.screenSize.width), h = int(options_.screenSize.height);
    impl_->window = SDL_CreateWindow(options_.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                     int(w * windowScale), int(h * windowScale),
                                     SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_RESIZABLE);
    if (!impl_->window) return fail("window");
    SDL_SetWindowMinimumSize(impl_->window, w / 2, h / 2);
    // Smoothing set before any texture is made (a texture keeps the quality it was made with),
    // for the frames SDL itself has to scale (a window between two sizes).
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "best");
    impl_->renderer = SDL_CreateRenderer(impl_->window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
    // Without an accelerated renderer the window still works through SDL's software one.
    if (!impl_->renderer) impl_->renderer = SDL_CreateRenderer(impl_->window, -1, SDL_RENDERER_SOFTWARE);
    if (!impl_->renderer) return fail("renderer");
    // Input arrives in points whatever the window's size and pixels are; the content keeps
    // its aspect, bars filling the rest.
    SDL_RenderSetLogicalSize(impl_->renderer, w, h);
    if (!impl_->fitCanvas(options_.screenSize)) return fail("texture");
    SDL_DisplayMode mode;
    // SDL reports a refresh rate of 0 when it is unknown; refreshRate_ then keeps its earlier
    // value.
    if (SDL_GetCurrentDisplayMode(SDL_GetWindowDisplayIndex(impl_->window), &mode) == 0 && mode.refresh_rate > 0)
        refreshRate_ = mode.refresh_rate;
    FrameClock::shared().setRefreshRate(refreshRate_);
    SDL_StartTextInput();

    // The services start once the window and renderer exist, and before the app launches, so the
    // app finds them in place.
    for (auto& s : services_)
        if (!s->start()) {
            if (error) *error = "a desktop service did not start";
            return false;
        }

    // The screen gets its size before the launch, because the app may lay out its first views from
    // it.
    Screen::main().configure(options_.screenSize, options_.scale);
    // Addresses the app opens: in the window a phone number shows the phone's dialling prompt.
    URLOpener::shared().launcher = [](const std::string& url) {
        URLOpener::showDiallingPrompt(url);
        return true;
    };
    URLOpener::shared().installAsApplicationHandler();
    started_ = true;
    Application::shared().launch(delegate_, Json::object());
    // Work queued by the launch runs before the first frame, so that frame already shows its
    // effect.
    RunLoop::main().drain();
    draw();
    return true;
}

// Only the first event is waited for, up to maxWaitMs; the rest are polled until the queue is
// empty, so one call handles a whole burst.
void DesktopRunner::handleEvents(int maxWaitMs) {
    auto window = Application::shared().keyWindow();
    UIDriver keyboard(window);
    SDL_Event e;
    bool have = maxWaitMs > 0 ? SDL_WaitEventTimeout(&e, maxWaitMs) : SDL_PollEvent(&e);
    while (have) {
        // Handling the previous event may have changed the key window, so it is looked up again
        // for each one.
        window = Application::shared().keyWindow();
        switch (e.type) {
        case SDL_QUIT:
            quit_ = true;
            break;
        case SDL_WINDOWEVENT:
            if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) impl_->fitCanvas(Screen::main().size());
            // The flag makes step() draw even if the app itself has changed nothing.
            if (e.window.event == SDL_WINDOWEVENT_EXPOSED || e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) exposed_ = true;
            if (e.window.event == SDL_WINDOWEVENT_CLOSE) quit_ = true;
            break;
        case SDL_MOUSEBUTTONDOWN:
            if (e.button.button == SDL_BUTTON_LEFT && window) {
                impl_->pressed = true;
                // SDL has already converted mouse event coordinates to the renderer's logical
                // size, so they are screen points here.
                window->touchDown({double(e.button.x), double(e.button.y)});
            }
            break;
        case SDL_MOUSEMOTION:
            if (impl_->pressed && window) window->touchMove({double(e.motion.x), double(e.motion.y)});
            break;
        case SDL_MOUSEBUTTONUP:
            // A release counts only after a press that was seen. The flag is cleared even when no
            // window is left to receive the touch, so later motion is not taken for a drag.
            if (e.button.button == SDL_BUTTON_LEFT && impl_->pressed) {
                impl_->pressed = false;
                if (window) window->touchUp({double(e.button.x), double(e.button.y)});
            }
            break;
        case SDL_MOUSEWHEEL:
            if (window) {
#if SDL_VERSION_ATLEAST(2, 26, 0)
                int x = e.wheel.mouseX, y = e.wheel.mouseY;
#else
                // Before SDL 2.26 a wheel event has no pointer position, so the current one is
                // asked for.
                int x = 0, y = 0;
                SDL_GetMouseState(&x, &y);
#endif
                double flip = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -1 : 1;
                // The wheel turned away from the person (positive y) shows what is above.
                scrollWheel(*window, {double(x), double(y)},
                            {flip * wheelNotches(e.wheel, true) * kPointsPerWheelNotch,
                             -flip * wheelNotches(e.wheel, false) * kPointsPerWheelNotch});
            }
            break;
        case SDL_TEXTINPUT:
            keyboard.type(e.text.text);
            break;
        case SDL_KEYDOWN:
            // The keys handled directly are tried before the command table. Plain characters match
            // nothing here and are left to SDL_TEXTINPUT, so they are not entered twice.
            if (e.key.keysym.sym == kRotateKey) rotateDevice();
            else if (e.key.keysym.sym == SDLK_BACKSPACE) keyboard.deleteBackward();
            else if (e.key.keysym.sym == SDLK_RETURN || e.key.keysym.sym == SDLK_KP_ENTER) keyboard.pressReturn();
            else if (auto command = keyCommandFor(e.key.keysym); command && window) performWithClipboard(*window, *command);
            break;
        default:
            break;
        }
        // A gesture's touches are handled one event at a time, with the queue run in between.
        RunLoop::main().drain();
        have = SDL_PollEvent(&e);
    }
}

void DesktopRunner::followScreenTurn() {
    const Size screen = Screen::main().size();
    // The canvas remembers the screen size it was made for, so a difference means the screen has
    // turned since the last frame.
    if (!impl_->canvas || impl_->canvas->size() == screen) return;
    // The phone turned between portrait and landscape: so does the window, at its own scale.
    int w = 0, h = 0;
    // The size is read before the minimum is changed, because setting a minimum can itself resize
    // the window.
    SDL_GetWindowSize(impl_->window, &w, &h);
    // The new minimum comes first, or the old one would limit the turned window: with a portrait
    // minimum of 160 by 240, a 200 by 300 window could not become 300 by 200.
    SDL_SetWindowMinimumSize(impl_->window, int(screen.width / 2), int(screen.height / 2));
    // Width and height change places, so a window of 640 by 960 becomes 960 by 640.
    SDL_SetWindowSize(impl_->window, h, w);
    SDL_RenderSetLogicalSize(impl_->renderer, int(screen.width), int(screen.height));
    impl_->fitCanvas(screen);
    exposed_ = true;
}

void DesktopRunner::draw() {
    // This comes first because it may replace both the canvas and the texture used below.
    followScreenTurn();
    renderScreen(*impl_->canvas);
    SDL_UpdateTexture(impl_->texture, nullptr, impl_->canvas->argbPixels(), impl_->canvas->argbStride());
    // Clearing also repaints the bars beside the content, which the copy does not cover.
    SDL_RenderClear(impl_->renderer);
    SDL_RenderCopy(impl_->renderer, impl_->texture, nullptr, nullptr);
    SDL_RenderPresent(impl_->renderer);
    exposed_ = false;
    ++frames_;
}

// Layout follows the events and queued work so that the frame reflects both. A result of false
// means that the runner has not started or has been asked to quit.
bool DesktopRunner::step(int maxWaitMs) {
    if (!started_ || quit_) return false;
    handleEvents(maxWaitMs);
    RunLoop::main().drain();
    if (auto w = Application::shared().keyWindow()) w->layoutPass();
    // Asked every turn, so that the frame after an animation's end draws its end state.
    bool animationFrame = FrameClock::shared().needsFrame();
    // The frame clock's answer is fetched beforehand: asked inside this condition, it would be
    // skipped whenever exposed_ is already true.
    if (exposed_ || animationFrame || screenHasChanges()) draw();
    return !quit_;
}

int DesktopRunner::run() {
    std::string error;
    if (!start(&error)) {
        SDL_Log("%s", error.c_str());
        return 1;
    }
    // The wait for events is about one frame: 60 Hz gives 16 ms and 144 Hz gives 6. The inner
    // bound prevents division by zero, the outer keeps the wait at 1 ms or more.
    int frameMs = std::max(1, 1000 / std::max(1, refreshRate_));
    while (step(frameMs)) {
    }
    return 0;
}

// The size is in window units, not pixels, and is zero by zero before a window exists.
Size DesktopRunner::windowSize() const {
    int w = 0, h = 0;
    if (impl_->window) SDL_GetWindowSize(impl_->window, &w, &h);
    return {double(w), double(h)};
}

double DesktopRunner::framePixelScale() const { return impl_->canvas ? impl_->canvas->scale() : 0; }

std::uint32_t DesktopRunner::windowId() const { return impl_->window ? SDL_GetWindowID(impl_->window) : 0; }

void DesktopRunner::resizeWindow(Size size) {
    if (impl_->window) SDL_SetWindowSize(impl_->window, int(size.width), int(size.height));
}

Color DesktopRunner::framePixel(Point point) const {
    if (!impl_->canvas) return Color::clear();
    double s = impl_->canvas->scale();
    // The pixel comes from the canvas, not from the window. The point is scaled and truncated: at
    // scale 2, (10.4, 5) reads pixel (20, 10).
    return impl_->canvas->image().pixelAt(int(point.x * s), int(point.y * s));
}

}  // namespace platform
