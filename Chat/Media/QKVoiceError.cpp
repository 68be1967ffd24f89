/*
 * Builds a failure, looking up its text at that moment.
 */
#include "Chat/Media/QKVoiceError.h"

#include "Platform/Core/LocalizedStrings.h"

QKVoiceError QKVoiceError::make(int code, const char* key) {
    return {.code = code, .key = key, .domain = platform::localizedString(key)};
}
