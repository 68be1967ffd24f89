/*
 * Speaks the client side of RTMP over a non-blocking socket, for playing and for publishing.
 * open() connects, shakes hands and sends the connect command; from there the server's messages
 * drive the sequence, as handlePacket() answers each step with the next command and moves the
 * state on. Received bytes go through the chunk parser, and media messages are turned into FLV
 * bytes in one buffer that read() drains. Waits on the socket go through one polling routine that
 * also checks the caller's interrupt and the current deadline.
 */
#include "LiveVideo/media/RtmpReader.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <limits>
#include <optional>
#include <random>

#include "LiveVideo/media/LiveLog.h"

#include "LiveVideo/media/ByteOrder.h"
#include "LiveVideo/media/FlvWriter.h"
#include "LiveVideo/media/LiveClock.h"
#include "LiveVideo/media/RtmpErrors.h"
#include "Platform/Core/Bundle.h"
#include "Platform/Core/Clock.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/error.h>
}

namespace live {
namespace {

constexpr const char* kTokenExpiredCode = "NetConnection.Connect.TokenExpired";
// One microsecond above five seconds, so that the >= comparison means more than five seconds.
constexpr std::int64_t kNoMediaMicros = 5'000'001;
constexpr std::uint32_t kControlStream = 2;
constexpr std::uint32_t kMediaCommandStream = 8;
// User control events.
constexpr std::uint32_t kStreamEof = 1;
constexpr std::uint32_t kStreamDry = 2;
constexpr std::uint32_t kPingRequest = 6;
constexpr std::uint8_t kPingResponse = 7;
constexpr std::uint32_t kPublishChunkSize = 4096;
constexpr std::size_t kUserInvokeOutput = 8096;
constexpr std::size_t kUserCommandText = 1024;

std::vector<std::uint8_t> be32Bytes(std::uint32_t value) {
    std::vector<std::uint8_t> out;
    putBe32(out, value);
    return out;
}

// Linux leaves quick-acknowledgement mode on its own after a while; without it the server's
// next command waits for our delayed ACK (about 40 ms per round trip while opening).
void keepQuickAck(int fd) {
#ifdef TCP_QUICKACK
    const int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_QUICKACK, &one, sizeof one);
#else
    (void)fd;
#endif
}

// The stream id of a createStream answer (its fourth value); nullopt when it is missing or a
// number that no id can hold.
std::optional<std::uint32_t> streamIdOf(const std::vector<Amf0Value>& answer) {
    // The values are the name, the transaction number, a command object and the id.
    if (answer.size() < 4) return std::nullopt;
    const auto id = answer[3].wholeNumberWithin(0, std::numeric_limits<std::uint32_t>::max());
    if (!id) return std::nullopt;
    return static_cast<std::uint32_t>(*id);
}

double secondsSetting(const char* name, double fallback) {
    return platform::DeploymentSettings::number(name).value_or(fallback);
}

}  // namespace

RtmpTimeouts RtmpTimeouts::fromSettings() {
    // A default-constructed object supplies the fallback for each setting that is absent.
    const RtmpTimeouts defaults;
    RtmpTimeouts out;
    out.connectSeconds =
        secondsSetting("liveMedia.rtmp.connectTimeoutSeconds", defaults.connectSeconds);
    out.handshakeSeconds =
        secondsSetting("liveMedia.rtmp.handshakeTimeoutSeconds", defaults.handshakeSeconds);
    out.openSeconds = secondsSetting("liveMedia.rtmp.openTimeoutSeconds", defaults.openSeconds);
    out.noDataSeconds =
        secondsSetting("liveMedia.rtmp.noDataTimeoutSeconds", defaults.noDataSeconds);
    return out;
}

RtmpPublishSettings RtmpPublishSettings::fromSettings() {
    RtmpPublishSettings out;
    out.token = platform::DeploymentSettings::string("liveMedia.rtmp.publishToken").value_or("");
    return out;
}

// Zero and positive codes count as success, so the positive no-media status is not a failure
// either. A negative code without a case of its own becomes other.
RtmpFailure rtmpFailureOf(int code) {
    if (code >= 0) return RtmpFailure::none;
    switch (code) {
        case AVERROR(EINVAL):
            return RtmpFailure::invalidAddress;
        case kRtmpHostNotFound:
            return RtmpFailure::hostNotFound;
        case AVERROR(ECONNREFUSED):
            return RtmpFailure::refused;
        case AVERROR(ETIMEDOUT):
            return RtmpFailure::timedOut;
        case kRtmpBadHandshake:
            return RtmpFailure::badHandshake;
        case kRtmpServerError:
            return RtmpFailure::rejected;
        case kRtmpTokenExpired:
            return RtmpFailure::tokenExpired;
        case kRtmpUserBreak:
            return RtmpFailure::interrupted;
        case kInputTlsFailed:
            return RtmpFailure::tlsFailed;
        // EIO is what the reader answers when the server closes the socket or the chunk data is
        // broken; AVERROR_EOF is its answer once the stream has stopped.
        case AVERROR(EIO):
        case AVERROR_EOF:
            return RtmpFailure::connectionLost;
        default:
            return RtmpFailure::other;
    }
}

const char* rtmpFailureName(RtmpFailure failure) {
    switch (failure) {
        case RtmpFailure::none:
            return "none";
        case RtmpFailure::invalidAddress:
            return "not an rtmp address";
        case RtmpFailure::hostNotFound:
            return "unknown host";
        case RtmpFailure::refused:
            return "connection refused";
        case RtmpFailure::timedOut:
            return "timed out";
        case RtmpFailure::badHandshake:
            return "bad handshake";
        case RtmpFailure::rejected:
            return "rejected by the server";
        case RtmpFailure::tokenExpired:
            return "token expired";
        case RtmpFailure::interrupted:
            return "interrupted";
        case RtmpFailure::tlsFailed:
            return "TLS failure";
        case RtmpFailure::connectionLost:
            return "connection lost";
        case RtmpFailure::other:
            return "other";
    }
    // Reached just for a value outside the enum. The switch has no default, so a compiler can warn
    // when a new enumerator has no name.
    return "unknown";
}

bool parseRtmpAddress(const std::string& url, RtmpAddress& out) {
    char proto[16], auth[256], host[256], path[1024];
    int port = -1;
    av_url_split(proto, sizeof proto, auth, sizeof auth, host, sizeof host, &port, path,
                 sizeof path, url.c_str());
    // The scheme must match exactly, so rtmps or rtmpt addresses are refused.
    if (std::strcmp(proto, "rtmp") != 0 || host[0] == '\0') return false;
    out = RtmpAddress{};
    out.host = host;
    out.port = port > 0 ? port : 1935;
    // The app is the first path segment, or the first two when a third one names the stream
    // (an app instance), unless a colon ("mp4:...") shows that the second already names it.
    std::string p = path;
    std::string fname;
    if (p.rfind("/ondemand/", 0) == 0) {
        out.app = "ondemand";
        // Drops the ten characters of "/ondemand/" and keeps further slashes: "/ondemand/movies/a"
        // names the stream "movies/a".
        fname = p.substr(10);
    } else {
        const std::string next = p.empty() ? p : p.substr(1);
        const auto slash = next.find('/');
        if (slash == std::string::npos) {
            // With a single segment there is no stream name, and the playpath stays empty.
            out.app = next;
        } else {
            const auto second = next.find('/', slash + 1);
            const auto colon = next.find(':', slash + 1);
            // "live/cam" and "vod/mp4:dir/a.mp4" both split at the first slash, the latter because
            // its colon comes before the second slash. "app/inst/cam" falls to the other branch,
            // with app "app/inst" and stream "cam".
            if (second == std::string::npos || (colon != std::string::npos && colon < second)) {
                out.app = next.substr(0, slash);
                fname = next.substr(slash + 1);
            } else {
                out.app = next.substr(0, second);
                fname = next.substr(second + 1);
            }
        }
    }
    // "clip.mp4" becomes "mp4:clip.mp4" and keeps its extension, while "cam.flv" becomes "cam". A
    // name that already has a colon gets no second prefix.
    if (fname.find(':') == std::string::npos &&
        (fname.ends_with(".f4v") || fname.ends_with(".mp4"))) {
        out.playpath = "mp4:" + fname;
    } else {
        if (fname.ends_with(".flv")) fname.resize(fname.size() - 4);
        out.playpath = fname;
    }
    // The port appears only if the address gave one; the default 1935 is left out.
    out.tcUrl = "rtmp://" + out.host + (port > 0 ? ":" + std::to_string(port) : std::string()) +
                "/" + out.app;
    return true;
}

RtmpReader::RtmpReader(RtmpReaderOptions options) : options_(std::move(options)) {}

RtmpReader::~RtmpReader() {
    // Unlike close(), this reports no state, so no callback runs during destruction.
    if (socket_ >= 0) ::close(socket_);
}

// Serves the no-media check and the handshake seed; the socket deadlines count in
// monotonicSeconds() instead.
std::int64_t RtmpReader::nowMicros() const {
    return std::chrono::duration_cast<std::chrono::microseconds>(
               platform::Clock::shared().now().time_since_epoch())
        .count();
}

bool RtmpReader::interrupted() {
    return options_.interrupt && options_.interrupt();
}

void RtmpReader::report(int status) {
    if (options_.callbacks.statueInvoke) {
        options_.callbacks.statueInvoke(status);
    } else {
        liveLog().debug("default statue invoke! statue: {}", status);
    }
}

void RtmpReader::setState(int state, bool reportIt) {
    // Stored before reporting, so a callback that asks for the state sees the new one.
    state_ = state;
    if (reportIt) report(state);
}

// While opening, the limit is that of the current phase; afterwards it is a span of silence
// counted from lastProgress. A read deadline, when set, can only bring it forward: progress at 100
// s with 10 s of allowed silence gives 110, and a read deadline of 105 makes it 105.
double RtmpReader::waitDeadline(double lastProgress) const {
    double deadline = ready_ ? lastProgress + options_.timeouts.noDataSeconds : phaseDeadline_;
    if (readDeadline_ > 0 && (deadline <= 0 || readDeadline_ < deadline)) deadline = readDeadline_;
    return deadline;
}

// Polls in slices of pollSliceMs, so an interrupt or a passed deadline is noticed between slices
// even when the socket stays silent. The interrupt is asked first and wins over a time-out. A
// deadline of 0 means no limit.
int RtmpReader::waitReady(int fd, short events, double deadline) {
    for (;;) {
        if (interrupted()) return kRtmpUserBreak;
        if (deadline > 0 && monotonicSeconds() >= deadline) return AVERROR(ETIMEDOUT);
        pollfd waiter{fd, events, 0};
        const int ready = ::poll(&waiter, 1, options_.pollSliceMs);
        if (ready < 0 && errno != EINTR) return AVERROR(EIO);
        // Error and hang-up events count as ready too; the socket call that follows finds out what
        // happened.
        if (ready > 0) return 0;
    }
}

// Tries the resolved addresses in order until one connects, all under the one deadline of the
// connect phase. The winning descriptor becomes socket_; the losing ones are closed here.
int RtmpReader::connectSocket(const RtmpAddress& address) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(address.host.c_str(), std::to_string(address.port).c_str(), &hints, &found) !=
        0) {
        return kRtmpHostNotFound;
    }
    const double deadline = phaseDeadline_;
    // Stands when no address even yields a socket.
    int result = AVERROR(ECONNREFUSED);
    for (addrinfo* ai = found; ai != nullptr && socket_ < 0; ai = ai->ai_next) {
        // Non-blocking, so that connecting, sending and receiving wait in waitReady(), where they
        // can be interrupted.
        const int fd = ::socket(ai->ai_family, ai->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC,
                                ai->ai_protocol);
        if (fd < 0) continue;
        const int one = 1;
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one,
                   sizeof one);  // commands are small round trips
        int error = 0;
        if (::connect(fd, ai->ai_addr, ai->ai_addrlen) != 0) {
            error = errno;
            if (error == EINPROGRESS) {
                result = waitReady(fd, POLLOUT, deadline);
                // The deadline is shared, so a further address would time out at once; an
                // interrupt is meant for the whole attempt.
                if (result == kRtmpUserBreak || result == AVERROR(ETIMEDOUT)) {
                    ::close(fd);
                    break;
                }
                // A writable socket tells only that the attempt is over; SO_ERROR holds its
                // outcome, 0 for a connection.
                socklen_t length = sizeof error;
                error = 0;
                getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length);
            }
        }
        if (error == 0) {
            socket_ = fd;
            keepQuickAck(fd);
        } else {
            // The caller gets the error of the last address tried.
            result = AVERROR(error);
            ::close(fd);
        }
    }
    freeaddrinfo(found);
    return socket_ >= 0 ? 0 : result;
}

// Waits for data and takes what one recv gives, up to 16 KiB. The bytes are not returned but
// stored, for the handshake or for the chunk parser.
int RtmpReader::receiveSome() {
    std::uint8_t buffer[16384];
    // Once open, the silence is measured from the last byte, not from this call: a caller that
    // retries after a time-out (libavformat does once) gets the time-out again at once.
    const double deadline = waitDeadline(lastByteSeconds_);
    for (;;) {
        if (const int rc = waitReady(socket_, POLLIN, deadline); rc < 0) return rc;
        const ssize_t got = ::recv(socket_, buffer, sizeof buffer, 0);
        if (got > 0) {
            lastByteSeconds_ = monotonicSeconds();
            keepQuickAck(socket_);
            bytesRead_ += got;
            // Handshake bytes have no chunk framing and must not reach the parser, so they collect
            // in raw_ until the handshaked state.
            if (ready_ || state_ >= kRtmpHandshaked) {
                parser_.feed(buffer, static_cast<std::size_t>(got));
            } else {
                raw_.insert(raw_.end(), buffer, buffer + got);
            }
            return 0;
        }
        if (got == 0) return AVERROR(EIO);  // the server closed the connection
        // Readiness was spurious or a signal came in: wait again under the same deadline.
        if (errno == EAGAIN || errno == EINTR) continue;
        return AVERROR(EIO);
    }
}

// Meant for the handshake: from the handshaked state on, new bytes go to the parser and raw_ no
// longer grows. Bytes beyond size stay in raw_ for the next reader.
int RtmpReader::receiveExactly(std::uint8_t* out, std::size_t size) {
    while (raw_.size() < size) {
        const int rc = receiveSome();
        if (rc < 0) return rc;
    }
    std::memcpy(out, raw_.data(), size);
    raw_.erase(raw_.begin(), raw_.begin() + static_cast<std::ptrdiff_t>(size));
    return 0;
}

// Returns 0 only after the whole vector has left, since a message cut short would break the chunk
// stream for everything sent after it.
int RtmpReader::sendAll(const std::vector<std::uint8_t>& bytes) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        // MSG_NOSIGNAL turns a write to a closed connection into an error code; the default
        // SIGPIPE would end the process.
        const ssize_t n = ::send(socket_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n > 0) {
            sent += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EINTR) return AVERROR(EIO);
        // The socket buffer is full. Once open, the silence limit counts from the start of this
        // wait, so a long send that keeps moving does not time out.
        if (const int rc = waitReady(socket_, POLLOUT, waitDeadline(monotonicSeconds()));
            rc < 0)
            return rc;
    }
    return 0;
}

// Sends C0 and C1, waits for the server's complete answer, and replies with C2, which depends on
// S1. Afterwards the socket carries chunks in both directions.
int RtmpReader::handshake() {
    // Mixes the time with this object's address, so that readers started together get different
    // random bytes.
    const auto seed =
        static_cast<std::uint32_t>(nowMicros() ^ reinterpret_cast<std::uintptr_t>(this));
    RtmpHandshake shake(options_.handshake, seed);
    int rc = sendAll(shake.clientHello());
    if (rc < 0) return rc;
    // S0, S1 and S2 together: 1 + 2 * 1536 = 3073 bytes.
    std::vector<std::uint8_t> answer(1 + 2 * kRtmpHandshakeSize);
    rc = receiveExactly(answer.data(), answer.size());
    if (rc < 0) return rc;
    const auto c2 = shake.clientAnswer(answer.data());
    // Empty means a version byte other than 3 or a server digest that did not validate.
    if (c2.empty()) {
        liveLog().error("Server response validating failed");
        return kRtmpBadHandshake;
    }
    rc = sendAll(c2);
    if (rc < 0) return rc;
    // Anything the server sent after S2 already belongs to the chunk stream.
    if (!raw_.empty()) parser_.feed(raw_.data(), raw_.size());
    raw_.clear();
    return 0;
}

// Control messages travel on chunk stream 2 and message stream 0, with timestamp 0.
int RtmpReader::sendControl(std::uint8_t type, const std::vector<std::uint8_t>& payload) {
    std::vector<std::uint8_t> out;
    rtmpWriteChunks(out, kControlStream, type, 0, 0, payload, outChunkSize_);
    return sendAll(out);
}

// Encodes the name, a fresh transaction number and the arguments as one command message.
int RtmpReader::sendCommand(const std::string& name, const std::vector<Amf0Value>& arguments,
                            std::uint32_t streamId, std::uint32_t chunkStream) {
    std::vector<std::uint8_t> payload;
    const double transaction = nextTransaction_++;
    amf0Encode(payload, Amf0Value::makeString(name));
    amf0Encode(payload, Amf0Value::makeNumber(transaction));
    for (const auto& argument : arguments) amf0Encode(payload, argument);
    // An answer carries the transaction number but not the command's name, so handleCommand()
    // looks the name up here.
    trackedMethods_[transaction] = name;
    std::vector<std::uint8_t> out;
    rtmpWriteChunks(out, chunkStream, kRtmpCommand, streamId, 0, payload, outChunkSize_);
    return sendAll(out);
}

// Returns 0 when the server has started playing, or for a publisher when it accepted the connect.
// After a failure the socket may still be open; close() or the destructor releases it.
int RtmpReader::open(const std::string& url) {
    if (!parseRtmpAddress(url, address_)) return AVERROR(EINVAL);
    lastMediaMicros_ = nowMicros();
    bytesRead_ = 0;
    setState(kRtmpConnecting);
    // Connecting, the handshake and the command exchange each get a time limit of their own,
    // counted from the start of that phase.
    phaseDeadline_ = monotonicSeconds() + options_.timeouts.connectSeconds;
    int rc = connectSocket(address_);
    if (rc < 0) return rc;
    phaseDeadline_ = monotonicSeconds() + options_.timeouts.handshakeSeconds;
    rc = handshake();
    if (rc < 0) return rc;
    setState(kRtmpHandshaked);
    phaseDeadline_ = monotonicSeconds() + options_.timeouts.openSeconds;

    std::vector<std::pair<std::string, Amf0Value>> properties = {
        {"app", Amf0Value::makeString(address_.app)},
        {"flashVer", Amf0Value::makeString("LNX 9,0,124,2")},
        {"tcUrl", Amf0Value::makeString(address_.tcUrl)},
        {"fpad", Amf0Value::makeBoolean(false)},
        {"capabilities", Amf0Value::makeNumber(15)},
        {"audioCodecs", Amf0Value::makeNumber(4071)},
        {"videoCodecs", Amf0Value::makeNumber(252)},
        {"videoFunction", Amf0Value::makeNumber(1)},
    };
    // The caller's extra properties follow the fixed ones and are sent as strings.
    for (const auto& [key, value] : options_.connectProperties) {
        properties.emplace_back(key, Amf0Value::makeString(value));
    }
    rc = sendCommand("connect", {Amf0Value::makeObject(std::move(properties))});
    if (rc < 0) return rc;

    // Written before any message is handled, so media that arrives while still opening lands
    // behind the FLV header.
    if (!options_.publishing) FlvWriter::header(flv_);
    // The loop sends nothing itself: handlePacket() sends the next command when an answer arrives,
    // and the state it sets ends the loop.
    while (state_ != kRtmpConnectedForPublishing && state_ != kRtmpPlaying &&
           state_ != kRtmpPublishing && state_ != kRtmpReceiving) {
        if (interrupted()) return kRtmpUserBreak;
        RtmpMessage message;
        rc = readPacket(message);
        if (rc < 0) return rc;
        rc = handlePacket(message);
        if (rc < 0) return rc;
        if (state_ == kRtmpStopped) return AVERROR_EOF;
    }
    // From here the silence limit replaces the phase deadline, and stream EOF and dry events take
    // effect.
    ready_ = true;
    phaseDeadline_ = 0;
    return 0;
}

// Asks the parser before the socket, because one receive may have brought several messages;
// waiting first could stall on data that is already here.
int RtmpReader::readPacket(RtmpMessage& out) {
    for (;;) {
        switch (parser_.next(out)) {
            case RtmpChunkParser::Result::message:
                return 0;
            case RtmpChunkParser::Result::error:
                liveLog().warn("rtmp read packet failed!");
                return AVERROR(EIO);
            case RtmpChunkParser::Result::needMore:
                break;
        }
        const int rc = receiveSome();
        if (rc < 0) return rc;
    }
}

// Hands out FLV bytes, at least one and at most size, or a negative code. With 40 bytes left and
// room for 32768 it returns 40 without waiting for more.
int RtmpReader::read(std::uint8_t* buffer, int size) {
    if (size <= 0) return 0;
    // Control and command messages add no FLV bytes, so it may take several messages to fill the
    // buffer.
    while (flvOffset_ >= flv_.size()) {
        flv_.clear();
        flvOffset_ = 0;
        if (state_ == kRtmpStopped) {
            liveLog().debug("rtmp stopped!");
            return AVERROR_EOF;
        }
        if (interrupted()) {
            liveLog().debug("-----rtmp get packet user force break!");
            return kRtmpUserBreak;
        }
        RtmpMessage message;
        int rc = readPacket(message);
        if (rc < 0) {
            if (rc != kRtmpUserBreak) liveLog().warn("rtmp read packet failed!");
            return rc;
        }
        rc = handlePacket(message);
        if (rc < 0) return rc;
        // Bytes still buffered at the stop are delivered first; the check at the top of the loop
        // then ends the stream.
        if (state_ == kRtmpStopped && flv_.empty()) return AVERROR_EOF;
    }
    const std::size_t take =
        std::min<std::size_t>(static_cast<std::size_t>(size), flv_.size() - flvOffset_);
    std::memcpy(buffer, flv_.data() + flvOffset_, take);
    flvOffset_ += take;
    return static_cast<int>(take);
}

// Acts on one complete message: media goes to the FLV buffer, commands move the session on, and
// control messages may be answered at once. Because it can send, a caller that shares the socket
// between threads must hold its write lock here.
int RtmpReader::handlePacket(const RtmpMessage& message) {
    const auto& payload = message.payload;
    int rc = 0;
    switch (message.type) {
        case kRtmpSetChunkSize:
            if (options_.callbacks.readedInvoke) {
                options_.callbacks.readedInvoke(1);
            } else {
                liveLog().debug("default readed invoke! statue: {}", 1);
            }
            break;
        case kRtmpUserControl: {
            const std::int64_t now = nowMicros();
            const bool reading = !options_.publishing;
            // The check runs when a user control message such as a ping arrives, so it catches a
            // server that is alive but sends no media. The status repeats with each such message
            // until media comes back.
            if (reading && now - lastMediaMicros_ >= kNoMediaMicros) {
                report(kRtmpStatusNoMedia);
                liveLog().warn("warning: no av packet for {:8.3f} s, bytes={:8.3f}",
                               static_cast<double>(now - lastMediaMicros_) / 1e6,
                               static_cast<double>(bytesRead_));
            }
            if (payload.size() < 2) return AVERROR_INVALIDDATA;
            const std::uint32_t event = readBe16(payload.data());
            // The stream id follows the two event bytes; events for another stream are ignored.
            const bool ourStream =
                payload.size() >= 6 && readBe32(payload.data() + 2) == mediaStreamId_;
            if (event == kStreamEof && ourStream && ready_ && reading) {
                // What a server sends when the publisher left, often without any status.
                liveLog().info("rtmp stream EOF");
                setState(kRtmpStopped);
            } else if (event == kStreamDry && ourStream && ready_ && reading) {
                report(kRtmpStatusNoMedia);
                liveLog().warn("rtmp stream dry: no media for now");
            } else if (event == kPingRequest && payload.size() >= 6) {
                // Six bytes in all: the event number in two and the ping's four bytes copied
                // unchanged.
                std::vector<std::uint8_t> pong = {0, kPingResponse};  // the same time, answered
                pong.insert(pong.end(), payload.begin() + 2, payload.begin() + 6);
                rc = sendControl(kRtmpUserControl, pong);
            }
            break;
        }
        case kRtmpWindowAckSize:
            if (payload.size() < 4) return AVERROR_INVALIDDATA;
            // Sets how much the server sends before it expects an acknowledgement; the check at
            // the end of this method uses it.
            windowAckSize_ = readBe32(payload.data());
            break;
        case kRtmpSetPeerBandwidth:
            // The limit itself is not used, but a truncated message is still an error.
            if (payload.size() < 4) return AVERROR_INVALIDDATA;
            break;
        case kRtmpAudio:
        case kRtmpVideo:
            lastMediaMicros_ = nowMicros();
            FlvWriter::tag(flv_, message.type, message.timestamp, payload.data(), payload.size());
            break;
        case kRtmpAggregate:
            lastMediaMicros_ = nowMicros();
            FlvWriter::aggregate(flv_, message.timestamp, payload.data(), payload.size());
            break;
        case kRtmpData:
        case kRtmpDataAmf3: {
            // The AMF3 form has one extra leading byte before values that are read as AMF0.
            // Skipping it lets both forms leave as the same FLV script tag.
            std::size_t skip = message.type == kRtmpDataAmf3 && !payload.empty() ? 1 : 0;
            // A "@setDataFrame" prefix is what a publisher sent; the demuxer wants the rest.
            Amf0Reader reader(payload.data() + skip, payload.size() - skip);
            if (auto first = reader.read();
                first && first->isString() && first->string == "@setDataFrame") {
                // The offset counts from where the reader started, so it adds to the byte already
                // skipped.
                skip += reader.offset();
            }
            FlvWriter::tag(flv_, kRtmpData, message.timestamp, payload.data() + skip,
                           payload.size() - skip);
            break;
        }
        case kRtmpCommand:
            rc = handleCommand(payload.data(), payload.size());
            break;
        case kRtmpCommandAmf3:
            // Skips the same leading byte, after which the body reads as an AMF0 command.
            if (!payload.empty()) rc = handleCommand(payload.data() + 1, payload.size() - 1);
            break;
        default:
            break;
    }
    if (rc < 0) return rc;
    // Acknowledges at half the window, ahead of the point where the server may stop to wait: a
    // window of 2500000 gives an answer once more than 1250000 bytes are outstanding.
    if (windowAckSize_ > 0 && bytesRead_ - bytesAcknowledged_ > windowAckSize_ / 2) {
        bytesAcknowledged_ = bytesRead_;
        // Carries the total received so far, not the difference; the cast keeps the low 32 bits,
        // so the number wraps at 4 GiB.
        rc = sendControl(kRtmpAcknowledgement, be32Bytes(static_cast<std::uint32_t>(bytesRead_)));
    }
    return rc;
}

// Turns a status object into a state change or an error code. Codes not listed here change nothing
// and return 0.
int RtmpReader::handleStatus(const Amf0Value& info) {
    const std::string level = info.stringProperty("level").value_or("");
    const std::string code = info.stringProperty("code").value_or("");
    const std::string description = info.stringProperty("description").value_or("");
    if (level == "error") {
        liveLog().error("Server error: {}", description);
        // At error level the expired token is recognised by the description; below, at other
        // levels, by the code.
        return description == kTokenExpiredCode ? kRtmpTokenExpired : kRtmpServerError;
    }
    if (code == "NetStream.Play.Start") {
        setState(kRtmpPlaying);
    } else if (code == "NetStream.Play.Stop" || code == "NetStream.Play.UnpublishNotify") {
        // A stop is not an error: the method still returns 0, and callers learn of the end from
        // the state.
        setState(kRtmpStopped);
    } else if (code == "NetStream.Publish.Start") {
        setState(kRtmpPublishing);
    } else if (code == kTokenExpiredCode) {
        liveLog().error("Server error: {}", kRtmpTokenExpired);
        return kRtmpTokenExpired;
    }
    return 0;
}

// Reads a command and either matches it to one of our own by transaction number or treats it as a
// request from the server. For a player the chain is connect, createStream, play; for a publisher
// connect, then createStream when asked for, then publish.
int RtmpReader::handleCommand(const std::uint8_t* data, std::size_t size) {
    Amf0Reader reader(data, size);
    const std::vector<Amf0Value> values = reader.readAll();
    if (values.empty() || !values[0].isString()) return 0;  // not a command we can read: ignore
    const std::string& name = values[0].string;
    const double transaction = values.size() > 1 && values[1].isNumber() ? values[1].number : 0;

    if (name == "_result" || name == "_error") {
        // Comes before the branches below, which may return early, so the callbacks also hear of
        // refused commands.
        reportUserCommandAnswer(name, values, transaction);
        std::string method;
        if (auto tracked = trackedMethods_.find(transaction); tracked != trackedMethods_.end()) {
            method = tracked->second;
            // Each number is answered once; a repeated or unknown answer leaves the method empty
            // and does nothing further.
            trackedMethods_.erase(tracked);
        }
        if (name == "_error") {
            const Amf0Value* info = values.size() > 3 ? &values[3] : nullptr;
            liveLog().error("Server error: {}",
                            info ? amf0Describe(*info) : std::string("unknown"));
            // The session cannot go on without these three. A refused FCSubscribe, for example, is
            // only logged.
            if (method == "connect" || method == "createStream" || method == "play")
                return kRtmpServerError;
            return 0;
        }
        if (method == "connect" && options_.publishing) return handleConnectResult(values);
        if (method == "createStream" && options_.publishing) {
            const auto streamId = streamIdOf(values);
            if (!streamId) return kRtmpServerError;
            // Stored first, because sendPublish() addresses its message to this stream.
            mediaStreamId_ = *streamId;
            return sendPublish();
        }
        if (method == "connect") {
            int rc = sendControl(kRtmpWindowAckSize, be32Bytes(2500000));
            if (rc == 0) rc = sendCommand("createStream", {Amf0Value::makeNull()});
            // Each step runs only if the one before it was sent. The answer to createStream
            // arrives later and leads to the play command.
            if (rc == 0) {
                rc = sendCommand("FCSubscribe",
                                 {Amf0Value::makeNull(), Amf0Value::makeString(address_.playpath)});
            }
            return rc;
        }
        if (method == "createStream") {
            const auto streamId = streamIdOf(values);
            if (!streamId) {
                liveLog().error("Unexpected reply on createStream()");
                return kRtmpServerError;
            }
            // Play and the buffer length both name this stream, and later EOF and dry events are
            // compared with it.
            mediaStreamId_ = *streamId;
            int rc = sendCommand("play",
                                 {Amf0Value::makeNull(), Amf0Value::makeString(address_.playpath),
                                  Amf0Value::makeNumber(-2000)},
                                 mediaStreamId_, kMediaCommandStream);
            if (rc == 0) {
                // Ten bytes: the event number in two, the stream id in four, the buffer time in
                // milliseconds in four.
                std::vector<std::uint8_t> buffer = {0, 3};  // set buffer length
                putBe32(buffer, mediaStreamId_);
                putBe32(buffer, options_.bufferTimeMs);
                rc = sendControl(kRtmpUserControl, buffer);
            }
            return rc;
        }
        return 0;
    }
    if (name == "onStatus") {
        // The status object is the fourth value, after the name, the transaction number and a
        // command object.
        if (values.size() < 4) return 0;
        return handleStatus(values[3]);
    }
    if (name == "stopPublish" || name == "startPublish" || name == "userCmd") {
        return answerServerCommand(name, values, transaction);
    }
    // "onBWDone" and anything else the player has no use for are ignored.
    return 0;
}

// Finishes the connect for a publisher: takes the server's time if there is one, raises the
// outgoing chunk size, and enters the connected state that open() waits for.
int RtmpReader::handleConnectResult(const std::vector<Amf0Value>& values) {
    // Seconds since 1970 as an int, like the local clock, so that the offset cannot overflow.
    std::optional<std::int64_t> time;
    // Looks past the name and transaction number and stops at the first usable time. If none is
    // found, the offset stays as it was and publishing goes on.
    for (std::size_t i = 2; i < values.size() && !time; ++i) {
        if (const Amf0Value* found = values[i].find("time"))
            time = found->wholeNumberWithin(0, std::numeric_limits<int>::max());
    }
    if (!time) {
        liveLog().warn("Get server time failed!");
    } else {
        const auto local = static_cast<int>(platform::Clock::shared().secondsSince1970());
        // Positive when the server is ahead: server time 1000120 and local time 1000000 give 120.
        serverTimeOffset_ = static_cast<int>(*time) - local;
        liveLog().info("server_time={} native_time={} time_diff={}", *time, local,
                       serverTimeOffset_);
    }
    // Media goes out in large chunks; the server learns the size before anything uses it.
    int rc = sendControl(kRtmpSetChunkSize, be32Bytes(kPublishChunkSize));
    if (rc < 0) return rc;
    // Switched only after the announcement went out, which itself is still framed with the old
    // size.
    outChunkSize_ = kPublishChunkSize;
    setState(kRtmpConnectedForPublishing);
    return 0;
}

// Starts publishing but does not finish it: handleCommand() sends the publish command when the
// answer brings the stream id.
int RtmpReader::requestPublishStream() {
    return sendCommand("createStream", {Amf0Value::makeNull()});
}

int RtmpReader::sendPublish() {
    // Needs options_.publishing to be set; handleCommand() checks that before it calls here.
    const RtmpPublishSettings& publishing = *options_.publishing;
    return sendCommand(
        "publish",
        {Amf0Value::makeObject({{"dynamictoken", Amf0Value::makeString(publishing.token)},
                                {"streamproperty", Amf0Value::makeNumber(static_cast<double>(
                                                       publishing.streamProperty))}}),
         Amf0Value::makeString(address_.playpath), Amf0Value::makeString("live")},
        mediaStreamId_, kMediaCommandStream);
}

// Sends one FLV tag body as one RTMP message on the published stream. It returns after the bytes
// are handed to the socket and does not wait for the server.
int RtmpReader::sendMedia(std::uint8_t type, std::uint32_t timestamp, const std::uint8_t* data,
                          std::size_t size) {
    if (state_ != kRtmpPublishing) return -1;
    std::vector<std::uint8_t> payload;
    // The receiving side in handlePacket() strips this same prefix again.
    if (type == kRtmpData) {  // what a server keeps as the stream's metadata
        amf0Encode(payload, Amf0Value::makeString("@setDataFrame"));
    }
    payload.insert(payload.end(), data, data + size);
    // Audio, video and script data each have a chunk stream of their own: 4, 6 and 5.
    const std::uint32_t chunkStream = type == kRtmpAudio ? 4 : type == kRtmpVideo ? 6 : 5;
    std::vector<std::uint8_t> out;
    rtmpWriteChunks(out, chunkStream, type, mediaStreamId_, timestamp, payload, outChunkSize_);
    return sendAll(out);
}

// Passes a server request to the user callback and sends back what it answers. Without a callback,
// or without the data the command needs, no answer is sent and the session goes on.
int RtmpReader::answerServerCommand(const std::string& name, const std::vector<Amf0Value>& values,
                                    double transaction) {
    if (!options_.callbacks.userInvoke) {
        liveLog().debug("------no user invoke set!");
        return 0;
    }
    std::optional<std::string> userData;
    // stopPublish is passed on without data, as a null pointer; startPublish and userCmd need a
    // userData string.
    if (name != "stopPublish") {
        const Amf0Value* found = nullptr;
        for (std::size_t i = 2; i < values.size() && found == nullptr; ++i)
            found = values[i].find("userData");
        if (found == nullptr || !found->isString()) return 0;  // nothing to act on
        userData = found->string;
    }
    std::string output;
    const int rc = options_.callbacks.userInvoke(name, userData ? &*userData : nullptr, output);
    // Keeps at most 8095 bytes of the callback's text.
    if (output.size() >= kUserInvokeOutput) output.resize(kUserInvokeOutput - 1);
    std::vector<std::uint8_t> payload;
    amf0Encode(payload, Amf0Value::makeString(rc != 0 ? "_error" : "_result"));
    // Repeats the server's own number, so that it can match the answer to its request.
    amf0Encode(payload, Amf0Value::makeNumber(transaction));
    amf0Encode(payload, Amf0Value::makeNull());
    // An empty output leaves the object out, and the answer has three values instead of four.
    if (!output.empty())
        amf0Encode(payload, Amf0Value::makeObject({{"userData", Amf0Value::makeString(output)}}));
    std::vector<std::uint8_t> out;
    rtmpWriteChunks(out, 3, kRtmpCommand, 0, 0, payload, outChunkSize_);
    return sendAll(out);
}

// Gives the user callbacks a readable line of an answer, its values separated by spaces.
void RtmpReader::reportUserCommandAnswer(const std::string& name,
                                         const std::vector<Amf0Value>& values, double transaction) {
    const auto& callback = name == "_result" ? options_.callbacks.userCommandResult
                                             : options_.callbacks.userCommandError;
    // callid is the highest transaction number still reported: with 1, the answer to command 2 is
    // dropped.
    if (!callback || transaction > options_.callbacks.callid) return;
    std::string text;
    for (const Amf0Value& value : values) {
        if (!text.empty()) text += ' ';
        text += amf0Describe(value);
        // Later values would be cut off anyway; the text ends at 1023 bytes at most.
        if (text.size() >= kUserCommandText) break;
    }
    if (text.size() >= kUserCommandText) text.resize(kUserCommandText - 1);
    callback(text);
}

// Drops the connection without telling the server. FLV bytes not yet read are discarded, unlike
// after a stop by the server. The stopped state is reported on each call, even a repeated one.
void RtmpReader::close() {
    setState(kRtmpStopped);
    if (socket_ >= 0) ::close(socket_);
    socket_ = -1;
    ready_ = false;
    flv_.clear();
    flvOffset_ = 0;
    // Answers to these commands can no longer arrive.
    trackedMethods_.clear();
    // RTMP starts each connection at 128 bytes per chunk until a new size is announced.
    outChunkSize_ = 128;
}

}  // namespace live
