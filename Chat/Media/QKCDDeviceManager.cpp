// The manager itself, the proximity sensor, the microphone and the reminders; recording,
// playback and the audio session are in QKCDDeviceManagerMedia.cpp.
#include "Chat/Media/QKCDDeviceManager.h"

#include <cmath>

#include "Chat/Media/QKAudioRecorderUtil.h"
#include "Platform/Core/AppFolders.h"
#include "Platform/Core/Bundle.h"
#include "Platform/Core/NotificationCenter.h"
#include "Platform/Device/ProximitySensor.h"
#include "Platform/Device/SystemSounds.h"
#include "Platform/Media/AudioRecorder.h"

// Set-up happens after make_shared because registering needs weak_from_this, which is empty during
// construction. The order matters as well: registerNotifications does nothing unless the sensor
// probe has already found support. A manager constructed directly skips both steps and reports no
// sensor.
std::shared_ptr<QKCDDeviceManager> QKCDDeviceManager::sharedInstance() {
    static platform::PerRootInstance<QKCDDeviceManager> instance;
    return instance.get([] {
        auto manager = std::make_shared<QKCDDeviceManager>();
        manager->setupProximitySensor();
        manager->registerNotifications();
        return manager;
    });
}

QKCDDeviceManager::QKCDDeviceManager() = default;

QKCDDeviceManager::~QKCDDeviceManager() { unregisterNotifications(); }

void QKCDDeviceManager::setupProximitySensor() {
    // A device without a sensor leaves monitoring off: that is how support is found.
    auto& sensor = platform::ProximitySensor::shared();
    sensor.setMonitoringEnabled(true);
    isSupportProximitySensor_ = sensor.monitoringEnabled();
    // The probe only answers whether a sensor exists, so monitoring is switched off again until
    // enableProximitySensor asks for it.
    if (isSupportProximitySensor_) sensor.setMonitoringEnabled(false);
}

// Removes an earlier registration first, so calling it twice still leaves one observer and one
// report per change.
void QKCDDeviceManager::registerNotifications() {
    unregisterNotifications();
    if (!isSupportProximitySensor_) return;
    platform::NotificationCenter::defaultCenter().addObserver(
        weak_from_this(), platform::kProximityStateDidChangeNotification, {},
        [this](const platform::Notification&) { sensorStateChanged(); });
}

void QKCDDeviceManager::unregisterNotifications() {
    if (!isSupportProximitySensor_) return;
    platform::NotificationCenter::defaultCenter().removeObserver(this, platform::kProximityStateDidChangeNotification);
}

bool QKCDDeviceManager::isProximitySensorEnabled() const {
    return isSupportProximitySensor_ && platform::ProximitySensor::shared().monitoringEnabled();
}

// False means the device has no sensor and nothing was changed; the same holds for
// disableProximitySensor.
bool QKCDDeviceManager::enableProximitySensor() {
    if (!isSupportProximitySensor_) return false;
    platform::ProximitySensor::shared().setMonitoringEnabled(true);
    return true;
}

bool QKCDDeviceManager::disableProximitySensor() {
    if (!isSupportProximitySensor_) return false;
    platform::ProximitySensor::shared().setMonitoringEnabled(false);
    // With monitoring off no change would come to clear a true value, so it is cleared here. The
    // delegate is not told.
    isCloseToUser_ = false;
    return true;
}

// The stored state is updated before the delegate is called, so isCloseToUser() agrees with the
// argument during the call.
void QKCDDeviceManager::sensorStateChanged() {
    isCloseToUser_ = platform::ProximitySensor::shared().state();
    if (auto delegate = delegate_.lock()) delegate->proximitySensorChanged(isCloseToUser_);
}

bool QKCDDeviceManager::qkCheckMicrophoneAvailability() { return platform::media::AudioInput::shared() != nullptr; }

// Turns decibels below full scale into a linear level: 0 dB gives 1, -20 dB gives 10^-1 = 0.1 and
// -40 dB gives 0.01. A recorder that is held but not running also reads as 0.
double QKCDDeviceManager::qkPeekRecorderVoiceMeter() const {
    const auto* recorder = QKAudioRecorderUtil::sharedInstance()->recorder();
    if (!recorder || !recorder->isRecording()) return 0;
    return std::pow(10.0, 0.05 * recorder->peakPower(0));
}

namespace {
// Disposes of a finished sound by its id.
void disposeWhenFinished(platform::SystemSoundID id) {
    // Captures nothing and uses the id it is given, so it does not depend on the manager still
    // being alive when the sound ends.
    platform::SystemSounds::shared().setCompletion(id, [](platform::SystemSoundID finished) {
        platform::SystemSounds::shared().dispose(finished);
    });
}
}  // namespace

// Each call creates a sound of its own, which is disposed of when it ends. 0 is returned when the
// resource is missing or the sound cannot be created, and nothing is played then.
std::uint32_t QKCDDeviceManager::playNewMessageSound() {
    auto& sounds = platform::SystemSounds::shared();
    const auto path = platform::Bundle::pathForResource("in", "caf", "Quorvix.bundle");
    const platform::SystemSoundID id = path ? sounds.create(*path) : 0;
    if (id == 0) return 0;
    // Set before play, so that even a very short sound finds its completion in place.
    disposeWhenFinished(id);
    sounds.play(id);
    return id;
}

// The vibration has a fixed system id, so unlike the message sound there is nothing to load and no
// failure to report.
void QKCDDeviceManager::playVibration() {
    disposeWhenFinished(platform::kSystemSoundVibrate);
    platform::SystemSounds::shared().play(platform::kSystemSoundVibrate);
}
