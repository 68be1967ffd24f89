/*
 * Ties one tap recogniser to the keyboard's show and hide notifications; both observers capture
 * that same recogniser, so the hide handler removes the very object the show handler added.
 */
#include "Chat/Kit/DismissKeyboard.h"

#include "Platform/Core/NotificationCenter.h"
#include "Platform/UI/Gesture.h"
#include "Platform/UI/TextInput.h"
#include "Platform/UI/ViewController.h"

using namespace platform;

void setupForDismissKeyboard(const std::shared_ptr<ViewController>& screen) {
    // The handlers outlive this call, so they hold the screen weakly; a strong capture would keep
    // it alive.
    std::weak_ptr<ViewController> weak = screen;
    auto tap = std::make_shared<TapGestureRecognizer>([weak](GestureRecognizer&) {
        if (auto me = weak.lock()) me->view()->endEditing(true);
    });
    auto& center = NotificationCenter::defaultCenter();
    center.addObserver(weak, KeyboardWillShowNotification, {}, [weak, tap](const Notification&) {
        if (auto me = weak.lock()) me->view()->addGestureRecognizer(tap);
    });
    center.addObserver(weak, KeyboardWillHideNotification, {}, [weak, tap](const Notification&) {
        if (auto me = weak.lock()) me->view()->removeGestureRecognizer(tap);
    });
}
