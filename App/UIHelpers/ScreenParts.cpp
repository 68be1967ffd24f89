#include "App/UIHelpers/ScreenParts.h"

#include "Platform/Graphics/Font.h"
#include "Platform/UI/Controls.h"

std::shared_ptr<platform::Label> makeLabel(const platform::Rect& frame, std::string text, double fontSize,
                                           const platform::Color& color) {
    auto label = std::make_shared<platform::Label>();
    label->setFrame(frame);
    label->setText(std::move(text));
    label->setFont(platform::Font::systemFont(fontSize));
    label->setTextColor(color);
    return label;
}
