// The server's side of a client stream's negotiation as outside bytes: stream headers and
// features, STARTTLS, SASL and compression answers, bind and session answers and stream errors
// reach the real stream over loopback. The input is the server's script: parts separated by a
// NUL byte, each sent when the client has said one more thing (a stream header or an element);
// once it has kept silent a moment, the rest at once. "{id}" stands for the id of the client's
// latest IQ. Answering <starttls/> with a part holding "<proceed" turns the connection to TLS (a
// test certificate), <compress> with "<compressed" to zlib. Whatever the server says, the stream
// authenticates only inside TLS and ends once the server hangs up.
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "Platform/Core/DispatchQueue.h"
#include "Testing/XmppSim/XmppSimCertificates.h"
#include "Utility/IMCommon/XMPPManager/XMPPCompression.h"
#include "Utility/IMCommon/XMPPManager/XMPPParser.h"
#include "Utility/IMCommon/XMPPManager/XMPPStream.h"

namespace {

constexpr const char* kDomain = "chat.test";
// How long the server waits for the client to say something before it goes on with its script.
constexpr int kPatienceMilliseconds = 20;

struct Tls {
    XmppSimCertificates certificates = XmppSimCertificates::generate({kDomain});
    std::string caFile = certificates.writeCaFile();
    SSL_CTX* context = SSL_CTX_new(TLS_server_method());

    Tls() {
        auto pem = [](const std::string& text) { return BIO_new_mem_buf(text.data(), static_cast<int>(text.size())); };
        BIO* cert = pem(certificates.serverCertPem);
        BIO* key = pem(certificates.serverKeyPem);
        X509* x509 = PEM_read_bio_X509(cert, nullptr, nullptr, nullptr);
        EVP_PKEY* pkey = PEM_read_bio_PrivateKey(key, nullptr, nullptr, nullptr);
        if (!x509 || !pkey || SSL_CTX_use_certificate(context, x509) != 1 || SSL_CTX_use_PrivateKey(context, pkey) != 1)
            __builtin_trap();
        X509_free(x509);
        EVP_PKEY_free(pkey);
        BIO_free(cert);
        BIO_free(key);
    }
};

const Tls& tls() {
    static const Tls instance;
    return instance;
}

// One connection played from the script.
class ScriptedServer {
public:
    explicit ScriptedServer(int fd)
        : fd_(fd),
          parser_({.streamStart = [this](const auto&) { said_.push_back("stream"); },
                   .element =
                       [this](XMPPElement::Ptr element) {
                           said_.push_back(element->name());
                           if (element->name() == "iq") lastId_ = element->attributeOr("id");
                       },
                   .streamEnd = {},
                   .error = {}}) {}
    ~ScriptedServer() {
        if (ssl_) SSL_free(ssl_);
        ::close(fd_);
    }

    void play(const std::vector<std::string_view>& parts) {
        // Once the client has kept silent, it waits for something the script does not say in
        // turn: the rest goes out without waiting, so that an input costs one wait at most.
        bool patient = true;
        for (std::size_t i = 0; i < parts.size() && open_; ++i) {
            while (patient && said_.size() <= i && open_) patient = readSome(kPatienceMilliseconds);
            if (!open_) return;
            const std::string answered = i < said_.size() ? said_[i] : "";
            const std::string part = withId(parts[i]);
            send(part);
            if (answered == "starttls" && part.find("<proceed") != std::string::npos) {
                ssl_ = SSL_new(tls().context);
                SSL_set_fd(ssl_, fd_);
                if (SSL_accept(ssl_) != 1) return;
                parser_.reset();
            } else if (answered == "compress" && part.find("<compressed") != std::string::npos) {
                deflater_ = std::make_unique<XMPPDeflater>();
                inflater_ = std::make_unique<XMPPInflater>();
                parser_.reset();
            } else if ((answered == "auth" || answered == "response") && part.find("<success") != std::string::npos) {
                parser_.reset();
            }
        }
    }

    // Hangs up, then reads until the client has closed its side.
    void hangUp() {
        if (ssl_) SSL_shutdown(ssl_);
        ::shutdown(fd_, SHUT_WR);
        while (open_ && readSome(-1)) {
        }
    }

private:
    // False when the client closed or said nothing within `waitMilliseconds`.
    bool readSome(int waitMilliseconds) {
        if (!(ssl_ && SSL_has_pending(ssl_))) {
            pollfd ready{fd_, POLLIN, 0};
            if (::poll(&ready, 1, waitMilliseconds) <= 0) return false;
        }
        char buffer[16384];
        const int got = ssl_ ? SSL_read(ssl_, buffer, sizeof buffer)
                             : static_cast<int>(::recv(fd_, buffer, sizeof buffer, 0));
        if (got <= 0) {
            open_ = false;
            return false;
        }
        std::string bytes(buffer, static_cast<std::size_t>(got));
        if (inflater_) {
            auto plain = inflater_->decompress(bytes);
            if (!plain) {
                open_ = false;
                return false;
            }
            bytes = std::move(*plain);
        }
        (void)parser_.feed(bytes);
        return true;
    }

    void send(std::string text) {
        if (deflater_) text = deflater_->compress(text);
        std::size_t sent = 0;
        while (sent < text.size()) {
            const int n = ssl_ ? SSL_write(ssl_, text.data() + sent, static_cast<int>(text.size() - sent))
                               : static_cast<int>(::send(fd_, text.data() + sent, text.size() - sent, MSG_NOSIGNAL));
            if (n <= 0) {
                open_ = false;
                return;
            }
            sent += static_cast<std::size_t>(n);
        }
    }

    std::string withId(std::string_view part) const {
        std::string text(part);
        for (auto at = text.find("{id}"); at != std::string::npos; at = text.find("{id}", at + lastId_.size()))
            text.replace(at, 4, lastId_);
        return text;
    }

    int fd_;
    SSL* ssl_ = nullptr;
    std::unique_ptr<XMPPDeflater> deflater_;
    std::unique_ptr<XMPPInflater> inflater_;
    XMPPParser parser_;
    std::vector<std::string> said_;  // what the client said, in order
    std::string lastId_;
    bool open_ = true;
};

class Ending : public XMPPStreamDelegate {
public:
    void xmppStreamDidAuthenticate(StreamPtr stream) override {
        if (!stream->isSecure()) __builtin_trap();  // logged in without TLS
    }
    void xmppStreamDidDisconnect(StreamPtr, XMPPStreamError) override {
        std::lock_guard lock(mutex_);
        ended_ = true;
        changed_.notify_all();
    }
    bool waitForEnd() {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(5), [this] { return ended_; });
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool ended_ = false;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The server's TLS writes go through write(): a client that hung up must not end the run.
    static const auto ignoringBrokenPipes = std::signal(SIGPIPE, SIG_IGN);
    (void)ignoringBrokenPipes;
    std::vector<std::string_view> parts;
    std::string_view script(reinterpret_cast<const char*>(data), size);
    for (auto end = script.find('\0'); end != std::string_view::npos; end = script.find('\0')) {
        parts.push_back(script.substr(0, end));
        script.remove_prefix(end + 1);
    }
    parts.push_back(script);

    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(listener, 1) != 0 ||
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        __builtin_trap();
    std::thread server([&] {
        pollfd waiting{listener, POLLIN, 0};
        if (::poll(&waiting, 1, 5000) <= 0) return;
        const int fd = ::accept(listener, nullptr, nullptr);
        if (fd < 0) return;
        const int noDelay = 1;  // small answers go out at once, as the client's do
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &noDelay, sizeof noDelay);
        ScriptedServer connection(fd);
        connection.play(parts);
        connection.hangUp();
    });

    XMPPStreamSettings settings;
    settings.hostName = "127.0.0.1";
    settings.hostPort = ntohs(address.sin_port);
    settings.trustStoreFile = tls().caFile;
    // Safety nets only: the server hangs up once its script is played.
    settings.connectTimeout = 5;
    settings.requestTimeout = 5;
    auto ending = std::make_shared<Ending>();
    {
        auto stream = XMPPStream::create(settings);
        static const auto events = platform::DispatchQueue::create("stream_negotiation_fuzz");
        stream->addDelegate(ending, events);
        stream->connect(*XMPPJID::parse(std::string("alice@") + kDomain + "/phone"), "wonder land");
        server.join();
        if (!ending->waitForEnd()) __builtin_trap();  // the server hung up, the stream did not end
    }
    ::close(listener);
    return 0;
}
