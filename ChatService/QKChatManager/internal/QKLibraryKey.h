#pragma once
// The pass key of the chat manager's library-internal setters (the parts plugging themselves in,
// the stream connection, the login state). Only code inside the library (and its tests) includes
// this header; the layering check refuses it to everything outside ChatService/ and Testing/.

#include "ChatService/QKChatManager/QKChatManager.h"

inline QKLibraryKey qkLibraryKey() {
    return QKLibraryKey{};
}
