/*
 * Keeps one client connection to an XMPP server: it connects, secures the socket, logs in, may
 * compress, binds a resource, then passes stanzas both ways and pings a silent peer. Public calls
 * that act on the connection are posted to a single I/O thread, which works on the state in Impl
 * without locks. Bytes read go through the parser to handle, which drives the negotiation or
 * dispatches to listeners; output goes through one write queue. A generation number, raised when a
 * connection starts or ends, lets late handlers and timers see that they are stale.
 */
#include "Utility/IMCommon/XMPPManager/XMPPStream.h"

#include <algorithm>
#include <array>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include <asio.hpp>
#include <asio/ssl.hpp>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include "Platform/Core/Base64.h"
#include "Platform/Core/Crypto.h"
#include "Utility/IMCommon/XMPPManager/XMPPCompression.h"
#include "Utility/IMCommon/XMPPManager/XMPPNamespaces.h"
#include "Utility/IMCommon/XMPPManager/XMPPParser.h"
#include "Utility/IMCommon/XMPPManager/XMPPSCRAM.h"

using Kind = XMPPStreamError::Kind;

namespace {

// The I/O threads of streams released on their own thread, until another thread joins them.
// Never detached: a thread still running when the process exits would leave its state behind.
class ReleasedIOThreads {
public:
    static ReleasedIOThreads& shared() {
        static ReleasedIOThreads threads;  // its destructor joins what is left at exit
        return threads;
    }
    ~ReleasedIOThreads() { joinAll(); }

    // On the thread being handed over: joins the threads handed over before it.
    void add(std::thread thread) {
        std::vector<std::thread> earlier;
        {
            // The list is swapped out and the lock released before joining: a join can block for
            // long, and join() locks the same mutex again when it puts the calling thread back.
            std::lock_guard lock(mutex_);
            earlier = std::exchange(threads_, {});
            threads_.push_back(std::move(thread));
        }
        join(earlier);
    }
    std::size_t joinAll() {
        std::vector<std::thread> all;
        {
            std::lock_guard lock(mutex_);
            all = std::exchange(threads_, {});
        }
        return join(all);
    }

private:
    std::size_t join(std::vector<std::thread>& threads) {
        std::size_t joined = 0;
        for (auto& thread : threads) {
            if (thread.get_id() == std::this_thread::get_id()) {
                // Called from inside a handler of that thread: it stays for the next call.
                std::lock_guard lock(mutex_);
                threads_.push_back(std::move(thread));
                continue;
            }
            thread.join();
            ++joined;
        }
        return joined;
    }

    std::mutex mutex_;
    std::vector<std::thread> threads_;  // guarded by mutex_
};

}  // namespace

std::string XMPPStreamError::describe() const {
    static const char* const names[] = {"none", "connect failed", "timed out", "TLS", "authentication",
                                        "stream error", "malformed stream", "closed", "dead peer",
                                        "local"};
    // The numeric value of the kind is the index, so the names must stay in the order of the
    // enumerators. Condition "refused" with text "no route" adds ": refused - no route" to the
    // name.
    std::string out = names[static_cast<int>(kind)];
    if (!condition.empty()) out += ": " + condition;
    if (!application.empty()) out += " (" + application + ")";
    if (!text.empty()) out += " - " + text;
    return out;
}

// Shared by the stream and its I/O thread, so it can outlive the stream for a moment. Connection
// state without a mutex note belongs to the I/O thread. Handlers capture a plain `this`, which
// holds because they run on `io`, a member of this very object.
struct XMPPStream::Impl {
    // The usual path is idle, connecting (lookup and TCP), negotiating (TLS up to binding), ready,
    // closing, closed. finish() jumps to closed from each phase between idle and closed, and
    // start() leaves only from those two.
    enum class Phase { idle, connecting, negotiating, ready, closing, closed };

    XMPPStream* owner = nullptr;
    std::weak_ptr<XMPPStream> weak;
    // The clock of the stream's whole life: the I/O thread may outlast its owner for a moment
    // and must neither read a clock that was replaced and freed meanwhile nor cancel a deadline
    // on another clock than the one it was scheduled on.
    const std::shared_ptr<platform::Clock> clock = platform::Clock::sharedPointer();
    asio::io_context io;
    // Keeps io.run() from returning while nothing is pending, such as before the first connect or
    // between two connections.
    asio::executor_work_guard<asio::io_context::executor_type> work{io.get_executor()};
    std::thread thread;
    asio::ip::tcp::resolver resolver{io};
    asio::ip::tcp::socket socket{io};
    std::unique_ptr<asio::ssl::context> sslContext;
    // Refers to `socket` without owning it and is declared after it, so it is destroyed first.
    // Once set, it also tells read() and writeNext() to go through TLS.
    std::unique_ptr<asio::ssl::stream<asio::ip::tcp::socket&>> tls;
    std::unique_ptr<XMPPParser> parser;
    std::vector<XMPPElement::Ptr> incoming;
    std::string parseError;
    std::unique_ptr<XMPPDeflater> deflater;
    std::unique_ptr<XMPPInflater> inflater;
    std::array<char, 16384> readBuffer{};
    std::deque<std::shared_ptr<std::string>> writeQueue;
    bool writing = false;
    bool closeAfterWrite = false;
    std::vector<XMPPElement::Ptr> pending;  // stanzas sent before the session was up

    Phase phase = Phase::idle;
    // Raised by start(), by finish() and by the stream's destructor: the first connection runs as
    // 1, its end makes it 2, a reconnect 3. A handler that captured 1 then knows its connection is
    // gone.
    int generation = 0;
    XMPPJID jid;
    std::string password;
    std::unique_ptr<XMPPScramClient> scram;
    bool saslDone = false;
    bool compressionTried = false;
    bool bindRequested = false;
    XMPPStreamError streamError;

    platform::Clock::DeadlineId connectTimer = 0;
    platform::Clock::DeadlineId keepAliveTimer = 0;
    platform::Clock::TimePoint lastReceived{};
    std::shared_ptr<XMPPIDTracker> tracker = XMPPIDTracker::create();

    mutable std::mutex jidMutex;
    XMPPJID boundJID;  // guarded by jidMutex
    mutable std::mutex modulesMutex;
    std::vector<std::shared_ptr<XMPPModule>> modules;  // guarded by modulesMutex

    std::shared_ptr<XMPPStream> self() const { return weak.lock(); }
    // The stream, while connection `current` is still the live one; null once it has ended.
    std::shared_ptr<XMPPStream> aliveFor(int current) const {
        auto keep = weak.lock();
        return keep && current == generation ? keep : nullptr;
    }
    // Goes through the plain `owner` pointer, so the caller must hold the stream, as the handlers
    // do with `keep`.
    const XMPPStreamSettings& settings() const { return owner->settings_; }

    template <class Method, class... Arguments>
    void notify(Method method, Arguments&&... arguments) {
        closeMessageBatch();  // what came before this event reaches the listeners before it
        if (auto stream = self()) owner->delegates_.invoke(method, stream, std::forward<Arguments>(arguments)...);
    }

    // Message stanzas that follow each other go to the listeners as one hand-over: a batch
    // takes messages until the first listener starts on it or another event comes between
    // (which keeps the stream's order), so a busy listener finds what came meanwhile in one
    // batch instead of one task per stanza.
    struct MessageBatch {
        std::mutex mutex;
        std::vector<XMPPElement::Ptr> messages;  // guarded by mutex until sealed
        bool sealed = false;

        bool add(const XMPPElement::Ptr& message) {
            std::lock_guard lock(mutex);
            if (sealed) return false;
            messages.push_back(message);
            return true;
        }
        // Nothing is added once a listener took it: every listener sees the same messages.
        const std::vector<XMPPElement::Ptr>& take() {
            std::lock_guard lock(mutex);
            sealed = true;
            // The reference is read after the lock is gone, which works because a sealed batch no
            // longer changes.
            return messages;
        }
    };
    std::shared_ptr<MessageBatch> openBatch;  // on the I/O thread

    void closeMessageBatch() { openBatch.reset(); }

    // The first message opens a batch and queues one task per listener; later ones only join it.
    // If three messages arrive before a listener gets to run, it receives all three in one call; a
    // fourth arriving after that finds the batch sealed and opens a new one.
    void notifyMessage(const XMPPElement::Ptr& message) {
        if (openBatch && openBatch->add(message)) return;
        auto stream = self();
        if (!stream) return;
        openBatch = std::make_shared<MessageBatch>();
        openBatch->add(message);
        owner->delegates_.enumerate([&](const auto& listener, const auto& queue) {
            std::weak_ptr<XMPPStreamDelegate> weak = listener;
            // The task holds the listener weakly, so a listener that went away is skipped, but the
            // stream strongly, so the pointer passed on is valid even if its owner has let go.
            queue->async([weak, stream, batch = openBatch] {
                if (auto alive = weak.lock()) alive->didReceiveMessages(stream, batch->take());
            });
        });
    }

    // Runs `action` on the I/O thread once `delay` seconds of the shared clock have passed,
    // unless the connection it belongs to has ended by then.
    platform::Clock::DeadlineId schedule(double delay, std::function<void()> action) {
        std::weak_ptr<XMPPStream> stream = weak;
        int current = generation;
        // The clock's callback only posts, because the action touches state of the I/O thread. The
        // stream and the generation are checked again there, since the connection can end between
        // the deadline and the posted handler.
        return clock->schedule(clock->now() + platform::seconds(delay), [stream, current, action] {
            auto alive = stream.lock();
            if (!alive) return;
            Impl* impl = alive->impl_.get();
            asio::post(impl->io, [stream, impl, current, action] {
                auto keep = stream.lock();
                if (!keep || impl->generation != current) return;
                action();
            });
        });
    }
    void cancel(platform::Clock::DeadlineId& timer) {
        // Zero means that no deadline is set. Clearing the id makes a second cancel do nothing.
        if (timer) clock->cancel(timer);
        timer = 0;
    }

    // Connection ------------------------------------------------------------------------------

    void start(XMPPJID target, std::string secret) {
        // A connect while a connection is live or still closing is ignored; the running one keeps
        // its JID and password.
        if (phase == Phase::connecting || phase == Phase::negotiating || phase == Phase::ready ||
            phase == Phase::closing) {
            return;
        }
        ++generation;
        jid = std::move(target);
        password = std::move(secret);
        // The TLS layer of the last connection refers to the socket, so it has to go before the
        // socket is replaced.
        tls.reset();
        socket = asio::ip::tcp::socket(io);
        deflater.reset();
        inflater.reset();
        scram.reset();
        saslDone = false;
        compressionTried = false;
        bindRequested = false;
        connectedNotified = false;
        features.reset();
        readPaused = false;
        streamError = {};
        writeQueue.clear();
        writing = false;
        closeAfterWrite = false;
        owner->secure_ = false;
        owner->compressed_ = false;
        owner->roundTrips_ = 0;
        phase = Phase::connecting;
        makeParser();
        notify(&XMPPStreamDelegate::xmppStreamWillConnect);
        // One deadline covers everything from the name lookup to the bound session. becomeReady()
        // cancels it, and so does finish().
        connectTimer = schedule(settings().connectTimeout, [this] {
            finish({Kind::timeout, "connect", {}, "no session within the connect time-out"});
        });
        int current = generation;
        resolver.async_resolve(
            settings().hostName, std::to_string(settings().hostPort),
            [this, current](const asio::error_code& error, asio::ip::tcp::resolver::results_type results) {
                auto keep = aliveFor(current);  // the stream outlives this handler
                if (!keep) return;
                if (error) {
                    finish({Kind::connectFailed, "resolve", {}, error.message()});
                    return;
                }
                // The resolved addresses are tried one after another, so a failure here means that
                // none of them could be reached.
                asio::async_connect(socket, results,
                                    [this, current](const asio::error_code& failure, const auto&) {
                                        auto keep = aliveFor(current);  // the stream outlives this handler
                                        if (!keep) return;
                                        if (failure) {
                                            bool refused = failure == asio::error::connection_refused;
                                            finish({Kind::connectFailed, refused ? "refused" : "unreachable",
                                                    {}, failure.message()});
                                            return;
                                        }
                                        asio::error_code ignored;
                                        // Stanzas are small, and without this option they could be
                                        // held back to be merged with later ones. A failure to set
                                        // it costs only latency, so it is ignored.
                                        socket.set_option(asio::ip::tcp::no_delay(true), ignored);
                                        phase = Phase::negotiating;
                                        if (settings().directTls) {
                                            startTLS();  // opens the stream once secured
                                        } else {
                                            openStream();
                                            read();
                                        }
                                    });
            });
    }

    void makeParser() {
        // The callbacks only collect. Handling an element can reset the parser through
        // openStream(), which must not happen while feed() is still running. A null entry marks
        // the end of the stream and keeps its place behind the elements that came before it.
        parser = std::make_unique<XMPPParser>(
            XMPPParser::Callbacks{
                .streamStart = {},
                .element = [this](XMPPElement::Ptr element) { incoming.push_back(std::move(element)); },
                .streamEnd = [this] { incoming.push_back(nullptr); },
                .error = [this](const std::string& reason) { parseError = reason; }},
            XMPPParserLimits{.maxStanzaBytes = settings().maxStanzaBytes});
    }

    void openStream() {
        // Every restart of the stream, after TLS, login or compression, begins a new XML document
        // with its own root, so the parser has to forget the old one.
        parser->reset();
        ++owner->roundTrips_;
        write("<?xml version='1.0'?><stream:stream to='" + jid.domain() +
              "' xmlns='jabber:client' xmlns:stream='http://etherx.jabber.org/streams' version='1.0'>");
    }

    void read() {
        int current = generation;
        auto handler = [this, current](const asio::error_code& error, std::size_t size) {
            auto keep = aliveFor(current);  // the stream outlives this handler
            if (!keep) return;
            if (error) {
                finish({Kind::closed, "connection", {}, error.message()});
                return;
            }
            received(std::string_view(readBuffer.data(), size));
            // The next read starts only after these bytes are handled, so there is one read at a
            // time and readBuffer is free again. Reading goes on while closing. It stops when
            // handling ended the connection or began a TLS handshake, which reads the socket
            // itself.
            if (current == generation && (phase == Phase::negotiating || phase == Phase::ready ||
                                          phase == Phase::closing) && !readPaused) {
                read();
            }
        };
        if (tls) tls->async_read_some(asio::buffer(readBuffer), handler);
        else socket.async_read_some(asio::buffer(readBuffer), handler);
    }
    bool readPaused = false;

    void received(std::string_view bytes) {
        std::string plain;
        if (inflater) {
            auto inflated = inflater->decompress(bytes);
            if (!inflated) {
                finish({Kind::malformed, "compression", {}, "corrupt compressed data"});
                return;
            }
            // `bytes` now points into `plain`, which is therefore declared outside this block.
            // From here on sizes are counted after decompression.
            plain = std::move(*inflated);
            bytes = plain;
        }
        // Whitespace alone is no sign of life: a peer that only trickles it still has to answer
        // the keep-alive ping in time.
        if (bytes.find_first_not_of(" \t\r\n") != std::string_view::npos) lastReceived = clock->now();
        // Counted once handled: whoever sees the count finds the events of these bytes queued.
        struct Counted {
            ~Counted() { stream->receivedBytes_ += size; }
            XMPPStream* stream;
            std::size_t size;
        } counted{owner, bytes.size()};
        int current = generation;
        parser->feed(bytes);
        auto elements = std::move(incoming);
        incoming.clear();
        for (auto& element : elements) {
            // An element may have ended the connection or begun TLS. What followed "proceed" in
            // the same plain-text read is dropped, so that it is not taken for part of the secured
            // stream.
            if (current != generation || readPaused) return;
            if (!element) {
                finish({Kind::closed, "stream", {}, "the server closed the stream"});
                return;
            }
            handle(element);
        }
        if (!parseError.empty() && current == generation) {
            std::string reason = std::exchange(parseError, {});
            // Tell the peer why before leaving.
            write("<stream:error><not-well-formed xmlns='urn:ietf:params:xml:ns:xmpp-streams'/></stream:error></stream:stream>");
            finish({Kind::malformed, "not-well-formed", {}, reason});
        }
    }

    void write(std::string data) {
        // Compression happens when data is queued, not when it is sent: the compressor carries
        // state from one call to the next, so the calls must follow the order on the wire. Data
        // queued before compression began stays as it is.
        if (deflater) data = deflater->compress(data);
        writeQueue.push_back(std::make_shared<std::string>(std::move(data)));
        if (!writing) writeNext();
    }

    void writeNext() {
        if (writeQueue.empty()) {
            writing = false;
            // Reached only once the queue has drained, so after close() everything queued, the
            // closing tag last, has been written before the socket is shut.
            if (closeAfterWrite) finish({Kind::local, {}, {}, {}});
            return;
        }
        writing = true;
        auto buffer = writeQueue.front();
        int current = generation;
        // The handler keeps its own share of the buffer: finish() may clear the queue while the
        // operation still refers to the bytes. Only one write runs at a time, since overlapping
        // ones could mix their data.
        auto handler = [this, current, buffer](const asio::error_code& error, std::size_t) {
            auto keep = aliveFor(current);  // the stream outlives this handler
            if (!keep) return;
            if (error) {
                finish({Kind::closed, "connection", {}, error.message()});
                return;
            }
            writeQueue.pop_front();
            writeNext();
        };
        if (tls) asio::async_write(*tls, asio::buffer(*buffer), handler);
        else asio::async_write(socket, asio::buffer(*buffer), handler);
    }

    void send(const XMPPElement::Ptr& element) {
        write(element->toXml("jabber:client"));
        notify(&XMPPStreamDelegate::didSendElement, element);
    }

    void sendTogether(const std::vector<XMPPElement::Ptr>& elements) {
        std::string data;
        for (const auto& element : elements) data += element->toXml("jabber:client");
        // Joined into one string, the stanzas take a single write, and the listeners get one event
        // for all of them.
        write(std::move(data));
        notify(&XMPPStreamDelegate::didSendElements, elements);
    }

    void finish(XMPPStreamError error) {
        // The first reason to end wins; later calls find the phase closed and return. That way a
        // failing read and a failing write of the same connection give one disconnect event.
        if (phase == Phase::idle || phase == Phase::closed) return;
        // Raised before the socket is closed, so that the operations this aborts find themselves
        // stale and report no second error.
        ++generation;
        phase = Phase::closed;
        cancel(connectTimer);
        cancel(keepAliveTimer);
        asio::error_code ignored;
        resolver.cancel();
        socket.shutdown(asio::ip::tcp::socket::shutdown_both, ignored);
        socket.close(ignored);
        readPaused = false;
        writeQueue.clear();
        writing = false;
        pending.clear();
        owner->authenticated_ = false;
        // If this makes the tracker call back answers added by request(), they are dropped there,
        // because the generation has moved on.
        tracker->removeAll();
        notify(&XMPPStreamDelegate::xmppStreamDidDisconnect, std::move(error));
    }

    // Negotiation -----------------------------------------------------------------------------

    void handle(const XMPPElement::Ptr& element) {
        const auto& name = element->name();
        const auto& ns = element->xmlns();
        // Comes before the phase checks, since the server may report a stream error at any point,
        // even while closing.
        if (ns == xmppns::kStreams && name == "error") {
            handleStreamError(element);
            return;
        }
        if (phase == Phase::ready) {
            dispatch(element);
            return;
        }
        if (phase == Phase::closing) return;
        if (ns == xmppns::kStreams && name == "features") {
            handleFeatures(element);
        } else if (ns == xmppns::kTLS && name == "proceed") {
            startTLS();
        } else if (ns == xmppns::kTLS && name == "failure") {
            finish({Kind::tls, "refused", {}, "the server refused STARTTLS"});
        } else if (ns == xmppns::kSASL) {
            handleSASL(element);
        } else if (ns == xmppns::kCompressProtocol && name == "compressed") {
            // Both directions switch together, and the new stream header is the first data to be
            // compressed. Compression is the last step before binding, so the bind request goes
            // out right behind the header.
            deflater = std::make_unique<XMPPDeflater>();
            inflater = std::make_unique<XMPPInflater>();
            owner->compressed_ = true;
            openStream();
            requestBind(Pipelining::withStreamHeader);
        } else if (ns == xmppns::kCompressProtocol && name == "failure") {
            requestBind();  // go on uncompressed
        } else if (name == "iq") {
            // Answers to the bind and session requests arrive in this phase; an IQ the tracker
            // does not know is treated as in a ready session.
            if (!tracker->invokeForElement(element)) dispatch(element);
        }
    }

    XMPPElement::Ptr features;

    void handleFeatures(const XMPPElement::Ptr& offered) {
        // Runs again after each stream restart, with the flags telling which step comes next:
        // STARTTLS, login, compression, binding. With STARTTLS, SCRAM and no compression or
        // session request, roundTrips_ ends at 7: header, starttls, handshake, header, auth,
        // response, and the last header with the bind request behind it. Compression makes it 9.
        features = offered;
        notifyConnectedOnce();
        if (!owner->secure_) {
            if (offered->child("starttls", xmppns::kTLS)) {
                ++owner->roundTrips_;
                write("<starttls xmlns='urn:ietf:params:xml:ns:xmpp-tls'/>");
            } else {
                finish({Kind::tls, "unavailable", {}, "the server does not offer STARTTLS"});
            }
            return;
        }
        if (!saslDone) {
            startSASL(offered);
            return;
        }
        auto compression = offered->child("compression", xmppns::kCompressFeature);
        // compressionTried keeps a server that goes on offering the feature from being asked
        // again.
        if (settings().enableCompression && compression && !compressionTried) {
            bool zlib = false;
            for (const auto& method : compression->childrenNamed("method")) zlib |= method->text() == "zlib";
            if (zlib) {
                compressionTried = true;
                ++owner->roundTrips_;
                write("<compress xmlns='http://jabber.org/protocol/compress'><method>zlib</method></compress>");
                return;
            }
        }
        // The bind request may have gone out with the stream header already; these features then
        // only serve its answer, which looks for "session" in them.
        if (!bindRequested) requestBind();
    }

    bool connectedNotified = false;
    void notifyConnectedOnce() {
        if (std::exchange(connectedNotified, true)) return;
        notify(&XMPPStreamDelegate::xmppStreamDidConnect);
    }

    void startTLS() {
        // startTLS() can run inside the read handler. The flag stops that handler from starting
        // another plain read, which would take bytes away from the handshake.
        readPaused = true;
        sslContext = std::make_unique<asio::ssl::context>(asio::ssl::context::tls_client);
        // With these versions switched off, TLS 1.2 is the oldest that can be negotiated.
        sslContext->set_options(asio::ssl::context::default_workarounds | asio::ssl::context::no_sslv2 |
                                asio::ssl::context::no_sslv3 | asio::ssl::context::no_tlsv1 |
                                asio::ssl::context::no_tlsv1_1);
        asio::error_code error;
        if (settings().trustStoreFile.empty()) sslContext->set_default_verify_paths(error);
        else sslContext->load_verify_file(settings().trustStoreFile, error);
        if (error) {
            finish({Kind::tls, "trust-store", {}, "the trust store could not be read: " + error.message()});
            return;
        }
        sslContext->set_verify_mode(asio::ssl::verify_peer);
        tls = std::make_unique<asio::ssl::stream<asio::ip::tcp::socket&>>(socket, *sslContext);
        // The certificate is checked against the domain of the JID, not the host connected to: for
        // a user at example.org served by xmpp1.example.org it must name example.org, unless the
        // settings give another name.
        std::string name = settings().tlsServerName.empty() ? jid.domain() : settings().tlsServerName;
        SSL* ssl = tls->native_handle();
        SSL_set_tlsext_host_name(ssl, name.c_str());
        // The certificate must name the server we meant, not just chain to a trusted authority.
        asio::ip::address address;
        // Parsing serves as the test for a literal address. An error here is no failure: it means
        // that `name` is a host name, which is matched in another way than an address.
        auto parsed = asio::ip::make_address(name, error);
        if (!error) {
            X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl), parsed.to_string().c_str());
        } else {
            // A wildcard must fill its whole label: "*.example.org" can still match,
            // "x*.example.org" cannot.
            SSL_set_hostflags(ssl, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
            SSL_set1_host(ssl, name.c_str());
        }
        int current = generation;
        ++owner->roundTrips_;
        tls->async_handshake(asio::ssl::stream_base::client, [this, current](const asio::error_code& failure) {
            auto keep = aliveFor(current);  // the stream outlives this handler
            if (!keep) return;
            if (failure) {
                finish({Kind::tls, "handshake", {}, failure.message()});
                return;
            }
            readPaused = false;
            owner->secure_ = true;
            notify(&XMPPStreamDelegate::xmppStreamDidSecure);
            // What was negotiated before encryption no longer counts: the stream starts afresh,
            // and the server sends new features over TLS. read() has to be started again because
            // the old loop ended at readPaused.
            openStream();
            read();
        });
    }

    void startSASL(const XMPPElement::Ptr& offered) {
        auto mechanisms = offered->child("mechanisms", xmppns::kSASL);
        bool scramOffered = false;
        bool plainOffered = false;
        if (mechanisms) {
            for (const auto& mechanism : mechanisms->childrenNamed("mechanism")) {
                scramOffered |= mechanism->text() == "SCRAM-SHA-1";
                plainOffered |= mechanism->text() == "PLAIN";
            }
        }
        ++owner->roundTrips_;
        // SCRAM is preferred because it proves knowledge of the password without sending it. Its
        // client gets no nonce here and so makes a random one for each login.
        if (scramOffered) {
            scram = std::make_unique<XMPPScramClient>(jid.user(), password);
            write("<auth xmlns='urn:ietf:params:xml:ns:xmpp-sasl' mechanism='SCRAM-SHA-1'>" +
                  platform::base64Encode(scram->firstMessage()) + "</auth>");
        } else if (plainOffered && owner->secure_) {
            // PLAIN carries three fields separated by NUL: an empty authorization identity, the
            // user name and the password. The explicit length in the first string is needed
            // because a NUL in a literal would end it.
            std::string credentials = std::string(1, '\0') + jid.user() + '\0' + password;
            write("<auth xmlns='urn:ietf:params:xml:ns:xmpp-sasl' mechanism='PLAIN'>" +
                  platform::base64Encode(credentials) + "</auth>");
        } else {
            finish({Kind::authentication, "no-mechanism", {}, "no usable SASL mechanism offered"});
        }
    }

    void handleSASL(const XMPPElement::Ptr& element) {
        const auto& name = element->name();
        if (name == "challenge" && scram) {
            auto challenge = platform::base64DecodeToString(element->text());
            auto answer = challenge ? scram->finalMessage(*challenge) : std::nullopt;
            if (!answer) {
                write("<abort xmlns='urn:ietf:params:xml:ns:xmpp-sasl'/>");
                finish({Kind::authentication, "malformed-challenge", {}, "the server's challenge is unusable"});
                return;
            }
            ++owner->roundTrips_;
            write("<response xmlns='urn:ietf:params:xml:ns:xmpp-sasl'>" + platform::base64Encode(*answer) +
                  "</response>");
        } else if (name == "success") {
            // With SCRAM, the server's word alone is not enough: "success" must carry its
            // signature. One that comes without a challenge before it fails as well, as no
            // expected signature has been computed. PLAIN offers nothing to check.
            if (scram) {
                auto final = platform::base64DecodeToString(element->text());
                if (!final || !scram->verifyServerFinal(*final)) {
                    finish({Kind::authentication, "server-signature", {},
                            "the server did not prove it knows the password"});
                    return;
                }
            }
            saslDone = true;
            // The login is over and nothing later in this connection needs the password. A new
            // connect() brings its own.
            password.clear();
            openStream();
            // With compression enabled, the features of the new stream have to be awaited first,
            // because they tell whether zlib is on offer; handleFeatures() then goes on from
            // there.
            if (!settings().enableCompression) requestBind(Pipelining::withStreamHeader);
        } else if (name == "failure") {
            // The condition is the name of the child that is not "text"; the default stands when
            // the server names none.
            std::string condition = "not-authorized";
            for (const auto& child : element->children()) {
                if (child->name() != "text") condition = child->name();
            }
            notify(&XMPPStreamDelegate::didNotAuthenticate, element);
            finish({Kind::authentication, condition, {}, element->childText("text")});
        } else {
            finish({Kind::authentication, "unexpected", {}, "unexpected SASL element " + name});
        }
    }

    // After the last stream restart binding is all that can come next, so it may go out right
    // behind the new stream header instead of waiting a round trip for the server's features
    // (the features still arrive before the answer, which decides on the session).
    enum class Pipelining { none, withStreamHeader };

    void requestBind(Pipelining pipelining = Pipelining::none) {
        // Set before the request goes out, so that features arriving behind a pipelined request do
        // not cause a second one.
        bindRequested = true;
        auto iq = XMPPElement::make("iq", "jabber:client");
        iq->setAttribute("type", "set");
        iq->setAttribute("id", generateUUID());
        auto bind = iq->addChild("bind", xmppns::kBind);
        if (!jid.resource().empty()) bind->addChild("resource")->setText(jid.resource());
        // A pipelined request shares the round trip that openStream() has counted already.
        if (pipelining == Pipelining::none) ++owner->roundTrips_;
        request(iq, [this](XMPPElement::Ptr answer) {
            auto bound = answer && answer->attributeOr("type") == "result" && answer->child("bind", xmppns::kBind)
                             ? XMPPJID::parse(answer->child("bind", xmppns::kBind)->childText("jid"))
                             : std::nullopt;
            // Covers three cases: no answer in time (null), an error, and a result whose JID
            // cannot be parsed. The server's JID is the one that counts, since it may assign
            // another resource than the one asked for.
            if (!bound) {
                finish({Kind::authentication, "bind", {}, answer ? "binding refused" : "no answer to binding"});
                return;
            }
            {
                std::lock_guard lock(jidMutex);
                boundJID = *bound;
            }
            auto session = features ? features->child("session", xmppns::kSession) : nullptr;
            // The extra session step is taken only for servers that list it without marking it
            // optional.
            if (session && !session->child("optional")) startSession();
            else becomeReady();
        });
    }

    void startSession() {
        auto iq = XMPPElement::make("iq", "jabber:client");
        iq->setAttribute("type", "set");
        iq->setAttribute("id", generateUUID());
        iq->addChild("session", xmppns::kSession);
        ++owner->roundTrips_;
        request(iq, [this](XMPPElement::Ptr answer) {
            if (!answer || answer->attributeOr("type") != "result") {
                finish({Kind::authentication, "session", {}, answer ? "session refused" : "no answer to session"});
                return;
            }
            becomeReady();
        });
    }

    // Sends an IQ whose answer comes back on the I/O thread of the same connection.
    void request(const XMPPElement::Ptr& iq, std::function<void(XMPPElement::Ptr)> answer,
                 double timeout = 0) {
        std::weak_ptr<XMPPStream> stream = weak;
        int current = generation;
        // Registered before the request is sent, so that even the fastest answer finds its entry.
        tracker->add(
            iq->attributeOr("id"),
            [this, stream, current, answer = std::move(answer)](XMPPElement::Ptr element) {
                auto alive = stream.lock();
                if (!alive) return;
                // The tracker may call back on another thread, for instance on a time-out. On the
                // I/O thread itself dispatch runs the answer at once, and that matters for
                // binding: becomeReady() has run before the next element of the same read is
                // handled, so a message right behind the bind result is not ignored as part of the
                // negotiation.
                asio::dispatch(io, [this, stream, current, answer, element] {
                    auto keep = stream.lock();
                    if (!keep || current != generation) return;
                    answer(element);
                });
            },
            timeout > 0 ? timeout : settings().requestTimeout);
        send(iq);
    }

    void becomeReady() {
        phase = Phase::ready;
        cancel(connectTimer);
        owner->authenticated_ = true;
        // Presence goes out ahead of the stanzas that waited for the session, and those follow in
        // the order they were handed in.
        if (settings().sendInitialPresence) send(XMPPElement::make("presence", "jabber:client"));
        for (auto& element : std::exchange(pending, {})) send(element);
        armKeepAlive(settings().keepAliveInterval);
        notify(&XMPPStreamDelegate::xmppStreamDidAuthenticate);
    }

    // Session ---------------------------------------------------------------------------------

    void dispatch(const XMPPElement::Ptr& element) {
        const auto& name = element->name();
        if (name == "iq") {
            // Answers go to whoever asked and do not reach the listeners as an event.
            if (tracker->invokeForElement(element)) return;
            auto type = element->attributeOr("type");
            // Pings are answered here without telling the listeners. The reply repeats the id and
            // goes back to the sender; a ping without "from" gets a reply without "to", which
            // addresses the server.
            if (type == "get" && element->child("ping", xmppns::kPing)) {
                auto reply = XMPPElement::make("iq", "jabber:client");
                reply->setAttribute("type", "result");
                if (auto id = element->attribute("id")) reply->setAttribute("id", *id);
                if (auto from = element->attribute("from")) reply->setAttribute("to", *from);
                send(reply);
                return;
            }
            // Listeners run later on their own queues, so their reaction cannot be awaited here.
            // Modules say beforehand through handlesIQ() whether they will answer; an unclaimed
            // request gets the error and is still passed on below.
            if ((type == "get" || type == "set") && !claimedByModule(element)) {
                // A request must always be answered; results and errors never are.
                send(serviceUnavailable(element));
            }
            notify(&XMPPStreamDelegate::didReceiveIQ, element);
        } else if (name == "message") {
            notifyMessage(element);
        } else if (name == "presence") {
            notify(&XMPPStreamDelegate::didReceivePresence, element);
        }
    }

    bool claimedByModule(const XMPPElement::Ptr& iq) const {
        std::lock_guard lock(modulesMutex);
        // handlesIQ() runs on the I/O thread with the mutex held, so it must return quickly and
        // must not register, unregister or count modules on this stream, which would lock the
        // mutex twice.
        return std::any_of(modules.begin(), modules.end(), [&](const auto& module) { return module->handlesIQ(iq); });
    }

    static XMPPElement::Ptr serviceUnavailable(const XMPPElement::Ptr& request) {
        auto reply = XMPPElement::make("iq", xmppns::kClient);
        reply->setAttribute("type", "error");
        if (auto id = request->attribute("id")) reply->setAttribute("id", *id);
        if (auto from = request->attribute("from")) reply->setAttribute("to", *from);
        auto error = reply->addChild("error");
        error->setAttribute("type", "cancel");
        error->addChild("service-unavailable", xmppns::kStanzaErrors);
        return reply;
    }

    void armKeepAlive(double delay) {
        cancel(keepAliveTimer);
        // An interval of zero or less switches the keep-alive off.
        if (settings().keepAliveInterval <= 0) return;
        keepAliveTimer = schedule(delay, [this] { keepAlive(); });
    }

    void keepAlive() {
        // This deadline has just fired, so its id must not be cancelled later.
        keepAliveTimer = 0;
        auto idle = std::chrono::duration<double>(clock->now() - lastReceived).count();
        double interval = settings().keepAliveInterval;
        // Traffic does not move the timer; the time left is worked out when it fires. With an
        // interval of 60 and data 45 seconds ago, it is set again for 15 seconds.
        if (idle < interval) {
            armKeepAlive(interval - idle);
            return;
        }
        auto ping = XMPPElement::make("iq", "jabber:client");
        ping->setAttribute("type", "get");
        ping->setAttribute("id", generateUUID());
        ping->addChild("ping", xmppns::kPing);
        // An error counts as an answer too, since it shows that the peer is there. Only null,
        // after pingTimeout, ends the connection. The next check is armed by the answer, so a
        // single ping is under way at a time.
        request(ping, [this](XMPPElement::Ptr answer) {
            if (!answer) {
                finish({Kind::deadPeer, "ping", {}, "no answer to a keep-alive ping"});
                return;
            }
            armKeepAlive(settings().keepAliveInterval);
        }, settings().pingTimeout);
    }

    void handleStreamError(const XMPPElement::Ptr& element) {
        XMPPStreamError error{Kind::streamError, "undefined-condition", {}, {}};
        for (const auto& child : element->children()) {
            // The namespace tells the parts apart: "text" and the defined condition share that of
            // stream errors, while an element from another one is the application's own condition.
            if (child->xmlns() == xmppns::kStreamErrors) {
                if (child->name() == "text") error.text = child->text();
                else error.condition = child->name();
            } else {
                error.application = child->name();
            }
        }
        notify(&XMPPStreamDelegate::didReceiveError, element);
        finish(std::move(error));
    }

    void close() {
        // No stream has been opened yet, so there is no closing tag to send and the connection can
        // end at once.
        if (phase == Phase::connecting) {
            finish({Kind::local, {}, {}, {}});
            return;
        }
        if (phase != Phase::negotiating && phase != Phase::ready) return;
        phase = Phase::closing;
        owner->authenticated_ = false;
        closeAfterWrite = true;
        // A peer that no longer reads must not hold the close up for ever.
        cancel(connectTimer);
        // The connect timer is reused as a limit for the flush. Its old deadline may still be
        // running during negotiation and would report a time-out instead of a local close, hence
        // the cancel before it.
        connectTimer = schedule(settings().requestTimeout, [this] { finish({Kind::local, {}, {}, {}}); });
        write("</stream:stream>");
    }
};

XMPPStream::XMPPStream(XMPPStreamSettings settings)
    : settings_(std::move(settings)), impl_(std::make_shared<Impl>()) {}

std::shared_ptr<XMPPStream> XMPPStream::create(XMPPStreamSettings settings) {
    auto stream = std::shared_ptr<XMPPStream>(new XMPPStream(std::move(settings)));
    // Both pointers must be in place before the thread starts, because its handlers reach the
    // stream through them.
    stream->impl_->owner = stream.get();
    stream->impl_->weak = stream;
    // The thread shares the I/O state, so it may outlive the stream when the stream's last
    // reference goes away inside one of its own handlers.
    stream->impl_->thread = std::thread([impl = stream->impl_] { impl->io.run(); });
    return stream;
}

XMPPStream::~XMPPStream() {
    Impl* impl = impl_.get();
    // Posted, because the timers and the socket belong to the I/O thread. The plain pointer holds,
    // as the thread has its own share of the state.
    asio::post(impl->io, [impl] {
        ++impl->generation;
        impl->cancel(impl->connectTimer);
        impl->cancel(impl->keepAliveTimer);
        asio::error_code ignored;
        impl->socket.close(ignored);
        impl->work.reset();
        impl->io.stop();
    });
    if (impl->thread.get_id() == std::this_thread::get_id()) {
        // Released by a handler of this stream (every handler holds the stream until it
        // returns): the thread cannot join itself. It ends after this handler, its share frees
        // the state, and another thread joins it.
        impl->io.stop();
        ReleasedIOThreads::shared().add(std::move(impl->thread));
        return;
    }
    impl->thread.join();
    impl->tracker->removeAll();
}

// Returns how many threads were joined. Called from a handler on one of those threads, it leaves
// that one for a later call.
std::size_t XMPPStream::joinReleasedIOThreads() { return ReleasedIOThreads::shared().joinAll(); }

void XMPPStream::connect(const XMPPJID& jid, const std::string& password) {
    // The handler captures a plain pointer: it waits in a queue that the state itself owns, and a
    // shared pointer there would keep both alive in a circle. Locking `weak` then makes sure that
    // the stream, and with it `owner`, still exists.
    asio::post(impl_->io, [impl = impl_.get(), jid, password] {
        if (auto keep = impl->weak.lock()) impl->start(jid, password);
    });
}

void XMPPStream::disconnect() {
    asio::post(impl_->io, [impl = impl_.get()] {
        if (auto keep = impl->weak.lock()) impl->close();
    });
}

void XMPPStream::sendElement(XMPPElement::Ptr element) {
    if (!element) return;
    asio::post(impl_->io, [impl = impl_.get(), element = std::move(element)] {
        auto keep = impl->weak.lock();
        if (!keep) return;
        using Phase = Impl::Phase;
        // Before the session is up, stanzas wait in `pending` until becomeReady(). While idle,
        // closing or closed they are dropped, and finish() discards those still waiting.
        if (impl->phase == Phase::ready) impl->send(element);
        else if (impl->phase == Phase::connecting || impl->phase == Phase::negotiating)
            impl->pending.push_back(element);
    });
}

void XMPPStream::sendElements(std::vector<XMPPElement::Ptr> elements) {
    // Null entries go first, as the handler uses each element unchecked. A ready session sends the
    // rest as one write; otherwise they wait one by one in `pending`.
    std::erase(elements, nullptr);
    if (elements.empty()) return;
    asio::post(impl_->io, [impl = impl_.get(), elements = std::move(elements)] {
        auto keep = impl->weak.lock();
        if (!keep) return;
        using Phase = Impl::Phase;
        if (impl->phase == Phase::ready) impl->sendTogether(elements);
        else if (impl->phase == Phase::connecting || impl->phase == Phase::negotiating)
            impl->pending.insert(impl->pending.end(), elements.begin(), elements.end());
    });
}

void XMPPStream::sendIQ(XMPPElement::Ptr iq, XMPPIDTracker::Callback answer, double timeoutSeconds) {
    if (!iq) return;
    // The answer is matched by id, so a missing one is filled in, on the caller's own element.
    if (!iq->attribute("id")) iq->setAttribute("id", generateUUID());
    // Registered on the calling thread before the element is posted, so the answer cannot overtake
    // its entry. That holds also when the stanza is dropped for want of a connection, and the
    // callback then still waits in the tracker.
    impl_->tracker->add(iq->attributeOr("id"), std::move(answer),
                        timeoutSeconds > 0 ? timeoutSeconds : settings_.requestTimeout);
    sendElement(std::move(iq));
}

std::string XMPPStream::generateUUID() { return platform::makeUuidString(); }

XMPPJID XMPPStream::myJID() const {
    std::lock_guard lock(impl_->jidMutex);
    // A copy, as the I/O thread writes this on each binding. It is empty before the first one and
    // keeps the last JID after a disconnect.
    return impl_->boundJID;
}

void XMPPStream::addDelegate(const std::shared_ptr<XMPPStreamDelegate>& listener,
                             std::shared_ptr<platform::DispatchQueue> queue) {
    delegates_.addDelegate(listener, std::move(queue));
}

void XMPPStream::removeDelegate(const XMPPStreamDelegate* listener) { delegates_.removeDelegate(listener); }

void XMPPStream::registerModule(const std::shared_ptr<XMPPModule>& module) {
    std::lock_guard lock(impl_->modulesMutex);
    for (const auto& existing : impl_->modules) {
        // Registering the same module twice leaves a single entry, so one unregisterModule() is
        // enough to remove it.
        if (existing == module) return;
    }
    impl_->modules.push_back(module);
}

void XMPPStream::unregisterModule(const XMPPModule* module) {
    std::lock_guard lock(impl_->modulesMutex);
    std::erase_if(impl_->modules, [&](const auto& existing) { return existing.get() == module; });
}

std::size_t XMPPStream::moduleCount() const {
    std::lock_guard lock(impl_->modulesMutex);
    return impl_->modules.size();
}

// A module without a queue gets one of its own; its listener callbacks are delivered there rather
// than on the I/O thread.
XMPPModule::XMPPModule(std::shared_ptr<platform::DispatchQueue> queue)
    : queue_(queue ? std::move(queue) : platform::DispatchQueue::create("xmpp_module")) {}

bool XMPPModule::activate(const std::shared_ptr<XMPPStream>& stream) {
    // A module serves one stream at a time. When that stream is gone, the weak pointer has expired
    // and the module can be activated again without deactivate().
    if (!stream || !stream_.expired()) return false;
    stream_ = stream;
    // The module must be owned by a shared pointer, or shared_from_this() throws. The stream then
    // holds the module strongly while the module holds the stream weakly, so they do not keep each
    // other alive.
    stream->registerModule(shared_from_this());
    stream->addDelegate(std::static_pointer_cast<XMPPStreamDelegate>(shared_from_this()), queue_);
    return true;
}

void XMPPModule::deactivate() {
    // A stream that has already gone took its lists with it, so only the pointer is left to reset.
    // Calling this on an inactive module does nothing.
    if (auto stream = stream_.lock()) {
        stream->removeDelegate(this);
        stream->unregisterModule(this);
    }
    stream_.reset();
}
