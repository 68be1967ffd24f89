#pragma once
// The public-group list's footer: whether a further page is loading, failed, or whether the
// list has ended (the states of PagingState; other values are kept and change nothing).

#include <cstdint>
#include <memory>

#include "Platform/UI/Controls.h"
#include "Platform/UI/View.h"

class GettingMoreFooterView : public platform::View {
public:
    explicit GettingMoreFooterView(const platform::Rect& frame);
    std::string className() const override { return "GettingMoreFooterView"; }

    std::int64_t state() const { return state_; }
    void setState(std::int64_t state);

    const std::shared_ptr<platform::ActivityIndicatorView>& activity() const { return activity_; }
    const std::shared_ptr<platform::Label>& label() const { return label_; }

    void layoutSubviews() override;

private:
    std::int64_t state_ = 0;
    std::shared_ptr<platform::ActivityIndicatorView> activity_;
    std::shared_ptr<platform::Label> label_;
};
