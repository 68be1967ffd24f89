#pragma once

#include <memory>
#include <string>
#include <string_view>

// Codes of the chat library. Server codes (an HTTP status of a failed REST call, the code of an
// XMPP error element) pass through unchanged beside these.
enum QKErrorType : int {
    QKErrorNotFound = 404,
    QKErrorServerMaxCountExceeded = 500,
    QKErrorInvalidAppKey = 1000,
    QKErrorInvalidUsername = 1001,
    QKErrorNotLogin = 1002,
    QKErrorServerNotReachable = 1003,
    QKErrorServerTimeout = 1004,
    QKErrorServerAuthenticationFailure = 1005,
    QKErrorServerAPNSRegistrationFailure = 1006,
    QKErrorServerDuplicatedAccount = 1007,
    QKErrorInsufficientPrivilege = 1008,
    QKErrorTooManyOperations = 1009,
    QKErrorAttachmentNotFound = 1010,
    QKErrorAttachmentUploadFailure = 1011,
    QKErrorIllegalURI = 1012,
    QKErrorMessageInvalidNULL = 1013,
    QKErrorMessageContainSensitiveWords = 1014,
    QKErrorGroupInvalidIDNULL = 1015,
    QKErrorGroupJoined = 1016,
    QKErrorGroupJoinNeedRequired = 1017,
    QKErrorGroupFetchInfoFailure = 1018,
    QKErrorGroupInvalidRequired = 1019,
    QKErrorGroupInvalidSubjectNULL = 1020,
    QKErrorGroupAddOccupantFailure = 1021,
    QKErrorInvalidTokenNULL = 1022,
    QKErrorInvalidUsernameNULL = 1023,
    QKErrorInvalidPasswordNULL = 1024,
    QKErrorInvalidUsernameChar = 1025,
    QKErrorInvalidNicknameNULL = 1026,
    QKErrorFetchBuddyListWhileFetching = 1027,
    QKErrorHasFetchedBuddyList = 1028,
    QKErrorBlockBuddyFailure = 1029,
    QKErrorUnblockBuddyFailure = 1030,
    QKErrorCallConnectFailure = 1031,
    QKErrorCallInvalidIDNULL = 1032,
    QKErrorInitFailure = 1033,
    QKErrorExisted = 1034,
    QKErrorFailure = 1035,
    QKErrorNetworkNotConnected = 1036,
    QKErrorFailure_Compression = 1037,
    QKErrorFeatureNotImplemented = 1038,
    QKErrorServerConnectionRefused = 1039,
    QKErrorChatroomInvalidIDNULL = 1040,
    QKErrorChatroomJoined = 1041,
    QKErrorChatroomNotJoined = 1042,
    QKErrorDatabaseOpenFailure = 1500,
};

// The HTTP status code of an unauthorised REST call, reported as it is.
inline constexpr int QKErrorUnauthorized = 401;

// The chat library's one error currency: a code and the text shown for it.
class QKError {
public:
    QKError(int code, std::string description)
        : errorCode_(code), description_(std::move(description)) {}

    // The description is the text of `descriptionKey` in the library's string table
    // "QKInternationalization"; a key without an entry is used as the text itself.
    static std::shared_ptr<QKError> errorWithCode(int code, std::string_view descriptionKey);
    // The code with the description key the library uses for it ("QKErrorNotLogin"...).
    static std::shared_ptr<QKError> errorWithCode(int code);
    // The key of a library code's text; "error.Failure" for codes without one of their own.
    static std::string_view descriptionKeyForCode(int code);

    int errorCode() const { return errorCode_; }
    void setErrorCode(int code) { errorCode_ = code; }
    const std::string& description() const { return description_; }
    void setDescription(std::string description) { description_ = std::move(description); }

private:
    int errorCode_;
    std::string description_;
};

using QKErrorPtr = std::shared_ptr<QKError>;

// The text of a key of the library's string table (the key itself when there is none).
std::string QKLocalizedString(std::string_view key);

// Writes `error` to an out-parameter that may be null.
inline void QKSetError(QKErrorPtr* out, QKErrorPtr error) {
    if (out != nullptr) *out = std::move(error);
}
