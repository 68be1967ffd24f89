#pragma once
// The list cell of the contact, group and chatroom lists: an avatar at (10, 8) of 34 × 34, the
// name beside it, a thin line at the bottom, and a long press anywhere on the cell reported
// once per press (when it is recognised) to the delegate with the row the list set.

#include <memory>
#include <optional>
#include <string>

#include "Platform/UI/TableView.h"

class BaseTableCellDelegate {
public:
    virtual ~BaseTableCellDelegate() = default;
    virtual void cellImageViewLongPressAtIndexPath(const platform::IndexPath& indexPath) = 0;
};

class BaseTableViewCell : public platform::TableViewCell {
public:
    static constexpr const char* kPlaceholderAvatar = "chatListCellHead";

    explicit BaseTableViewCell(std::string reuseIdentifier);
    std::string className() const override { return "BaseTableViewCell"; }

    // Set by the list for every row it hands out.
    std::weak_ptr<BaseTableCellDelegate> delegate;
    std::optional<platform::IndexPath> indexPath;

    const std::shared_ptr<platform::View>& bottomLineView() const { return bottomLineView_; }
    const std::string& username() const { return username_; }
    // The cell shows the chat user: the name, and the avatar the list set before (else the
    // placeholder avatar).
    void setUsername(std::string username);

    void layoutSubviews() override;

private:
    void headerLongPress(platform::GestureRecognizer& recognizer);

    std::shared_ptr<platform::View> bottomLineView_;
    std::string username_;
};
