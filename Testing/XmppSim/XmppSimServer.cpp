/*
 * Runs a simulated XMPP server on the loopback address, with TLS, SASL login, compression,
 * rosters, privacy lists, offline storage and faults that can be switched on. One thread runs the
 * asio context and works on the sessions; public calls that reach into them post a task there
 * through run() and wait. Bytes pass from a session's read() through received() and the parser to
 * handle(), which enforces the order TLS, login, bind, and then answers or routes the stanza.
 * deliver() finds a receiving session or stores the message, and endSession() sends back through
 * it what its client did not confirm.
 */
#include "Testing/XmppSim/XmppSimServer.h"
#include "Testing/XmppSim/XmppSimErrors.h"
#include "Testing/XmppSim/XmppSimReceipts.h"
#include "Testing/XmppSim/XmppSimRoster.h"

#include <algorithm>
#include <ctime>
#include <deque>
#include <filesystem>
#include <future>
#include <list>
#include <map>
#include <random>
#include <set>
#include <thread>

#include <asio.hpp>
#include <asio/ssl.hpp>

#include "Platform/Core/Base64.h"
#include "Platform/Core/Crypto.h"
#include "Utility/IMCommon/XMPPManager/XMPPCompression.h"
#include "Utility/IMCommon/XMPPManager/XMPPJID.h"
#include "Utility/IMCommon/XMPPManager/XMPPMUCNamespaces.h"
#include "Utility/IMCommon/XMPPManager/XMPPNamespaces.h"
#include "Utility/IMCommon/XMPPManager/XMPPParser.h"
#include "Utility/IMCommon/XMPPManager/XMPPSCRAM.h"

namespace {

// UTC in whole seconds, 20 characters plus the terminator, which fits the buffer.
std::string nowStamp() {
    std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return text;
}

// SCRAM's gs2 header: no channel binding, no authorization identity.
constexpr std::string_view kGs2Header = "n,,";

constexpr const char* kPrivacyNamespace = "jabber:iq:privacy";

bool isSubscriptionType(const std::string& type) {
    return type == "subscribe" || type == "subscribed" || type == "unsubscribe" || type == "unsubscribed";
}

// Results and errors must not be answered with an error, or two ends could go on answering each
// other.
bool isRequest(const XMPPElement& iq) {
    const std::string type = iq.attributeOr("type");
    return type == "get" || type == "set";
}

}  // namespace

// The server's whole state, and also the room service's way back to clients through the overridden
// functions. Once the constructor has started the thread, the live parts are worked on there.
struct XmppSimServer::Impl : std::enable_shared_from_this<XmppSimServer::Impl>, XmppSimRoomHost {
    struct Session;

    std::shared_ptr<XmppSimAccountStore> accounts;
    Options options;
    XmppSimReceipts receipts;
    XmppSimCertificates certificates;
    std::string caPath;
    asio::io_context io;
    // Keeps io.run() from returning while nothing is pending, for example when the server refuses
    // connections and has no session. The destructor gives it up.
    asio::executor_work_guard<asio::io_context::executor_type> work{io.get_executor()};
    asio::ssl::context ssl{asio::ssl::context::tls_server};
    // Null while connections are refused; setRefusing() reads the current mode from that.
    std::unique_ptr<asio::ip::tcp::acceptor> acceptor;
    // While refusing, the port stays bound without listening: connections are refused, and no
    // other process can take the port before listening starts again.
    std::unique_ptr<asio::ip::tcp::socket> portHolder;
    std::uint16_t port = 0;
    std::thread thread;
    std::set<std::shared_ptr<Session>> sessions;
    std::set<std::shared_ptr<Session>> lingering;  // ended, reading until their clients close
    std::map<std::string, std::vector<XMPPElement::Ptr>> offline;  // by bare JID
    // While set, received() throws away what clients send, although their sockets are still read.
    bool stalled = false;
    int accepted = 0;
    StanzaObserver observer;
    std::size_t redelivered = 0;
    std::size_t overflowed = 0;
    // Accounts whose clients answer delivery receipts (the chat library does, for every message):
    // only their unanswered messages are given back when a session ends. A standard client that
    // never answers gets each message once, as from a standard server's offline storage.
    std::set<std::string> answeringAccounts;
    std::unique_ptr<XmppSimRoomService> roomService;  // with Options::rooms
    bool refusingPrivacySwitches = false;

    void sendToSession(const std::string& fullJid, const XMPPElement::Ptr& stanza) override {
        auto jid = XMPPJID::parse(fullJid);
        // An exact match on the resource: a session that is gone means the stanza is dropped,
        // neither stored nor given to another session.
        if (auto* session = jid ? findResource(*jid) : nullptr) session->send(stanza);
    }
    void deliverToAccount(const std::string& account, const XMPPElement::Ptr& stanza) override {
        deliver(bareJidOf(account), stanza);
    }
    // Builds the prefixed form, the opposite of canonicalBare(). With prefix "t_" and domain
    // "sim", account "ann" gives "t_ann@sim" here and "ann@sim" there, and both lead to the same
    // account.
    std::string bareJidOf(const std::string& account) const override {
        return options.accountPrefix + account + "@" + options.domain;
    }
    // A stanza for the room service, handled; false for any other.
    bool handledByRooms(const XMPPElement::Ptr& stanza, const std::string& senderFull, const std::string& account) {
        if (!roomService || !roomService->handles(*stanza)) return false;
        roomService->handle(senderFull, account, stanza, receipts, *this);
        return true;
    }
    XmppSimRosters rosters{[this](const std::string& bare) { return canonicalBare(bare); }};
    XmppSimPrivacy privacy;

    struct Cuts {
        bool active = false;
        std::mt19937 random;
        RandomCuts plan;
        // Chat messages left until the next cut, counted down by takeCut().
        int untilNext = 0;
        int made = 0;
    } cuts;

    int nextGap() {
        // The distribution needs low <= high, and a gap below 1 would mean nothing. A plan with
        // minGap 5 and maxGap 3 gives a gap of 5 each time, and minGap 0 counts as 1.
        const int low = std::max(1, cuts.plan.minGap);
        const int high = std::max(low, cuts.plan.maxGap);
        return std::uniform_int_distribution<int>(low, high)(cuts.random);
    }

    // The moment (0, 1 or 2) of a cut at this chat message, or -1.
    int takeCut() {
        // The countdown comes last in the condition, so messages count only while cuts are on and
        // some are left. With untilNext at 3, two messages pass and the third is cut.
        if (!cuts.active || cuts.made >= cuts.plan.maxCuts || --cuts.untilNext > 0) return -1;
        ++cuts.made;
        cuts.untilNext = nextGap();
        // route() gives the numbers their meaning: 0 loses the message, 1 forwards it but loses
        // the acknowledgement, 2 acknowledges it and then closes the addressee's sessions.
        return std::uniform_int_distribution<int>(0, 2)(cuts.random);
    }

    // The account a node names: with the account prefix or without, the same account.
    std::string accountOf(const std::string& node) const override {
        const auto& prefix = options.accountPrefix;
        // The node must be longer than the prefix, so a node that equals the prefix stays as it is
        // instead of becoming empty. With prefix "t_", "t_ann" becomes "ann" and "t_" stays "t_".
        if (!prefix.empty() && node.size() > prefix.size() && node.compare(0, prefix.size(), prefix) == 0) {
            return node.substr(prefix.size());
        }
        return node;
    }
    // The bare JID of an account in one form, for routing and offline storage.
    std::string canonicalBare(const std::string& bare) const {
        auto jid = XMPPJID::parse(bare);
        // Text that does not parse, or that has no user part such as a bare domain, comes back
        // unchanged and serves as its own key.
        if (!jid || jid->user().empty()) return bare;
        return accountOf(jid->user()) + "@" + jid->domain();
    }

    int closeUser(const std::string& user) {
        int count = 0;
        // Works on a copy because close() erases the session from the set during the loop. The
        // copy also keeps each session alive meanwhile.
        for (const auto& session : std::vector(sessions.begin(), sessions.end())) {
            if (accountOf(session->authUser) == accountOf(user)) {
                session->close();
                ++count;
            }
        }
        return count;
    }

    // Runs the function on the server's thread and hands its result, or the exception it threw, to
    // the calling thread. Calling it from the server's thread would block forever: the task could
    // not start until the wait is over.
    template <class F>
    auto run(F&& function) {
        using Result = decltype(function());
        std::packaged_task<Result()> task(std::forward<F>(function));
        auto future = task.get_future();
        asio::post(io, [&task] { task(); });
        return future.get();
    }

    // The acceptor must be closed before this, as it holds the same port. The port is known by
    // now, since listen() has stored the real number.
    void holdPort() {
        portHolder = std::make_unique<asio::ip::tcp::socket>(io);
        portHolder->open(asio::ip::tcp::v4());
        portHolder->set_option(asio::ip::tcp::socket::reuse_address(true));
        portHolder->bind(asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"), port));
    }

    void listen() {
        // Lets go of the port that holdPort() kept, so that the acceptor can bind it.
        portHolder.reset();
        acceptor = std::make_unique<asio::ip::tcp::acceptor>(io);
        asio::ip::tcp::endpoint endpoint(asio::ip::make_address("127.0.0.1"), port);
        acceptor->open(endpoint.protocol());
        acceptor->set_option(asio::ip::tcp::acceptor::reuse_address(true));
        acceptor->bind(endpoint);
        acceptor->listen();
        // Port 0 in the options lets the system choose. The chosen number is stored, so listening
        // again after a refusal uses the port clients already know.
        port = acceptor->local_endpoint().port();
        accept();
    }

    void accept() {
        acceptor->async_accept([this](const asio::error_code& error,
                                                                 asio::ip::tcp::socket socket) {
            // Closing the acceptor ends the pending accept with an error, and the chain stops
            // here; listen() starts a new one.
            if (error) return;
            ++accepted;
            // Pipelined requests must not wait for the client's delayed acknowledgement.
            asio::error_code ignored;
            socket.set_option(asio::ip::tcp::no_delay(true), ignored);
            auto session = std::make_shared<Session>(*this, std::move(socket));
            sessions.insert(session);
            session->start();
            // One accept is pending at a time and renewed here. The acceptor may have been reset
            // since this connection was taken, hence the test for null.
            if (acceptor && acceptor->is_open()) accept();
        });
    }

    bool sameAccount(const XMPPJID& a, const XMPPJID& b) const {
        return canonicalBare(a.bare()) == canonicalBare(b.bare());
    }

    // The owner's roster, started from the account store's contacts on first use.
    XmppSimRosters& rosterOf(const XMPPJID& owner) {
        // Every use of a roster for a local account should come through here: an unseeded roster
        // would lack the contacts the account store lists.
        if (!rosters.isSeeded(owner.bare())) rosters.seed(owner.bare(), accounts->contacts(accountOf(owner.user())));
        return rosters;
    }

    // Roster pushes to the owner's bound sessions; subscription presences to the addressee's
    // sessions, a request kept for later when none is on line.
    void apply(const XmppSimRosters::Effects& effects);

    // The bound session of exactly this full JID.
    Session* findResource(const XMPPJID& full) {
        for (const auto& session : sessions) {
            // The account may be written in either spelling, but the resource has to match
            // exactly.
            if (session->bound && sameAccount(session->jid, full) && session->jid.resource() == full.resource()) {
                return session.get();
            }
        }
        return nullptr;
    }

    // The session a message for `jid` goes to: its own resource when that is on line, else any
    // receiving session of the account.
    Session* findReceiver(const XMPPJID& jid) {
        if (auto* exact = jid.resource().empty() ? nullptr : findResource(jid); exact && exact->receivesMessages()) {
            return exact;
        }
        for (const auto& session : sessions) {
            if (session->bound && sameAccount(session->jid, jid) && session->receivesMessages()) return session.get();
        }
        return nullptr;
    }

    // `stamp`: when the server took the message (now when empty).
    void deliver(const std::string& to, const XMPPElement::Ptr& stanza, std::string stamp = {}) {
        // An address that does not parse drops the stanza silently.
        auto jid = XMPPJID::parse(to);
        if (!jid) return;
        if (stamp.empty()) stamp = nowStamp();
        if (auto* target = findReceiver(*jid)) {
            target->deliverMessage(stanza, stamp);
            return;
        }
        // Only messages with a body wait for the account. Receipts, presences and iqs mean nothing
        // later and are dropped when nobody receives them.
        if (stanza->name() == "message" && !stanza->childText("body").empty()) {
            // A clone, so that the delay mark does not appear in the stanza the caller still
            // holds. A message that comes back a second time already has its mark and keeps the
            // first time.
            auto stored = stanza->clone();
            if (!stored->child("delay", xmppns::kDelay)) {
                auto delay = stored->addChild("delay", xmppns::kDelay);
                delay->setAttribute("from", options.domain);
                delay->setAttribute("stamp", stamp);
            }
            offline[canonicalBare(jid->bare())].push_back(stored);
        }
    }

    // One client connection, from the TCP accept to its end. Asynchronous handlers hold a shared
    // pointer to it, so it outlives its removal from the server's sets until the last handler has
    // run.
    struct Session : std::enable_shared_from_this<Session> {
        Impl& server;
        asio::ip::tcp::socket socket;
        // Refers to `socket` instead of owning it, so it is declared after the socket and
        // destroyed before it.
        std::unique_ptr<asio::ssl::stream<asio::ip::tcp::socket&>> tls;
        std::unique_ptr<XMPPParser> parser;
        // Elements the parser has completed. They are handled after feed() returns and not inside
        // the callback, because handling one may call for a parser reset.
        std::vector<XMPPElement::Ptr> incoming;
        bool headerSeen = false;
        bool parseFailed = false;
        bool ended = false;
        // Being non-null is what marks the session as compressed, for output, for the offered
        // features and for compressedSessions().
        std::unique_ptr<XMPPDeflater> deflater;
        std::unique_ptr<XMPPInflater> inflater;
        std::array<char, 16384> buffer{};
        // Output not yet handed to the socket, plain (compressed when it is written). The chunk
        // at the back takes what comes while a write is under way, so a client that reads
        // slower than the server writes gets many stanzas in one write (one TLS record, one
        // compression flush), as from a standard server's output buffer.
        struct Chunk {
            std::string data;
            bool compressed = false;
        };
        std::deque<Chunk> writes;
        std::size_t queuedBytes = 0;  // plain, in `writes` and under way; bounded by Options::maxQueuedBytes
        std::size_t unparsedBytes = 0;  // fed since the last whole element: the stanza in progress
        std::string streamTo;           // the "to" of the client's latest stream header
        bool writing = false;
        // The last words are queued: input is ignored from here on, and the session ends when the
        // output queue is empty.
        bool closing = false;
        bool closed = false;
        bool secure = false;
        // No socket read is started while this is set, because the TLS handshake must get the next
        // bytes itself.
        bool paused = false;
        std::string authUser;
        XMPPJID jid;
        bool bound = false;
        bool available = false;
        // SCRAM state
        std::string scramFirstBare, scramServerFirst, scramNonce, scramSalt;
        // Chat messages sent to this session and not yet answered with a delivery receipt, in
        // the order they went out, with the time the server took them. A list: answers come
        // mostly in order, so the answered one is found near the front and leaves in place.
        struct Unanswered {
            std::string id;
            XMPPElement::Ptr stanza;
            std::string stamp;
        };
        std::list<Unanswered> unanswered;
        // In messaging mode a started session gets messages without waiting for an initial presence.
        bool sessionStarted = false;
        // Asked for the roster: only such sessions get roster pushes, as from a standard server.
        bool interestedInRoster = false;
        bool receivesMessages() const { return available || (server.options.messaging && sessionStarted); }

        // What waited offline is written as the client reads it: a backlog larger than the
        // output bound must not end the session. Whatever is sent meanwhile (messages that
        // arrive, answers to the client's requests) queues behind it, so the order holds as
        // from a standard server, which writes the whole backlog into the session at once.
        struct Backlogged {
            XMPPElement::Ptr stanza;
            std::string stamp;
        };
        std::deque<Backlogged> backlog;
        // With a bound of 1000 bytes, backlog writing pauses once 250 or more are queued, which
        // leaves room for one large message and for other output before the bound ends the
        // session.
        std::size_t backlogLowWater() const { return server.options.maxQueuedBytes / 4; }

        void flushOffline() {
            const std::string account = server.canonicalBare(jid.bare());
            // Taken out of storage before anything is written: if the session overflows on the
            // way, what is left goes back through deliver() into a fresh entry.
            auto stored = std::move(server.offline[account]);
            server.offline.erase(account);
            for (const auto& message : stored) {
                // Stored copies may name another resource or the bare JID; the client gets them
                // addressed to its present one.
                message->setAttribute("to", jid.full());
                // The empty stamp loses nothing, as stored messages carry their delay element and
                // deliver() does not replace one.
                backlog.push_back({message, {}});
            }
            writeBacklog();
        }

        void writeBacklog() {
            // Runs again after each finished write. The test for `closed` is needed inside the
            // loop, since writeMessage() can overflow the queue and end the session, which empties
            // the backlog.
            while (!closed && !backlog.empty() && queuedBytes < backlogLowWater()) {
                auto next = std::move(backlog.front());
                backlog.pop_front();
                writeMessage(next.stanza, next.stamp);
            }
        }

        void deliverMessage(const XMPPElement::Ptr& stanza, const std::string& stamp) {
            if (closed) {  // ended on the way (its output overflowed): the account keeps it
                server.deliver(jid.bare(), stanza, stamp);
                return;
            }
            if (!backlog.empty()) {
                // Goes behind the waiting messages, even when there is room to write at once, so
                // that a new message cannot overtake an old one.
                backlog.push_back({stanza, stamp});
                writeBacklog();
                return;
            }
            writeMessage(stanza, stamp);
        }

        void writeMessage(const XMPPElement::Ptr& stanza, const std::string& stamp) {
            // Recorded before it is written: if writeRaw() overflows and ends the session,
            // endSession() already finds the message here and can give it back. A message without
            // an id is not recorded, because a receipt could not name it.
            if (server.options.messaging && stanza->name() == "message" && XmppSimReceipts::isChatMessage(*stanza) &&
                stanza->attribute("id")) {
                unanswered.push_back({stanza->attributeOr("id"), stanza, stamp});
            }
            writeRaw(stanza->toXml(xmppns::kClient));
        }

        void answered(const std::string& id) {
            // An id that is unknown or was answered before changes nothing.
            auto it = std::find_if(unanswered.begin(), unanswered.end(), [&](const auto& u) { return u.id == id; });
            if (it != unanswered.end()) unanswered.erase(it);
        }

        Session(Impl& owner, asio::ip::tcp::socket connection) : server(owner), socket(std::move(connection)) {
            // The callbacks only note what happened; received() acts on it once feed() has
            // returned.
            parser = std::make_unique<XMPPParser>(
                XMPPParser::Callbacks{.streamStart =
                                          [this](const auto& attributes) {
                                              headerSeen = true;
                                              // A restarted stream sends a new header, and a "to"
                                              // from the earlier one must not stand in for a
                                              // missing one.
                                              streamTo.clear();
                                              for (const auto& [key, value] : attributes) {
                                                  if (key == "to") streamTo = value;
                                              }
                                          },
                                      .element =
                                          [this](XMPPElement::Ptr element) {
                                              unparsedBytes = 0;
                                              incoming.push_back(std::move(element));
                                          },
                                      .streamEnd = [this] { ended = true; },
                                      .error = [this](const std::string&) { parseFailed = true; }},
                XMPPParserLimits{.maxStanzaBytes = server.options.maxStanzaBytes});
        }

        void start() {
            if (server.options.directTls) {
                // The handshake comes before any XML, so no plain read may take its first bytes.
                // startTLS() lifts the pause and starts reading.
                paused = true;
                startTLS();  // reads once secured
                return;
            }
            read();
        }

        void read() {
            // Held by the handler, so the session exists when the read completes even if the
            // server has dropped it by then.
            auto self = shared_from_this();
            auto handler = [this, self](const asio::error_code& error, std::size_t size) {
                if (lingering) {  // after the last words: dropped until the client closes
                    if (error) closeSocket();
                    else read();
                    return;
                }
                if (closed) return;
                if (error) {
                    close();
                    return;
                }
                received(std::string_view(buffer.data(), size));
                // Not renewed while paused: a plain read would swallow the beginning of the
                // client's handshake.
                if (!closed && !paused) read();
            };
            if (tls) tls->async_read_some(asio::buffer(buffer), handler);
            else socket.async_read_some(asio::buffer(buffer), handler);
        }

        void received(std::string_view bytes) {
            if (server.stalled || closing) return;  // nothing counts after the stream's end
            std::string plain;
            // Decompressed text replaces the view on the raw bytes; `plain` has to live as long as
            // `bytes` is used. Data that does not inflate ends the connection at once, since the
            // two compression states no longer agree.
            if (inflater) {
                auto inflated = inflater->decompress(bytes);
                if (!inflated) {
                    close();
                    return;
                }
                plain = std::move(*inflated);
                bytes = plain;
            }
            bool hadHeader = headerSeen;
            // Added before feeding, because the element callback sets the count back to zero when
            // a stanza is complete.
            unparsedBytes += bytes.size();
            parser->feed(bytes);
            // Answers a header seen for the first time in this chunk, before any element that came
            // with it, so the server's header precedes every reply.
            if (headerSeen && !hadHeader) {
                if (!acceptsStreamTo()) return;
                sendHeader();
            }
            // Moved out and cleared, so the parser's list starts empty for the next chunk.
            auto elements = std::move(incoming);
            incoming.clear();
            for (auto& element : elements) {
                // Handling one element can end the session or start TLS; what came behind it in
                // the same chunk is then dropped.
                if (closed || paused) return;
                handle(element);
                // After STARTTLS, login or compression the client opens a new stream. The parser
                // starts afresh, and headerSeen is cleared so that the new header is answered with
                // the next features.
                if (restartPending) {
                    restartPending = false;
                    parser->reset();
                    headerSeen = false;
                    return;
                }
            }
            // Whole elements that came before the error have been handled by now.
            if (parseFailed) {
                // The parser stops a stanza at the size limit; that is a policy, not bad XML.
                streamError(unparsedBytes > server.options.maxStanzaBytes ? "policy-violation" : "not-well-formed",
                            {});
                return;
            }
            if (ended) {
                // The write started here is still under way when `closing` is set, so its
                // completion finds the flag and ends the session.
                writeRaw("</stream:stream>");
                closing = true;
            }
        }
        // Set while an element is handled and used up by received() right after it.
        bool restartPending = false;

        // The stream header names the server: another domain is refused, as a standard server
        // refuses a host it does not serve. Answers with a header of its own first.
        bool acceptsStreamTo() {
            if (streamTo == server.options.domain) return true;
            // A stream error has to stand inside a stream, so the server opens its own before
            // refusing.
            writeRaw("<?xml version='1.0'?><stream:stream xmlns='jabber:client' "
                     "xmlns:stream='http://etherx.jabber.org/streams' version='1.0' from='" +
                     server.options.domain + "' id='" + platform::makeTrimmedUuidString() + "'>");
            streamError(streamTo.empty() ? "improper-addressing" : "host-unknown", {});
            return false;
        }

        void writeRaw(std::string data) {
            if (closed) return;
            // A client that stops reading does not make the server hold its output without end:
            // past the bound the session ends (what it never answered goes back to the account).
            if (queuedBytes + data.size() > server.options.maxQueuedBytes) {
                // The data that did not fit is not written. A tracked chat message was recorded
                // earlier in writeMessage(), so it can still go back to the account.
                ++server.overflowed;
                close();
                return;
            }
            // Counts plain bytes even when the chunk will be compressed, and writeNext() subtracts
            // the same plain size.
            queuedBytes += data.size();
            // What was queued before compression began goes out uncompressed.
            const bool compressed = deflater != nullptr;
            // A chunk is either plain or compressed as a whole, so a change of mode starts a new
            // one. The chunk being written has already left the deque, so appending here cannot
            // disturb its buffer.
            if (writes.empty() || writes.back().compressed != compressed) writes.push_back({{}, compressed});
            writes.back().data += data;
            // One write at a time: two overlapping writes on a stream could mix their bytes. While
            // one is under way, its completion picks up what was queued.
            if (!writing) writeNext();
        }

        void writeNext() {
            // The queue has drained: either wait for the next writeRaw(), or finish a session
            // whose last words are now out.
            if (writes.empty()) {
                writing = false;
                if (closing) closeAfterLastWrite();
                return;
            }
            writing = true;
            auto chunk = std::move(writes.front());
            writes.pop_front();
            // Taken before the data is moved or compressed, since the queue is counted in plain
            // bytes.
            const std::size_t plainSize = chunk.data.size();
            // Compression happens here, in the order of writing, because the compressor's state
            // depends on everything before it. The shared pointer keeps the buffer alive until the
            // handler runs, as asio does not copy it.
            auto data = std::make_shared<std::string>(chunk.compressed && deflater ? deflater->compress(chunk.data)
                                                                                   : std::move(chunk.data));
            auto self = shared_from_this();
            auto handler = [this, self, data, plainSize](const asio::error_code& error, std::size_t) {
                // endSession() has already cleared the queue and its count, so there is nothing to
                // subtract.
                if (closed) return;
                if (error) {
                    close();
                    return;
                }
                // The order matters: the finished bytes make room, writeBacklog() fills it while
                // `writing` is still true and so only appends, and writeNext() then sends all of
                // that in one write.
                queuedBytes -= plainSize;
                writeBacklog();
                writeNext();
            };
            if (tls) asio::async_write(*tls, asio::buffer(*data), handler);
            else asio::async_write(socket, asio::buffer(*data), handler);
        }

        void send(const XMPPElement::Ptr& element) {
            if (!backlog.empty()) {
                // Replies wait behind the backlog like messages do; written directly, they would
                // overtake them.
                backlog.push_back({element, {}});
                writeBacklog();
                return;
            }
            writeRaw(element->toXml(xmppns::kClient));
        }

        // Ends the connection at once, without a word.
        void close() {
            if (closed) {
                // The session has ended already and is only draining input; a second close cuts
                // that short.
                if (lingering) closeSocket();
                return;
            }
            closeSocket();
            endSession();
        }

        // Ends the session once its last words are written: the connection is half closed and
        // what the client still sends is read and dropped until it closes too (or a few seconds
        // pass), so the client reads the error instead of meeting a reset.
        void closeAfterLastWrite() {
            if (closed) return;
            // The session ends before the socket does: it leaves the server's lists and gives its
            // messages back, while the client can still read the last words.
            endSession();
            if (paused) {  // no read under way (the TLS handshake): nothing to drain
                closeSocket();
                return;
            }
            lingering = true;
            server.lingering.insert(shared_from_this());
            asio::error_code ignored;
            // Only the sending side is shut, so the client sees the end of the stream and can
            // still finish its own sending.
            socket.shutdown(asio::ip::tcp::socket::shutdown_send, ignored);
            lingerTimer.expires_after(std::chrono::seconds(5));
            lingerTimer.async_wait([this, self = shared_from_this()](const asio::error_code& error) {
                // closeSocket() cancels the timer, which arrives here as an error and needs no
                // action.
                if (!error) closeSocket();
            });
        }
        bool lingering = false;
        asio::steady_timer lingerTimer{server.io};

        void closeSocket() {
            // Errors are ignored because the connection may be gone already, or this may be a
            // repeated call.
            asio::error_code ignored;
            lingerTimer.cancel();
            socket.shutdown(asio::ip::tcp::socket::shutdown_both, ignored);
            socket.close(ignored);
            if (lingering) {
                // Cleared first, so another call does not repeat the removal. The set may hold one
                // of the last references to the session.
                lingering = false;
                server.lingering.erase(shared_from_this());
            }
        }

        void endSession() {
            // Set first: everything below can lead back to this session, and writeRaw() and
            // close() must then find it ended.
            closed = true;
            // Remembered because the flags are cleared before the broadcast, which is due only if
            // the contacts saw this session on line.
            bool wasAvailable = bound && available;
            bound = false;
            sessionStarted = false;
            available = false;
            auto self = shared_from_this();
            // Erased before messages are given back, or deliver() could choose this very session
            // again. `self` keeps the object alive through the rest of the function.
            server.sessions.erase(self);
            // Uses the full JID, the key under which handlePrivacyIQ() stored the active list.
            server.privacy.sessionEnded(jid.full());
            if (wasAvailable) broadcastPresence(false);
            if (server.roomService && !jid.empty()) server.roomService->sessionEnded(jid.full(), server);
            // What this session never confirmed goes back to the account, when its client is one
            // that confirms.
            auto given = std::move(unanswered);
            // Moved out beforehand, so the list is already empty while its messages travel to
            // another session or into storage.
            unanswered.clear();
            writes.clear();
            queuedBytes = 0;
            // For a client that sends no receipts, an unanswered message says nothing about
            // whether it arrived, and giving it back would deliver it twice.
            if (!server.answeringAccounts.count(server.accountOf(authUser))) given.clear();
            for (auto& entry : given) {
                ++server.redelivered;
                // The original stamp goes along, so a message stored now still tells when the
                // server first took it.
                server.deliver(jid.bare(), entry.stanza, entry.stamp);
            }
            // What was never written stays the account's, whatever its client.
            auto unwritten = std::move(backlog);
            backlog.clear();
            // Follows the unanswered messages, which went out earlier, so the original order
            // holds. A backlog entry enters `unanswered` only when written, so no message is given
            // back twice.
            for (auto& entry : unwritten) server.deliver(jid.bare(), entry.stanza, entry.stamp);
        }

        void streamError(const std::string& condition, const std::string& application) {
            std::string text = "<stream:error><" + condition + " xmlns='" + xmppns::kStreamErrors + "'/>";
            if (!application.empty()) {
                text += "<" + application + " xmlns='" + xmppns::kAccountErrors + "'/>";
            }
            text += "</stream:error></stream:stream>";
            writeRaw(text);
            // From here received() ignores input, and writeNext() ends the session when the error
            // has been written.
            closing = true;
            if (!writing) closeAfterLastWrite();
        }

        void sendHeader() {
            std::string header = "<?xml version='1.0'?><stream:stream xmlns='jabber:client' "
                                 "xmlns:stream='http://etherx.jabber.org/streams' version='1.0' from='" +
                                 server.options.domain + "' id='" + platform::makeTrimmedUuidString() + "'>";
            auto features = XMPPElement::make("stream:features", "");
            std::string body;
            // The features follow the stage reached: STARTTLS alone, then the login mechanisms,
            // then compression, bind and session. Each restart of the stream leads back here and
            // finds the next stage.
            if (!secure) {
                body = "<starttls xmlns='urn:ietf:params:xml:ns:xmpp-tls'><required/></starttls>";
            } else if (authUser.empty()) {
                body = "<mechanisms xmlns='urn:ietf:params:xml:ns:xmpp-sasl'>";
                if (server.options.offerScram) body += "<mechanism>SCRAM-SHA-1</mechanism>";
                if (server.options.offerPlain) body += "<mechanism>PLAIN</mechanism>";
                body += "</mechanisms>";
            } else {
                // Not offered again on the stream that compression itself has restarted.
                if (server.options.offerCompression && !deflater) {
                    body += "<compression xmlns='http://jabber.org/features/compress'><method>zlib</method></compression>";
                }
                body += "<bind xmlns='urn:ietf:params:xml:ns:xmpp-bind'/>"
                        "<session xmlns='urn:ietf:params:xml:ns:xmpp-session'/>";
            }
            writeRaw(header + "<stream:features>" + body + "</stream:features>");
        }

        void handle(const XMPPElement::Ptr& element) {
            // Called on the server's thread before the element is handled. An observer must not
            // call a public function that uses run(), because that would wait for the thread it
            // occupies.
            if (bound && server.observer) server.observer(authUser, element);
            const auto& ns = element->xmlns();
            const auto& name = element->name();
            if (ns == xmppns::kTLS && name == "starttls" && !secure) {
                writeRaw("<proceed xmlns='urn:ietf:params:xml:ns:xmpp-tls'/>");
                // received() stops at both flags: no further plain read is started, and the parser
                // is reset for the stream that begins inside TLS.
                paused = true;
                restartPending = true;
                // The proceed must reach the client before the handshake starts.
                asio::post(server.io, [this, self = shared_from_this()] { startTLS(); });
                return;
            }
            // Everything but STARTTLS is refused until the connection is encrypted, login
            // included.
            if (!secure) {
                streamError("policy-violation", {});
                return;
            }
            if (ns == xmppns::kSASL) {
                handleSASL(element);
                return;
            }
            if (authUser.empty()) {
                streamError("not-authorized", {});
                return;
            }
            if (ns == xmppns::kCompressProtocol && name == "compress" && !deflater) {
                // A refused method leaves the stream as it is, so the client may go on without
                // compression.
                if (element->childText("method") != "zlib") {
                    writeRaw("<failure xmlns='http://jabber.org/protocol/compress'><unsupported-method/></failure>");
                    return;
                }
                writeRaw("<compressed xmlns='http://jabber.org/protocol/compress'/>");
                // Created after the answer is queued: writeRaw() marks data as compressed when a
                // deflater exists, and this answer must still go out plain. The client's next
                // bytes are read through the inflater.
                deflater = std::make_unique<XMPPDeflater>();
                inflater = std::make_unique<XMPPInflater>();
                restartPending = true;
                return;
            }
            // An iq passes even before binding, since the bind request is one; handleIQ() refuses
            // the others.
            if (name == "iq") handleIQ(element);
            else if (!bound) streamError("not-authorized", {});
            else if (name == "presence") handlePresence(element);
            else if (name == "message") route(element);
            else streamError("unsupported-stanza-type", {});  // no element the stream defines
        }

        void startTLS() {
            // The start was posted, and the session may have ended in between.
            if (closed) return;
            tls = std::make_unique<asio::ssl::stream<asio::ip::tcp::socket&>>(socket, server.ssl);
            auto self = shared_from_this();
            tls->async_handshake(asio::ssl::stream_base::server, [this, self](const asio::error_code& error) {
                if (closed) return;
                if (error) {
                    close();
                    return;
                }
                // From here sendHeader() offers login instead of STARTTLS, and read() goes through
                // the TLS stream.
                secure = true;
                paused = false;
                read();
            });
        }

        // Does not close the stream, so the client may try again with another mechanism or
        // password.
        void saslFailure(const char* condition) {
            writeRaw(std::string("<failure xmlns='urn:ietf:params:xml:ns:xmpp-sasl'><") + condition + "/></failure>");
        }

        // PLAIN is settled within "auth". SCRAM takes two steps: "auth" stores the exchange in the
        // scram fields and sends a challenge, and "response" is checked against them.
        void handleSASL(const XMPPElement::Ptr& element) {
            const auto& name = element->name();
            if (name == "auth") {
                auto mechanism = element->attributeOr("mechanism");
                auto payload = platform::base64DecodeToString(element->text());
                if (!payload) {
                    saslFailure("incorrect-encoding");
                    return;
                }
                if (mechanism == "PLAIN" && server.options.offerPlain) {
                    // The payload is an authorization id, NUL, user, NUL, password. For NUL "ann"
                    // NUL "pw" the separators are at 0 and 4, which gives the user from 1 with
                    // length 3 and the password from 5. The authorization id is not used.
                    auto first = payload->find('\0');
                    // Without a first separator the search is skipped and the result stays npos,
                    // which the next test refuses.
                    auto second = first == std::string::npos ? first : payload->find('\0', first + 1);
                    if (second == std::string::npos) {
                        saslFailure("malformed-request");
                        return;
                    }
                    std::string user = payload->substr(first + 1, second - first - 1);
                    std::string password = payload->substr(second + 1);
                    // The password is looked up by account, but succeed() gets the name as the
                    // client wrote it, so the JID keeps the client's spelling.
                    auto stored = server.accounts->password(server.accountOf(user));
                    // An unknown user and a wrong password get the same answer.
                    if (!stored || *stored != password) {
                        saslFailure("not-authorized");
                        return;
                    }
                    succeed(user, {});
                } else if (mechanism == "SCRAM-SHA-1" && server.options.offerScram) {
                    if (payload->rfind(kGs2Header, 0) != 0) {  // no channel binding, no authorization id
                        saslFailure("malformed-request");
                        return;
                    }
                    // Kept character for character, because it becomes part of the text both sides
                    // sign.
                    scramFirstBare = payload->substr(kGs2Header.size());
                    auto attributes = xmppscram::parseAttributes(scramFirstBare);
                    if (!attributes || (*attributes)['n'].empty() || (*attributes)['r'].empty()) {
                        saslFailure("malformed-request");
                        return;
                    }
                    authUser.clear();
                    scramUser = (*attributes)['n'];
                    // The client's nonce extended by 12 random bytes, which are 16 characters in
                    // base64. The response must repeat the whole of it, which ties it to this
                    // challenge.
                    scramNonce = (*attributes)['r'] + platform::base64Encode(platform::randomBytes(12));
                    // A new salt for each attempt is possible because the account store gives the
                    // password itself and the keys are derived when the response arrives.
                    scramSalt = platform::bytesToString(platform::randomBytes(16));
                    // Kept for the signed text as well; being non-empty, it also shows that a
                    // challenge is open.
                    scramServerFirst = "r=" + scramNonce + ",s=" + platform::base64Encode(scramSalt) +
                                       ",i=" + std::to_string(server.options.scramIterations);
                    writeRaw("<challenge xmlns='urn:ietf:params:xml:ns:xmpp-sasl'>" +
                             platform::base64Encode(scramServerFirst) + "</challenge>");
                } else {
                    saslFailure("invalid-mechanism");
                }
            } else if (name == "response" && !scramServerFirst.empty()) {
                auto payload = platform::base64DecodeToString(element->text());
                auto attributes = payload ? xmppscram::parseAttributes(*payload) : std::nullopt;
                // The proof is the last attribute, and what is signed is the message up to it, so
                // the search starts from the end.
                auto proofAt = payload ? payload->rfind(",p=") : std::string::npos;
                auto stored = server.accounts->password(server.accountOf(scramUser));
                // The channel-binding field repeats the gs2 header (no binding: "n,,").
                const bool bindingMatches =
                    attributes && (*attributes)['c'] == platform::base64Encode(kGs2Header);
                // One refusal for every mismatch: unreadable attributes, another channel binding,
                // no proof, a foreign nonce or an unknown account.
                if (!attributes || !bindingMatches || proofAt == std::string::npos ||
                    (*attributes)['r'] != scramNonce || !stored) {
                    saslFailure("not-authorized");
                    return;
                }
                std::string withoutProof = payload->substr(0, proofAt);
                // The client's first message, the server's first message and the client's final
                // message without its proof, joined by commas. Both sides must build the same text
                // byte for byte.
                std::string authMessage = scramFirstBare + "," + scramServerFirst + "," + withoutProof;
                auto keys = xmppscram::deriveKeys(*stored, scramSalt, server.options.scramIterations);
                auto proof = platform::base64DecodeToString((*attributes)['p']);
                // A SHA-1 result has 20 bytes; the loop below indexes that many and must not meet
                // a shorter proof.
                if (!keys || !proof || proof->size() != 20) {
                    saslFailure("not-authorized");
                    return;
                }
                std::string signature = xmppscram::hmac(keys->storedKey, authMessage);
                std::string clientKey(20, '\0');
                // The proof is the client key XORed with the signature, so a second XOR with the
                // signature restores the key. Its SHA-1 must equal the stored key, which shows
                // that the client knew the password.
                for (int i = 0; i < 20; ++i) clientKey[i] = static_cast<char>((*proof)[i] ^ signature[i]);
                auto check = platform::sha1(platform::asBytes(clientKey));
                if (std::string(reinterpret_cast<const char*>(check.data()), 20) != keys->storedKey) {
                    saslFailure("not-authorized");
                    return;
                }
                // The server's signature goes back with the success, so the client can check that
                // the server knows the password too.
                succeed(scramUser, "v=" + platform::base64Encode(xmppscram::hmac(keys->serverKey, authMessage)));
            } else if (name == "abort") {
                saslFailure("aborted");
            } else {
                saslFailure("malformed-request");
            }
        }
        std::string scramUser;

        void succeed(const std::string& user, const std::string& final) {
            authUser = user;
            // Ends the exchange: a further "response" finds no open challenge and counts as
            // malformed.
            scramServerFirst.clear();
            writeRaw("<success xmlns='urn:ietf:params:xml:ns:xmpp-sasl'>" +
                     (final.empty() ? std::string() : platform::base64Encode(final)) + "</success>");
            restartPending = true;
        }

        void handleIQ(const XMPPElement::Ptr& iq) {
            auto type = iq->attributeOr("type");
            auto to = iq->attributeOr("to");
            if (!bound) {
                // Before a resource is bound, this is the only iq that does not end the stream.
                if (auto bind = iq->child("bind", xmppns::kBind); bind && type == "set") {
                    std::string resource = bind->childText("resource");
                    // A client that leaves the resource out gets one from the server: the first
                    // eight characters of a new UUID.
                    if (resource.empty()) resource = platform::makeTrimmedUuidString().substr(0, 8);
                    auto full = XMPPJID::make(authUser, server.options.domain, resource);
                    if (!full) {
                        send(xmppSimErrorReply(*iq, 400));
                        return;
                    }
                    // A second login of the account ends the older session.
                    for (const auto& other : std::vector(server.sessions.begin(), server.sessions.end())) {
                        // The older session ends when its error has been written. What it leaves
                        // unanswered then passes through deliver(), which can choose this session
                        // once it receives messages.
                        if (other.get() != this && other->bound && server.sameAccount(other->jid, *full)) {
                            other->streamError("conflict", {});
                        }
                    }
                    jid = *full;
                    bound = true;
                    auto reply = XMPPElement::make("iq", xmppns::kClient);
                    reply->setAttribute("type", "result");
                    reply->setAttribute("id", iq->attributeOr("id"));
                    reply->addChild("bind", xmppns::kBind)->addChild("jid")->setText(jid.full());
                    send(reply);
                    return;
                }
                streamError("not-authorized", {});
                return;
            }
            // An iq to the account's own full JID also takes this way, as it is meant for a
            // resource and not for the account.
            if (!to.empty() && to != server.options.domain && to != jid.bare()) {
                routeIQ(iq);
                return;
            }
            if (!isRequest(*iq)) return;  // results and errors addressed to the server end here
            // Answered by the server (to its domain) or on behalf of the account (to the bare JID
            // or no address): the answer comes from there.
            auto result = XMPPElement::make("iq", xmppns::kClient);
            result->setAttribute("type", "result");
            result->setAttribute("id", iq->attributeOr("id"));
            result->setAttribute("from", to.empty() ? jid.bare() : to);
            result->setAttribute("to", jid.full());
            if (iq->child("session", xmppns::kSession)) {
                send(result);
                // The result goes out before the stored messages, so the client sees its session
                // confirmed first. A repeated request is answered but does not flush again.
                if (server.options.messaging && !sessionStarted) {
                    sessionStarted = true;
                    flushOffline();
                }
            } else if (iq->child("ping", xmppns::kPing)) {
                send(result);
            } else if (auto roster = iq->child("query", xmppns::kRoster)) {
                handleRosterIQ(iq, *roster, result);
            } else if (iq->child("query", kPrivacyNamespace)) {
                handlePrivacyIQ(iq, result);
            } else if (iq->child("query", xmppns::kDiscoItems) && to == server.options.domain) {
                // The server's services: its room service, when it runs one.
                auto items = result->addChild("query", xmppns::kDiscoItems);
                if (server.roomService) items->addChild("item")->setAttribute("jid", server.roomService->roomDomain());
                send(result);
            } else {
                // Any other request gets an error, so the client does not wait for an answer that
                // never comes.
                send(xmppSimErrorReply(*withSender(iq), 503));
            }
        }

        // Roster get (versioned) and roster set, answered on behalf of the account.
        void handleRosterIQ(const XMPPElement::Ptr& iq, const XMPPElement& query, const XMPPElement::Ptr& result) {
            auto& rosters = server.rosterOf(jid);
            if (iq->attributeOr("type") == "get") {
                // Set even when the client's version is current and the answer has no query: later
                // changes are pushed to it from now on.
                interestedInRoster = true;
                if (auto full = rosters.rosterQuery(jid.bare(), query.attribute("ver"))) result->addChild(full);
                send(result);
                return;
            }
            auto items = query.childrenNamed("item");
            // A roster set names exactly one item, and it needs a jid.
            if (items.size() != 1 || items[0]->attributeOr("jid").empty()) {
                send(xmppSimErrorReply(*withSender(iq), 400));
                return;
            }
            // The result is sent first, then the change with its pushes, which reach this session
            // too if it asked for the roster.
            send(result);
            server.apply(rosters.set(jid.bare(), *items[0]));
        }

        void handlePrivacyIQ(const XMPPElement::Ptr& iq, const XMPPElement::Ptr& result) {
            const auto* query = iq->child("query", kPrivacyNamespace).get();
            // The test switch refuses the choice of a default or active list, while storing and
            // reading lists still work.
            if (server.refusingPrivacySwitches && (query->child("default") || query->child("active"))) {
                send(xmppSimErrorReply(*withSender(iq), 500));
                return;
            }
            // The owner is given in canonical form, since the privacy lists do no mapping of their
            // own and two spellings would otherwise have separate lists.
            auto answer = server.privacy.handle(server.canonicalBare(jid.bare()), jid.full(), *iq);
            if (answer.errorCode) {
                send(xmppSimErrorReply(*withSender(iq), answer.errorCode));
                return;
            }
            if (answer.query) result->addChild(answer.query);
            send(result);
            // Reading a list or choosing one changes no list and is not announced. A removal is
            // announced only if the options ask for it.
            if (!answer.changed || (answer.removed && !server.options.pushPrivacyRemovals)) return;
            // Every session of the account hears of the changed list.
            for (const auto& other : server.sessions) {
                if (!other->bound || !server.sameAccount(other->jid, jid)) continue;
                auto push = XMPPElement::make("iq", xmppns::kClient);
                push->setAttribute("type", "set");
                push->setAttribute("id", "push-" + platform::makeTrimmedUuidString());
                push->setAttribute("to", other->jid.full());
                push->addChild("query", kPrivacyNamespace)->addChild("list")->setAttribute("name", *answer.changed);
                other->send(push);
            }
        }

        // The stanza as it travels on: from the session that sent it, whatever it claims.
        XMPPElement::Ptr withSender(const XMPPElement::Ptr& stanza) const {
            // A clone, so the element received stays untouched. Overwriting "from" keeps a client
            // from speaking for another.
            auto copy = stanza->clone();
            copy->setAttribute("from", jid.full());
            return copy;
        }

        // An iq goes only to the resource it names. None on line, or the bare JID of another
        // account (which the server would answer for but knows nothing of): service-unavailable.
        void routeIQ(const XMPPElement::Ptr& iq) {
            if (server.handledByRooms(iq, jid.full(), server.accountOf(authUser))) return;
            auto to = XMPPJID::parse(iq->attributeOr("to"));
            // A bare JID, a foreign domain and an unknown account all give no target, like a
            // resource that is not on line.
            Session* target = to && isKnown(*to) && !to->resource().empty() ? server.findResource(*to) : nullptr;
            if (target) target->send(withSender(iq));
            else if (isRequest(*iq)) send(xmppSimErrorReply(*withSender(iq), 503));
        }

        // An address is known when it belongs to this domain and the store has a password for its
        // account; whether the account is on line plays no part.
        bool isKnown(const XMPPJID& to) const {
            return to.domain() == server.options.domain &&
                   server.accounts->password(server.accountOf(to.user())).has_value();
        }

        void handlePresence(const XMPPElement::Ptr& presence) {
            const auto type = presence->attributeOr("type");
            if (presence->attribute("to") && isSubscriptionType(type)) {
                auto to = XMPPJID::parse(presence->attributeOr("to"));
                if (!to || !isKnown(*to)) return;
                // Called for its seeding: subscription() edits the contact's roster as well, and
                // both rosters need their starting contacts before their items are looked up.
                server.rosterOf(*to);
                server.apply(server.rosterOf(jid).subscription(jid.bare(), to->bare(), type, presence->childText("status")));
                return;
            }
            if (presence->attribute("to")) {
                // A presence to one address, such as a room occupant, neither changes this
                // session's availability nor reaches the contacts.
                route(presence);
                return;
            }
            // The old state tells an initial presence from a later change of status, which is
            // broadcast without flushing anything again.
            bool wasAvailable = available;
            available = presence->attributeOr("type") != "unavailable";
            // `available` is already updated, so a session that goes unavailable is skipped by the
            // broadcast and gets no echo.
            broadcastPresence(available, presence);
            if (available && !wasAvailable) {
                // Contacts' presences, the requests that waited, then what arrived while offline.
                for (const auto& contact : server.rosterOf(jid).presencePublishers(jid.bare())) {
                    for (const auto& other : server.sessions) {
                        // presencePublishers() returns canonical JIDs, so the other session's
                        // address is brought into that form first.
                        if (other->bound && other->available && server.canonicalBare(other->jid.bare()) == contact) {
                            auto copy = XMPPElement::make("presence", xmppns::kClient);
                            copy->setAttribute("from", other->jid.full());
                            copy->setAttribute("to", jid.full());
                            send(copy);
                        }
                    }
                }
                // Taken out as they are sent, so the next login does not repeat them.
                for (const auto& request : server.rosters.takePendingRequests(jid.bare())) send(request);
                flushOffline();
            }
        }

        // To the account's own available sessions (this one included, as a standard server echoes
        // a client's presence) and to the available sessions of its contacts.
        void broadcastPresence(bool isAvailable, const XMPPElement::Ptr& original = nullptr) {
            const auto contacts = server.rosterOf(jid).presenceSubscribers(jid.bare());
            // Sending can overflow a client's queue and end its session, which changes the
            // server's set; the copy keeps the loop valid and its sessions alive.
            const std::vector<std::shared_ptr<Session>> everyone(server.sessions.begin(), server.sessions.end());
            for (const auto& other : everyone) {
                // A session in the copy may have ended since the loop began.
                if (other->closed || !other->bound || !other->available) continue;
                const bool own = server.sameAccount(other->jid, jid);
                const auto otherBare = server.canonicalBare(other->jid.bare());
                if (!own && std::find(contacts.begin(), contacts.end(), otherBare) == contacts.end()) continue;
                // A client's own presence is cloned, so its status text and other children travel
                // along. At the end of a session there is no original and a plain one is made.
                auto copy = original ? original->clone() : XMPPElement::make("presence", xmppns::kClient);
                if (!isAvailable) copy->setAttribute("type", "unavailable");
                copy->setAttribute("from", jid.full());
                copy->setAttribute("to", other->jid.full());
                other->send(copy);
            }
        }

        void sendToSender(const XmppSimReceipts::Outcome& outcome) {
            const auto delay = server.receipts.acknowledgementDelay();
            // Only acknowledgements are held back by the configured delay; other answers go out at
            // once.
            if (!outcome.toSenderIsAck || delay.count() <= 0) {
                send(outcome.toSender);
                return;
            }
            auto timer = std::make_shared<asio::steady_timer>(server.io, delay);
            // Weak, so that a waiting acknowledgement does not keep an ended session alive. The
            // handler holds the timer itself, which would otherwise be destroyed and cancelled on
            // return.
            std::weak_ptr<Session> weak = shared_from_this();
            timer->async_wait([timer, weak, ack = outcome.toSender](const asio::error_code& error) {
                auto self = weak.lock();
                if (!error && self && !self->closed) self->send(ack);
            });
        }

        // Sends a message or directed presence on its way. The checks run in order: receipts,
        // rooms, privacy, planned cuts, then delivery or refusal.
        void route(const XMPPElement::Ptr& stanza) {
            const bool messaging = server.options.messaging && stanza->name() == "message";
            const bool receiptAnswer = messaging && XmppSimReceipts::isReceiptAnswer(*stanza);
            // An answer confirms the copy this session got, a group message's (addressed to the
            // sending occupant) as much as a one-to-one one.
            if (receiptAnswer) {
                // The id inside the receipt is preferred, with the stanza's own id as fallback.
                answered(stanza->child("received", "urn:xmpp:receipts")->attributeOr("id", stanza->attributeOr("id")));
                // From the first receipt on, this account's unanswered messages are given back
                // when one of its sessions ends.
                server.answeringAccounts.insert(server.accountOf(authUser));
            }
            if (server.roomService && server.roomService->handles(*stanza)) {
                // A group message is cut as well: lost before the room takes it, or taken and
                // its acknowledgement lost with the sender's connection.
                const int cut = messaging && XmppSimReceipts::isChatMessage(*stanza) ? server.takeCut() : -1;
                if (cut != 0) server.handledByRooms(stanza, jid.full(), server.accountOf(authUser));
                if (cut >= 0) close();
                return;
            }
            auto to = XMPPJID::parse(stanza->attributeOr("to"));
            const bool known = to && isKnown(*to);
            // Checked before takeCut(), so a denied message does not use up a planned cut.
            if (stanza->name() == "message" && known &&
                server.privacy.blocksMessage(server.canonicalBare(to->bare()), to->full(), jid.bare())) {
                // The addressee's privacy list denies this sender: refused as if nobody were there.
                if (stanza->attributeOr("type") != "error") send(xmppSimErrorReply(*withSender(stanza), 503));
                return;
            }
            const int cut = messaging && known && XmppSimReceipts::isChatMessage(*stanza) ? server.takeCut() : -1;
            if (cut == 0) {  // the message is lost with the connection
                close();
                return;
            }
            // A receipt is registered even if its addressee is unknown, since it still confirms a
            // message.
            if (messaging && (known || receiptAnswer)) {
                auto outcome = server.receipts.accept(*withSender(stanza), jid.full());
                // A receipt answer to a room occupant has nowhere to go (rooms are not simulated).
                if (outcome.forward && known) server.deliver(to->full(), outcome.forward);
                if (cut == 1) {  // went on, but its acknowledgement is lost with the connection
                    close();
                    return;
                }
                if (outcome.toSender) sendToSender(outcome);
                // The sender has its acknowledgement, but the addressee loses its connection and
                // may not have read the message; this exercises giving messages back.
                if (cut == 2) server.closeUser(to->user());
                return;
            }
            // A chat message to an unknown account gets the receipts' own kind of answer instead
            // of the general error below.
            if (messaging && XmppSimReceipts::isChatMessage(*stanza)) {
                send(XmppSimReceipts::notFound(*stanza, jid.full()));
                return;
            }
            if (!known) {
                if (stanza->attributeOr("type") != "error") send(xmppSimErrorReply(*withSender(stanza), 503));
                return;
            }
            // Reached by directed presences, by messages when messaging mode is off and so without
            // acknowledgements. deliver() falls back to another session of the account when the
            // resource is gone.
            server.deliver(to->full(), withSender(stanza));
        }
    };
};

void XmppSimServer::Impl::apply(const XmppSimRosters::Effects& effects) {
    for (const auto& [owner, query] : effects.pushes) {
        for (const auto& session : sessions) {
            // A session that did not ask for the roster gets no pushes; it receives the current
            // state when it asks.
            if (!session->bound || !session->interestedInRoster ||
                canonicalBare(session->jid.bare()) != canonicalBare(owner)) {
                continue;
            }
            auto push = XMPPElement::make("iq", xmppns::kClient);
            push->setAttribute("type", "set");
            push->setAttribute("id", "push-" + platform::makeTrimmedUuidString());
            push->setAttribute("to", session->jid.full());
            // Each push gets its own copy, because the same query goes to several sessions.
            push->addChild(query->clone());
            session->send(push);
        }
    }
    for (const auto& [to, presence] : effects.presences) {
        bool delivered = false;
        for (const auto& session : sessions) {
            if (!session->bound || canonicalBare(session->jid.bare()) != canonicalBare(to)) continue;
            auto copy = presence->clone();
            copy->setAttribute("to", session->jid.full());
            session->send(copy);
            delivered = true;
        }
        // Only a request waits for the addressee's next login. Missed answers such as "subscribed"
        // are not kept, as their effect is already in the roster.
        if (!delivered && presence->attributeOr("type") == "subscribe") rosters.keepPendingRequest(to, presence);
    }
}

XmppSimServer::XmppSimServer(std::shared_ptr<XmppSimAccountStore> accounts, Options options)
    : impl_(std::make_shared<Impl>()) {
    impl_->accounts = std::move(accounts);
    impl_->options = std::move(options);
    // Rooms need both the room store and a domain. Without either, the service stays null and room
    // addresses are treated like others.
    if (impl_->options.rooms && !impl_->options.roomDomain.empty()) {
        impl_->roomService = std::make_unique<XmppSimRoomService>(impl_->options.rooms, impl_->options.roomDomain,
                                                                  impl_->options.accountPrefix);
    }
    // Covers the XMPP domain and both names of the loopback address, so a client can check the
    // certificate against whichever it connected to.
    impl_->certificates = XmppSimCertificates::generate({impl_->options.domain, "localhost", "127.0.0.1"});
    // Written to disk so that clients can be told to trust it; the destructor removes the file.
    impl_->caPath = impl_->certificates.writeCaFile();
    impl_->ssl.use_certificate_chain(asio::buffer(impl_->certificates.serverCertPem));
    impl_->ssl.use_private_key(asio::buffer(impl_->certificates.serverKeyPem), asio::ssl::context::pem);
    impl_->port = impl_->options.port;
    // Set up before the thread exists, so port() is valid when the constructor returns, and
    // clients that connect early wait for the thread to start.
    impl_->listen();
    // The bare pointer is enough, because the destructor joins the thread before impl_ is
    // released.
    impl_->thread = std::thread([impl = impl_.get()] { impl->io.run(); });
}

XmppSimServer::~XmppSimServer() {
    impl_->run([this] {
        // Closed first, so no new session appears while the existing ones are ended.
        if (impl_->acceptor) impl_->acceptor->close();
        for (const auto& session : std::vector(impl_->sessions.begin(), impl_->sessions.end())) session->close();
        // Draining sessions are kept in a set of their own, and dropping the others does not reach
        // them.
        for (const auto& session : std::vector(impl_->lingering.begin(), impl_->lingering.end())) session->close();
        impl_->work.reset();
        return 0;
    });
    // Does not wait for what is still pending, such as linger timers and delayed acknowledgements.
    // The thread must have ended before the state it uses is destroyed.
    impl_->io.stop();
    impl_->thread.join();
    std::error_code ignored;
    std::filesystem::remove(impl_->caPath, ignored);
}

std::uint16_t XmppSimServer::port() const { return impl_->port; }
const std::string& XmppSimServer::domain() const { return impl_->options.domain; }
const std::string& XmppSimServer::caFile() const { return impl_->caPath; }

// Cuts the connections without a stream error, as a network failure would. Unconfirmed messages
// still go back to their accounts.
void XmppSimServer::dropAll() {
    impl_->run([this] {
        for (const auto& session : std::vector(impl_->sessions.begin(), impl_->sessions.end())) session->close();
        return 0;
    });
}

// Accepts the name with or without the account prefix and returns how many sessions it closed,
// including those logged in but not yet bound.
int XmppSimServer::dropUser(const std::string& user) {
    return impl_->run([this, user] { return impl_->closeUser(user); });
}

void XmppSimServer::cutConnectionsAtRandom(RandomCuts plan) {
    impl_->run([this, plan] {
        auto& cuts = impl_->cuts;
        cuts.active = true;
        cuts.plan = plan;
        // The same seed draws the same gaps and moments, so a run can be repeated as long as the
        // chat messages arrive in the same order.
        cuts.random.seed(plan.seed);
        cuts.made = 0;
        // Drawn last, because nextGap() uses both the new plan and the newly seeded generator.
        cuts.untilNext = impl_->nextGap();
        return 0;
    });
}

void XmppSimServer::stopRandomCuts() {
    // The number of cuts made stays readable until the next plan resets it.
    impl_->run([this] { return impl_->cuts.active = false; });
}

int XmppSimServer::randomCutsMade() const {
    return impl_->run([this] { return impl_->cuts.made; });
}

std::size_t XmppSimServer::redeliveredCount() const {
    return impl_->run([this] { return impl_->redelivered; });
}

std::size_t XmppSimServer::overflowedCount() const {
    return impl_->run([this] { return impl_->overflowed; });
}

// Connections stay open and clients get no answer. What they send meanwhile is lost and is not
// replayed when the stall ends.
void XmppSimServer::setStalled(bool stalled) {
    impl_->run([this, stalled] { return impl_->stalled = stalled; });
}

void XmppSimServer::sendGarbageToAll() {
    impl_->run([this] {
        for (const auto& session : std::vector(impl_->sessions.begin(), impl_->sessions.end())) {
            // Takes the usual way out, through compression and TLS where they are in use, so it is
            // the client's XML parser that meets it.
            session->writeRaw("\x01\x02<<<>>not xml&&&");
        }
        return 0;
    });
}

void XmppSimServer::setRefusing(bool refusing) {
    impl_->run([this, refusing] {
        if (refusing && impl_->acceptor) {
            // The acceptor has to give up the port before holdPort() can bind it. Sessions that
            // are already connected go on, and a repeated call with the same value changes
            // nothing.
            impl_->acceptor->close();
            impl_->acceptor.reset();
            impl_->holdPort();
        } else if (!refusing && !impl_->acceptor) {
            impl_->listen();
        }
        return 0;
    });
}

void XmppSimServer::refusePrivacySwitches(bool refusing) {
    impl_->run([this, refusing] { return impl_->refusingPrivacySwitches = refusing; });
}

void XmppSimServer::kickRemovedAccount(const std::string& user) {
    impl_->run([this, user] {
        for (const auto& session : std::vector(impl_->sessions.begin(), impl_->sessions.end())) {
            // Unlike dropUser(), the client is told the reason before the connection ends.
            if (impl_->accountOf(session->authUser) == impl_->accountOf(user)) {
                session->streamError("not-authorized", xmppns::kAccountRemoved);
            }
        }
        return 0;
    });
}

int XmppSimServer::sendRawToUser(const std::string& user, const std::string& xml) {
    return impl_->run([this, user, xml] {
        int count = 0;
        for (const auto& session : std::vector(impl_->sessions.begin(), impl_->sessions.end())) {
            if (session->bound && impl_->accountOf(session->authUser) == impl_->accountOf(user)) {
                // Written as it stands, past the backlog and the list of unanswered messages: it
                // can overtake waiting messages and is not given back if the session ends.
                session->writeRaw(xml);
                ++count;
            }
        }
        return count;
    });
}

void XmppSimServer::setStanzaObserver(StanzaObserver observer) {
    // Exchanged on the server's thread, so no stanza is being handled while the observer changes.
    impl_->run([this, &observer] {
        impl_->observer = std::move(observer);
        return 0;
    });
}

XmppSimReceipts& XmppSimServer::receipts() { return impl_->receipts; }

bool XmppSimServer::sendLateError(const std::string& serverId, int code) {
    return impl_->run([this, serverId, code] {
        auto error = impl_->receipts.lateError(serverId, code);
        auto sender = impl_->receipts.senderOf(serverId);
        // False when the message id is unknown or its sender was not recorded.
        if (!error || !sender) return false;
        // Sent to the bare JID, so a sender that has reconnected under another resource still gets
        // it.
        impl_->deliver(XMPPJID::parse(*sender)->bare(), error);
        return true;
    });
}

int XmppSimServer::sessionCount() const {
    return impl_->run([this] {
        int count = 0;
        // Counts bound sessions; connections still in TLS or login are left out, and so are those
        // that only drain.
        for (const auto& session : impl_->sessions) count += session->bound ? 1 : 0;
        return count;
    });
}

int XmppSimServer::connectionCount() const {
    // All connections accepted since the start, ended ones included, so a test can tell a
    // reconnect from a connection that held.
    return impl_->run([this] { return impl_->accepted; });
}

std::vector<std::string> XmppSimServer::compressedSessions() const {
    return impl_->run([this] {
        std::vector<std::string> out;
        for (const auto& session : impl_->sessions) {
            if (session->bound && session->deflater) out.push_back(session->jid.full());
        }
        return out;
    });
}

std::size_t XmppSimServer::offlineCount(const std::string& user) const {
    return impl_->run([this, user] {
        // Builds the key in the form canonicalBare() gives, so both spellings find the same store.
        // Messages already moved into a session's backlog are not counted.
        auto it = impl_->offline.find(impl_->accountOf(user) + "@" + impl_->options.domain);
        return it == impl_->offline.end() ? std::size_t{0} : it->second.size();
    });
}
