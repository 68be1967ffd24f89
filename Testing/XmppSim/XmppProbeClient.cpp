/*
 * Drives one XMPP client connection over a blocking socket and collects all received bytes in one
 * text buffer, which is searched for literal markers rather than parsed as XML. Each login step
 * writes its stanza and then waits in readUntil for the marker that ends the server's answer. The
 * matched part stays at the front of the buffer, up to `consumed`, so a step can still examine it
 * until the next wait drops it. The steps build on each other in the order that login runs them:
 * secure, scram, bind. Reads and writes move from the socket to TLS once the handshake has set
 * `secure`.
 */
#include "Testing/XmppSim/XmppProbeClient.h"

#include <sys/socket.h>

#include <csignal>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <optional>

#include <asio.hpp>
#include <asio/ssl.hpp>

#include "Platform/Core/Base64.h"
#include "Utility/IMCommon/XMPPManager/XMPPSCRAM.h"

namespace {

// The value of an attribute in a start tag as written (still escaped), with its quote.
struct AttributeText {
    std::string value;
    char quote = '\'';
};

// Takes only a hit that follows a space and is followed directly by `=`: looking for `id` in
// `<message mid='7' id='8'>` skips the one inside `mid` and returns 8. Gives none when the
// attribute is missing or its closing quote is not in the tag.
std::optional<AttributeText> attributeOf(std::string_view tag, std::string_view name) {
    for (std::size_t at = tag.find(name); at != std::string_view::npos; at = tag.find(name, at + 1)) {
        const std::size_t equals = at + name.size();
        if (at == 0 || tag[at - 1] != ' ' || equals + 1 >= tag.size() || tag[equals] != '=') continue;
        const char quote = tag[equals + 1];
        const std::size_t end = tag.find(quote, equals + 2);
        if (end == std::string_view::npos) return std::nullopt;
        return AttributeText{std::string(tag.substr(equals + 2, end - equals - 2)), quote};
    }
    return std::nullopt;
}

// Ends the blocking reads of a connection that outlive the deadline: the connection is shut
// down under them. (Waiting on the socket instead would miss what the TLS layer already read.)
class Deadline {
public:
    // The predicate covers spurious wake-ups and a destructor that ran before this thread began to
    // wait. Only a wait that ran out with done_ still false shuts the socket down, which ends a
    // read blocked on it.
    Deadline(int socket, std::chrono::steady_clock::time_point at)
        : thread_([this, socket, at] {
              std::unique_lock lock(mutex_);
              if (!ended_.wait_until(lock, at, [this] { return done_; })) ::shutdown(socket, SHUT_RDWR);
          }) {}
    // The join makes sure that no shutdown can reach the socket after the scope that set the
    // deadline has been left.
    ~Deadline() {
        {
            std::lock_guard lock(mutex_);
            done_ = true;
        }
        ended_.notify_all();
        thread_.join();
    }
    Deadline(const Deadline&) = delete;
    Deadline& operator=(const Deadline&) = delete;

private:
    std::mutex mutex_;
    std::condition_variable ended_;
    bool done_ = false;
    std::thread thread_;  // last: it uses the members above
};

}  // namespace

struct XmppProbeClient::Impl {
    asio::io_context io;
    asio::ip::tcp::socket socket{io};
    asio::ssl::context context{asio::ssl::context::tls_client};
    // Works on a reference to `socket`, so one descriptor carries the plain and the encrypted
    // phase. It has to stay declared after `socket` and `context`, which it is built from.
    asio::ssl::stream<asio::ip::tcp::socket&> tls{socket, context};
    bool secure = false;
    bool sessionRequired = false;  // offered without <optional/>, as older servers do
    std::string text;
    // End of the last match in `text`; the next readUntil erases everything before it.
    std::size_t consumed = 0;

    // Appends what the next read brings; false when the connection ended (or a deadline ended it).
    bool readSome() {
        // One read brings whatever is there, at most 16384 bytes, so a marker can be split over
        // two reads. Callers therefore search the collected text again after each one.
        char buffer[16384];
        asio::error_code error;
        const std::size_t size =
            secure ? tls.read_some(asio::buffer(buffer), error) : socket.read_some(asio::buffer(buffer), error);
        if (error) return false;
        text.append(buffer, size);
        return true;
    }
};

XmppProbeClient::XmppProbeClient(std::uint16_t port, const std::string& caFile, int receiveBufferBytes)
    : impl_(std::make_unique<Impl>()) {
    // A write into a reset connection is a failed write here, not the end of the program.
    ::signal(SIGPIPE, SIG_IGN);
    // The calls here that take no error code throw, so an unreadable authority file or a refused
    // connection ends the construction with an exception.
    impl_->context.load_verify_file(caFile);
    impl_->context.set_verify_mode(asio::ssl::verify_peer);
    impl_->socket.open(asio::ip::tcp::v4());
    // Has to come before connect, because the TCP handshake already settles the window scaling
    // from the buffer size; hence the explicit open above.
    if (receiveBufferBytes > 0) impl_->socket.set_option(asio::socket_base::receive_buffer_size(receiveBufferBytes));
    impl_->socket.set_option(asio::ip::tcp::no_delay(true));
    impl_->socket.connect({asio::ip::make_address("127.0.0.1"), port});
}

XmppProbeClient::~XmppProbeClient() = default;

void XmppProbeClient::openStream(const std::string& to) {
    std::string header =
        "<?xml version='1.0'?><stream:stream xmlns='jabber:client' "
        "xmlns:stream='http://etherx.jabber.org/streams' version='1.0'";
    if (!to.empty()) header += " to='" + to + "'";
    write(header + ">");
}

bool XmppProbeClient::secure(const std::string& domain) {
    openStream(domain);
    if (!readUntil("</stream:features>")) return false;
    write("<starttls xmlns='urn:ietf:params:xml:ns:xmpp-tls'/>");
    if (!readUntil("<proceed")) return false;
    // Both settings must be in place before the handshake: the server name travels in the client's
    // first TLS message, and the callback checks the certificate against the domain while the
    // handshake runs.
    SSL_set_tlsext_host_name(impl_->tls.native_handle(), domain.c_str());
    impl_->tls.set_verify_callback(asio::ssl::host_name_verification(domain));
    asio::error_code error;
    impl_->tls.handshake(asio::ssl::stream_base::client, error);
    if (error) return false;
    // From here on write and readSome use TLS. The XMPP stream starts anew inside it, so the
    // header is sent and the features are read a second time.
    impl_->secure = true;
    openStream(domain);
    return readUntil("</stream:features>");
}

bool XmppProbeClient::scram(const std::string& user, const std::string& password, const std::string& channelBinding) {
    const std::string firstBare = "n=" + user + ",r=rawclientnonce";
    write("<auth xmlns='urn:ietf:params:xml:ns:xmpp-sasl' mechanism='SCRAM-SHA-1'>" +
          platform::base64Encode("n,," + firstBare) + "</auth>");
    if (!readUntil("</challenge>")) return false;
    auto& text = impl_->text;
    // Skips to the end of the start tag, whatever attributes it has, so that `<challenge
    // xmlns='x'>cj0x</challenge>` yields `cj0x`, which decodes to `r=1`.
    const auto start = text.find('>', text.find("<challenge")) + 1;
    const auto serverFirst = platform::base64DecodeToString(text.substr(start, text.find("</challenge>") - start));
    auto attributes = serverFirst ? xmppscram::parseAttributes(*serverFirst) : std::nullopt;
    if (!attributes) return false;
    const auto salt = platform::base64DecodeToString((*attributes)['s']);
    if (!salt) return false;
    std::string clientKey;
    auto keys = xmppscram::deriveKeys(password, *salt, std::stoi((*attributes)['i']), &clientKey);
    if (!keys) return false;
    const std::string withoutProof = "c=" + channelBinding + ",r=" + (*attributes)['r'];
    // Signs the client's first message without its `n,,`, the server's first message exactly as
    // received and the client's last message without the proof, joined by commas. The server
    // builds the same string, so a difference in any part fails the login.
    const std::string signature = xmppscram::hmac(keys->storedKey, firstBare + "," + *serverFirst + "," + withoutProof);
    std::string proof(clientKey.size(), '\0');
    // The server undoes the XOR with the same signature to get the client key back: 0x5A ^ 0x0F is
    // 0x55, and 0x55 ^ 0x0F is 0x5A again. The signature must be at least as long as the key,
    // whose length drives the loop.
    for (std::size_t i = 0; i < proof.size(); ++i) proof[i] = static_cast<char>(clientKey[i] ^ signature[i]);
    write("<response xmlns='urn:ietf:params:xml:ns:xmpp-sasl'>" +
          platform::base64Encode(withoutProof + ",p=" + platform::base64Encode(proof)) + "</response>");
    return readUntil("</success>", "</failure>") && text.find("<success") != std::string::npos;
}

std::string XmppProbeClient::plainChannelBinding() { return platform::base64Encode("n,,"); }

bool XmppProbeClient::bind(const std::string& domain, const std::string& resource) {
    openStream(domain);
    if (!readUntil("</stream:features>")) return false;
    // Limited to the matched part, so stanzas that arrived behind the features are not searched.
    // The view points into the buffer and must not be used after the next readUntil.
    const std::string_view features(impl_->text.data(), impl_->consumed);
    impl_->sessionRequired = features.find("urn:ietf:params:xml:ns:xmpp-session") != std::string_view::npos &&
                             features.find("<optional") == std::string_view::npos;
    write("<iq type='set' id='bind1'><bind xmlns='urn:ietf:params:xml:ns:xmpp-bind'><resource>" + resource +
          "</resource></bind></iq>");
    return readUntil("</iq>");
}

bool XmppProbeClient::login(const std::string& domain, const std::string& user, const std::string& password,
                            const std::string& resource) {
    if (!secure(domain) || !scram(user, password, plainChannelBinding()) || !bind(domain, resource)) return false;
    if (impl_->sessionRequired) {
        write("<iq type='set' id='session1'><session xmlns='urn:ietf:params:xml:ns:xmpp-session'/></iq>");
        // The match is on raw text, so both quote styles are tried. It ends inside the start tag;
        // the rest of the answer stays in the buffer.
        if (!readUntil("id=\"session1\"", "id='session1'")) return false;
    }
    write("<presence/>");
    return true;
}

void XmppProbeClient::write(const std::string& data) {
    // A failed write is not reported; callers learn of a dead connection when a later read fails.
    asio::error_code error;
    if (impl_->secure) asio::write(impl_->tls, asio::buffer(data), error);
    else asio::write(impl_->socket, asio::buffer(data), error);
}

// Searches what is left over from earlier reads before it touches the socket. With `<a/><b/>` in
// the buffer, a wait for `<a/>` sets `consumed` to 4 and the next call starts at `<b/>`.
bool XmppProbeClient::readUntil(const std::string& text, const std::string& alternative) {
    auto& received = impl_->text;
    received.erase(0, impl_->consumed);
    impl_->consumed = 0;
    // One deadline covers all reads of this call. When it passes, the connection is shut down, so
    // a wait that timed out cannot simply be repeated.
    Deadline deadline(impl_->socket.native_handle(), std::chrono::steady_clock::now() + kDeadline);
    while (true) {
        for (const auto& wanted : {text, alternative}) {
            // An empty text would be found at once at position 0, so an alternative that was not
            // given is skipped.
            if (auto at = wanted.empty() ? std::string::npos : received.find(wanted); at != std::string::npos) {
                impl_->consumed = at + wanted.size();
                return true;
            }
        }
        if (!impl_->readSome()) return false;
    }
}

std::size_t XmppProbeClient::receiveMessages(std::size_t count, std::chrono::milliseconds deadline) {
    // From what the last match left unread on: messages may come before the answer it waited for.
    auto& received = impl_->text;
    // Must be zero because the erase below shifts the text: an old offset would make the next
    // readUntil drop bytes not yet searched.
    impl_->consumed = 0;
    std::size_t messages = 0;
    Deadline ends(impl_->socket.native_handle(), std::chrono::steady_clock::now() + deadline);
    while (messages < count) {
        std::string answers;
        std::size_t at = 0;
        // Every whole message stanza read so far; the rest waits for more bytes.
        for (std::size_t start; (start = received.find("<message", at)) != std::string::npos;) {
            const std::size_t tagEnd = received.find('>', start);
            if (tagEnd == std::string::npos) break;
            std::size_t stanzaEnd = tagEnd + 1;
            // A self-closed stanza ends with its own tag; otherwise it runs to the end of
            // `</message>`, which is 10 characters long.
            if (received[tagEnd - 1] != '/') {
                const std::size_t close = received.find("</message>", tagEnd);
                if (close == std::string::npos) break;
                stanzaEnd = close + 10;
            }
            const std::string_view stanza(received.data() + start, stanzaEnd - start);
            const std::string_view tag = stanza.substr(0, tagEnd - start);
            // Moved on before the body check, so that stanzas without a body are dropped too and
            // not scanned again.
            at = stanzaEnd;
            if (stanza.find("<body") == std::string_view::npos) continue;
            // Not capped at `count`: if 5 are wanted and the buffer holds 7 whole messages, all 7
            // are counted, answered where asked, and returned.
            ++messages;
            auto id = attributeOf(tag, "id");
            auto from = attributeOf(tag, "from");
            if (id && from && stanza.find("<request") != std::string_view::npos) {
                // Address and id go back still escaped and in their own quotes, since a value in
                // double quotes may hold an apostrophe that single quotes would end early.
                answers += "<message to=" + std::string(1, from->quote) + from->value + from->quote +
                           "><received xmlns='urn:xmpp:receipts' id=" + id->quote + id->value + id->quote +
                           "/></message>";
            }
        }
        received.erase(0, at);
        if (!answers.empty()) write(answers);
        // The count is checked before reading, so the call does not block for bytes it no longer
        // needs.
        if (messages >= count || !impl_->readSome()) break;
    }
    return messages;
}

const std::string& XmppProbeClient::received() const { return impl_->text; }
