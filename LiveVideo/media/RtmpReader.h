#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "LiveVideo/media/Amf0.h"
#include "LiveVideo/media/RtmpChunk.h"
#include "LiveVideo/media/RtmpHandshake.h"

namespace live {

// Connection states, numbered as the status callback reports them.
enum RtmpState : int {
    kRtmpStopped = 0,
    kRtmpConnecting = 1,
    kRtmpHandshaked = 2,
    kRtmpConnectedForPublishing = 3,
    kRtmpPlaying = 6,
    kRtmpSeeking = 7,
    kRtmpPublishing = 8,
    kRtmpReceiving = 9,
    kRtmpSending = 10,
};

// Where an RTMP address's parts go: tcUrl of the connect command, app, and the stream name.
struct RtmpAddress {
    std::string host;
    int port = 1935;
    std::string app;
    std::string playpath;
    std::string tcUrl;
};
// False when the address is not rtmp:// with a host.
bool parseRtmpAddress(const std::string& url, RtmpAddress& out);

// Callbacks of the reader. Each may be empty; the reader then logs instead.
struct RtmpCallbacks {
    std::function<void(int state)> statueInvoke;  // state changes and the no-media report
    std::function<void(int one)> readedInvoke;    // after a chunk-size change, with 1
    std::function<void(int code)> errorInvoke;    // kept for callers; never called
    // Answers the server's "startPublish", "stopPublish" and "userCmd" commands: gets the
    // command's "userData" text (none for "stopPublish"), may fill `output` (at most 8,095
    // bytes are sent), answers non-zero for an "_error" reply. Empty: the commands are ignored.
    std::function<int(const std::string& command, const std::string* userData, std::string& output)>
        userInvoke;
    // The server's "_result" and "_error" answers with a transaction id up to `callid`, as text.
    std::function<void(const std::string& answer)> userCommandResult;
    std::function<void(const std::string& answer)> userCommandError;
    int callid = -1;
};

// What a publishing connection sends with its publish command.
struct RtmpPublishSettings {
    // The token the stream server expects ("dynamictoken"); a deployment setting, never logged.
    std::string token;
    std::uint64_t streamProperty = 0;
    // The setting liveMedia.rtmp.publishToken (empty when missing).
    static RtmpPublishSettings fromSettings();
};

// How long each step of a connection may wait before it fails with AVERROR(ETIMEDOUT).
struct RtmpTimeouts {
    double connectSeconds = 10;
    double handshakeSeconds = 10;
    double openSeconds = 15;    // from the connect command until the stream started
    double noDataSeconds = 15;  // the longest silence of an open stream
    // The deployment settings liveMedia.rtmp.connectTimeoutSeconds, ...HandshakeTimeoutSeconds,
    // ...openTimeoutSeconds and ...noDataTimeoutSeconds, each defaulting to the value above.
    static RtmpTimeouts fromSettings();
};

// Texts a connection's owner can keep with it; the protocol never sends or reads them.
struct RtmpStoredOptions {
    std::optional<std::string> guid;
    std::optional<std::string> publishtoken;
    std::optional<std::string> devid;
    std::optional<std::string> accesstoken;
    std::optional<std::string> devtype;
    std::optional<std::string> extjson;
};

struct RtmpReaderOptions {
    // Asked before every packet and between socket waits; true ends the read with kRtmpUserBreak.
    std::function<bool()> interrupt;
    RtmpCallbacks callbacks;
    // Extra string properties written into the connect command's object, in order.
    std::vector<std::pair<std::string, std::string>> connectProperties;
    RtmpHandshake::Variant handshake = RtmpHandshake::Variant::digest;
    std::uint32_t bufferTimeMs = 3000;
    RtmpTimeouts timeouts;
    // Set for a publishing connection (see RtmpPublisher).
    std::optional<RtmpPublishSettings> publishing;
    // Longest single socket wait before the interrupt is asked again.
    int pollSliceMs = 50;
    RtmpStoredOptions stored;
};

// The reading side of an RTMP client: connects, plays one stream and serves what the server
// sends as an FLV byte stream. Used by one thread at a time (the input's reader).
class RtmpReader {
public:
    explicit RtmpReader(RtmpReaderOptions options = {});
    ~RtmpReader();
    RtmpReader(const RtmpReader&) = delete;
    RtmpReader& operator=(const RtmpReader&) = delete;

    // 0 once the server started the stream; otherwise a negative code (kRtmpUserBreak,
    // kRtmpTokenExpired, kRtmpServerError, AVERROR(EIO), AVERROR(EINVAL)...).
    int open(const std::string& url);
    // Up to `size` FLV bytes (> 0), or a negative code; AVERROR_EOF once the stream stopped.
    int read(std::uint8_t* buffer, int size);
    // Sends nothing to the server (no stream deletion); reports state 0.
    void close();

    // A moment (monotonic seconds of the shared clock) after which reads give up with
    // AVERROR(ETIMEDOUT) even while data keeps coming; 0 removes it.
    void setReadDeadline(double seconds) { readDeadline_ = seconds; }

    int state() const { return state_; }
    // Server time minus local time in seconds, measured when a publishing connection connected.
    int serverTimeOffset() const { return serverTimeOffset_; }
    // The socket of the connection, or -1 when not connected.
    int fileHandle() const { return socket_; }
    std::int64_t bytesRead() const { return bytesRead_; }
    const RtmpStoredOptions& storedOptions() const { return options_.stored; }

private:
    friend class RtmpPublisher;

    int connectSocket(const RtmpAddress& address);
    int handshake();
    // Waits until `fd` is ready for `events`: 0, or a negative code once the interrupt fired,
    // the deadline (monotonic seconds, 0 for none) passed or the socket failed.
    int waitReady(int fd, short events, double deadline);
    // The deadline of the next wait: the current step's, or once open the no-data limit after
    // `lastProgress` (monotonic seconds).
    double waitDeadline(double lastProgress) const;
    int receiveSome();
    int receiveExactly(std::uint8_t* out, std::size_t size);
    int sendAll(const std::vector<std::uint8_t>& bytes);
    int readPacket(RtmpMessage& out);
    int handlePacket(const RtmpMessage& message);
    int handleCommand(const std::uint8_t* data, std::size_t size);
    int handleStatus(const Amf0Value& info);
    int handleConnectResult(const std::vector<Amf0Value>& values);
    int answerServerCommand(const std::string& name, const std::vector<Amf0Value>& values,
                            double transaction);
    void reportUserCommandAnswer(const std::string& name, const std::vector<Amf0Value>& values,
                                 double transaction);
    // Publishing: asks for a stream, whose answer sends the publish command.
    int requestPublishStream();
    int sendPublish();
    int sendMedia(std::uint8_t type, std::uint32_t timestamp, const std::uint8_t* data,
                  std::size_t size);
    int sendCommand(const std::string& name, const std::vector<Amf0Value>& arguments,
                    std::uint32_t streamId = 0, std::uint32_t chunkStream = 3);
    int sendControl(std::uint8_t type, const std::vector<std::uint8_t>& payload);
    void setState(int state, bool report = true);
    void report(int status);
    bool interrupted();
    std::int64_t nowMicros() const;

    RtmpReaderOptions options_;
    RtmpAddress address_;
    int socket_ = -1;
    std::atomic<int> state_{kRtmpStopped};  // read by a publisher's writers
    bool ready_ = false;
    RtmpChunkParser parser_;
    std::vector<std::uint8_t> raw_;  // handshake bytes before the chunk stream starts
    std::vector<std::uint8_t> flv_;
    std::size_t flvOffset_ = 0;
    std::map<double, std::string> trackedMethods_;
    double nextTransaction_ = 1;
    std::uint32_t mediaStreamId_ = 0;
    std::uint32_t windowAckSize_ = 2500000;
    std::int64_t bytesRead_ = 0;
    std::int64_t bytesAcknowledged_ = 0;
    std::int64_t lastMediaMicros_ = 0;
    double phaseDeadline_ = 0;  // monotonic seconds; 0 while the no-data limit applies
    double readDeadline_ = 0;
    double lastByteSeconds_ = 0;  // monotonic seconds of the last byte received
    std::uint32_t outChunkSize_ = 128;
    int serverTimeOffset_ = 0;
};

}  // namespace live
