#pragma once

#include <iosfwd>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Graphics/Geometry.h"

namespace platform {

class UIDriver;
class ViewController;

// A UI script: one action a line, either words ("tap text=\"Next\"") or a JSON object
// ({"action":"tap","text":"Next"}). Blank lines and lines starting with "#" are skipped.
//
//   find <view>                         the view must be shown
//   tap <view> [count=N] | tap at=X,Y
//   longpress <view> [seconds=S]
//   type "text" [<view>]                into the first responder (tapping the view first)
//   return                              the return key of the first responder
//   clear [<view>]                      the delete key until the text input is empty (tapping the view first)
//   swipe left|right|up|down <view>
//   drag from=X,Y to=X,Y [seconds=S]
//   pull <view>                         pull to refresh the view's scroll view
//   scroll <view> by=DX,DY
//   spin <view> rows=N [component=C]   a picker's wheel by N rows (negative: back), settled
//   rotate portrait|upside-down|landscape-left|landscape-right    turn the device
//   wait S                              seconds of the clock (virtual in tests)
//   wait-text "text" [timeout=S]        until the text shows (default 5 s)
//   wait-gone "text" [timeout=S]        until the text no longer shows (default 5 s)
//   screenshot <file>                   PNG of the screen
//   dump [<file>]                       the view tree as indented text
//   open ClassName                      a screen the app makes by its class name, pushed on
//                                       the front-most navigation controller
//
// A <view> is one of tag=N, text="...", label="..." (accessibility label) or path=0/1/2
// (subview indices from the window). In JSON the same keys are members; points are "X,Y" or
// [X, Y]; the text to type or wait for is "value", output files "file".
struct ScriptAction {
    enum class Kind { find, tap, longPress, type, pressReturn, clear, swipe, drag, pull, scroll, spin, rotate, wait, waitText, waitGone, screenshot, dump, open };
    struct Selector {
        enum class By { none, tag, text, label, path };
        By by = By::none;
        std::string value;
    };
    Kind kind = Kind::wait;
    int line = 0;
    Selector view;
    std::optional<Point> at;  // tap at a point
    Point from, to, by;
    std::string value;  // text to type or wait for; swipe direction; class name to open
    std::string file;
    double seconds = 0;
    int count = 1;
    int component = 0;  // a picker's wheel
    int rows = 0;
};

struct ScriptError {
    int line = 0;
    std::string message;
    std::string describe() const { return "line " + std::to_string(line) + ": " + message; }
};

// Parses a whole script; a malformed line gives its error, naming the line, and no actions.
struct ParsedScript {
    std::vector<ScriptAction> actions;
    std::optional<ScriptError> error;
};
ParsedScript parseScript(const std::string& text);
// One line (numbered `line`); empty optional for a blank or comment line.
std::optional<ScriptAction> parseScriptLine(const std::string& text, int line, ScriptError* error);

// Runs actions through the UI driver, the same one tests use. Relative output files are
// written under `outputFolder`; dumps without a file go to `dumpOut`. Stops at the first
// action that fails (view not found, text not shown, file not written) and names its line.
struct ScriptResult {
    bool ok = true;
    std::optional<ScriptError> error;
    std::vector<std::string> writtenFiles;
};
struct ScriptRunOptions {
    std::string outputFolder = ".";
    std::ostream* dumpOut = nullptr;
    // The screens "open" may push: a new screen of the class, or null for an unknown class.
    std::function<std::shared_ptr<ViewController>(const std::string& className)> makeScreen;
};
ScriptResult runScript(const std::vector<ScriptAction>& actions, UIDriver& driver, const ScriptRunOptions& options = {});

}  // namespace platform
