/*
 * Converts between DXMessageRecord and the seventeen message columns, and between a list of names
 * and one comma-joined text. readMessage and bindMessage each walk a running index over the fields
 * in the same order, so a column that is added or moved must change in both and in
 * DXDB_MESSAGE_COLUMNS. readMessages steps a statement to its end and passes each row to
 * readMessage.
 */
#include "Utility/database/DXDBRows.h"

namespace dxdb {

DXMessageRecord readMessage(const SQLite::Statement& statement, int first) {
    DXMessageRecord message;
    int column = first;
    // The lambdas share column by reference and advance it on each call, so the order of the
    // assignments below is the column mapping: with first 0, messageId comes from column 0 and
    // isOfflineMessage from column 16.
    auto text = [&] { return statement.getColumn(column++).getString(); };
    auto integer = [&] { return statement.getColumn(column++).getInt64(); };
    auto flag = [&] { return statement.getColumn(column++).getInt64() != 0; };
    message.messageId = text();
    message.conversationChatter = text();
    message.from = text();
    message.to = text();
    message.timestamp = integer();
    message.messageBodies = text();
    message.ext = text();
    message.isRead = flag();
    message.isReadAcked = flag();
    message.isDeliveredAcked = flag();
    message.deliveryState = integer();
    // Read from the column named isGroup, as a whole integer rather than reduced to true or false.
    message.messageType = integer();
    message.groupSenderName = text();
    message.requireEncryption = flag();
    message.isEncryptedOnServer = flag();
    message.isAnonymous = flag();
    message.isOfflineMessage = flag();
    return message;
}

void bindMessage(SQLite::Statement& statement, const DXMessageRecord& message) {
    int index = 1;
    auto flag = [](bool value) { return static_cast<std::int64_t>(value ? 1 : 0); };
    // bindNoCopy leaves SQLite pointing at the record's own text, so message must stay alive and
    // unchanged until the statement has run.
    statement.bindNoCopy(index++, message.messageId);
    statement.bindNoCopy(index++, message.conversationChatter);
    statement.bindNoCopy(index++, message.from);
    statement.bindNoCopy(index++, message.to);
    statement.bind(index++, static_cast<std::int64_t>(message.timestamp));
    statement.bindNoCopy(index++, message.messageBodies);
    statement.bindNoCopy(index++, message.ext);
    statement.bind(index++, flag(message.isRead));
    statement.bind(index++, flag(message.isReadAcked));
    statement.bind(index++, flag(message.isDeliveredAcked));
    statement.bind(index++, static_cast<std::int64_t>(message.deliveryState));
    statement.bind(index++, static_cast<std::int64_t>(message.messageType));
    statement.bindNoCopy(index++, message.groupSenderName);
    statement.bind(index++, flag(message.requireEncryption));
    statement.bind(index++, flag(message.isEncryptedOnServer));
    statement.bind(index++, flag(message.isAnonymous));
    statement.bind(index++, flag(message.isOfflineMessage));
}

std::vector<DXMessageRecord> readMessages(SQLite::Statement& statement) {
    std::vector<DXMessageRecord> messages;
    while (statement.executeStep()) messages.push_back(readMessage(statement));
    return messages;
}

std::string joinList(const std::vector<std::string>& names) {
    std::string joined;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i > 0) joined += ',';
        joined += names[i];
    }
    return joined;
}

std::vector<std::string> splitList(const std::string& text) {
    std::vector<std::string> names;
    // Without this, "" would split into one empty name and an empty list would not survive
    // joinList and back.
    if (text.empty()) return names;
    std::size_t start = 0;
    while (true) {
        std::size_t comma = text.find(',', start);
        // For "a,b" the first comma is at 1, giving "a" and start 2; then find returns npos, and
        // substr cuts the oversized count at the end of the text, giving "b".
        names.push_back(text.substr(start, comma - start));
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return names;
}

}  // namespace dxdb
