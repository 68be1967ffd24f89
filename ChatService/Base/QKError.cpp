/*
 * Turns error codes into QKError objects carrying localized text. A bare code is first mapped to a
 * string-table key by a scan of kKeys, then that key is looked up in the table and the resulting
 * text is stored in the error. Callers that want other wording for a code pass their own key and
 * skip the scan.
 */
#include "ChatService/Base/QKError.h"

#include <utility>

#include "Platform/Core/LocalizedStrings.h"

namespace {
constexpr std::string_view kTable = "QKInternationalization";

struct CodeKey {
    int code;
    std::string_view key;
};

// Pairs each library code with its text key. The key isn't always the enumerator's name: 401 uses
// "error.Unauthorized", 1009 ends in "_Cancelled" and 1035 uses "error.Failure". A new code needs
// a row here, or it silently gets the general failure text.
constexpr CodeKey kKeys[] = {
    {QKErrorNotFound, "QKErrorNotFound"},
    {QKErrorUnauthorized, "error.Unauthorized"},
    {QKErrorServerMaxCountExceeded, "QKErrorServerMaxCountExceeded"},
    {QKErrorInvalidAppKey, "QKErrorInvalidAppKey"},
    {QKErrorInvalidUsername, "QKErrorInvalidUsername"},
    {QKErrorNotLogin, "QKErrorNotLogin"},
    {QKErrorServerNotReachable, "QKErrorServerNotReachable"},
    {QKErrorServerTimeout, "QKErrorServerTimeout"},
    {QKErrorServerAuthenticationFailure, "QKErrorServerAuthenticationFailure"},
    {QKErrorServerAPNSRegistrationFailure, "QKErrorServerAPNSRegistrationFailure"},
    {QKErrorServerDuplicatedAccount, "QKErrorServerDuplicatedAccount"},
    {QKErrorInsufficientPrivilege, "QKErrorInsufficientPrivilege"},
    {QKErrorTooManyOperations, "QKErrorTooManyOperations_Cancelled"},
    {QKErrorAttachmentNotFound, "QKErrorAttachmentNotFound"},
    {QKErrorAttachmentUploadFailure, "QKErrorAttachmentUploadFailure"},
    {QKErrorIllegalURI, "QKErrorIllegalURI"},
    {QKErrorMessageInvalidNULL, "QKErrorMessageInvalidNULL"},
    {QKErrorMessageContainSensitiveWords, "QKErrorMessageContainSensitiveWords"},
    {QKErrorGroupInvalidIDNULL, "QKErrorGroupInvalidIDNULL"},
    {QKErrorGroupJoined, "QKErrorGroupJoined"},
    {QKErrorGroupJoinNeedRequired, "QKErrorGroupJoinNeedRequired"},
    {QKErrorGroupFetchInfoFailure, "QKErrorGroupFetchInfoFailure"},
    {QKErrorGroupInvalidRequired, "QKErrorGroupInvalidRequired"},
    {QKErrorGroupInvalidSubjectNULL, "QKErrorGroupInvalidSubjectNULL"},
    {QKErrorGroupAddOccupantFailure, "QKErrorGroupAddOccupantFailure"},
    {QKErrorInvalidTokenNULL, "QKErrorInvalidTokenNULL"},
    {QKErrorInvalidUsernameNULL, "QKErrorInvalidUsernameNULL"},
    {QKErrorInvalidPasswordNULL, "QKErrorInvalidPasswordNULL"},
    {QKErrorInvalidUsernameChar, "QKErrorInvalidUsernameChar"},
    {QKErrorInvalidNicknameNULL, "QKErrorInvalidNicknameNULL"},
    {QKErrorFetchBuddyListWhileFetching, "QKErrorFetchBuddyListWhileFetching"},
    {QKErrorHasFetchedBuddyList, "QKErrorHasFetchedBuddyList"},
    {QKErrorBlockBuddyFailure, "QKErrorBlockBuddyFailure"},
    {QKErrorUnblockBuddyFailure, "QKErrorUnblockBuddyFailure"},
    {QKErrorCallConnectFailure, "QKErrorCallConnectFailure"},
    {QKErrorCallInvalidIDNULL, "QKErrorCallInvalidIDNULL"},
    {QKErrorInitFailure, "QKErrorInitFailure"},
    {QKErrorExisted, "QKErrorExisted"},
    {QKErrorFailure, "error.Failure"},
    {QKErrorNetworkNotConnected, "QKErrorNetworkNotConnected"},
    {QKErrorFailure_Compression, "QKErrorFailure_Compression"},
    {QKErrorFeatureNotImplemented, "QKErrorFeatureNotImplemented"},
    {QKErrorServerConnectionRefused, "QKErrorServerConnectionRefused"},
    {QKErrorChatroomInvalidIDNULL, "QKErrorChatroomInvalidIDNULL"},
    {QKErrorChatroomJoined, "QKErrorChatroomJoined"},
    {QKErrorChatroomNotJoined, "QKErrorChatroomNotJoined"},
    {QKErrorDatabaseOpenFailure, "QKErrorDatabaseOpenFailure"},
};
}  // namespace

std::string QKLocalizedString(std::string_view key) {
    return platform::LocalizedStrings::main().string(key, kTable);
}

// Linear scan in which the first row with the code wins. The returned view refers to a string
// literal, so it stays valid after the call.
std::string_view QKError::descriptionKeyForCode(int code) {
    for (const auto& entry : kKeys) {
        if (entry.code == code) return entry.key;
    }
    // Server codes pass through the library unchanged, so codes without a row are expected: 403
    // ends up here, while 404 has its own key.
    return "error.Failure";
}

// The text is resolved once, at creation; the error keeps the string and not the key.
std::shared_ptr<QKError> QKError::errorWithCode(int code, std::string_view descriptionKey) {
    return std::make_shared<QKError>(code, QKLocalizedString(descriptionKey));
}

// Only the text falls back for an unlisted code; the number is kept, so 403 still reports 403.
std::shared_ptr<QKError> QKError::errorWithCode(int code) {
    return errorWithCode(code, descriptionKeyForCode(code));
}
