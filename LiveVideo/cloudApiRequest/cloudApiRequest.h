#pragma once

#include <memory>
#include <string>

#include "LiveVideo/cloudApiRequest/CameraWifiSetup.h"
#include "LiveVideo/cloudApiRequest/CloudRequest.h"
#include "LiveVideo/cloudApiRequest/CloudRequestDelegate.h"
#include "Platform/Core/Json.h"

class CloudAuthorizePage;

// The client's own errors ("rediz").
namespace clouderror {
inline constexpr std::int64_t kNeedLogin = 10001, kParameterError = 10002, kDeviceRegistered = 10003,
                              kNetworkError = 10004, kNeedRelogin = 10008, kBusy = 10009, kUnknown = 31000;
CloudFailure make(std::int64_t code);
}  // namespace clouderror

// Kinds of the client's own chained requests (the record passed as their user parameter).
namespace cloudkind {
inline constexpr int kDeviceInfo = 1, kAudioStatus = 2, kLightStatus = 3, kRotateStatus = 4, kInfraredStatus = 5,
                     kBandWidth = 6, kWiFiInfo = 7, kAudioWriteRead = 8, kAudioWrite = 51, kLightWrite = 52,
                     kRotateWrite = 53, kRegistration = 100;
}

// One chain of the client's own requests: whom to tell at the end, and what the chain carries
// from one request to the next.
struct CloudRequestRecord {
    std::weak_ptr<CloudRequestDelegate> delegate;
    CloudUserParam userParam;
    int kind = 0;
    bool state = false;    // the asked on/off state (audio writes)
    std::string deviceId;  // the camera of a control chain
};

// The camera cloud's client: one per screen that needs it, main thread only. Every operation
// sends one request (or a chain) and reports to the given delegate, which is held weakly: a
// delegate that is gone gets nothing. Operations whose selector has no `delegate:` part take
// the delegate first. `userParam` reaches the delegate's Ex callbacks.
class cloudApiRequest : public CloudRequestDelegate, public std::enable_shared_from_this<cloudApiRequest> {
public:
    using Delegate = std::weak_ptr<CloudRequestDelegate>;

    static std::shared_ptr<cloudApiRequest> create();
    ~cloudApiRequest() override;

    // The request core.
    void apiRequest(const std::string& address, const std::string& httpMethod, CloudParams params, Delegate delegate,
                    CloudUserParam userParams = {});

    // Used by the screens. `uk` is written with "%@": a number gives its decimal text.
    void getLiveUrl(const std::string& shareId, const platform::Json& uk, Delegate delegate, CloudUserParam userParam = {});
    // POST "meta" with `param` = the dictionary as JSON.
    void getDeviceInfoList(const platform::Json& list, Delegate delegate, CloudUserParam userParam = {});

    // The rest of the family.
    void getMyCamera(Delegate delegate, CloudUserParam userParam = {});
    void getShareCamera(Delegate delegate, CloudUserParam userParam = {});
    void getShareCameraEx(long start, long num, Delegate delegate, CloudUserParam userParam = {});
    void getLiveUrl(const std::string& deviceId, Delegate delegate, CloudUserParam userParam = {});
    void getThumbnailUrl(const std::string& shareId, const platform::Json& uk, Delegate delegate,
                         CloudUserParam userParam = {});
    void getRecordList(const std::string& deviceId, const std::string& startTime, const std::string& endTime,
                       Delegate delegate, CloudUserParam userParam = {});
    void getRecordList(const std::string& shareId, const std::string& uk, const std::string& startTime,
                       const std::string& endTime, Delegate delegate, CloudUserParam userParam = {});
    void getThumbnailUrl(const std::string& deviceId, const std::string& startTime, const std::string& endTime,
                         Delegate delegate, CloudUserParam userParam = {});
    void getThumbnailUrl(const std::string& shareId, const std::string& uk, const std::string& startTime,
                         const std::string& endTime, Delegate delegate, CloudUserParam userParam = {});
    void createShare(const std::string& deviceId, long share, Delegate delegate, CloudUserParam userParam = {});
    void cancelShare(const std::string& deviceId, Delegate delegate, CloudUserParam userParam = {});
    void subscribe(const std::string& shareId, const std::string& uk, Delegate delegate, CloudUserParam userParam = {});
    void unsubscribe(const std::string& shareId, const std::string& uk, Delegate delegate,
                     CloudUserParam userParam = {});
    void getSubscribeDeviceList(Delegate delegate, CloudUserParam userParam = {});
    void grantToUser(const std::string& deviceId, const std::string& username, const std::string& userId,
                     Delegate delegate, CloudUserParam userParam = {});
    void dropGrantToUser(const std::string& deviceId, const std::string& userId, Delegate delegate,
                         CloudUserParam userParam = {});
    void getUserListOfGrantedDevice(const std::string& deviceId, Delegate delegate, CloudUserParam userParam = {});
    void getGrantDeviceList(Delegate delegate, CloudUserParam userParam = {});
    void dropGrant(const std::string& deviceId, Delegate delegate, CloudUserParam userParam = {});
    void clip(const std::string& deviceId, const std::string& st, const std::string& et, const std::string& filename,
              Delegate delegate, CloudUserParam userParam = {});
    void getClipStatus(const std::string& deviceId, Delegate delegate, CloudUserParam userParam = {});
    void modifyDeviceDescription(const std::string& deviceId, const std::string& description, Delegate delegate,
                                 CloudUserParam userParam = {});
    void unregisterDevice(const std::string& deviceId, Delegate delegate, CloudUserParam userParam = {});
    void getUserInfo(Delegate delegate, CloudUserParam userParam = {});

    // The session (no request of their own).
    void logout();
    bool isLogin() const;
    std::optional<std::string> getAccessToken() const;
    std::string getRecordUrl(const std::string& deviceId, const std::string& startTime, const std::string& endTime) const;
    std::string getRecordUrl(const std::string& shareId, const std::string& uk, const std::string& startTime,
                             const std::string& endTime) const;
    // The "listshare" signature at `nowSeconds` (seconds since 1970): {sign, expire}.
    static std::pair<std::string, std::string> listshareSignature(const CloudSettings& settings, double nowSeconds);

    // Device control: reads and writes of one's own camera's settings.
    void paramGetDeviceInfo(const std::string& deviceId, Delegate delegate, CloudUserParam userParam = {});
    void paramGetAudioStatus(const std::string& deviceId, Delegate delegate, CloudUserParam userParam = {});
    void paramGetLightStatus(const std::string& deviceId, Delegate delegate, CloudUserParam userParam = {});
    void paramGetRotateStatus(const std::string& deviceId, Delegate delegate, CloudUserParam userParam = {});
    void paramGetInfraredStatus(const std::string& deviceId, Delegate delegate, CloudUserParam userParam = {});
    void paramGetBandWidth(const std::string& deviceId, Delegate delegate, CloudUserParam userParam = {});
    void paramGetWiFiInfo(const std::string& deviceId, Delegate delegate, CloudUserParam userParam = {});
    void paramSetAudioStatus(const std::string& deviceId, bool on, Delegate delegate, CloudUserParam userParam = {});
    void paramSetLightStatus(const std::string& deviceId, bool on, Delegate delegate, CloudUserParam userParam = {});
    void paramSetRotateStatus(const std::string& deviceId, bool on, Delegate delegate, CloudUserParam userParam = {});

    // Registration of a new camera and the silent token renewal. One at a time: a second
    // registration while one runs is refused with "rediz" 10009 "busy".
    void registerDevice(const std::string& deviceId, const std::string& description, Delegate delegate,
                        CloudUserParam userParam = {});
    void getNewAccessToken();
    bool registering() const { return registering_; }
    const platform::Json& registerInfo() const { return registerInfo_; }
    // The authorisation page's navigation: whether to load `url`.
    bool shouldStartLoadWithRequest(const std::string& url);
    void didFailLoadWithError(const std::string& error);
    void registerSucceed(const platform::Json& reply);
    void registerFailed(const CloudFailure& error);

    // The camera's Wi-Fi set-up over its own access point (blocking; touches no field).
    int configDevice(const camerasetup::Request& request) const {
        return camerasetup::configure(camerasetup::Settings::current(), request);
    }

    // The client's own chained replies.
    void apiRequestDidFinishLoadWithResultEx(const platform::Json& result, const CloudUserParam& userParams) override;
    void apiRequestDidFailLoadWithErrorEx(const CloudFailure& error, const CloudUserParam& userParams) override;

private:
    cloudApiRequest();
    void device(const std::string& httpMethod, CloudParams params, Delegate delegate, CloudUserParam userParam);
    // "playlist" and "thumbnail" over a time span, of one's own camera or of a shared one.
    void span(const char* method, CloudParams camera, const std::string& startTime, const std::string& endTime,
              Delegate delegate, CloudUserParam userParam);
    void sendControl(const std::string& deviceId, const std::string& main, const std::string& sub,
                     const std::string& params, std::shared_ptr<CloudRequestRecord> record);
    void control(const std::string& deviceId, int kind, const std::string& params, Delegate delegate,
                 CloudUserParam userParam, bool state = false);
    void decodeControlReply(const platform::Json& result, const std::shared_ptr<CloudRequestRecord>& record);
    void sendRegistrationRequest(const std::string& address, CloudParams params);
    void finishRegistration(const platform::Json* result, const CloudFailure* failure);

    CloudSettings settings_;
    // The registration's fields; they stay after it ends and are overwritten by the next.
    std::string registerDeviceid_;
    std::weak_ptr<CloudRequestDelegate> delegate_;
    CloudUserParam userParam_;
    platform::Json registerInfo_ = platform::Json::object();
    bool registering_ = false;
    std::shared_ptr<CloudAuthorizePage> authorizePage_;
};

// Reports to a weakly held delegate: the Ex form carries the user parameter.
void reportResult(const std::weak_ptr<CloudRequestDelegate>& delegate, const platform::Json& result,
                  const CloudUserParam& userParam);
void reportFailure(const std::weak_ptr<CloudRequestDelegate>& delegate, const CloudFailure& failure,
                   const CloudUserParam& userParam);
