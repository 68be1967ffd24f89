/*
 * Turns the camera cloud's operations into parameter lists for CloudRequest::send and runs the
 * multi-step exchanges itself. Plain operations pass the caller's delegate straight through, so
 * their replies bypass this class. Device control and registration name the client as delegate and
 * attach a CloudRequestRecord as user parameter, by which the Ex callbacks route the reply.
 * Registration runs one at a time over registering_, registerInfo_, delegate_ and userParam_:
 * register, perhaps list, then perhaps the authorization page and token exchange, until
 * finishRegistration reports.
 */
#include "LiveVideo/cloudApiRequest/cloudApiRequest.h"

#include <cstdint>
#include <utility>

#include "LiveVideo/cloudApiRequest/CloudAuthorizePage.h"
#include "LiveVideo/cloudApiRequest/CloudDeviceControl.h"
#include "Platform/Core/Clock.h"
#include "Platform/Core/Crypto.h"
#include "Platform/Core/Log.h"
#include "Platform/Core/UserDefaults.h"

using platform::Json;

namespace {

// logout removes the entry under this key, and getNewAccessToken takes its presence as the sign
// that tokens can be renewed.
constexpr const char* kCloudCookieKey = "cloud_cookie";

std::shared_ptr<platform::log::Logger> logger() { return platform::log::logger("cameraCloud"); }

std::string text(const Json& value) { return platform::json::describe(value); }

// The pointer form of any_cast gives null, without throwing, when the parameter is empty or holds
// another type. The stored type must be exactly shared_ptr<CloudRequestRecord>, which is what the
// senders below put in.
std::shared_ptr<CloudRequestRecord> recordOf(const CloudUserParam& userParams) {
    if (const auto* record = std::any_cast<std::shared_ptr<CloudRequestRecord>>(&userParams)) return *record;
    return nullptr;
}

// "name=value" of the stored login cookie for the account host, or empty.
std::string cookieHeader(const Json& cookie, const std::string& accountHost) {
    auto name = platform::json::string(cookie, "name");
    auto value = platform::json::string(cookie, "value");
    // A cookie without a name or value gives an empty header, as does one for another domain; an
    // empty value is still sent.
    if (!name || !value || name->empty()) return {};
    auto domain = platform::json::string(cookie, "domain").value_or("");
    // A leading dot is the older way to write a domain that includes its subdomains, which the
    // match below allows anyway.
    if (!domain.empty() && domain.front() == '.') domain.erase(0, 1);
    // The port goes, since a cookie's domain has none; without a colon, find gives npos and substr
    // keeps the whole host.
    const auto host = accountHost.substr(0, accountHost.find(':'));
    // The host must equal the domain or end in a dot plus the domain. With domain "cloud", host
    // "a.cloud" matches because its tail from index 1 is ".cloud", while "mycloud" has "ycloud"
    // there and fails. An empty domain matches whatever the host is.
    if (!domain.empty() && host != domain &&
        !(host.size() > domain.size() && host.compare(host.size() - domain.size() - 1, std::string::npos, "." + domain) == 0))
        return {};
    return *name + "=" + *value;
}

}  // namespace

namespace clouderror {
// A code without a case here is replaced by kUnknown, so the number passed in does not reach the
// delegate.
CloudFailure make(std::int64_t code) {
    switch (code) {
        case kNeedLogin: return CloudFailure::own(code, "need login");
        case kParameterError: return CloudFailure::own(code, "parameter error");
        case kDeviceRegistered: return CloudFailure::own(code, "device has been registered");
        case kNetworkError: return CloudFailure::own(code, "network error");
        case kNeedRelogin: return CloudFailure::own(code, "need relogin");
        case kBusy: return CloudFailure::own(code, "busy");
        default: return CloudFailure::own(kUnknown, "unknow error");
    }
}
}  // namespace clouderror

// Locking gives a strong reference for the length of the call, so the delegate cannot vanish in
// the middle of it; one that is already gone drops the report.
void reportResult(const std::weak_ptr<CloudRequestDelegate>& delegate, const Json& result,
                  const CloudUserParam& userParam) {
    if (auto target = delegate.lock()) target->apiRequestDidFinishLoadWithResultEx(result, userParam);
}

void reportFailure(const std::weak_ptr<CloudRequestDelegate>& delegate, const CloudFailure& failure,
                   const CloudUserParam& userParam) {
    if (auto target = delegate.lock()) target->apiRequestDidFailLoadWithErrorEx(failure, userParam);
}

// The client has to be owned by a shared_ptr: the chains address their replies through
// weak_from_this(), which would otherwise be empty, and those replies would be lost.
std::shared_ptr<cloudApiRequest> cloudApiRequest::create() {
    return std::shared_ptr<cloudApiRequest>(new cloudApiRequest());
}

// The hosts and keys are fixed for the life of this client; a later change of settings needs a new
// client.
cloudApiRequest::cloudApiRequest() : settings_(CloudSettings::current()) {}

// The page may be kept alive by others, so it is closed explicitly instead of relying on the
// release of this pointer.
cloudApiRequest::~cloudApiRequest() {
    if (authorizePage_) authorizePage_->close();
}

void cloudApiRequest::apiRequest(const std::string& address, const std::string& httpMethod, CloudParams params,
                                 Delegate delegate, CloudUserParam userParams) {
    CloudRequest::send(address, httpMethod, std::move(params), std::move(delegate), std::move(userParams));
}

// The device operations share one endpoint and are told apart by the "method" parameter.
// CloudRequest adds the access token and the format.
void cloudApiRequest::device(const std::string& httpMethod, CloudParams params, Delegate delegate,
                             CloudUserParam userParam) {
    apiRequest(settings_.deviceEndpoint(), httpMethod, std::move(params), std::move(delegate), std::move(userParam));
}

// ---- the request family -------------------------------------------------------------------

void cloudApiRequest::getLiveUrl(const std::string& shareId, const Json& uk, Delegate delegate,
                                 CloudUserParam userParam) {
    device("GET", {{"method", "liveplay"}, {"shareid", shareId}, {"uk", text(uk)}}, std::move(delegate),
           std::move(userParam));
}

void cloudApiRequest::getDeviceInfoList(const Json& list, Delegate delegate, CloudUserParam userParam) {
    // The list is logged for the userParam form alone; the request is the same either way.
    if (userParam.has_value()) logger()->debug("meta: {}", platform::json::serialize(list));
    device("POST", {{"method", "meta"}, {"param", platform::json::serialize(list)}}, std::move(delegate),
           std::move(userParam));
}

void cloudApiRequest::getMyCamera(Delegate delegate, CloudUserParam userParam) {
    device("GET", {{"method", "list"}, {"device_type", "1"}}, std::move(delegate), std::move(userParam));
}

// The digest covers the app id, the expiry, the API key and the secret. With app id "7", key "k",
// secret "s" and time 1000, expiry is 1260, the digest is MD5 of "71260ks", and the signature is
// "7-k-" plus that digest. The expiry is returned too, because the request must carry the very
// number that was hashed.
std::pair<std::string, std::string> cloudApiRequest::listshareSignature(const CloudSettings& settings,
                                                                        double nowSeconds) {
    // The fraction of a second is cut off, so 1000.9 also gives 1260.
    const auto expire = static_cast<std::int32_t>(static_cast<std::int64_t>(nowSeconds)) + 260;
    const auto digest = platform::md5Hex(settings.appId + std::to_string(expire) + settings.apiKeyAndSecret());
    return {settings.signPrefix() + digest, std::to_string(expire)};
}

void cloudApiRequest::getShareCamera(Delegate delegate, CloudUserParam userParam) {
    getShareCameraEx(0, 200, std::move(delegate), std::move(userParam));
}

void cloudApiRequest::getShareCameraEx(long start, long num, Delegate delegate, CloudUserParam userParam) {
    // Signed anew for each call, since the signature is tied to an expiry shortly after the
    // present time.
    auto [sign, expire] = listshareSignature(settings_, platform::Clock::shared().secondsSince1970());
    device("GET",
           {{"method", "listshare"}, {"sign", sign}, {"expire", expire}, {"start", std::to_string(start)},
            {"num", std::to_string(num)}},
           std::move(delegate), std::move(userParam));
}

// The deviceid overloads address a camera directly, while the others name a shared one by shareid
// and uk.
void cloudApiRequest::getLiveUrl(const std::string& deviceId, Delegate delegate, CloudUserParam userParam) {
    device("GET", {{"method", "liveplay"}, {"device_type", "1"}, {"deviceid", deviceId}}, std::move(delegate),
           std::move(userParam));
}

void cloudApiRequest::getThumbnailUrl(const std::string& shareId, const Json& uk, Delegate delegate,
                                      CloudUserParam userParam) {
    device("GET", {{"method", "thumbnail"}, {"shareid", shareId}, {"uk", text(uk)}, {"latest", "1"}},
           std::move(delegate), std::move(userParam));
}

// Shared by the record list and thumbnail operations. The camera's one or two identifying pairs go
// between the fixed pairs and the times: method, device_type, shareid, uk, st, et for a shared
// camera.
void cloudApiRequest::span(const char* method, CloudParams camera, const std::string& startTime,
                           const std::string& endTime, Delegate delegate, CloudUserParam userParam) {
    CloudParams params{{"method", method}, {"device_type", "1"}};
    params.insert(params.end(), camera.begin(), camera.end());
    params.emplace_back("st", startTime);
    params.emplace_back("et", endTime);
    device("GET", std::move(params), std::move(delegate), std::move(userParam));
}

void cloudApiRequest::getRecordList(const std::string& deviceId, const std::string& startTime,
                                    const std::string& endTime, Delegate delegate, CloudUserParam userParam) {
    span("playlist", {{"deviceid", deviceId}}, startTime, endTime, std::move(delegate), std::move(userParam));
}

void cloudApiRequest::getRecordList(const std::string& shareId, const std::string& uk, const std::string& startTime,
                                    const std::string& endTime, Delegate delegate, CloudUserParam userParam) {
    span("playlist", {{"shareid", shareId}, {"uk", uk}}, startTime, endTime, std::move(delegate), std::move(userParam));
}

void cloudApiRequest::getThumbnailUrl(const std::string& deviceId, const std::string& startTime,
                                      const std::string& endTime, Delegate delegate, CloudUserParam userParam) {
    span("thumbnail", {{"deviceid", deviceId}}, startTime, endTime, std::move(delegate), std::move(userParam));
}

void cloudApiRequest::getThumbnailUrl(const std::string& shareId, const std::string& uk, const std::string& startTime,
                                      const std::string& endTime, Delegate delegate, CloudUserParam userParam) {
    span("thumbnail", {{"shareid", shareId}, {"uk", uk}}, startTime, endTime, std::move(delegate), std::move(userParam));
}

void cloudApiRequest::createShare(const std::string& deviceId, long share, Delegate delegate,
                                  CloudUserParam userParam) {
    device("GET", {{"method", "createShare"}, {"deviceid", deviceId}, {"share", std::to_string(share)}},
           std::move(delegate), std::move(userParam));
}

void cloudApiRequest::cancelShare(const std::string& deviceId, Delegate delegate, CloudUserParam userParam) {
    device("GET", {{"method", "cancelshare"}, {"deviceid", deviceId}, {"device_type", "1"}}, std::move(delegate),
           std::move(userParam));
}

void cloudApiRequest::subscribe(const std::string& shareId, const std::string& uk, Delegate delegate,
                                CloudUserParam userParam) {
    device("GET", {{"method", "subscribe"}, {"shareid", shareId}, {"uk", uk}}, std::move(delegate),
           std::move(userParam));
}

void cloudApiRequest::unsubscribe(const std::string& shareId, const std::string& uk, Delegate delegate,
                                  CloudUserParam userParam) {
    device("GET", {{"method", "unsubscribe"}, {"shareid", shareId}, {"uk", uk}}, std::move(delegate),
           std::move(userParam));
}

void cloudApiRequest::getSubscribeDeviceList(Delegate delegate, CloudUserParam userParam) {
    device("GET", {{"method", "listsubscribe"}}, std::move(delegate), std::move(userParam));
}

void cloudApiRequest::grantToUser(const std::string& deviceId, const std::string& username, const std::string& userId,
                                  Delegate delegate, CloudUserParam userParam) {
    // The two strings are easy to swap: userId goes out as "uk" and username as "name".
    device("GET",
           {{"method", "grant"}, {"deviceid", deviceId}, {"uk", userId}, {"name", username}, {"auth_code", "5"}},
           std::move(delegate), std::move(userParam));
}

void cloudApiRequest::dropGrantToUser(const std::string& deviceId, const std::string& userId, Delegate delegate,
                                      CloudUserParam userParam) {
    device("GET", {{"method", "dropgrantuser"}, {"deviceid", deviceId}, {"uk", userId}}, std::move(delegate),
           std::move(userParam));
}

void cloudApiRequest::getUserListOfGrantedDevice(const std::string& deviceId, Delegate delegate,
                                                 CloudUserParam userParam) {
    device("GET", {{"method", "listgrantuser"}, {"deviceid", deviceId}}, std::move(delegate), std::move(userParam));
}

void cloudApiRequest::getGrantDeviceList(Delegate delegate, CloudUserParam userParam) {
    device("GET", {{"method", "listgrantdevice"}, {"device_type", "1"}}, std::move(delegate), std::move(userParam));
}

void cloudApiRequest::dropGrant(const std::string& deviceId, Delegate delegate, CloudUserParam userParam) {
    device("GET", {{"method", "dropgrantdevice"}, {"deviceid", deviceId}}, std::move(delegate), std::move(userParam));
}

void cloudApiRequest::clip(const std::string& deviceId, const std::string& st, const std::string& et,
                           const std::string& filename, Delegate delegate, CloudUserParam userParam) {
    device("GET", {{"method", "clip"}, {"deviceid", deviceId}, {"st", st}, {"et", et}, {"name", filename}},
           std::move(delegate), std::move(userParam));
}

void cloudApiRequest::getClipStatus(const std::string& deviceId, Delegate delegate, CloudUserParam userParam) {
    device("GET", {{"method", "infoclip"}, {"deviceid", deviceId}, {"type", "task"}}, std::move(delegate),
           std::move(userParam));
}

void cloudApiRequest::modifyDeviceDescription(const std::string& deviceId, const std::string& description,
                                              Delegate delegate, CloudUserParam userParam) {
    device("GET", {{"method", "update"}, {"deviceid", deviceId}, {"desc", description}}, std::move(delegate),
           std::move(userParam));
}

void cloudApiRequest::unregisterDevice(const std::string& deviceId, Delegate delegate, CloudUserParam userParam) {
    device("GET", {{"method", "drop"}, {"deviceid", deviceId}}, std::move(delegate), std::move(userParam));
}

void cloudApiRequest::getUserInfo(Delegate delegate, CloudUserParam userParam) {
    // This goes to the account host, not the device endpoint. The list is empty here, but
    // CloudRequest still adds the access token and the format.
    apiRequest(settings_.accountUrl("/rest/2.0/passport/users/getInfo?"), "GET", {}, std::move(delegate),
               std::move(userParam));
}

// ---- the session ---------------------------------------------------------------------------

void cloudApiRequest::logout() {
    auto defaults = platform::UserDefaults::standard();
    // The defaults are written out only when there was a cookie to remove. A cookie left behind
    // would be used by getNewAccessToken in the next registration.
    if (!defaults->objectForKey(kCloudCookieKey).is_null()) {
        defaults->removeObjectForKey(kCloudCookieKey);
        defaults->synchronize();
    }
    CloudSession::clear();
}

bool cloudApiRequest::isLogin() const { return CloudSession::isValid(); }

std::optional<std::string> cloudApiRequest::getAccessToken() const {
    // Unlike isLogin(), this ignores the expiry, so a token can be returned while isLogin() is
    // false.
    auto session = CloudSession::stored();
    if (!session || session->accessToken.empty()) return std::nullopt;
    return session->accessToken;
}

std::string cloudApiRequest::getRecordUrl(const std::string& deviceId, const std::string& startTime,
                                          const std::string& endTime) const {
    // Builds an address for the caller to open and sends nothing. Without a stored token the
    // access_token pair is still there, with an empty value.
    return settings_.deviceEndpoint() + "method=vod&access_token=" + getAccessToken().value_or("") +
           "&deviceid=" + deviceId + "&device_type=1&st=" + startTime + "&et=" + endTime;
}

std::string cloudApiRequest::getRecordUrl(const std::string& shareId, const std::string& uk,
                                          const std::string& startTime, const std::string& endTime) const {
    // The shared form names the camera by uk and shareid and carries no access token.
    return settings_.deviceEndpoint() + "method=vod&uk=" + uk + "&shareid=" + shareId + "&device_type=1&st=" +
           startTime + "&et=" + endTime;
}

// ---- reply routing of the client's own chains ----------------------------------------------

void cloudApiRequest::apiRequestDidFinishLoadWithResultEx(const Json& result, const CloudUserParam& userParams) {
    // A reply without a record does not belong to one of this client's chains and is ignored.
    auto record = recordOf(userParams);
    if (!record) return;
    // Registration reports through delegate_ and userParam_ of the client, whereas a control
    // record carries its own delegate and parameter, so several control exchanges can run at once.
    if (record->kind == cloudkind::kRegistration) {
        registerSucceed(result);
        return;
    }
    decodeControlReply(result, record);
}

// A failed control step ends its chain: the error goes to the record's delegate unchanged,
// whichever step it came from.
void cloudApiRequest::apiRequestDidFailLoadWithErrorEx(const CloudFailure& error, const CloudUserParam& userParams) {
    auto record = recordOf(userParams);
    if (!record) return;
    if (record->kind == cloudkind::kRegistration) {
        registerFailed(error);
        return;
    }
    reportFailure(record->delegate, error, record->userParam);
}

// ---- device control --------------------------------------------------------------------------

void cloudApiRequest::sendControl(const std::string& deviceId, const std::string& main, const std::string& sub,
                                  const std::string& params, std::shared_ptr<CloudRequestRecord> record) {
    // The length is half the number of characters, two to a byte: "0a0b" gives "2". The lone "0"
    // stands for no parameters and has to be caught first; it would also give 0 by division, but
    // the rule is kept explicit.
    const auto paramLen = params == "0" ? std::string("0") : std::to_string(params.size() / 2);
    // Without a record the delegate is an empty weak pointer, so CloudRequest finds nobody to
    // report to and the reply is dropped.
    Delegate self = record ? Delegate(weak_from_this()) : Delegate();
    CloudUserParam userParam;
    if (record) userParam = std::move(record);
    device("POST",
           {{"method", "control"}, {"deviceid", deviceId}, {"command", devicecontrol::command(main, sub, paramLen, params)}},
           self, std::move(userParam));
}

// The record travels with the request and comes back with the reply, where its kind selects the
// decoding. The state matters for kAudioWriteRead alone.
void cloudApiRequest::control(const std::string& deviceId, int kind, const std::string& params, Delegate delegate,
                              CloudUserParam userParam, bool state) {
    auto record = std::make_shared<CloudRequestRecord>(
        CloudRequestRecord{std::move(delegate), std::move(userParam), kind, state, deviceId});
    // Light and rotate status send the same command and differ only in how the reply is decoded,
    // which is why the kind must be kept in the record. kAudioWrite is absent because
    // decodeControlReply sends that step itself.
    static const struct {
        int kind;
        const char* main;
        const char* sub;
    } commands[] = {{cloudkind::kDeviceInfo, "74", "3"},      {cloudkind::kAudioStatus, "74", "5"},
                    {cloudkind::kLightStatus, "74", "43"},    {cloudkind::kRotateStatus, "74", "43"},
                    {cloudkind::kInfraredStatus, "74", "41"}, {cloudkind::kBandWidth, "74", "49"},
                    {cloudkind::kWiFiInfo, "74", "48"},       {cloudkind::kAudioWriteRead, "74", "5"},
                    {cloudkind::kLightWrite, "75", "43"},     {cloudkind::kRotateWrite, "75", "43"}};
    for (const auto& c : commands) {
        if (c.kind == kind) {
            sendControl(deviceId, c.main, c.sub, params, std::move(record));
            return;
        }
    }
}

void cloudApiRequest::paramGetDeviceInfo(const std::string& deviceId, Delegate delegate, CloudUserParam userParam) {
    control(deviceId, cloudkind::kDeviceInfo, "0", std::move(delegate), std::move(userParam));
}
void cloudApiRequest::paramGetAudioStatus(const std::string& deviceId, Delegate delegate, CloudUserParam userParam) {
    control(deviceId, cloudkind::kAudioStatus, "0", std::move(delegate), std::move(userParam));
}
void cloudApiRequest::paramGetLightStatus(const std::string& deviceId, Delegate delegate, CloudUserParam userParam) {
    control(deviceId, cloudkind::kLightStatus, "0", std::move(delegate), std::move(userParam));
}
void cloudApiRequest::paramGetRotateStatus(const std::string& deviceId, Delegate delegate, CloudUserParam userParam) {
    control(deviceId, cloudkind::kRotateStatus, "0", std::move(delegate), std::move(userParam));
}
void cloudApiRequest::paramGetInfraredStatus(const std::string& deviceId, Delegate delegate,
                                             CloudUserParam userParam) {
    control(deviceId, cloudkind::kInfraredStatus, "0", std::move(delegate), std::move(userParam));
}
void cloudApiRequest::paramGetBandWidth(const std::string& deviceId, Delegate delegate, CloudUserParam userParam) {
    control(deviceId, cloudkind::kBandWidth, "0", std::move(delegate), std::move(userParam));
}
void cloudApiRequest::paramGetWiFiInfo(const std::string& deviceId, Delegate delegate, CloudUserParam userParam) {
    control(deviceId, cloudkind::kWiFiInfo, "0", std::move(delegate), std::move(userParam));
}
void cloudApiRequest::paramSetAudioStatus(const std::string& deviceId, bool on, Delegate delegate,
                                          CloudUserParam userParam) {
    // Audio is changed in two steps: this read fetches the current block, and decodeControlReply
    // puts the wanted state into it and writes it back.
    control(deviceId, cloudkind::kAudioWriteRead, "0", std::move(delegate), std::move(userParam), on);
}
void cloudApiRequest::paramSetLightStatus(const std::string& deviceId, bool on, Delegate delegate,
                                          CloudUserParam userParam) {
    // The block is built from the wanted state alone, so unlike audio this needs no read first.
    control(deviceId, cloudkind::kLightWrite, devicecontrol::lightBlock(on), std::move(delegate), std::move(userParam));
}
void cloudApiRequest::paramSetRotateStatus(const std::string& deviceId, bool on, Delegate delegate,
                                           CloudUserParam userParam) {
    control(deviceId, cloudkind::kRotateWrite, devicecontrol::rotateBlock(on), std::move(delegate),
            std::move(userParam));
}

void cloudApiRequest::decodeControlReply(const Json& result, const std::shared_ptr<CloudRequestRecord>& record) {
    // Write replies must hold a parameter block as well; without one they are reported as
    // kUnknown, like an unreadable status.
    auto block = devicecontrol::parameterBlock(result);
    auto fail = [&] { reportFailure(record->delegate, clouderror::make(clouderror::kUnknown), record->userParam); };
    if (!block) return fail();
    switch (record->kind) {
        case cloudkind::kAudioWriteRead: {
            // The state is put into the block just read, so the write is based on the camera's
            // present settings.
            auto changed = devicecontrol::withAudioState(*block, record->state);
            if (!changed) return fail();
            // The same record is used again, and its kind must change before the write goes out.
            // Otherwise the write's reply would be taken for another read and start a further
            // write.
            record->kind = cloudkind::kAudioWrite;
            sendControl(record->deviceId, "75", "5", *changed, record);
            return;
        }
        case cloudkind::kAudioWrite:
        case cloudkind::kLightWrite:
        case cloudkind::kRotateWrite:
            sendControl(record->deviceId, "65", "3", "0", nullptr);  // its reply is not read
            record->deviceId.clear();
            // Success is reported as soon as the write is answered, without waiting for the
            // command sent just above.
            reportResult(record->delegate, Json{{"result", "succeed"}}, record->userParam);
            return;
        default: {
            // The remaining kinds are status reads. A block that cannot be decoded for its kind
            // gives kUnknown rather than a partial result.
            auto decoded = devicecontrol::decode(record->kind, *block);
            if (!decoded) return fail();
            reportResult(record->delegate, *decoded, record->userParam);
        }
    }
}

// ---- registration and token renewal --------------------------------------------------------

void cloudApiRequest::registerDevice(const std::string& deviceId, const std::string& description, Delegate delegate,
                                     CloudUserParam userParam) {
    // This check comes before the fields below are touched, so a refused second call cannot
    // replace the delegate or device id of the one in progress.
    if (registering_) return reportFailure(delegate, clouderror::make(clouderror::kBusy), userParam);
    auto session = CloudSession::stored();
    // isValid() implies that a session is stored, so session can be dereferenced from here on.
    // Login is checked before the parameters: a signed-out caller with an empty id hears
    // kNeedLogin.
    if (!CloudSession::isValid()) return reportFailure(delegate, clouderror::make(clouderror::kNeedLogin), userParam);
    if (deviceId.empty() || description.empty())
        return reportFailure(delegate, clouderror::make(clouderror::kParameterError), userParam);
    registering_ = true;
    registerDeviceid_ = deviceId;
    delegate_ = std::move(delegate);
    userParam_ = std::move(userParam);
    // The present tokens are the fallback result; they are reported unless the token exchange
    // brings new ones.
    registerInfo_["access_token"] = session->accessToken;
    registerInfo_["refresh_token"] = session->refreshToken;
    sendRegistrationRequest(settings_.deviceEndpoint(),
                            {{"method", "register"}, {"deviceid", deviceId}, {"device_type", "1"}, {"desc", description}});
}

// The record holds just the kind. Its delegate stays empty, because the outcome goes to delegate_
// once the whole chain is done.
void cloudApiRequest::sendRegistrationRequest(const std::string& address, CloudParams params) {
    auto record = std::make_shared<CloudRequestRecord>();
    record->kind = cloudkind::kRegistration;
    apiRequest(address, "GET", std::move(params), weak_from_this(), record);
}

// Callers pass exactly one of the two pointers, so the registering caller gets one report, either
// a result or a failure.
void cloudApiRequest::finishRegistration(const Json* result, const CloudFailure* failure) {
    // Cleared before the report, so the delegate already finds the client free, and later
    // callbacks of this chain stop at their registering_ checks.
    registering_ = false;
    if (authorizePage_) {
        authorizePage_->close();
        authorizePage_.reset();
    }
    if (result) reportResult(delegate_, *result, userParam_);
    if (failure) reportFailure(delegate_, *failure, userParam_);
}

void cloudApiRequest::registerSucceed(const Json& reply) {
    // A reply that arrives after the registration has ended is dropped.
    if (!registering_) return;
    // One handler serves the register, list and token replies and tells them apart by their keys,
    // not by which request was sent. New tokens mean that the chain is complete; the stream id was
    // put into registerInfo_ by an earlier step.
    if (reply.is_object() && reply.contains("access_token")) {
        registerInfo_["access_token"] = platform::json::string(reply, "access_token").value_or("");
        registerInfo_["refresh_token"] = platform::json::string(reply, "refresh_token").value_or("");
        return finishRegistration(&registerInfo_, nullptr);
    }
    if (reply.is_object() && reply.contains("error")) {
        // The token endpoint's errors come in the OAuth shape, without "error_code".
        auto error = CloudFailure::ofReply(reply);
        return finishRegistration(nullptr, &error);
    }
    if (reply.is_object() && reply.contains("stream_id")) {
        // The camera is registered at this point; what follows concerns the tokens alone.
        registerInfo_["stream_id"] = text(reply["stream_id"]);
        return getNewAccessToken();
    }
    // This answers the lookup started by registerFailed: a camera found in the user's own list is
    // treated as registered, and its known stream id is used.
    if (const auto* list = platform::json::array(reply, "list")) {
        for (const auto& entry : *list) {
            // An entry without a deviceid gives an empty optional, which is unequal to the id
            // sought and is passed over.
            if (platform::json::string(entry, "deviceid") == registerDeviceid_) {
                registerInfo_["stream_id"] = platform::json::string(entry, "stream_id").value_or("");
                return getNewAccessToken();
            }
        }
        // The cloud knows the camera but it is not in this user's list, so it is reported as
        // already registered. An empty list ends here too.
        auto error = clouderror::make(clouderror::kDeviceRegistered);
        return finishRegistration(nullptr, &error);
    }
    // A reply the registration cannot read: say so rather than leave the caller waiting.
    auto error = clouderror::make(clouderror::kUnknown);
    finishRegistration(nullptr, &error);
}

void cloudApiRequest::registerFailed(const CloudFailure& error) {
    if (!registering_) return;
    // The kind is checked along with the number, so a transport code that happens to be equal is
    // not mistaken for the cloud's answer. This code does not end the registration: the user's own
    // cameras are listed, and registerSucceed searches them.
    if (error.kind == CloudFailure::Kind::reply && error.errorCode() == 31350) {
        sendRegistrationRequest(settings_.deviceEndpoint(), {{"method", "list"}, {"device_type", "1"}});
        return;
    }
    if (error.kind == CloudFailure::Kind::reply && error.errorCode() == 31353) {
        auto registered = clouderror::make(clouderror::kDeviceRegistered);
        return finishRegistration(nullptr, &registered);
    }
    // Other failures, transport errors and non-JSON bodies included, reach the caller unchanged,
    // whichever step they came from.
    finishRegistration(nullptr, &error);
}

// The last stage, entered once the stream id is known. With a stored cookie a hidden page asks for
// an authorization code, which is then exchanged for new tokens.
void cloudApiRequest::getNewAccessToken() {
    const auto cookie = platform::UserDefaults::standard()->dictionaryForKey(kCloudCookieKey);
    // Without a cookie the registration still succeeds, with the tokens copied from the session at
    // its start.
    if (cookie.is_null()) return finishRegistration(&registerInfo_, nullptr);
    // The client owns the page and the page holds these callbacks, so a strong reference here
    // would form a cycle that keeps both alive.
    auto weak = weak_from_this();
    CloudAuthorizePage::Callbacks callbacks;
    callbacks.shouldStartLoad = [weak](const std::string& url) {
        auto self = weak.lock();
        // When the client is gone the answer is false, which stops the page.
        return self && self->shouldStartLoadWithRequest(url);
    };
    callbacks.didFailLoad = [weak](const std::string& error) {
        if (auto self = weak.lock()) self->didFailLoadWithError(error);
    };
    // A page that settles without sending the browser on wants a sign-in this hidden page
    // cannot give.
    callbacks.didFinishLoad = [weak] {
        // The page can also settle after the registration has ended, so registering_ is checked to
        // avoid a second report.
        if (auto self = weak.lock(); self && self->registering_) {
            auto error = clouderror::make(clouderror::kNeedRelogin);
            self->finishRegistration(nullptr, &error);
        }
    };
    authorizePage_ = std::make_shared<CloudAuthorizePage>(std::move(callbacks),
                                                          cookieHeader(cookie, settings_.accountHost),
                                                          settings_.authorizeTimeoutSeconds);
    // The client id is the API key. The redirect address must be the same one that
    // shouldStartLoadWithRequest compares with and that the token request repeats.
    const auto url = settings_.accountUrl("/oauth/2.0/authorize") + "?" +
                     cloudQuery({{"display", "mobile"},
                                 {"response_type", "code"},
                                 {"scope", "netdisk"},
                                 {"redirect_uri", settings_.redirectUri},
                                 {"client_id", settings_.apiKey}});
    // The page is stored in authorizePage_ before loading, because load can call back before it
    // returns and the callbacks close and reset that member.
    authorizePage_->load(url);
}

// Decides on each address the page is about to open: true lets it go on, false stops it. The
// checks run in order: an error at the redirect address, a blank page, then a code at the redirect
// address.
bool cloudApiRequest::shouldStartLoadWithRequest(const std::string& url) {
    if (!registering_) return false;
    const auto params = addressParameters(url);
    auto param = [&](std::string_view key) -> const std::string* {
        for (const auto& [k, v] : params)
            if (k == key) return &v;
        return nullptr;
    };
    const bool atRedirect = url.rfind(settings_.redirectUri, 0) == 0;
    // An "error" parameter matters only at the redirect address; pages on the way there may use
    // the same name for something else.
    if (param("error") && atRedirect) {
        auto error = clouderror::make(clouderror::kNetworkError);
        finishRegistration(nullptr, &error);
        return false;
    }
    constexpr std::string_view blank = "about:blank";
    // The blank address counts at the start or at the end. The size check keeps the subtraction
    // from wrapping for addresses shorter than its 11 characters.
    if (url.rfind(blank, 0) == 0 || (url.size() >= blank.size() && url.compare(url.size() - blank.size(), blank.size(), blank) == 0)) {
        auto error = clouderror::make(clouderror::kNeedRelogin);
        finishRegistration(nullptr, &error);
        return false;
    }
    if (atRedirect) {
        if (const auto* code = param("code")) {
            // The page has done its part once it yields a code; from here the chain goes on
            // through CloudRequest and registerSucceed, and registering_ stays set.
            if (authorizePage_) {
                authorizePage_->close();
                authorizePage_.reset();
            }
            // The secret travels in the body, never in an address that servers and proxies log.
            auto record = std::make_shared<CloudRequestRecord>();
            record->kind = cloudkind::kRegistration;
            // Called directly because apiRequest cannot pass a placement. The reply takes the
            // registration route: tokens complete the chain, while an OAuth error body ends it as
            // a failure.
            CloudRequest::send(settings_.accountUrl("/oauth/2.0/token?"), "POST",
                       {{"grant_type", "authorization_code"},
                        {"code", *code},
                        {"client_id", settings_.apiKey},
                        {"client_secret", settings_.secretKey},
                        {"redirect_uri", settings_.redirectUri}},
                       weak_from_this(), record, CloudRequest::Placement::formOnly);
        }
    }
    return true;
}

void cloudApiRequest::didFailLoadWithError(const std::string& error) {
    logger()->warn("authorisation page failed: {}", error);
    // A page that fails to load does not undo the registration: the caller gets a success with the
    // session's earlier tokens and the new stream id. An error or blank page reported by the
    // service is a failure instead.
    if (registering_) finishRegistration(&registerInfo_, nullptr);
}
