/*
 * Opens pictures in the photo browser and keeps the id of the voice message that counts as
 * playing. A tap goes through prepareMessageAudioModel, which changes that id and tells the caller
 * what to start or stop; stopMessageAudioModel clears it.
 */
#include "Chat/Conversation/MessageReadManager.h"

#include <memory>
#include <utility>

#include "Chat/Kit/MainThread.h"

MessageReadManager& MessageReadManager::defaultManager() {
    static MessageReadManager manager;
    return manager;
}

bool MessageReadManager::showBrowserWithImages(platform::ViewController& from,
                                               std::vector<platform::PhotoBrowser::Photo> photos) {
    requireMainThread("MessageReadManager::showBrowserWithImages");
    if (photos.empty()) return false;
    from.presentViewController(std::make_shared<platform::PhotoBrowser>(std::move(photos)), true);
    return true;
}

MessageReadManager::AudioDecision MessageReadManager::prepareMessageAudioModel(
    const chatui::MessageRow& model) {
    requireMainThread("MessageReadManager::prepareMessageAudioModel");
    AudioDecision decision;
    if (model.kind != chatui::BodyKind::voice) return decision;
    decision.previous = playing_;
    // previous was copied before this change, so a second tap on "m1" returns previous "m1", no
    // current and play false.
    if (playing_ == model.messageId) {
        playing_.reset();
        return decision;
    }
    playing_ = model.messageId;
    decision.play = true;
    decision.current = playing_;
    decision.firstPlay = !model.isPlayed;
    return decision;
}

std::optional<std::string> MessageReadManager::stopMessageAudioModel() {
    return std::exchange(playing_, std::nullopt);
}
