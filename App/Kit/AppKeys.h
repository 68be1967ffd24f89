#pragma once
// The user-default keys and notification names the app's screens share, written once.

#include <string_view>

namespace userDefault {
inline constexpr std::string_view islogin = "islogin";  // "0" at launch, "1" logged in, "2" back from the platform notices
inline constexpr std::string_view isanquan = "isanquan";
inline constexpr std::string_view isiPad = "isiPad";
inline constexpr std::string_view relode = "relode";
inline constexpr std::string_view firstLoginLuDra = "firstLoginLuDra";
inline constexpr std::string_view shouciappisfirst = "shouciappisfirst";
inline constexpr std::string_view serviceTel = "serviceTel";
inline constexpr std::string_view WelcomePicName = "WelcomePicName";
inline constexpr std::string_view kexuanfenyuan = "kexuanfenyuan";
inline constexpr std::string_view ClassStongxunlu = "ClassStongxunlu";
inline constexpr std::string_view ClassTtongxunlu = "ClassTtongxunlu";
inline constexpr std::string_view tongzhiID = "tongzhiID";
inline constexpr std::string_view zuoyeID = "zuoyeID";
// The signed-in account.
inline constexpr std::string_view user_id = "user_id";
inline constexpr std::string_view password = "password";
inline constexpr std::string_view power = "power";
inline constexpr std::string_view school_id = "school_id";
inline constexpr std::string_view school_name = "school_name";
inline constexpr std::string_view class_id = "class_id";
inline constexpr std::string_view class_name = "class_name";
inline constexpr std::string_view student_logo = "student_logo";
inline constexpr std::string_view student_name = "student_name";
inline constexpr std::string_view student_sex = "student_sex";
inline constexpr std::string_view student_birthday = "student_birthday";
// The chat library's server choice.
inline constexpr std::string_view identifier_userip_enable = "identifier_userip_enable";
}  // namespace userDefault

namespace notificationName {
inline constexpr std::string_view getaddata = "getaddata";                  // the home screen reloads
inline constexpr std::string_view dengluchenggong = "dengluchenggong";      // a login has completed
inline constexpr std::string_view zuocelanchuxian = "zuocelanchuxian";      // the side menu shows again
inline constexpr std::string_view LoginOrLogout = "LoginOrLogout";          // the login's outcome, {"LoginOK": "YES"/"NO"}
inline constexpr std::string_view GetLeftData = "GetLeftData";
inline constexpr std::string_view tishixiuaitouxiang = "tishixiuaitouxiang";
inline constexpr std::string_view loginStateChange = "loginStateChange";
}  // namespace notificationName
