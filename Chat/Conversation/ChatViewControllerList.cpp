// The message list: pages, time rows, the rows' names and avatars, the table's cells, heights
// and scrolling, and the rebuilding of rows when their message changes.
#include <algorithm>
#include <utility>

#include "Chat/Cells/MessageCell.h"
#include "Chat/Cells/RowHeights.h"
#include "Chat/Contacts/Profiles/UserProfileManager.h"
#include "Chat/Conversation/ChatViewController.h"
#include "Chat/Conversation/MessageModelManager.h"
#include "Chat/Conversation/MessageReadManager.h"
#include "Chat/Kit/DisplayEntries.h"
#include "Chat/Text/ChatDate.h"
#include "Platform/Core/Clock.h"
#include "Platform/Core/UserDefaults.h"

using namespace conversation;

namespace {

// withTimeRows takes this as its formatter, so the wording of a time row is decided here and
// nowhere else in the list.
std::string timeText(std::int64_t milliseconds) {
    return chatui::formattedTimeFromTimeInterval(milliseconds);
}

// The display entry the group list keeps under a member's chat user name.
void applyDisplayEntry(chatui::MessageRow& model) {
    // Both fields are overwritten even when there is nothing to show: an entry without a name or
    // logo gives an empty string, not the value the row was made with.
    const auto entry = chatui::displayEntryOf(*platform::UserDefaults::standard(), model.username)
                           .value_or(chatui::DisplayEntry{});
    model.nickName = entry.name.value_or("");
    model.headImageURL = entry.logo.value_or("");
}

}  // namespace

// Rows are built on messageQueue_ and handed to done on the main queue, so nothing is ready when
// this returns. The list may gain, lose or rename messages in between, and the callbacks therefore
// look things up again by id. If the screen has gone by then, done is not called.
void ChatViewController::makeRows(std::vector<ChatMessageSnapshot> messages,
                                  std::function<void(ChatViewController&, Models)> done) {
    // Read before the hop, because the background block holds the screen only weakly and must not
    // reach into it.
    const auto login = chat() ? chat()->loginUsername() : std::string();
    std::weak_ptr<ChatViewController> weak = weakSelf();
    messageQueue_->async([weak, login, messages = std::move(messages), done = std::move(done)] {
        Models models;
        models.reserve(messages.size());
        for (const auto& message : messages) {
            ChatRow row;
            row.model = MessageModelManager::modelWithMessage(message, login);
            row.message = message;
            models.push_back(std::move(row));
        }
        // The lambda is mutable so that the finished rows can be moved into done instead of
        // copied.
        platform::DispatchQueue::main()->async([weak, models = std::move(models), done]() mutable {
            if (auto me = weak.lock()) done(*me, std::move(models));
        });
    });
}

// Later sources win: first the username, then the delegate's nickname, then the profile's. Empty
// profile fields do not count, so username "u1", delegate nickname "Ann" and a profile with an
// empty nickname give "Ann". The avatar has no reset at the start, so the URL from the message
// stays when neither source offers one.
void ChatViewController::applyDelegateNames(Models& models) const {
    auto names = delelgate.lock();
    const auto profiles = UserProfileManager::sharedInstance();
    for (auto& row : models) {
        auto& model = row.model;
        model.nickName = model.username;
        if (names) {
            if (auto nick = names->nickNameWithChatter(model.username)) model.nickName = *nick;
            if (auto avatar = names->avatarWithChatter(model.username)) model.headImageURL = *avatar;
        }
        // The sender's profile wins over the opening list.
        if (const auto profile = profiles->getUserProfileByUsername(model.username)) {
            if (!profile->imageUrl.empty()) model.headImageURL = profile->imageUrl;
            if (!profile->nickname.empty()) model.nickName = profile->nickname;
        }
    }
}

// Only messages for which playedFlagToStore returns an extension are written back to the store.
void ChatViewController::storePlayedFlags(const std::vector<ChatMessageSnapshot>& messages) {
    if (!chat()) return;
    for (const auto& message : messages)
        if (auto ext = MessageModelManager::playedFlagToStore(message))
            chat()->updateMessageExt(message, *ext);
}

// With append true the page goes in front of the loaded messages; with false it takes the place of
// the list. The work takes two asynchronous steps, the load and then makeRows, before pageLoaded
// changes anything. An empty page stops here and leaves the list as it is.
void ChatViewController::loadMoreMessagesFrom(std::int64_t before, int count, bool append) {
    if (!chat()) return;
    chat()->loadMessages(
        chatter_, conversationType_, before, count,
        [weak = weakSelf(), append](const std::vector<ChatMessageSnapshot>& page,
                                    const QKErrorPtr&) {
            auto me = weak.lock();
            if (!me || page.empty()) return;
            me->makeRows(page, [page, append](ChatViewController& screen, Models models) {
                screen.pageLoaded(page, append, std::move(models));
            });
        });
}

void ChatViewController::pageLoaded(std::vector<ChatMessageSnapshot> page, bool append,
                                    Models models) {
    applyDelegateNames(models);
    std::size_t previousRows = 0;
    if (!append) {
        // Messages sent or received while the page was read are not in it: they stay, after it.
        std::vector<ChatMessageSnapshot> arrived;
        // With m3 and m4 loaded and a page of m1, m2, m3, only m4 is kept and the list becomes m1
        // to m4. A kept message lends its existing row. One whose row is still being made has none
        // to lend, and messageRowsMade adds it later.
        for (const auto& message : messages_) {
            const bool inPage = std::any_of(page.begin(), page.end(), [&](const ChatMessageSnapshot& m) {
                return m.messageId == message.messageId;
            });
            if (inPage) continue;
            arrived.push_back(message);
            if (auto index = rowOf(message.messageId)) models.push_back(rows_[*index]);
        }
        messages_ = page;
        messages_.insert(messages_.end(), arrived.begin(), arrived.end());
        // The whole list is laid out again, so the time rows must be worked out from the start and
        // not from the last one shown before.
        lastTimeRowMs_.reset();
        replaceRows(withTimeRows(models, lastTimeRowMs_, timeText));
    } else {
        messages_.insert(messages_.begin(), page.begin(), page.end());
        // Older rows sit above the present ones, so their time rows are worked out with a separate
        // value; lastTimeRowMs_ belongs to the bottom of the list, where new messages are added.
        std::optional<std::int64_t> olderTimeRow;
        auto older = withTimeRows(models, olderTimeRow, timeText);
        const auto olderCount = older.size();
        auto merged = mergedOlder(std::move(older), rows_);
        // This is the number of merged rows below the older ones. With 21 older rows in a merged
        // list of 50 it is 29, and the scroll below goes to row 50 - 29 - 1 = 20, the last older
        // row, so the reader stays near the place of the pull. For a replaced list it is 0 and the
        // target is the last row.
        previousRows = merged.size() - olderCount;
        lastTimeRowMs_ = messages_.back().timestamp;
        replaceRows(std::move(merged));
    }
    if (tableView_ && rows_.size() > previousRows) {
        // The table has just been reloaded; it has to lay out the new rows before it can scroll to
        // one of them.
        tableView_->layoutIfNeeded();
        tableView_->scrollToRow({0, rows_.size() - previousRows - 1},
                                platform::TableView::ScrollPosition::top, false);
    }
    storePlayedFlags(page);
    for (const auto& message : page) downloadMessageAttachments(message);
    // The messages that need a read receipt are gathered first, so the page is answered with one
    // call.
    std::vector<ChatMessageSnapshot> due;
    for (const auto& message : page)
        if (shouldAckMessage(message, false)) due.push_back(message);
    sendHasReadResponseForMessages(due);
}

// The oldest loaded message gives the bound for the next page. The refresh control is stopped at
// once, without waiting for the page, so it also stops when the list is empty or no older messages
// exist.
void ChatViewController::pullForOlderMessages() {
    if (!messages_.empty())
        loadMoreMessagesFrom(messages_.front().timestamp, kPageSize, true);
    if (slimeView_) slimeView_->endRefreshing();
}

void ChatViewController::offlineMessagesDidReceive(const std::vector<ChatMessageSnapshot>& batch) {
    if (batch.empty()) return;
    if (shouldMarkMessageAsRead() && chat()) chat()->markAllMessagesAsRead(chatter_, conversationType_);
    // The list is read anew rather than extended. With 20 messages loaded and a batch of 5 it asks
    // for 25, counted back from now. The extra millisecond puts a message stamped with the present
    // one below the bound.
    loadMoreMessagesFrom(platform::Clock::shared().millisecondsSince1970() + 1,
                         static_cast<int>(messages_.size() + batch.size()), false);
}

// The message joins messages_ at once and its row follows later. Until then rowOf does not find
// it, while loadedMessage and updateMessage do.
void ChatViewController::addMessage(const ChatMessageSnapshot& message) {
    messages_.push_back(message);
    storePlayedFlags({message});
    makeRows({message}, [](ChatViewController& screen, Models models) {
        screen.messageRowsMade(std::move(models));
    });
}

void ChatViewController::messageRowsMade(Models models) {
    applyDelegateNames(models);
    // The message may have changed (sent, refused, given the server's id, its attachment
    // fetched) while its row was made.
    std::vector<ChatMessageSnapshot> remake;
    for (auto& row : models) {
        // The row was made from a snapshot with the old id. It must take the new one before the
        // search below, which would otherwise miss the message in messages_. The entry is used up
        // here.
        if (auto renamed = renamedIds_.find(row.message.messageId); renamed != renamedIds_.end()) {
            row.message.messageId = row.model.messageId = renamed->second;
            renamedIds_.erase(renamed);
        }
        if (auto it = std::find_if(messages_.begin(), messages_.end(),
                                   [&](const ChatMessageSnapshot& m) {
                                       return m.messageId == row.message.messageId;
                                   });
            it != messages_.end()) {
            // The bodies have to be compared before the next line copies the list's message over
            // the row's, after which they would be equal in every case.
            if (it->bodies != row.message.bodies) remake.push_back(*it);
            row.message = *it;
            row.model.status = static_cast<chatui::DeliveryState>(it->deliveryState);
            row.model.isReadAcked = it->isReadAcked;
        }
    }
    // lastTimeRowMs_ carries over from the rows already in the list, so the new rows are spaced
    // against them and not treated as the start of a conversation.
    auto added = withTimeRows(models, lastTimeRowMs_, timeText);
    rows_.insert(rows_.end(), std::make_move_iterator(added.begin()), std::make_move_iterator(added.end()));
    // This waits until the rows are inserted, because reloadTableViewDataWithMessage ignores a
    // message that has no row.
    for (const auto& message : remake) reloadTableViewDataWithMessage(message);
    // Rows that arrive together are shown by one reload.
    if (reloadForArrivalsPosted_) return;
    // While this flag is set, rows_ may hold more rows than the table has counted. Three messages
    // whose rows are made before the posted block runs lead to one reload and one scroll.
    reloadForArrivalsPosted_ = true;
    platform::DispatchQueue::main()->async([weak = weakSelf()] {
        if (auto me = weak.lock()) me->showArrivedRows();
    });
}

void ChatViewController::reloadData() {
    lastTimeRowMs_.reset();
    makeRows(messages_, [](ChatViewController& screen, Models models) {
        screen.applyDelegateNames(models);
        // A local value is used because arrivals may change lastTimeRowMs_ while the rows are
        // being made; the member is set together with the rows it describes.
        std::optional<std::int64_t> timeRow;
        screen.replaceRows(withTimeRows(models, timeRow, timeText));
        screen.lastTimeRowMs_ = timeRow;
    });
    if (!isInvisible_) setIsInvisible(false);
}

// Remakes one row from a message, for example after its bodies changed. Messages of other
// conversations and messages without a row are ignored. The row is looked up again when the new
// one is ready, since a deletion or an older page may have moved or removed it.
void ChatViewController::reloadTableViewDataWithMessage(const ChatMessageSnapshot& message) {
    if (message.conversationChatter != chatter_ || rows_.empty()) return;
    if (!rowOf(message.messageId)) return;
    makeRows({message}, [](ChatViewController& screen, Models models) {
        screen.applyDelegateNames(models);
        for (auto& row : models)
            if (auto index = screen.rowOf(row.message.messageId)) {
                // Playback is known by message id in MessageReadManager, so a voice row remade
                // while it plays has to be given its playing state again.
                row.model.isPlaying = MessageReadManager::defaultManager().playingMessageId() ==
                                      row.message.messageId;
                screen.replaceRow(*index, std::move(row));
            }
    });
}

// Runs either from the block messageRowsMade posts or earlier, from a row update that needs the
// table's count to be right. The early call clears the flag, and the posted block then finds
// nothing to do.
void ChatViewController::showArrivedRows() {
    if (!reloadForArrivalsPosted_) return;
    reloadForArrivalsPosted_ = false;
    if (tableView_) tableView_->reloadData();
    scrollViewToBottom(true);
}

void ChatViewController::replaceRows(ChatRows rows) {
    rows_ = std::move(rows);
    if (tableView_) tableView_->reloadData();
}

void ChatViewController::replaceRow(std::size_t index, ChatRow row) {
    if (index >= rows_.size()) return;
    // A row update needs the table to count the rows that arrived before it.
    showArrivedRows();
    // The list's copy follows the row's, so a later reloadData builds from the same content.
    for (auto& message : messages_)
        if (message.messageId == row.message.messageId) message = row.message;
    // A row from makeRows carries no stored height, so the changed content is measured again.
    rows_[index] = std::move(row);
    if (!tableView_) return;
    tableView_->beginUpdates();
    tableView_->reloadRows({{0, index}}, platform::TableView::RowAnimation::none);
    tableView_->endUpdates();
}

// An index holds only until rows_ changes. Code that runs later should keep the message id and ask
// again.
std::optional<std::size_t> ChatViewController::rowOf(const std::string& messageId) const {
    return rowOfMessage(rows_, messageId);
}

std::optional<ChatMessageSnapshot> ChatViewController::loadedMessage(const std::string& messageId) const {
    for (const auto& message : messages_)
        if (message.messageId == messageId) return message;
    return std::nullopt;
}

// A message's new state in the list and its row (a row still being made takes it from the
// list when it arrives); the table reloads.
void ChatViewController::updateMessage(const ChatMessageSnapshot& message) {
    for (auto& loaded : messages_)
        if (loaded.messageId == message.messageId) loaded = message;
    // Only the delivery state and the read mark reach the model here. Changed bodies need
    // reloadTableViewDataWithMessage, which remakes the row.
    if (auto index = rowOf(message.messageId)) {
        auto& row = rows_[*index];
        row.message = message;
        row.model.status = static_cast<chatui::DeliveryState>(message.deliveryState);
        row.model.isReadAcked = message.isReadAcked;
    }
    if (tableView_) tableView_->reloadData();
}

void ChatViewController::scrollViewToBottom(bool animated) {
    if (!tableView_) return;
    // Without this the content size could still be that of the rows before the reload.
    tableView_->layoutIfNeeded();
    const double content = tableView_->contentSize().height;
    const double height = tableView_->frame().size.height;
    // Content of 900 in a table 600 high is moved to offset 300. Content that fits stays at the
    // top.
    if (content > height) tableView_->setContentOffset({0, content - height}, animated);
}

void ChatViewController::didChangeFrameToHeight(double toHeight) {
    if (!tableView_) return;
    auto frame = tableView_->frame();
    frame.origin.y = 0;
    // toHeight is the part the table gives up at the bottom: a view 800 high and a toHeight of 250
    // leave a table of 550.
    frame.size.height = view()->frame().size.height - toHeight;
    tableView_->setFrame(frame);
    scrollViewToBottom(false);
}

// ---- The table ----

std::size_t ChatViewController::numberOfRowsInSection(platform::TableView&, std::size_t) {
    return rows_.size();
}

platform::TableViewCellPtr ChatViewController::cellForRowAtIndexPath(
    platform::TableView& tableView, const platform::IndexPath& indexPath) {
    const auto& row = rows_.at(indexPath.row);
    if (row.isTime()) {
        auto cell = std::dynamic_pointer_cast<chatui::TimeCell>(
            tableView.dequeueReusableCell(chatui::rows::kTimeCellIdentifier));
        if (!cell) cell = std::make_shared<chatui::TimeCell>();
        cell->setTime(row.time);
        return cell;
    }
    // A copy, so the display entry changes only what the cell shows and not the stored row. The
    // entry is read each time a cell is asked for, and a new name appears with the next reload.
    auto model = row.model;
    // The group list's display entry decides what a member's row shows; a robot's rows keep
    // the names they were made with.
    if (!robotConversation()) applyDisplayEntry(model);
    auto cell = std::dynamic_pointer_cast<chatui::MessageCell>(
        tableView.dequeueReusableCell(chatui::rows::cellIdentifier(model)));
    if (!cell) cell = std::make_shared<chatui::MessageCell>(model, robotConversation());
    // A reused cell still shows its former message, so the row is set on reused and new cells
    // alike.
    cell->setRow(model);
    return cell;
}

double ChatViewController::heightForRowAtIndexPath(platform::TableView&,
                                                   const platform::IndexPath& indexPath) {
    const auto& row = rows_.at(indexPath.row);
    if (row.isTime()) return chatui::rows::kTimeRowHeight;
    // Measured on the first request and kept in the row until that row is replaced, so scrolling
    // does not measure it again.
    if (!row.height) row.height = chatui::rows::rowHeight(row.model, robotConversation());
    return *row.height;
}
