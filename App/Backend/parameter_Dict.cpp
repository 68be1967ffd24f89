/*
 * Builds the flat set of string fields that goes with backend requests and keeps it in the user
 * defaults under one key. Each update reads or receives a whole dictionary, changes a few keys and
 * writes the whole back, so the last writer wins. A login starts with prepareLoginRequest, whose
 * result the caller holds until the answer comes. It then goes to storeLogin, or to
 * storeBranchAccountLogin followed by storeBranchPick.
 */
#include "App/Backend/parameter_Dict.h"

#include <cstdio>
#include <random>

#include "Platform/Core/Bundle.h"
#include "Platform/Core/Crypto.h"
#include "Platform/Core/Json.h"
#include "Platform/Core/UserDefaults.h"
#include "Platform/UI/Screen.h"

namespace {

// Rounds to a whole number with no decimal point, so 640.0 becomes "640".
std::string pixels(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.0f", value);
    return text;
}

}  // namespace

platform::Json parameter_Dict::getGeneralParameters(int) {
    const auto& screen = platform::Screen::main();
    ClientFacts facts;
    // Bounds are in points and the scale turns them into pixels: 320 points at scale 2 give 640.
    facts.pixelWidth = screen.bounds().size.width * screen.scale();
    facts.pixelHeight = screen.bounds().size.height * screen.scale();
    facts.systemVersion = platform::Device::current().systemVersion;
    return getGeneralParameters(facts);
}

platform::Json parameter_Dict::getGeneralParameters(const ClientFacts& facts) {
    platform::Json dict = platform::Json::object();
    dict["si"] = "iOS";
    dict["vi"] = "1.0.0.0";
    dict["ci"] = "1001";
    dict["oi"] = "22";
    dict["ni"] = "";
    dict["vt"] = "0";
    dict["ui"] = "765";
    dict["up"] = "";
    dict["un"] = "";
    dict["vn"] = "1.0.0.0";
    dict["tm"] = "";
    dict["us"] = "";
    // With no uuid in the facts, two calls give two different values here.
    dict["me"] = facts.uuid.empty() ? platform::makeUuidString() : facts.uuid;
    dict["pn"] = "";
    dict["ms"] = "";
    dict["nt"] = "3G";
    dict["lc"] = "";
    dict["ce"] = "";
    dict["ln"] = "";
    dict["lo"] = "";
    dict["la"] = "";
    dict["lg"] = "简体中文";
    dict["cr"] = "1";
    dict["pr"] = "";
    dict["ct"] = "";
    dict["co"] = "";
    dict["st"] = "";
    dict["ov"] = "iOS" + facts.systemVersion;
    dict["tb"] = "Apple";
    dict["sw"] = pixels(facts.pixelWidth);
    dict["sh"] = pixels(facts.pixelHeight);
    dict["so"] = "portrait";
    dict["ds"] = "5000";
    dict["m2"] = platform::DeploymentSettings::requireString("backend.deviceNumber");
    return dict;
}

// The time part has 17 digits and the number one to three, so a stamp is 18 to 20 characters long.
std::string parameter_Dict::makeRequestStamp(platform::Date date, int random) {
    return platform::formatDate(date, "yyyyMMddHHmmssSSS") + std::to_string(random);
}

std::string parameter_Dict::makeRequestStamp() {
    // Each thread seeds its own generator once, so concurrent callers share no state and need no
    // lock.
    static thread_local std::mt19937 generator{std::random_device{}()};
    return makeRequestStamp(platform::Date::now(), std::uniform_int_distribution<int>(0, 999)(generator));
}

platform::Json parameter_Dict::stored() {
    auto value = platform::UserDefaults::standard()->dictionaryForKey(kDefaultsKey);
    // Callers can erase and assign keys at once, because a missing or non-object value comes back
    // as an empty object.
    return value.is_object() ? value : platform::Json::object();
}

void parameter_Dict::store(const platform::Json& parameters) {
    platform::UserDefaults::standard()->setObject(parameters, kDefaultsKey);
}

platform::Json parameter_Dict::prepareLoginRequest(std::string_view userName, std::string_view password) {
    auto parameters = stored();
    parameters.erase("li");
    parameters.erase("hi");
    parameters.erase("po");
    parameters["us"] = makeRequestStamp();
    // Stored before the typed name and password go in, so a failed attempt leaves the stored `un`
    // and `up` as they were. The typed values live only in the returned request until the login is
    // stored.
    store(parameters);
    parameters["un"] = std::string(userName);
    parameters["up"] = std::string(password);
    return parameters;
}

void parameter_Dict::storeLogin(const platform::Json& loginRequest, std::string_view schoolId,
                                std::string_view classId, std::string_view power) {
    auto parameters = loginRequest;
    parameters["hi"] = std::string(schoolId);
    parameters["li"] = std::string(classId);
    parameters["po"] = std::string(power);
    store(parameters);
}

// Changes the stored copy only; a request dictionary built earlier keeps the old password.
void parameter_Dict::storeChangedPassword(std::string_view password) {
    auto parameters = stored();
    parameters["up"] = std::string(password);
    store(parameters);
}

void parameter_Dict::storeBranchAccountLogin(const platform::Json& loginRequest) {
    auto parameters = loginRequest;
    parameters.erase("hi");
    parameters.erase("li");
    parameters.erase("po");
    store(parameters);
}

// Works on what is already stored, so storeBranchAccountLogin has to come first; otherwise the
// branch is joined to the previous account's name and password.
void parameter_Dict::storeBranchPick(std::string_view branchId) {
    auto parameters = stored();
    parameters["po"] = "2";
    parameters["li"] = "0";
    parameters["hi"] = std::string(branchId);
    store(parameters);
}
