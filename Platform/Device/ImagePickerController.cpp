#include "Platform/Device/ImagePickerController.h"

#include "Platform/UI/Controls.h"
#include "Platform/UI/Screen.h"
#include "Platform/UI/ScrollView.h"
#include "Platform/UI/View.h"

namespace platform {

std::shared_ptr<ImagePickerController> ImagePickerController::make(ImagePicker::Request request,
                                                                   ImagePicker::Completion completion) {
    if (!ImagePicker::shared().present(request, std::move(completion))) return nullptr;
    auto controller = std::shared_ptr<ImagePickerController>(new ImagePickerController());
    controller->request_ = request;
    return controller;
}

ImagePickerController::~ImagePickerController() = default;

void ImagePickerController::loadView() {
    Rect screen = Screen::main().bounds();
    auto root = std::make_shared<View>(screen);
    root->setBackgroundColor(Color::white());
    setView(root);

    constexpr double barHeight = 64;
    auto bar = std::make_shared<View>(Rect{0, 0, screen.width(), barHeight});
    bar->setBackgroundColor(Color{0.97, 0.97, 0.97, 1});
    bar->setAutoresizingMask(AutoresizingMask::flexibleWidth);
    auto cancel = std::make_shared<Button>(Rect{screen.width() - 80, 20, 72, 44}, Button::Type::system);
    cancel->setTitle("Cancel");
    cancel->setTitleColor(Color{0, 0.48, 1, 1});
    cancel->addAction(ControlEvent::touchUpInside, [](Control&) { ImagePicker::shared().cancel(); });
    bar->addSubview(cancel);
    root->addSubview(bar);

    auto& library = PhotoLibrary::shared();
    PhotoError error;
    auto assets = library.assets(!request_.allowsVideos, &error);
    Rect content{0, barHeight, screen.width(), screen.height() - barHeight};
    if (error == PhotoError::denied) {
        auto notice = std::make_shared<Label>(content.insetBy(40, 20));
        notice->setText(deniedText);
        notice->setNumberOfLines(0);
        notice->setTextAlignment(TextAlignment::center);
        notice->setTextColor(Color{0.5, 0.5, 0.5, 1});
        root->addSubview(notice);
        return;
    }

    auto grid = std::make_shared<ScrollView>(content);
    grid->setAutoresizingMask(AutoresizingMask::flexibleWidth | AutoresizingMask::flexibleHeight);
    int columns = std::max(1, int((screen.width() - spacing) / (thumbnailSide + spacing)));
    double side = (screen.width() - spacing * (columns + 1)) / columns;
    for (std::size_t i = 0; i < assets.size(); ++i) {
        int row = int(i) / columns, column = int(i) % columns;
        Rect frame{spacing + column * (side + spacing), spacing + row * (side + spacing), side, side};
        auto thumb = std::make_shared<Button>(frame, Button::Type::custom);
        Image picture = library.thumbnail(assets[i], {side, side});
        if (picture) thumb->setBackgroundImage(picture);
        else thumb->setBackgroundColor(Color{0.2, 0.2, 0.2, 1});  // a film
        thumb->setAccessibilityLabel("photo " + std::to_string(i + 1));
        thumb->addAction(ControlEvent::touchUpInside, [i](Control&) { ImagePicker::shared().chooseAsset(i); });
        grid->addSubview(thumb);
    }
    int rows = (int(assets.size()) + columns - 1) / columns;
    grid->setContentSize({screen.width(), spacing + rows * (side + spacing)});
    root->addSubview(grid);
}

}  // namespace platform
