/*
 * Gives a camera its Wi-Fi network and cloud tokens over a TCP connection. The exchange has a
 * fixed order: firmware version, login, device id, tokens, network; a step that fails ends the
 * attempt. configure checks the request and repeats the exchange, on a new socket, up to three
 * times where another try may help. The message builders produce a four-byte header and
 * fixed-width fields, and the replies are bounded before they are stored.
 */
#include "LiveVideo/cloudApiRequest/CameraWifiSetup.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "Platform/Core/Bundle.h"
#include "Platform/Core/Json.h"

namespace camerasetup {

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr int kAttempts = 3;
// From this version on the login carries a user and a password; older firmware gets the configured
// four bytes instead.
constexpr int kNewLoginFirmware = 3107;

// A socket closed whatever path leaves its scope.
class Socket {
public:
    // A failed call leaves a negative descriptor, which attempt must check before use and the
    // destructor skips. Copying is deleted because two owners would close the same descriptor.
    Socket() : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {}
    ~Socket() {
        if (fd_ >= 0) ::close(fd_);
    }
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    int fd() const { return fd_; }

private:
    int fd_;
};

// Writes exactly `field` bytes, since the receiver finds fields by position. Longer text is cut,
// shorter text is padded with zeros: "abc" in a field of 5 gives three letters and two zeros. Text
// that fills the field has no zero after it.
void putText(Bytes& out, const std::string& text, std::size_t field) {
    const auto n = std::min(text.size(), field);
    out.insert(out.end(), text.begin(), text.begin() + static_cast<std::ptrdiff_t>(n));
    out.insert(out.end(), field - n, 0);
}

Bytes header(std::uint8_t command, std::uint8_t sub, std::uint16_t length) {
    // The length goes least significant byte first.
    return {command, sub, static_cast<std::uint8_t>(length & 0xFF), static_cast<std::uint8_t>(length >> 8)};
}

enum class Step { ok, refused, failed };

// The connection phase: a non-blocking connect that must complete within the time-out.
enum class Connect { connected, refused, timedOut };

// The time-out bounds the connection phase and then, as socket options, each single send and
// receive, not the exchange as a whole. An address that is not dotted IPv4 counts as refused.
Connect connectWithin(const Socket& socket, const Settings& settings, int timeoutMs) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(settings.port));
    if (::inet_pton(AF_INET, settings.host.c_str(), &address.sin_addr) != 1) return Connect::refused;
    const int flags = ::fcntl(socket.fd(), F_GETFL, 0);
    ::fcntl(socket.fd(), F_SETFL, flags | O_NONBLOCK);
    // EINPROGRESS is the normal answer of a non-blocking connect; the poll below waits for its
    // outcome.
    if (::connect(socket.fd(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 && errno != EINPROGRESS)
        return Connect::refused;
    pollfd p{socket.fd(), POLLOUT, 0};
    int ready;
    do {
        ready = ::poll(&p, 1, timeoutMs);
    } while (ready < 0 && errno == EINTR);
    if (ready <= 0) return Connect::timedOut;
    // A refused connection is writable at once: its error tells.
    int error = 0;
    socklen_t length = sizeof error;
    if (::getsockopt(socket.fd(), SOL_SOCKET, SO_ERROR, &error, &length) != 0 || error != 0) return Connect::refused;
    ::fcntl(socket.fd(), F_SETFL, flags);
    // The socket is blocking again by now, so these limits keep a silent camera from holding a
    // read forever. 2500 ms becomes 2 s and 500000 µs.
    timeval tv{timeoutMs / 1000, (timeoutMs % 1000) * 1000};
    ::setsockopt(socket.fd(), SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    ::setsockopt(socket.fd(), SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
    return Connect::connected;
}

// One send may take just part of the bytes, so the loop goes on from where it stopped.
// MSG_NOSIGNAL turns a closed peer into an error return instead of a signal that would end the
// process.
bool sendAll(const Socket& socket, const Bytes& bytes) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        const auto n = ::send(socket.fd(), bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        sent += static_cast<std::size_t>(n);
    }
    return true;
}

bool readAll(const Socket& socket, std::uint8_t* into, std::size_t length) {
    std::size_t got = 0;
    while (got < length) {
        const auto n = ::recv(socket.fd(), into + got, length - got, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;  // closed, or the read time-out passed
        got += static_cast<std::size_t>(n);
    }
    return true;
}

// One reply: its header, then a body of the stated length (read most significant byte first)
// that must hold at least `minBody` bytes and at most the bound.
Step readReply(const Socket& socket, const Settings& settings, std::size_t minBody, Bytes* body) {
    std::uint8_t h[4];
    if (!readAll(socket, h, 4)) return Step::failed;
    // 0xFF in this place marks a refusal, so it must be tested before the two bytes are read as a
    // length.
    if (h[2] == 0xFF) return Step::refused;
    // Bytes 0x00 and 0x4A give 74. The length is checked before memory is set aside for it, so a
    // reply cannot ask for more than the configured bound.
    const std::size_t length = (std::size_t{h[2]} << 8) | h[3];
    if (length < minBody || length > settings.maxReplyBodyBytes) return Step::refused;
    body->assign(length, 0);
    return readAll(socket, body->data(), length) ? Step::ok : Step::failed;
}

enum class Attempt { accepted, again, notReached, otherCamera, noSocket };

// One complete exchange on its own socket. A connect time-out, another camera or a missing socket
// ends the matter for configure, while `again` allows a further try.
Attempt attempt(const Settings& settings, const Request& request) {
    Socket socket;
    if (socket.fd() < 0) return Attempt::noSocket;
    switch (connectWithin(socket, settings, request.timeoutMilliseconds)) {
        case Connect::timedOut: return Attempt::notReached;
        case Connect::refused: return Attempt::again;
        case Connect::connected: break;
    }
    Bytes body;
    // The version is asked for first because the form of the login depends on it.
    if (!sendAll(socket, header(0x05, 0x11, 0)) || readReply(socket, settings, 4, &body) != Step::ok) return Attempt::again;
    const int version = firmwareVersion(body);
    if (!sendAll(socket, loginMessage(settings, version))) return Attempt::again;
    if (version < kNewLoginFirmware && !sendAll(socket, settings.legacyLoginBytes)) return Attempt::again;
    if (readReply(socket, settings, 0, &body) != Step::ok) return Attempt::again;
    if (!sendAll(socket, header(0x4A, 0x03, 0)) || readReply(socket, settings, 74, &body) != Step::ok)
        return Attempt::again;
    // Checked before the tokens and the network password are sent, so they do not go to a camera
    // other than the requested one.
    if (deviceIdOf(body) != request.deviceId) return Attempt::otherCamera;
    if (!sendAll(socket, credentialsMessage(request)) || readReply(socket, settings, 0, &body) != Step::ok)
        return Attempt::again;
    std::uint8_t last[4];
    if (!sendAll(socket, networkMessage(request))) return Attempt::again;
    // Read raw rather than through readReply, which would take 0xFF in the third byte for a
    // refusal. Here FF followed by 00 is the acceptance.
    if (!readAll(socket, last, 4)) return Attempt::again;
    return last[2] == 0xFF && last[3] == 0x00 ? Attempt::accepted : Attempt::again;
}

// Reads two digits at a time and ignores an odd last one; std::stoul throws if a pair does not
// start with a hex digit.
std::vector<std::uint8_t> hexBytes(const std::string& hex) {
    std::vector<std::uint8_t> out;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(static_cast<std::uint8_t>(std::stoul(hex.substr(i, 2), nullptr, 16)));
    return out;
}

}  // namespace

Settings Settings::current() {
    using platform::DeploymentSettings;
    Settings s;
    s.host = DeploymentSettings::requireString("cameraCloud.setup.host");
    s.port = static_cast<int>(DeploymentSettings::integer("cameraCloud.setup.port").value_or(3357));
    s.loginUser = DeploymentSettings::requireString("cameraCloud.setup.loginUser");
    s.loginPassword = DeploymentSettings::requireString("cameraCloud.setup.loginPassword");
    s.legacyLoginBytes = hexBytes(DeploymentSettings::requireString("cameraCloud.setup.legacyLoginBytes"));
    // Exactly four bytes, to match the length that the older login's header announces.
    s.legacyLoginBytes.resize(4, 0);
    s.maxReplyBodyBytes =
        static_cast<std::size_t>(DeploymentSettings::integer("cameraCloud.setup.maxReplyBodyBytes").value_or(1024));
    return s;
}

Bytes loginMessage(const Settings& settings, int version) {
    if (version < kNewLoginFirmware) return header(0x45, 0x01, 4);
    auto out = header(0x45, 0x06, 40);
    putText(out, settings.loginUser, 20);
    putText(out, settings.loginPassword, 20);
    return out;
}

Bytes credentialsMessage(const Request& request) {
    // 192 is the sum of the fields, 80 + 80 + 32; a changed width must change it too.
    auto out = header(0x4B, 0x27, 192);
    putText(out, request.accessToken, 80);
    putText(out, request.refreshToken, 80);
    putText(out, request.streamId, 32);
    return out;
}

Bytes networkMessage(const Request& request) {
    // 97 is the type byte and three fields of 32.
    auto out = header(0x48, 0x08, 97);
    out.push_back(request.authType == 2 ? 0x02 : request.authType == 1 ? 0x80 : 0x00);
    putText(out, request.ssid, 32);
    putText(out, request.authType == 2 ? request.eapUser : "******", 32);
    std::string password;
    if (request.password) {
        const auto n = request.password->size();
        // With type 1, passwords of 5, 13 or 16 characters are sent in quotes: "abcde" takes 7
        // bytes, followed by 25 zeros. Other passwords go as they are, and a missing one leaves
        // the field all zero.
        password = request.authType == 1 && (n == 5 || n == 13 || n == 16) ? "\"" + *request.password + "\""
                                                                           : *request.password;
    }
    putText(out, password, 32);
    return out;
}

int firmwareVersion(const Bytes& body) {
    if (body.size() < 4) return 0;
    const std::uint32_t v = (std::uint32_t{body[0]} << 24) | (std::uint32_t{body[1]} << 16) |
                            (std::uint32_t{body[2]} << 8) | body[3];
    // The version is the 13 bits from bit 15 up: the bytes 06 11 80 00 give 3107.
    return static_cast<int>((v & 0x0FFF8000u) >> 15);
}

std::string deviceIdOf(const Bytes& body) {
    if (body.size() < 74) return {};
    std::uint64_t id = 0;
    // Six bytes, most significant first, as a decimal number without leading zeros: 00 00 00 00 01
    // 02 gives "258". The requested id must be written the same way to match.
    for (std::size_t i = 68; i < 74; ++i) id = (id << 8) | body[i];
    return std::to_string(id);
}

int configure(const Settings& settings, const Request& request) {
    if (request.deviceId.empty() || request.accessToken.empty() || request.refreshToken.empty() ||
        request.streamId.empty() || request.ssid.empty() || request.timeoutMilliseconds < 1)
        return kParameterError;
    for (int i = 0; i < kAttempts; ++i) {
        switch (attempt(settings, request)) {
            case Attempt::accepted: return kAccepted;
            case Attempt::notReached: return kNotReached;
            case Attempt::otherCamera: return kOtherCamera;
            case Attempt::noSocket: return kNoSocket;
            case Attempt::again: break;
        }
    }
    // Reached when all three attempts ended in `again`, so this result also covers refused logins
    // and broken exchanges.
    return kNotReached;
}

}  // namespace camerasetup
