/*
 * Builds the picker's screen on top of the shared ImagePicker, which holds the request and gives
 * the answer. make presents the request first and creates a controller only if that succeeds;
 * loadView then builds either the camera screen or the photo grid from the stored request. The
 * buttons only call the shared picker, so the screen never calls the completion itself, and the
 * destructor hands back the session it was made for.
 */
#include "Platform/Device/ImagePickerController.h"

#include "Platform/UI/Controls.h"
#include "Platform/UI/PlatformTexts.h"
#include "Platform/UI/Screen.h"
#include "Platform/UI/ScrollView.h"
#include "Platform/UI/View.h"

namespace platform {

std::shared_ptr<ImagePickerController> ImagePickerController::make(ImagePicker::Request request,
                                                                   ImagePicker::Completion completion) {
    if (!ImagePicker::shared().present(request, std::move(completion))) return nullptr;
    // The constructor is private, so std::make_shared could not call it.
    auto controller = std::shared_ptr<ImagePickerController>(new ImagePickerController());
    controller->request_ = request;
    // Read right after present, while the session is the one just opened; the destructor passes it
    // to abandon to name this screen's request.
    controller->session_ = ImagePicker::shared().presentedSession();
    return controller;
}

ImagePickerController::~ImagePickerController() { ImagePicker::shared().abandon(session_); }

void ImagePickerController::loadCamera(View& root) {
    const Rect screen = root.bounds();
    root.setBackgroundColor(Color::black());
    constexpr double controlsHeight = 110;
    // On a 320 by 568 screen the finder is 568 - 20 - 110 = 438 high and ends at 458, where the
    // controls begin.
    auto finder = std::make_shared<ImageView>(Rect{0, 20, screen.width(), screen.height() - 20 - controlsHeight});
    finder->setContentMode(ContentMode::scaleAspectFill);
    finder->setClipsToBounds(true);
    finder->setImage(ImagePicker::shared().cameraPicture());
    finder->setAutoresizingMask(AutoresizingMask::flexibleWidth | AutoresizingMask::flexibleHeight);
    root.addSubview(finder);

    const double y = screen.height() - controlsHeight;
    // The 66-point shutter leaves 22 above and below in the 110-point strip, and a radius of 33,
    // half its side, makes it a circle. Cancel is 44 high at y + 33, so both share the centre line
    // y + 55.
    auto shutter = std::make_shared<Button>(Rect{screen.width() / 2 - 33, y + 22, 66, 66}, Button::Type::custom);
    shutter->setBackgroundColor(Color::white());
    shutter->layer().cornerRadius = 33;
    shutter->layer().borderWidth = 4;
    shutter->layer().borderColor = Color::fromWhite(0.6);
    shutter->setAccessibilityLabel("shutter");
    shutter->addAction(ControlEvent::touchUpInside, [](Control&) { ImagePicker::shared().takePicture(); });
    root.addSubview(shutter);
    auto caption = std::make_shared<Label>(Rect{0, y + 2, screen.width(), 18});
    caption->setText(platformText("Take Photo"));
    caption->setTextColor(Color::fromRGBHex(0xffcc00));
    caption->setFont(Font::systemFont(13));
    caption->setTextAlignment(TextAlignment::center);
    root.addSubview(caption);
    auto cancel = std::make_shared<Button>(Rect{12, y + 33, 72, 44}, Button::Type::system);
    cancel->setTitle(platformText("Cancel"));
    cancel->setTitleColor(Color::white());
    cancel->addAction(ControlEvent::touchUpInside, [](Control&) { ImagePicker::shared().cancel(); });
    root.addSubview(cancel);
}

void ImagePickerController::loadView() {
    Rect screen = Screen::main().bounds();
    auto root = std::make_shared<View>(screen);
    root->setBackgroundColor(Color::white());
    setView(root);
    if (request_.sourceType == ImagePicker::SourceType::camera) return loadCamera(*root);

    constexpr double barHeight = 64;
    auto bar = std::make_shared<View>(Rect{0, 0, screen.width(), barHeight});
    bar->setBackgroundColor(Color{0.97, 0.97, 0.97, 1});
    bar->setAutoresizingMask(AutoresizingMask::flexibleWidth);
    auto cancel = std::make_shared<Button>(Rect{screen.width() - 80, 20, 72, 44}, Button::Type::system);
    cancel->setTitle(platformText("Cancel"));
    cancel->setTitleColor(Color{0, 0.48, 1, 1});
    cancel->addAction(ControlEvent::touchUpInside, [](Control&) { ImagePicker::shared().cancel(); });
    bar->addSubview(cancel);
    root->addSubview(bar);

    auto& library = PhotoLibrary::shared();
    PhotoError error;
    auto assets = library.assets(!request_.allowsVideos, &error);
    Rect content{0, barHeight, screen.width(), screen.height() - barHeight};
    // Only denial replaces the grid with a notice; another error goes on with whatever assets came
    // back.
    if (error == PhotoError::denied) {
        auto notice = std::make_shared<Label>(content.insetBy(40, 20));
        notice->setText(platformText(deniedText));
        notice->setNumberOfLines(0);
        notice->setTextAlignment(TextAlignment::center);
        notice->setTextColor(Color{0.5, 0.5, 0.5, 1});
        root->addSubview(notice);
        return;
    }

    auto grid = std::make_shared<ScrollView>(content);
    grid->setAutoresizingMask(AutoresizingMask::flexibleWidth | AutoresizingMask::flexibleHeight);
    // Takes as many columns as fit at the nominal side, then stretches them to fill the row. A
    // width of 320 gives 316 / 79 = 4 columns of side 75; 375 gives 371 / 79, cut to 4, of side
    // 88.75. At least one column keeps the divisions below valid on a very narrow screen.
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
        // The index counts from 0 and the label from 1, so "photo 2" chooses asset 1. The action
        // captures only the index and so does not keep this controller alive.
        thumb->addAction(ControlEvent::touchUpInside, [i](Control&) { ImagePicker::shared().chooseAsset(i); });
        grid->addSubview(thumb);
    }
    // Rounds up so that a part-filled last row counts: 9 assets in 4 columns give 12 / 4 = 3 rows,
    // and no assets give 0.
    int rows = (int(assets.size()) + columns - 1) / columns;
    grid->setContentSize({screen.width(), spacing + rows * (side + spacing)});
    root->addSubview(grid);
}

}  // namespace platform
