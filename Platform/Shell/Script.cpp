/*
 * Turns script text into checked actions and plays them through a UIDriver. A line is split into a
 * verb, named arguments and bare arguments, either from words or from a JSON object, and both
 * forms go through build, which checks them against the verb table and fills a ScriptAction.
 * runScript looks up an action's view just before acting, so a view brought up by an earlier
 * action can be found. It relies on the checks made while parsing: tags, directions and
 * orientation names are converted there without being checked again, so actions made by hand must
 * keep the same rules.
 */
#include "Platform/Shell/Script.h"

#include <charconv>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <ostream>
#include <set>
#include <sstream>

#include "Platform/Core/Json.h"
#include "Platform/Shell/ScreenImage.h"
#include "Platform/UI/Application.h"
#include "Platform/UI/NavigationController.h"
#include "Platform/UI/ScrollView.h"
#include "Platform/UI/UIDriver.h"
#include "Platform/UI/ViewController.h"
#include "Platform/UI/Window.h"

namespace platform {
namespace {

using Kind = ScriptAction::Kind;
using By = ScriptAction::Selector::By;

// One row of the grammar. build reads from it which options a verb takes and whether a view is
// refused, allowed or required; a rule that ties several options together belongs in build's
// switch instead.
struct Verb {
    const char* name;
    Kind kind;
    const char* positional;  // the key a bare argument fills, or nullptr
    // The positional key must be listed here too, because a bare argument is stored under that
    // name and then passes the same check as a named one.
    std::set<std::string> keys;  // allowed keys besides the view's
    int view;                // 0: none, 1: optional, 2: required
};

// A new verb needs a row here, a case in runScript and, if it has defaults or needed options, a
// case in build. Tap has an optional view only because at=X,Y can replace it; build demands
// exactly one of the two.
const std::vector<Verb>& verbs() {
    static const std::vector<Verb> list = {
        {"find", Kind::find, nullptr, {}, 2},
        {"tap", Kind::tap, nullptr, {"count", "at"}, 1},
        {"longpress", Kind::longPress, nullptr, {"seconds"}, 2},
        {"type", Kind::type, "value", {"value"}, 1},
        {"return", Kind::pressReturn, nullptr, {}, 0},
        {"clear", Kind::clear, nullptr, {}, 1},
        {"swipe", Kind::swipe, "direction", {"direction"}, 2},
        {"drag", Kind::drag, nullptr, {"from", "to", "seconds"}, 0},
        {"pull", Kind::pull, nullptr, {}, 2},
        {"scroll", Kind::scroll, nullptr, {"by"}, 2},
        {"spin", Kind::spin, nullptr, {"rows", "component"}, 2},
        {"rotate", Kind::rotate, "orientation", {"orientation"}, 0},
        {"wait", Kind::wait, "seconds", {"seconds"}, 0},
        {"wait-text", Kind::waitText, "value", {"value", "timeout"}, 0},
        {"wait-gone", Kind::waitGone, "value", {"value", "timeout"}, 0},
        {"screenshot", Kind::screenshot, "file", {"file"}, 0},
        {"dump", Kind::dump, "file", {"file"}, 0},
        {"open", Kind::open, "value", {"value"}, 0},
    };
    return list;
}

// Shared by build, which refuses other names, and runScript, which looks the name up with at(); a
// name added here is accepted by both.
const std::map<std::string, unsigned>& orientationNames() {
    static const std::map<std::string, unsigned> names = {{"portrait", orientation::portrait},
                                                          {"upside-down", orientation::portraitUpsideDown},
                                                          {"landscape-left", orientation::landscapeLeft},
                                                          {"landscape-right", orientation::landscapeRight}};
    return names;
}

// These keys are recognised before a verb's own options, so the verb table does not list them.
const std::map<std::string, By>& selectorKeys() {
    static const std::map<std::string, By> keys = {{"tag", By::tag}, {"text", By::text}, {"label", By::label}, {"path", By::path}};
    return keys;
}

// The form that words and JSON have in common. The named pairs are kept in a list rather than a
// map so that a repeated key survives until build can report it.
struct Fields {
    std::string verb;
    std::vector<std::pair<std::string, std::string>> named;
    std::vector<std::string> positional;
};

// Returns false in every case, so a caller can report and leave in one statement. A null error is
// allowed and just drops the message.
bool fail(ScriptError* error, int line, std::string message) {
    if (error) *error = {line, std::move(message)};
    return false;
}

// Reads a quoted text starting at s[i] == '"'; i ends after the closing quote.
bool readQuoted(const std::string& s, std::size_t& i, std::string& out, int line, ScriptError* error) {
    ++i;
    out.clear();
    while (i < s.size()) {
        char c = s[i++];
        if (c == '"') return true;
        if (c == '\\') {
            // A backslash as the last character has nothing to escape, so it leaves the loop and
            // is reported as an unterminated quote.
            if (i >= s.size()) break;
            char e = s[i++];
            if (e == 'n') out += '\n';
            else if (e == 't') out += '\t';
            else if (e == '"' || e == '\\') out += e;
            else return fail(error, line, std::string("unknown escape \\") + e);
        } else {
            out += c;
        }
    }
    return fail(error, line, "unterminated quote");
}

// Splits a line at blanks outside quotes: swipe left text="Row 1" gives the verb swipe, the bare
// argument left and the pair text, Row 1. A carriage return counts as a blank, so lines ending in
// CR LF parse like the others.
bool tokenize(const std::string& s, Fields& f, int line, ScriptError* error) {
    std::size_t i = 0;
    auto skipSpace = [&] {
        while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\r')) ++i;
    };
    skipSpace();
    while (i < s.size() && s[i] != ' ' && s[i] != '\t' && s[i] != '\r') f.verb += s[i++];
    for (skipSpace(); i < s.size(); skipSpace()) {
        std::string word;
        if (s[i] == '"') {
            if (!readQuoted(s, i, word, line, error)) return false;
            f.positional.push_back(word);
            continue;
        }
        // The name also stops at a quote, so that abc"d" is reported as an error instead of being
        // taken as one word or two.
        std::string key;
        while (i < s.size() && s[i] != ' ' && s[i] != '\t' && s[i] != '=' && s[i] != '"' && s[i] != '\r') key += s[i++];
        if (i < s.size() && s[i] == '=') {
            ++i;
            // An unquoted value runs to the next blank, so text=a=b gives the value a=b. Nothing
            // after the equals sign gives an empty value, which is left for build to judge.
            std::string value;
            if (i < s.size() && s[i] == '"') {
                if (!readQuoted(s, i, value, line, error)) return false;
            } else {
                while (i < s.size() && s[i] != ' ' && s[i] != '\t' && s[i] != '\r') value += s[i++];
            }
            if (key.empty()) return fail(error, line, "missing name before \"=\"");
            f.named.emplace_back(key, value);
        } else if (i < s.size() && s[i] == '"') {
            return fail(error, line, "unexpected quote after \"" + key + "\"");
        } else {
            f.positional.push_back(key);
        }
    }
    return true;
}

// Flattens the object's members to the same strings the word form gives, so build needs no second
// set of checks. Bare arguments do not exist here: what words may leave unnamed, such as the
// direction of a swipe, has to be a named member.
bool fromJson(const std::string& s, Fields& f, int line, ScriptError* error) {
    auto parsed = json::parse(s);
    if (!parsed || !parsed->is_object()) return fail(error, line, "not a JSON object");
    for (auto it = parsed->begin(); it != parsed->end(); ++it) {
        const std::string& key = it.key();
        const Json& v = it.value();
        std::string text;
        if (v.is_string()) {
            text = v.get<std::string>();
        } else if (v.is_number()) {
            text = json::describe(v);
        } else if (v.is_array() && v.size() == 2 && v[0].is_number() && v[1].is_number()) {
            // A pair of numbers becomes the text parsePoint reads: [0,300] turns into 0,300.
            text = json::describe(v[0]) + "," + json::describe(v[1]);
        } else {
            return fail(error, line, "\"" + key + "\" has an unusable value");
        }
        if (key == "action") f.verb = text;
        else f.named.emplace_back(key, text);
    }
    if (f.verb.empty()) return fail(error, line, "no \"action\"");
    return true;
}

// The whole text, and nothing else, is the number.
template <class T>
bool parseWhole(const std::string& text, T& out) {
    if (text.empty()) return false;
    // from_chars skips no leading blanks and takes no plus sign, and the end check refuses
    // anything left over, so both +5 and 12a fail. A number too large for T fails through the
    // error code.
    auto r = std::from_chars(text.data(), text.data() + text.size(), out);
    return r.ec == std::errc() && r.ptr == text.data() + text.size();
}

// from_chars also reads nan and inf. They are refused here because NaN would slip through range
// checks such as a.seconds < 0 || a.seconds > 3600, where both comparisons are false.
bool parseNumber(const std::string& text, double& out) { return parseWhole(text, out) && std::isfinite(out); }
bool parseInt(const std::string& text, int& out) { return parseWhole(text, out); }

// Splits at the first comma, so 1,2,3 fails because 2,3 is not a number. A blank after the comma
// fails too.
bool parsePoint(const std::string& text, Point& out) {
    auto comma = text.find(',');
    if (comma == std::string::npos) return false;
    return parseNumber(text.substr(0, comma), out.x) && parseNumber(text.substr(comma + 1), out.y);
}

bool validPath(const std::string& path) {
    if (path.empty()) return false;
    std::stringstream in(path);
    std::string part;
    while (std::getline(in, part, '/')) {
        // At most six digits a part keeps an index at 999999 or below, well inside the range of an
        // int. An empty part comes from a leading or doubled slash.
        if (part.empty() || part.size() > 6) return false;
        for (char c : part)
            if (c < '0' || c > '9') return false;
    }
    // getline yields no empty last part for 0/1/, so the loop alone would accept a trailing slash.
    return path.back() != '/';
}

// Checks run from the general to the particular: the verb, repeated keys, surplus bare arguments,
// each option by itself, then what the verb needs as a whole. The first failure is the one
// reported. On failure the action may be half filled, and parseScriptLine throws it away.
bool build(const Fields& f, int line, ScriptAction& a, ScriptError* error) {
    const Verb* verb = nullptr;
    for (auto& v : verbs())
        if (f.verb == v.name) verb = &v;
    if (!verb) return fail(error, line, "unknown action \"" + f.verb + "\"");
    a = ScriptAction{};
    a.kind = verb->kind;
    a.line = line;
    // Sorted by key, so when several options are wrong the error names the alphabetically first,
    // not the first on the line.
    std::map<std::string, std::string> named;
    auto put = [&](const std::string& key, const std::string& value) {
        if (!named.emplace(key, value).second) return fail(error, line, "\"" + key + "\" given twice");
        return true;
    };
    for (auto& [k, v] : f.named)
        if (!put(k, v)) return false;
    if (f.positional.size() > (verb->positional ? 1u : 0u))
        return fail(error, line, "unexpected argument \"" + f.positional.back() + "\" for " + verb->name);
    // The bare argument joins the named ones under the verb's key, so wait 2 seconds=3 is refused
    // as given twice.
    if (!f.positional.empty() && !put(verb->positional, f.positional[0])) return false;

    for (auto& [key, value] : named) {
        auto sel = selectorKeys().find(key);
        if (sel != selectorKeys().end()) {
            if (verb->view == 0) return fail(error, line, std::string(verb->name) + " takes no view");
            // Repeats of one key were refused above, so a second selector here is of another kind,
            // such as tag with text.
            if (a.view.by != By::none) return fail(error, line, "more than one view given");
            a.view = {sel->second, value};
            if (sel->second == By::tag) {
                // The number itself is dropped and the text kept. The check is what lets resolve
                // call std::stoi on that text later without an exception.
                int tag;
                if (!parseInt(value, tag)) return fail(error, line, "tag \"" + value + "\" is not a whole number");
            }
            if (sel->second == By::path && !validPath(value)) return fail(error, line, "path \"" + value + "\" is not like 0/1/2");
            continue;
        }
        if (!verb->keys.count(key)) return fail(error, line, "unknown option \"" + key + "\" for " + verb->name);
        if (key == "count") {
            if (!parseInt(value, a.count) || a.count < 1 || a.count > 10) return fail(error, line, "count must be 1 to 10");
        } else if (key == "seconds" || key == "timeout") {
            // Both options share one field, which works because no verb in the table accepts the
            // two together.
            if (!parseNumber(value, a.seconds) || a.seconds < 0 || a.seconds > 3600)
                return fail(error, line, key + " must be 0 to 3600 seconds");
        } else if (key == "at" || key == "from" || key == "to" || key == "by") {
            Point p;
            if (!parsePoint(value, p)) return fail(error, line, key + " must be X,Y");
            if (key == "at") a.at = p;
            else if (key == "from") a.from = p;
            else if (key == "to") a.to = p;
            else a.by = p;
        } else if (key == "component") {
            if (!parseInt(value, a.component) || a.component < 0 || a.component > 20) return fail(error, line, "component must be 0 to 20");
        } else if (key == "rows") {
            if (!parseInt(value, a.rows) || a.rows == 0 || std::abs(a.rows) > 1000)
                return fail(error, line, "rows must be a whole number from -1000 to 1000, not 0");
        } else if (key == "file") {
            a.file = value;
        } else {  // value, direction, orientation
            a.value = value;
        }
    }

    // From here on the options are judged together. Defaults depend on whether a key was given,
    // not on its value, so longpress with seconds=0 keeps 0 and is not raised to 1.
    bool hasView = a.view.by != By::none;
    switch (a.kind) {
    case Kind::tap:
        // The two flags are equal when both a view and a point were given or when neither was;
        // both cases are errors.
        if (hasView == a.at.has_value()) return fail(error, line, "tap needs a view or at=X,Y (one of them)");
        break;
    case Kind::longPress:
        if (!named.count("seconds")) a.seconds = 1.0;
        break;
    case Kind::type:
        // Only the presence of the text is tested, so typing an empty text is accepted. The file
        // of a screenshot and the class name of open must not be empty.
        if (!named.count("value")) return fail(error, line, "type needs the text");
        break;
    case Kind::swipe:
        if (a.value != "left" && a.value != "right" && a.value != "up" && a.value != "down")
            return fail(error, line, "swipe needs left, right, up or down");
        break;
    case Kind::drag:
        if (!named.count("from") || !named.count("to")) return fail(error, line, "drag needs from=X,Y and to=X,Y");
        if (!named.count("seconds")) a.seconds = 0.3;
        break;
    case Kind::scroll:
        if (!named.count("by")) return fail(error, line, "scroll needs by=DX,DY");
        break;
    case Kind::spin:
        if (!named.count("rows")) return fail(error, line, "spin needs rows=N");
        break;
    case Kind::rotate:
        // A missing orientation leaves the value empty, which is not a known name, so this one
        // test covers both mistakes. The swipe check works the same way.
        if (!orientationNames().count(a.value))
            return fail(error, line, "rotate needs portrait, upside-down, landscape-left or landscape-right");
        break;
    case Kind::wait:
        if (!named.count("seconds")) return fail(error, line, "wait needs seconds");
        break;
    case Kind::waitText:
    case Kind::waitGone:
        if (!named.count("value")) return fail(error, line, std::string(verb->name) + " needs the text");
        if (!named.count("timeout")) a.seconds = 5;
        break;
    case Kind::screenshot:
        if (a.file.empty()) return fail(error, line, "screenshot needs a file");
        break;
    case Kind::open:
        if (a.value.empty()) return fail(error, line, "open needs a class name");
        break;
    default:
        break;
    }
    // Comes after the switch, so a verb's own complaint wins: spin alone is told about rows, spin
    // rows=2 about the view.
    if (verb->view == 2 && !hasView) return fail(error, line, std::string(verb->name) + " needs a view (tag=, text=, label= or path=)");
    return true;
}

}  // namespace

// A skipped line and a bad line both return nullopt; only the error tells them apart. A skipped
// line leaves it untouched, so the caller should pass a fresh one and number lines from 1.
std::optional<ScriptAction> parseScriptLine(const std::string& text, int line, ScriptError* error) {
    std::size_t start = text.find_first_not_of(" \t\r");
    if (start == std::string::npos || text[start] == '#') return std::nullopt;
    Fields f;
    // Only an opening brace selects JSON. A line such as [1,2] is read as words and fails as an
    // unknown action.
    bool ok = text[start] == '{' ? fromJson(text.substr(start), f, line, error) : tokenize(text.substr(start), f, line, error);
    ScriptAction a;
    if (!ok || !build(f, line, a, error)) return std::nullopt;
    if (error) *error = {};
    return a;
}

ParsedScript parseScript(const std::string& text) {
    ParsedScript out;
    std::istringstream in(text);
    std::string lineText;
    int line = 0;
    while (std::getline(in, lineText)) {
        ++line;
        ScriptError error;
        auto action = parseScriptLine(lineText, line, &error);
        if (action) {
            out.actions.push_back(std::move(*action));
        } else if (error.line != 0) {
            // Actions already parsed are dropped, so a script with one bad line runs nothing at
            // all instead of stopping halfway.
            out.actions.clear();
            out.error = error;
            return out;
        }
    }
    return out;
}

namespace {

// Returns null when the driver finds nothing or no selector is set; runScript asks only when one
// is set and turns null into an error.
std::shared_ptr<View> resolve(UIDriver& driver, const ScriptAction::Selector& s) {
    switch (s.by) {
    case By::tag: return driver.findByTag(std::stoi(s.value));
    case By::text: return driver.findByText(s.value);
    case By::label: return driver.findByAccessibilityLabel(s.value);
    case By::path: return driver.findByPath(s.value);
    case By::none: break;
    }
    return nullptr;
}

// Writes the selector the way a script does, so an error message can be matched with its line.
std::string describeSelector(const ScriptAction::Selector& s) {
    switch (s.by) {
    case By::tag: return "tag=" + s.value;
    case By::text: return "text=\"" + s.value + "\"";
    case By::label: return "label=\"" + s.value + "\"";
    case By::path: return "path=" + s.value;
    case By::none: break;
    }
    return "";
}

// Starts with the view itself and climbs, so a script may name a row or label inside a list and
// still reach the nearest enclosing scroll view.
std::shared_ptr<ScrollView> scrollViewOf(std::shared_ptr<View> view) {
    for (; view; view = view->superview())
        if (auto s = std::dynamic_pointer_cast<ScrollView>(view)) return s;
    return nullptr;
}

// The navigation controller at the front of the key window: through presented controllers, the
// tops of navigation controllers and the children whose views are shown.
std::shared_ptr<NavigationController> frontNavigation() {
    auto window = Application::shared().keyWindow();
    std::shared_ptr<ViewController> controller = window ? window->rootViewController() : nullptr;
    std::shared_ptr<NavigationController> front;
    while (controller) {
        // A presented controller is followed before anything else, so a navigation controller
        // underneath it is not searched further.
        if (auto presented = controller->presentedViewController()) {
            controller = presented;
        } else if (auto navigation = std::dynamic_pointer_cast<NavigationController>(controller)) {
            // Remembered but not final: the walk goes on into its top controller, and a navigation
            // controller found deeper replaces this one.
            front = navigation;
            controller = navigation->topViewController();
        } else {
            std::shared_ptr<ViewController> shown;
            // The loop does not stop at a match, so the last shown child wins. With no shown child
            // the outer walk ends and the last navigation controller seen is returned.
            for (const auto& child : controller->childViewControllers())
                if (child->isViewLoaded() && child->view()->window() && !child->view()->isHidden()) shown = child;
            controller = shown;
        }
    }
    return front;
}

std::string outputPath(const ScriptRunOptions& options, const std::string& file) {
    std::filesystem::path p(file);
    if (p.is_relative()) p = std::filesystem::path(options.outputFolder) / p;
    std::error_code ec;
    // An error while making the folders is ignored here; the caller notices when the file itself
    // cannot be written.
    if (p.has_parent_path()) std::filesystem::create_directories(p.parent_path(), ec);
    return p.string();
}

}  // namespace

ScriptResult runScript(const std::vector<ScriptAction>& actions, UIDriver& driver, const ScriptRunOptions& options) {
    ScriptResult result;
    // Returns a copy of the result so far, so files written before the failing action stay listed.
    auto failWith = [&](const ScriptAction& a, std::string message) {
        result.ok = false;
        result.error = ScriptError{a.line, std::move(message)};
        return result;
    };
    for (const auto& a : actions) {
        std::shared_ptr<View> view;
        if (a.view.by != By::none) {
            view = resolve(driver, a.view);
            if (!view) return failWith(a, "no view with " + describeSelector(a.view));
        }
        switch (a.kind) {
        case Kind::find:
            break;
        case Kind::tap:
            if (a.at) driver.tapAt(*a.at, a.count);
            else if (!driver.tap(view, a.count)) return failWith(a, "the view is not in a window");
            break;
        case Kind::longPress:
            if (!driver.longPress(view, a.seconds)) return failWith(a, "the view is not in a window");
            break;
        case Kind::type:
            // The tap is there to give the view the focus, since typing goes to whatever holds it.
            // Without a view the text goes to the input already focused.
            if (view && !driver.tap(view)) return failWith(a, "the view is not in a window");
            if (!driver.type(a.value)) return failWith(a, "no text input has the focus");
            break;
        case Kind::pressReturn:
            if (!driver.pressReturn()) return failWith(a, "the return key was not taken");
            break;
        case Kind::clear:
            if (view && !driver.tap(view)) return failWith(a, "the view is not in a window");
            if (!driver.clearText()) return failWith(a, "no text input has the focus");
            break;
        case Kind::swipe: {
            using D = UIDriver::Direction;
            // Down is what remains after the other three, because build let no other word through.
            D d = a.value == "left" ? D::left : a.value == "right" ? D::right : a.value == "up" ? D::up : D::down;
            if (!driver.swipe(view, d)) return failWith(a, "the view is not in a window");
            break;
        }
        case Kind::drag:
            driver.drag(a.from, a.to, a.seconds);
            break;
        case Kind::pull:
        case Kind::scroll: {
            auto scrollView = scrollViewOf(view);
            if (!scrollView) return failWith(a, "no scroll view at " + describeSelector(a.view));
            if (a.kind == Kind::pull) driver.pullToRefresh(scrollView);
            else driver.scroll(scrollView, a.by);
            break;
        }
        case Kind::spin:
            // The cast needs a component that is not negative, which build ensures by limiting it
            // to 0 to 20.
            if (!driver.spin(view, std::size_t(a.component), a.rows))
                return failWith(a, "no picker wheel " + std::to_string(a.component) + " at " + describeSelector(a.view));
            break;
        case Kind::rotate:
            // at() throws for an unknown name; build has already refused those.
            driver.rotate(orientationNames().at(a.value));
            break;
        case Kind::wait:
            driver.wait(a.seconds);
            break;
        case Kind::waitText:
            if (!driver.waitUntilTextShown(a.value, a.seconds))
                return failWith(a, "\"" + a.value + "\" did not show within " + json::describe(Json(a.seconds)) + " s");
            break;
        case Kind::waitGone:
            if (!driver.waitUntilTextGone(a.value, a.seconds))
                return failWith(a, "\"" + a.value + "\" still showed after " + json::describe(Json(a.seconds)) + " s");
            break;
        case Kind::screenshot: {
            // Settled before the picture is taken, so it does not catch a transition halfway.
            driver.settle();
            std::string path = outputPath(options, a.file);
            if (!writeScreenshot(path)) return failWith(a, "could not write " + path);
            result.writtenFiles.push_back(path);
            break;
        }
        case Kind::open: {
            // An unset makeScreen is treated like an unknown class, because calling an empty
            // std::function would throw.
            auto screen = options.makeScreen ? options.makeScreen(a.value) : nullptr;
            if (!screen) return failWith(a, "no screen of the class " + a.value);
            auto navigation = frontNavigation();
            if (!navigation) return failWith(a, "no navigation controller to push " + a.value + " on");
            navigation->pushViewController(screen, true);
            // The push is animated, so the driver settles before the next action looks for its
            // view.
            driver.settle();
            break;
        }
        case Kind::dump: {
            std::string tree = driver.dumpTree();
            if (a.file.empty()) {
                // With neither a file nor a stream the tree is dropped and the action still
                // succeeds.
                if (options.dumpOut) *options.dumpOut << tree;
            } else {
                std::string path = outputPath(options, a.file);
                std::ofstream out(path, std::ios::binary | std::ios::trunc);
                out << tree;
                // One test after writing also covers a file that did not open, since output to a
                // failed stream does nothing and leaves it failed.
                if (!out) return failWith(a, "could not write " + path);
                result.writtenFiles.push_back(path);
            }
            break;
        }
        }
    }
    return result;
}

}  // namespace platform
