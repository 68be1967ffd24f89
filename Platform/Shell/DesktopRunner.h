#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Platform/Graphics/Color.h"
#include "Platform/Graphics/Geometry.h"

namespace platform {

class ApplicationDelegate;

// Shows the app in a resizable desktop window, opened at a size the display holds: the screen
// drawn by the Graphics renderer at the window's own pixels with its aspect kept, input mapped
// back to points, redrawn at the display's rate while something animates or changed; the left mouse button is a finger (a press and release is a tap, moving
// while pressed is a pan or swipe); typed text, backspace and return go to the first
// responder. Under tests and CI it runs on SDL's dummy video driver. Main thread only.
class DesktopRunner {
public:
    struct Options {
        Size screenSize{320, 568};
        double scale = 2;  // the screen's scale the app sees
        // Window pixels per point when it opens; 0 takes the setting `desktop.windowScale`,
        // else what the display holds (automaticWindowScale). The window is resizable.
        double windowScale = 0;
        std::string title = "Kindergarten";
    };
    // The largest quarter step at which the screen fits the display's usable area, never
    // below 1.
    static double automaticWindowScale(Size screen, Size usableArea);

    // Something that lives as long as the desktop session: the audio output device of the
    // media layer is meant to be one. Started after the window, stopped before it closes.
    class Service {
    public:
        virtual ~Service() = default;
        virtual bool start() = 0;
        virtual void stop() = 0;
    };

    DesktopRunner(std::shared_ptr<ApplicationDelegate> delegate, Options options);
    ~DesktopRunner();
    DesktopRunner(const DesktopRunner&) = delete;
    DesktopRunner& operator=(const DesktopRunner&) = delete;

    void addService(std::shared_ptr<Service> service);

    // Opens the window and launches the app; false with the reason when SDL cannot start.
    bool start(std::string* error = nullptr);
    // One turn: waits up to `maxWaitMs` for input, handles all of it, runs the main queue and
    // the layout pass, and draws a frame when something changed. False once the window closed.
    bool step(int maxWaitMs = 0);
    // Turns until the window closes; the wait of each turn is one display frame.
    int run();
    void requestQuit() { quit_ = true; }

    int framesDrawn() const { return frames_; }
    // The display's refresh rate (60 when the driver does not say).
    int refreshRate() const { return refreshRate_; }
    // For tests: the window's size (in the desktop's units), a pixel of the last frame drawn
    // (at a point of the screen), the frame's pixels per point, the window's id in events, and
    // a resize as a person's.
    Size windowSize() const;
    Color framePixel(Point point) const;
    double framePixelScale() const;
    std::uint32_t windowId() const;
    void resizeWindow(Size size);

    // A display to open a window on: DISPLAY or WAYLAND_DISPLAY set.
    static bool displayAvailable();

private:
    double chooseWindowScale() const;
    void handleEvents(int maxWaitMs);
    void draw();
    // Turns the window with the screen when the phone turned between portrait and landscape.
    void followScreenTurn();
    struct Impl;
    std::unique_ptr<Impl> impl_;
    std::shared_ptr<ApplicationDelegate> delegate_;
    Options options_;
    std::vector<std::shared_ptr<Service>> services_;
    bool started_ = false;
    bool quit_ = false;
    bool exposed_ = true;
    int frames_ = 0;
    int refreshRate_ = 60;
};

}  // namespace platform
