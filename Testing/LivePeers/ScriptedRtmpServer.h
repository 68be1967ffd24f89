#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Testing/LivePeers/MediaFixtures.h"

namespace livepeers {

// A small RTMP server on loopback that plays a script to each client, for the client's edge
// cases. It carries its own minimal chunk and AMF0 code, independent of the client's, so a
// fault shared by both sides cannot hide.
class ScriptedRtmpServer {
public:
    enum class Handshake { plain, digest, badDigest, garbage };

    struct Step {
        enum class Kind {
            status,
            media,
            userControl,
            chunkSize,
            stall,
            close,
            garbage,
            command,
            data
        };
        Kind kind = Kind::status;
        std::string level, code, description;  // status
        std::vector<FlvTag> tags;              // media: sent as audio/video/data messages
        bool paced = false;                    // media: in real time by timestamp
        std::uint16_t event = 0;               // user control event
        std::uint32_t value = 0;               // user control value (ping time, stream), chunk size
        std::vector<std::uint8_t> bytes;       // garbage
        std::string name;                      // command name
        std::string userData;                  // command: sent as {"userData": ...} when set
        double transaction = 0;                // command
    };

    struct Options {
        Handshake handshake = Handshake::digest;
        std::uint32_t chunkSize = 4096;
        // What follows the answer to "play".
        std::vector<Step> afterPlay;
        // The answer to "connect" is an error carrying this description (empty: success).
        std::string connectErrorDescription;
        // Sent as "time" in the answer to "connect" (a publishing client reads it).
        double serverTime = 0;
        // The stream id in the answer to "createStream".
        double streamId = 1;
        // What follows the "NetStream.Publish.Start" answer to "publish"; afterwards the
        // server keeps reading what the publisher sends.
        std::vector<Step> afterPublish;
    };

    static Step status(std::string level, std::string code, std::string description = {});
    static Step media(std::vector<FlvTag> tags, bool paced = false);
    static Step ping(std::uint32_t time = 0);
    // "Stream EOF" and "Stream Dry" for the played stream (id 1), as a server sends them.
    static Step streamEof();
    static Step streamDry();
    static Step chunkSize(std::uint32_t size);
    static Step stall();
    static Step close();
    static Step garbage(std::vector<std::uint8_t> bytes);
    static Step command(std::string name);
    static Step command(std::string name, double transaction, std::string userData);

    explicit ScriptedRtmpServer(Options options);
    ~ScriptedRtmpServer();

    int port() const { return port_; }
    std::string url(const std::string& path = "live/test") const;
    // Steps run after the scripted ones, in order, as the test adds them.
    void push(Step step);
    // Commands the client sent, by name, in order.
    std::vector<std::string> receivedCommands();
    // The payloads (AMF0) of the commands the client sent, in order.
    std::vector<std::vector<std::uint8_t>> receivedCommandPayloads();
    // Audio, video and data messages a publisher sent.
    int receivedMediaMessages();
    // Whether the client closed the connection.
    bool clientClosed();

private:
    void serve();
    void session(int fd);
    bool runStep(int fd, const Step& step);

    Options options_;
    int listener_ = -1;
    int port_ = 0;
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Step> pushed_;
    std::vector<std::string> commands_;
    std::vector<std::vector<std::uint8_t>> commandPayloads_;
    int mediaMessages_ = 0;
    bool closed_ = false;
    bool stopping_ = false;
    int wake_[2] = {-1, -1};
    int activeFd_ = -1;  // the session's socket, shut down on destruction so no read hangs
};

}  // namespace livepeers
