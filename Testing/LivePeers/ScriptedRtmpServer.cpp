/*
 * Plays the server side of RTMP for client tests, following a script instead of real streaming
 * logic. One thread accepts connections and handles them one at a time: handshake, then a loop
 * that reads client messages and answers connect, createStream, publish and play. Publish and play
 * run the steps from the options, and play then waits for steps added with push(). Test threads
 * and the server thread share the recorded commands, counters and step queue under one mutex, and
 * one condition variable signals changes and the stop. Any failed read, failed send or closing
 * step ends the session.
 */
#include "Testing/LivePeers/ScriptedRtmpServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstring>
#include <map>
#include <random>

#include <openssl/hmac.h>

#include "Testing/PeerProcess/Subprocess.h"

namespace livepeers {
namespace {

// ---- a minimal AMF0 writer and command reader, independent of the client's codec ----

void amfString(std::vector<std::uint8_t>& out, const std::string& text) {
    // A type marker, a two-byte big-endian length, then the text without a terminator: "_error"
    // becomes 02 00 06 and six characters. Text must fit the 16-bit length, so at most 65,535
    // bytes.
    out.push_back(0x02);
    out.push_back(static_cast<std::uint8_t>(text.size() >> 8));
    out.push_back(static_cast<std::uint8_t>(text.size()));
    out.insert(out.end(), text.begin(), text.end());
}

// Writes the eight bytes of the double, highest first: 1.0 becomes 00 3F F0 and six zero bytes.
// Copying into an integer makes the shifts independent of the host's byte order.
void amfNumber(std::vector<std::uint8_t>& out, double value) {
    out.push_back(0x00);
    std::uint64_t bits;
    std::memcpy(&bits, &value, 8);
    for (int s = 56; s >= 0; s -= 8) out.push_back(static_cast<std::uint8_t>(bits >> s));
}

void amfNull(std::vector<std::uint8_t>& out) {
    out.push_back(0x05);
}

// Writes string values only. Keys carry a length but no type marker, unlike the values, and an
// empty key followed by 09 ends the object.
void amfObject(std::vector<std::uint8_t>& out,
               const std::vector<std::pair<std::string, std::string>>& properties) {
    out.push_back(0x03);
    for (const auto& [key, value] : properties) {
        out.push_back(static_cast<std::uint8_t>(key.size() >> 8));
        out.push_back(static_cast<std::uint8_t>(key.size()));
        out.insert(out.end(), key.begin(), key.end());
        amfString(out, value);
    }
    out.insert(out.end(), {0, 0, 0x09});
}

// Reads the command name and transaction id at the start of a command message.
bool readCommandHead(const std::vector<std::uint8_t>& p, std::string& name, double& transaction) {
    if (p.size() < 3 || p[0] != 0x02) return false;
    const std::size_t length = (std::size_t{p[1]} << 8) | p[2];
    // Behind the name there must be a number marker and eight bytes. For "connect" the marker is
    // at index 10 and the message needs at least 19 bytes. The outputs are written only after this
    // check, so a false result leaves them unchanged.
    if (p.size() < 3 + length + 9 || p[3 + length] != 0x00) return false;
    name.assign(reinterpret_cast<const char*>(p.data() + 3), length);
    std::uint64_t bits = 0;
    for (int i = 0; i < 8; ++i) bits = (bits << 8) | p[4 + length + i];
    std::memcpy(&transaction, &bits, 8);
    return true;
}

// `prefix` followed by `value` as four big-endian bytes.
std::vector<std::uint8_t> withBe32(std::vector<std::uint8_t> prefix, std::uint32_t value) {
    // With prefix 00 06 and value 1000 the result is 00 06 00 00 03 E8.
    for (int s = 24; s >= 0; s -= 8) prefix.push_back(static_cast<std::uint8_t>(value >> s));
    return prefix;
}

// ---- I/O ----

bool sendAll(int fd, const std::vector<std::uint8_t>& bytes) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        // MSG_NOSIGNAL turns a send to a closed connection into an error result; otherwise SIGPIPE
        // could end the test process. The loop is needed because send may take only part of the
        // bytes.
        const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) return false;
        sent += static_cast<std::size_t>(n);
    }
    return true;
}

// Blocks until all bytes are there. False means the peer closed or the read failed, possibly with
// part of the buffer filled. A size of 0 succeeds without touching the socket, which headerless
// chunks and empty messages rely on.
bool readExactly(int fd, std::uint8_t* out, std::size_t size) {
    std::size_t got = 0;
    while (got < size) {
        const ssize_t n = ::recv(fd, out + got, size - got, 0);
        if (n <= 0) return false;
        got += static_cast<std::size_t>(n);
    }
    return true;
}

// One message in chunks: a full header, then continuation headers.
void writeMessage(std::vector<std::uint8_t>& out, std::uint8_t csid, std::uint8_t type,
                  std::uint32_t streamId, std::uint32_t timestamp,
                  const std::vector<std::uint8_t>& payload, std::uint32_t chunkSize) {
    // The header has three bytes for the time. From 0xFFFFFF on, the field holds that marker and
    // the full time follows in four bytes.
    const bool extended = timestamp >= 0xFFFFFF;
    const std::uint32_t field = extended ? 0xFFFFFF : timestamp;
    // The top two bits are zero, which means a full header, so csid must be between 2 and 63.
    out.push_back(csid);
    out.insert(out.end(),
               {static_cast<std::uint8_t>(field >> 16), static_cast<std::uint8_t>(field >> 8),
                static_cast<std::uint8_t>(field)});
    const auto n = static_cast<std::uint32_t>(payload.size());
    out.insert(out.end(), {static_cast<std::uint8_t>(n >> 16), static_cast<std::uint8_t>(n >> 8),
                           static_cast<std::uint8_t>(n), type});
    // The stream id is the one little-endian field of the header.
    for (int s = 0; s < 32; s += 8) out.push_back(static_cast<std::uint8_t>(streamId >> s));
    auto ext = [&] {
        for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<std::uint8_t>(timestamp >> s));
    };
    if (extended) ext();
    // The body runs at least once, so an empty payload still gets its header. 300 bytes at chunk
    // size 128 go out as 128, 128 and 44 with two continuation bytes between them. chunkSize must
    // be above 0, or a non-empty payload would never be used up.
    for (std::size_t offset = 0;;) {
        const std::size_t take = std::min<std::size_t>(chunkSize, payload.size() - offset);
        out.insert(out.end(), payload.begin() + static_cast<std::ptrdiff_t>(offset),
                   payload.begin() + static_cast<std::ptrdiff_t>(offset + take));
        offset += take;
        if (offset >= payload.size()) break;
        out.push_back(static_cast<std::uint8_t>(0xC0 | csid));
        // The extended time is repeated after each continuation header, as the receiver expects it
        // there too.
        if (extended) ext();
    }
}

// Reads whole messages of the client (which keeps the default chunk size of 128).
class ClientReader {
public:
    explicit ClientReader(int fd) : fd_(fd) {}
    // Reads chunks until one message is complete, keeping partial messages apart by chunk stream
    // id so that interleaved ones come out whole. False means the connection ended or the stream
    // is not readable this way.
    bool next(std::uint8_t& type, std::vector<std::uint8_t>& payload) {
        for (;;) {
            std::uint8_t b;
            if (!readExactly(fd_, &b, 1)) return false;
            const int format = b >> 6;
            std::uint32_t csid = b & 0x3F;
            // Ids 0 and 1 announce a longer basic header, which is not read here.
            if (csid < 2) return false;  // the client uses small chunk stream ids
            State& s = states_[csid];
            std::uint8_t h[11];
            // Header sizes by format: each higher format leaves out fields, and 3 has none at all.
            // Omitted length and type come from the last header on the same chunk stream.
            const std::size_t sizes[4] = {11, 7, 3, 0};
            if (!readExactly(fd_, h, sizes[format])) return false;
            if (format <= 1) {
                s.length = (std::uint32_t{h[3]} << 16) | (h[4] << 8) | h[5];
                s.type = h[6];
            }
            // The extended time is read only to keep the position in the stream right; times are
            // not reported.
            if (format <= 2 && ((std::uint32_t{h[0]} << 16) | (h[1] << 8) | h[2]) == 0xFFFFFF) {
                std::uint8_t ext[4];
                if (!readExactly(fd_, ext, 4)) return false;
            }
            // A chunk carries at most 128 bytes, the last one whatever is missing: a 300-byte
            // message arrives as 128, 128 and 44.
            const std::size_t take = std::min<std::size_t>(128, s.length - s.partial.size());
            const std::size_t at = s.partial.size();
            s.partial.resize(at + take);
            if (!readExactly(fd_, s.partial.data() + at, take)) return false;
            if (s.partial.size() == s.length) {
                type = s.type;
                payload = std::move(s.partial);
                // The type and length stay for the next short header, but the collected bytes must
                // go, or the next message would be appended to them.
                s.partial.clear();
                return true;
            }
        }
    }

private:
    // Kept per chunk stream across calls of next().
    struct State {
        std::uint32_t length = 0;
        std::uint8_t type = 0;
        std::vector<std::uint8_t> partial;
    };
    int fd_;
    std::map<std::uint32_t, State> states_;
};

std::array<std::uint8_t, 32> hmac(const std::uint8_t* data, std::size_t size,
                                  const std::uint8_t* key, std::size_t keySize) {
    std::array<std::uint8_t, 32> out{};
    unsigned length = 32;
    HMAC(EVP_sha256(), key, static_cast<int>(keySize), data, size, out.data(), &length);
    return out;
}

// The server half of the digest handshake: the first 36 bytes of the server key, written out
// here again so the two sides do not share code.
const std::uint8_t kServerKey36[36] = {0x47, 0x65, 0x6E, 0x75, 0x69, 0x6E, 0x65, 0x20, 0x41,
                                       0x64, 0x6F, 0x62, 0x65, 0x20, 0x46, 0x6C, 0x61, 0x73,
                                       0x68, 0x20, 0x4D, 0x65, 0x64, 0x69, 0x61, 0x20, 0x53,
                                       0x65, 0x72, 0x76, 0x65, 0x72, 0x20, 0x30, 0x30, 0x31};

// The sum of four bytes picks the digest's place. With base 8 the result lies between 12 and 739,
// so the 32 digest bytes stay inside the 1536-byte packet.
std::size_t digestAt(const std::uint8_t* packet, std::size_t base) {
    return (packet[base] + packet[base + 1] + packet[base + 2] + packet[base + 3]) % 728 + base + 4;
}

}  // namespace

ScriptedRtmpServer::Step ScriptedRtmpServer::status(std::string level, std::string code,
                                                    std::string description) {
    Step s;
    s.kind = Step::Kind::status;
    s.level = std::move(level);
    s.code = std::move(code);
    s.description = std::move(description);
    return s;
}
ScriptedRtmpServer::Step ScriptedRtmpServer::media(std::vector<FlvTag> tags, bool paced) {
    Step s;
    s.kind = Step::Kind::media;
    s.tags = std::move(tags);
    s.paced = paced;
    return s;
}
namespace {
// Internal helper for the event steps; what `value` means depends on the event.
ScriptedRtmpServer::Step userControl(std::uint16_t event, std::uint32_t value) {
    ScriptedRtmpServer::Step s;
    s.kind = ScriptedRtmpServer::Step::Kind::userControl;
    s.event = event;
    s.value = value;
    return s;
}
}  // namespace
// Event 6 is a ping request, and its value is the time the client is to send back.
ScriptedRtmpServer::Step ScriptedRtmpServer::ping(std::uint32_t time) {
    return userControl(6, time);
}
// For events 1 and 2 the value is a stream id, here fixed at 1.
ScriptedRtmpServer::Step ScriptedRtmpServer::streamEof() {
    return userControl(1, 1);
}
ScriptedRtmpServer::Step ScriptedRtmpServer::streamDry() {
    return userControl(2, 1);
}
// The size must be above 0, since writeMessage() makes no progress with 0.
ScriptedRtmpServer::Step ScriptedRtmpServer::chunkSize(std::uint32_t size) {
    Step s;
    s.kind = Step::Kind::chunkSize;
    s.value = size;
    return s;
}
ScriptedRtmpServer::Step ScriptedRtmpServer::stall() {
    Step s;
    s.kind = Step::Kind::stall;
    return s;
}
ScriptedRtmpServer::Step ScriptedRtmpServer::close() {
    Step s;
    s.kind = Step::Kind::close;
    return s;
}
ScriptedRtmpServer::Step ScriptedRtmpServer::garbage(std::vector<std::uint8_t> bytes) {
    Step s;
    s.kind = Step::Kind::garbage;
    s.bytes = std::move(bytes);
    return s;
}
ScriptedRtmpServer::Step ScriptedRtmpServer::command(std::string name) {
    Step s;
    s.kind = Step::Kind::command;
    s.name = std::move(name);
    return s;
}
ScriptedRtmpServer::Step ScriptedRtmpServer::command(std::string name, double transaction,
                                                     std::string userData) {
    Step s = command(std::move(name));
    s.transaction = transaction;
    s.userData = std::move(userData);
    return s;
}

// The thread starts last because serve() uses the listener and the pipe from its first line.
ScriptedRtmpServer::ScriptedRtmpServer(Options options) : options_(std::move(options)) {
    listener_ = peerprocess::listenOnLoopback(4, port_);
    // Without a pipe both ends are -1: poll ignores a negative descriptor, and the destructor
    // skips writing and closing it.
    if (::pipe(wake_) != 0) wake_[0] = wake_[1] = -1;
    thread_ = std::thread([this] { serve(); });
}

// The thread may be blocked in four ways, and each needs its own wake-up: shutdown of the active
// socket for reads and sends, the condition variable for step waits, the pipe for poll, and
// shutdown of the listener for accept. Descriptors are closed only after the join, when the thread
// can no longer use them.
ScriptedRtmpServer::~ScriptedRtmpServer() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        // Done under the mutex, as serve() closes the socket under it too. Otherwise the number
        // could already belong to another file.
        if (activeFd_ >= 0) ::shutdown(activeFd_, SHUT_RDWR);
    }
    changed_.notify_all();
    if (wake_[1] >= 0) {
        const char byte = 1;
        (void)!::write(wake_[1], &byte, 1);
    }
    ::shutdown(listener_, SHUT_RDWR);
    thread_.join();
    ::close(listener_);
    for (int fd : wake_) {
        if (fd >= 0) ::close(fd);
    }
}

std::string ScriptedRtmpServer::url(const std::string& path) const {
    return "rtmp://127.0.0.1:" + std::to_string(port_) + "/" + path;
}

// Steps run in the order pushed, once a client has sent play and the afterPlay steps are done.
// Steps not yet taken when a session ends stay queued for the next one.
void ScriptedRtmpServer::push(Step step) {
    {
        std::lock_guard lock(mutex_);
        pushed_.push_back(std::move(step));
    }
    changed_.notify_all();
}

// Returns a copy of the names in order of arrival, across all sessions. The entry at the same
// index of receivedCommandPayloads() is the whole message.
std::vector<std::string> ScriptedRtmpServer::receivedCommands() {
    std::lock_guard lock(mutex_);
    return commands_;
}

std::vector<std::vector<std::uint8_t>> ScriptedRtmpServer::receivedCommandPayloads() {
    std::lock_guard lock(mutex_);
    return commandPayloads_;
}

int ScriptedRtmpServer::receivedMediaMessages() {
    std::lock_guard lock(mutex_);
    return mediaMessages_;
}

// Becomes true once a session has ended, whichever side ended it, and stays true for later
// sessions.
bool ScriptedRtmpServer::clientClosed() {
    std::lock_guard lock(mutex_);
    return closed_;
}

// Serves one client after another until the stop. A second client waits in the listen queue while
// a session runs.
void ScriptedRtmpServer::serve() {
    for (;;) {
        pollfd waiters[2] = {{listener_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
        if (::poll(waiters, 2, -1) < 0) continue;
        {
            std::lock_guard lock(mutex_);
            if (stopping_) return;
        }
        const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        const int one = 1;
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        {
            std::lock_guard lock(mutex_);
            // The destructor may have run since the check above and found no active socket to shut
            // down. Without this second check the session would block in a read and the join would
            // hang.
            if (stopping_) {
                ::close(fd);
                return;
            }
            activeFd_ = fd;
        }
        session(fd);
        // Held to the end of the loop body, so forgetting the socket, closing it and reporting the
        // end appear as one step to other threads.
        std::lock_guard lock(mutex_);
        activeFd_ = -1;
        ::close(fd);
        closed_ = true;
        changed_.notify_all();
    }
}

// Returning ends the connection, since serve() closes the socket afterwards. It runs without the
// mutex and takes it only for short updates of shared state, so tests can query the server
// meanwhile.
void ScriptedRtmpServer::session(int fd) {
    // Handshake.
    std::vector<std::uint8_t> c0c1(1537);
    if (!readExactly(fd, c0c1.data(), c0c1.size())) return;
    // One version byte and two 1536-byte packets, 3073 bytes sent together. The garbage mode
    // spoils only the version byte.
    std::vector<std::uint8_t> answer(1 + 1536 * 2);
    answer[0] = options_.handshake == Handshake::garbage ? 0x55 : 3;
    std::uint8_t* s1 = answer.data() + 1;
    // The fixed seed gives the same packet in every run.
    std::mt19937 random(7);
    for (int i = 0; i < 1536; ++i) s1[i] = static_cast<std::uint8_t>(random());
    if (options_.handshake == Handshake::plain) {
        // Zero in the version bytes tells the client that no digest is present.
        std::memset(s1, 0, 8);
    } else {
        const std::uint8_t version[4] = {4, 5, 0, 1};
        std::memset(s1, 0, 4);
        std::memcpy(s1 + 4, version, 4);
        // The digest covers the packet without its own 32 bytes, so 1504 bytes are hashed. Its
        // place depends on bytes 8 to 11, and the version bytes are hashed too, so both must be
        // final before this.
        const std::size_t at = digestAt(s1, 8);
        std::vector<std::uint8_t> joined(s1, s1 + at);
        joined.insert(joined.end(), s1 + at + 32, s1 + 1536);
        auto d = hmac(joined.data(), joined.size(), kServerKey36, sizeof kServerKey36);
        // Inverting one byte is enough to make the comparison fail while the packet keeps its
        // form.
        if (options_.handshake == Handshake::badDigest) d[0] ^= 0xFF;
        std::memcpy(s1 + at, d.data(), 32);
    }
    std::memcpy(answer.data() + 1 + 1536, c0c1.data() + 1, 1536);  // S2 echoes C1
    if (!sendAll(fd, answer)) return;
    std::vector<std::uint8_t> c2(1536);
    if (!readExactly(fd, c2.data(), c2.size())) return;

    ClientReader reader(fd);
    const std::uint32_t chunk = options_.chunkSize;
    for (;;) {
        std::uint8_t type = 0;
        std::vector<std::uint8_t> payload;
        if (!reader.next(type, payload)) return;
        // Audio, video and data messages are only counted; their content is dropped.
        if (type == 8 || type == 9 || type == 18) {
            std::lock_guard lock(mutex_);
            ++mediaMessages_;
            changed_.notify_all();
        }
        if (type != 20) continue;
        std::string name;
        double transaction = 0;
        // A command whose head cannot be read is ignored and not recorded.
        if (!readCommandHead(payload, name, transaction)) continue;
        {
            std::lock_guard lock(mutex_);
            commands_.push_back(name);
            commandPayloads_.push_back(payload);
            changed_.notify_all();
        }
        std::vector<std::uint8_t> out;
        if (name == "connect") {
            if (!options_.connectErrorDescription.empty()) {
                std::vector<std::uint8_t> body;
                amfString(body, "_error");
                amfNumber(body, transaction);
                amfNull(body);
                amfObject(body, {{"level", "error"},
                                 {"code", "NetConnection.Connect.Rejected"},
                                 {"description", options_.connectErrorDescription}});
                // No chunk size was announced on this path, so the default of 128 applies. The
                // connection stays open and it is left to the client to close it.
                writeMessage(out, 3, 20, 0, 0, body, 128);
                sendAll(fd, out);
                continue;
            }
            // 2,500,000 in big-endian bytes, used for the acknowledgement window and, with the
            // limit type 2 appended, for the bandwidth.
            const std::vector<std::uint8_t> window = {0, 0x26, 0x25, 0xA0};
            writeMessage(out, 2, 5, 0, 0, window, 128);
            std::vector<std::uint8_t> bandwidth = window;
            bandwidth.push_back(2);
            writeMessage(out, 2, 6, 0, 0, bandwidth, 128);
            // The new chunk size counts only after this message, so everything up to here is
            // written with 128 and everything after it with `chunk`.
            writeMessage(out, 2, 1, 0, 0, withBe32({}, chunk), 128);
            std::vector<std::uint8_t> body;
            amfString(body, "_result");
            amfNumber(body, transaction);
            amfObject(body, {{"fmsVer", "scripted/1,0,0,0"}});
            amfObject(body, {{"level", "status"}, {"code", "NetConnection.Connect.Success"}});
            if (options_.serverTime != 0) {  // {"time": n} as a third value
                body.insert(body.end(), {0x03, 0, 4, 't', 'i', 'm', 'e'});
                amfNumber(body, options_.serverTime);
                body.insert(body.end(), {0, 0, 0x09});
            }
            writeMessage(out, 3, 20, 0, 0, body, chunk);
            std::vector<std::uint8_t> bw;
            amfString(bw, "onBWDone");
            amfNumber(bw, 0);
            amfNull(bw);
            writeMessage(out, 3, 20, 0, 0, bw, chunk);
        } else if (name == "createStream") {
            std::vector<std::uint8_t> body;
            amfString(body, "_result");
            amfNumber(body, transaction);
            amfNull(body);
            amfNumber(body, options_.streamId);
            writeMessage(out, 3, 20, 0, 0, body, chunk);
        } else if (name == "publish") {
            // After the steps the loop goes back to reading, so the media the client then
            // publishes gets counted.
            if (!runStep(fd, status("status", "NetStream.Publish.Start"))) return;
            for (const Step& step : options_.afterPublish) {
                if (!runStep(fd, step)) return;
            }
        } else if (name == "play") {
            sendAll(fd, {});
            // From here on the session only sends: later client messages are not read or recorded,
            // and it ends through a step, a failed send or the stop.
            for (const Step& step : options_.afterPlay) {
                if (!runStep(fd, step)) return;
            }
            for (;;) {
                Step step;
                {
                    std::unique_lock lock(mutex_);
                    // The predicate covers steps pushed before play arrived, which would otherwise
                    // wait for another notification.
                    changed_.wait(lock, [this] { return stopping_ || !pushed_.empty(); });
                    if (stopping_) return;
                    step = std::move(pushed_.front());
                    pushed_.pop_front();
                }
                if (!runStep(fd, step)) return;
            }
        }
        // The answers to one command are collected and sent together; commands without an answer
        // leave `out` empty.
        if (!out.empty() && !sendAll(fd, out)) return;
    }
}

// True lets the script go on. False ends the session, either because sending failed or the server
// is stopping, or because the step asks for it.
bool ScriptedRtmpServer::runStep(int fd, const Step& step) {
    std::vector<std::uint8_t> out;
    const std::uint32_t chunk = options_.chunkSize;
    switch (step.kind) {
        case Step::Kind::status: {
            std::vector<std::uint8_t> body;
            amfString(body, "onStatus");
            amfNumber(body, 0);
            amfNull(body);
            amfObject(
                body,
                {{"level", step.level}, {"code", step.code}, {"description", step.description}});
            writeMessage(out, 5, 20, 1, 0, body, chunk);
            return sendAll(fd, out);
        }
        case Step::Kind::command: {
            std::vector<std::uint8_t> body;
            amfString(body, step.name);
            amfNumber(body, step.transaction);
            amfNull(body);
            if (!step.userData.empty()) amfObject(body, {{"userData", step.userData}});
            writeMessage(out, 3, 20, 0, 0, body, chunk);
            return sendAll(fd, out);
        }
        case Step::Kind::media: {
            const auto started = std::chrono::steady_clock::now();
            const std::uint32_t first = step.tags.empty() ? 0 : step.tags.front().timestamp;
            for (const FlvTag& tag : step.tags) {
                if (step.paced) {
                    // Times count from the first tag: with a first timestamp of 40, a tag at 100
                    // is sent 60 ms after the start. No later tag may have a smaller timestamp
                    // than the first, since the unsigned difference would wrap to a very long
                    // wait.
                    const auto due = started + std::chrono::milliseconds(tag.timestamp - first);
                    // Paced delivery waits on the stop signal, so stopping never hangs here.
                    std::unique_lock lock(mutex_);
                    if (changed_.wait_until(lock, due, [this] { return stopping_; })) return false;
                }
                out.clear();
                // Audio, video and other data each use their own chunk stream, as is usual in
                // RTMP.
                const std::uint8_t csid = tag.type == 8 ? 4 : tag.type == 9 ? 6 : 5;
                writeMessage(out, csid, tag.type, 1, tag.timestamp, tag.data, chunk);
                if (!sendAll(fd, out)) return false;
            }
            return true;
        }
        case Step::Kind::userControl: {
            const std::vector<std::uint8_t> event = {static_cast<std::uint8_t>(step.event >> 8),
                                                     static_cast<std::uint8_t>(step.event)};
            writeMessage(out, 2, 4, 0, 0, withBe32(event, step.value), chunk);
            return sendAll(fd, out);
        }
        case Step::Kind::chunkSize: {
            // The announcement itself still uses the old size. The new one is stored in the
            // options, so it applies to the next steps and also to later sessions.
            writeMessage(out, 2, 1, 0, 0, withBe32({}, step.value), chunk);
            options_.chunkSize = step.value;
            return sendAll(fd, out);
        }
        case Step::Kind::stall: {
            std::unique_lock lock(mutex_);
            // Sends nothing and keeps the connection open until the server stops, so the client
            // sees silence instead of a close.
            changed_.wait(lock, [this] { return stopping_; });
            return false;
        }
        case Step::Kind::close:
            return false;
        case Step::Kind::garbage:
            // Raw bytes go out without any chunk header, which breaks the framing for the client
            // from here on.
            return sendAll(fd, step.bytes);
        case Step::Kind::data:
            return true;
    }
    return true;
}

}  // namespace livepeers
