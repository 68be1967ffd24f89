// Cloud replies come from the network: any body reads as a result or a failure, and any
// device-control reply gives a decoded dictionary or nothing, for every kind.
#include <cstddef>
#include <cstdint>
#include <string>

#include "LiveVideo/cloudApiRequest/CameraWifiSetup.h"
#include "LiveVideo/cloudApiRequest/CloudDeviceControl.h"
#include "LiveVideo/cloudApiRequest/CloudRequest.h"
#include "Platform/Net/HttpClient.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    platform::HttpResponse response;
    response.status = 200;
    response.body = text;
    const auto outcome = CloudRequest::readReply(response);
    if (outcome.ok) {
        if (auto block = devicecontrol::parameterBlock(outcome.result)) {
            for (int kind = 1; kind <= 7; ++kind) (void)devicecontrol::decode(kind, *block);
            (void)devicecontrol::withAudioState(*block, true);
        }
    }
    for (int kind = 1; kind <= 7; ++kind) (void)devicecontrol::decode(kind, text);
    (void)devicecontrol::repairUnicodeEscapes(text);
    const std::vector<std::uint8_t> bytes(data, data + size);
    (void)camerasetup::firmwareVersion(bytes);
    (void)camerasetup::deviceIdOf(bytes);
    return 0;
}
