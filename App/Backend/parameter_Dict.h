#pragma once

#include <string>
#include <string_view>

#include "Platform/Core/Dates.h"
#include "Platform/Core/JsonFwd.h"

// The client fields every backend request carries (the user default `GeneralParameters`).
class parameter_Dict {
public:
    static constexpr std::string_view kDefaultsKey = "GeneralParameters";

    // What the launch entries take from the device.
    struct ClientFacts {
        double pixelWidth = 640;   // screen bounds width × scale
        double pixelHeight = 1136;
        std::string systemVersion = "7.1";
        std::string uuid;          // `me`; a fresh UUID when empty
    };

    // The 34 launch entries, read from the main screen and device. The argument is ignored.
    static platform::Json getGeneralParameters(int ignored);
    static platform::Json getGeneralParameters(const ClientFacts& facts);

    // The login request stamp: local time "yyyyMMddHHmmssSSS" and 0 to 999 without padding.
    static std::string makeRequestStamp(platform::Date date, int random);
    static std::string makeRequestStamp();

    // Before each login attempt: the stored dictionary loses `li`, `hi` and `po`, gets a new
    // `us` and is stored back; the request is that dictionary with the typed `un` and `up`.
    static platform::Json prepareLoginRequest(std::string_view userName, std::string_view password);
    // A single-school login: the request dictionary with the answer's school, class and role.
    static void storeLogin(const platform::Json& loginRequest, std::string_view schoolId,
                           std::string_view classId, std::string_view power);
    // A several-branch login stores the request dictionary as it is; picking a branch adds
    // `po` "2", `li` "0" and the branch's id as `hi`.
    static void storeBranchAccountLogin(const platform::Json& loginRequest);
    static void storeBranchPick(std::string_view branchId);

    // After the backend took a new password: `up` becomes it, so the requests that follow
    // still sign in (it lives in the secure store, as every `up`).
    static void storeChangedPassword(std::string_view password);

    // The stored dictionary (an empty one when none is stored).
    static platform::Json stored();
    static void store(const platform::Json& parameters);
};
