/*
 * Gives the cell tests a screen that keeps router events in arrival order and a ready-filled
 * message row to vary.
 */
#pragma once

#include <map>
#include <string>
#include <vector>

#include "Chat/Cells/MessageRow.h"
#include "Platform/UI/ViewController.h"

namespace chatui::test {

// A screen that records the router events reaching it.
class RecordingScreen : public platform::ViewController {
public:
    struct Received {
        std::string name;
        std::map<std::string, std::string> info;
    };
    std::vector<Received> received;
    void routerEvent(const std::string& name, const std::map<std::string, std::string>& info) override {
        received.push_back({name, info});
    }
};

// Tests rely on these values, such as "hello", "Park" and 3 seconds, so changing one breaks their
// expectations. Fields not set here keep the defaults of MessageRow.
inline MessageRow makeRow(BodyKind kind, bool isSender, ConversationKind conversation = ConversationKind::oneToOne) {
    MessageRow row;
    row.messageId = "m1";
    row.kind = kind;
    row.isSender = isSender;
    row.conversation = conversation;
    row.nickName = "Lily";
    row.content = "hello";
    row.size = {200, 100};
    row.time = 3;
    row.address = "Park";
    return row;
}

}  // namespace chatui::test
