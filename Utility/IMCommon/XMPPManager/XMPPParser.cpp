/*
 * Turns the bytes of an XML stream into element trees with libxml2's push parser. feed hands the
 * bytes to xmlParseChunk, which calls the SAX handlers here before it returns; they build the open
 * elements in State and pass on each direct child of the stream element once it closes. Malformed
 * input, forbidden constructs and exceeded limits all end in State::fail, which reports once and
 * makes later calls do nothing. Only reset, with a new libxml2 context, makes a failed or ended
 * parser usable again.
 */
#include "Utility/IMCommon/XMPPManager/XMPPParser.h"

#include <cstring>

#include <libxml/parser.h>
#include <libxml/parserInternals.h>

// Everything the handlers share. depth counts the stream element too, so inside a stanza it is one
// more than the size of open: in <message><body> below the stream, depth is 3 and open holds 2.
struct XMPPParser::State {
    Callbacks callbacks;
    Limits limits;
    xmlParserCtxtPtr context = nullptr;
    xmlSAXHandler handler{};
    int depth = 0;
    std::vector<XMPPElement::Ptr> open;  // open elements below the stream element
    std::size_t stanzaBytes = 0;
    bool failed = false;
    bool ended = false;

    // Only the first reason is reported. The flag is set before the parser is stopped, so handlers
    // that libxml2 still calls return early. The context is not freed here, because this mostly
    // runs inside xmlParseChunk, which is still using it.
    void fail(const std::string& reason) {
        if (failed) return;
        failed = true;
        open.clear();
        if (context) xmlStopParser(context);
        if (callbacks.error) callbacks.error(reason);
    }

    // Called before the bytes are stored, so an oversized stanza is dropped before it grows
    // further. The limit itself is allowed: with 1000, a total of 1000 passes and 1001 fails.
    bool count(std::size_t bytes) {
        stanzaBytes += bytes;
        if (stanzaBytes > limits.maxStanzaBytes) {
            fail("stanza too large");
            return false;
        }
        return true;
    }

    // xmlFreeParserCtxt does not free the document, so that goes first. Clearing context lets
    // create and the destructor both call this, whether or not a context exists.
    void destroy() {
        if (!context) return;
        if (context->myDoc) xmlFreeDoc(context->myDoc);  // made by the default document start
        context->myDoc = nullptr;
        xmlFreeParserCtxt(context);
        context = nullptr;
    }

    void create() {
        destroy();
        // libxml2 copies the handler table into the context, so the table must be complete by now.
        // With no user data given, handlers receive the context itself, which the default handlers
        // left in the table need; ours find State through _private.
        context = xmlCreatePushParserCtxt(&handler, nullptr, nullptr, 0, nullptr);
        if (!context) {
            fail("parser could not be created");
            return;
        }
        context->_private = this;
        // Predefined and character entities are decoded; a DTD is refused before any entity of
        // it could be declared, and nothing is ever fetched.
        xmlCtxtUseOptions(context, XML_PARSE_NOENT | XML_PARSE_NONET | XML_PARSE_NOCDATA);
        depth = 0;
        open.clear();
        stanzaBytes = 0;
        failed = false;
        ended = false;
    }
};

namespace {

XMPPParser::State& stateOf(void* context) {
    auto* parser = static_cast<xmlParserCtxtPtr>(context);
    return *static_cast<XMPPParser::State*>(parser->_private);
}

// libxml2 passes null for an absent prefix or namespace, and a std::string must not be built from
// null.
std::string text(const xmlChar* value) {
    return value ? reinterpret_cast<const char*>(value) : "";
}

// Depth 1 is the stream header, which is reported but not kept; anything deeper becomes an
// element. The depth and attribute limits are checked before anything is copied.
void onStart(void* context, const xmlChar* localName, const xmlChar* prefix, const xmlChar* uri,
             int, const xmlChar**, int attributeCount, int, const xmlChar** attributes) {
    auto& state = stateOf(context);
    if (state.failed) return;
    ++state.depth;
    if (state.depth > state.limits.maxDepth) {
        state.fail("elements nested too deeply");
        return;
    }
    if (attributeCount > state.limits.maxAttributes) {
        state.fail("too many attributes");
        return;
    }
    std::vector<std::pair<std::string, std::string>> pairs;
    std::size_t bytes = 0;
    for (int i = 0; i < attributeCount; ++i) {
        // SAX2 passes five pointers per attribute: local name, prefix, namespace, start of value
        // and end of value. The third attribute thus starts at index 10. The value is not
        // null-terminated, so its length comes from the last two.
        const xmlChar** attribute = attributes + i * 5;
        std::string name = attribute[1] ? text(attribute[1]) + ":" + text(attribute[0])
                                        : text(attribute[0]);
        std::string value(reinterpret_cast<const char*>(attribute[3]),
                          static_cast<std::size_t>(attribute[4] - attribute[3]));
        bytes += name.size() + value.size();
        pairs.emplace_back(std::move(name), std::move(value));
    }
    if (state.depth == 1) {
        if (text(localName) != "stream" || text(uri) != "http://etherx.jabber.org/streams") {
            state.fail("the stream does not begin with a stream element");
            return;
        }
        (void)prefix;
        if (state.callbacks.streamStart) state.callbacks.streamStart(pairs);
        return;
    }
    // Names and attributes count as well as text, or a stanza of many empty elements would escape
    // the limit. <m a='bc'/> adds 4 bytes: 1 for m, 1 for a and 2 for bc.
    if (!state.count(bytes + static_cast<std::size_t>(xmlStrlen(localName)))) return;
    auto element = XMPPElement::make(text(localName), text(uri));
    for (auto& [name, value] : pairs) element->setAttribute(std::move(name), std::move(value));
    // A child joins its parent as soon as it opens, so handing over the outermost element later
    // delivers the whole tree.
    if (!state.open.empty()) state.open.back()->addChild(element);
    state.open.push_back(std::move(element));
}

// In <message><body/></message> the end of body leaves message open, so nothing is delivered; the
// end of message empties open and hands the tree over. Depth 0 is the end of the stream itself.
void onEnd(void* context, const xmlChar*, const xmlChar*, const xmlChar*) {
    auto& state = stateOf(context);
    if (state.failed) return;
    --state.depth;
    if (state.depth == 0) {
        state.ended = true;
        if (state.callbacks.streamEnd) state.callbacks.streamEnd();
        return;
    }
    if (state.open.empty()) return;
    auto element = std::move(state.open.back());
    state.open.pop_back();
    if (!state.open.empty()) return;
    state.stanzaBytes = 0;  // the next stanza's count starts with the whitespace before it
    if (state.callbacks.element) state.callbacks.element(std::move(element));
}

// Also receives CDATA and ignorable whitespace. libxml2 may split one run of text over several
// calls, so text is appended, not set.
void onCharacters(void* context, const xmlChar* characters, int length) {
    auto& state = stateOf(context);
    if (state.failed || length <= 0) return;
    if (!state.count(static_cast<std::size_t>(length))) return;
    if (state.open.empty()) return;  // whitespace between stanzas: counted, never kept
    state.open.back()->appendText(
        std::string_view(reinterpret_cast<const char*>(characters), static_cast<std::size_t>(length)));
}

void onForbidden(XMPPParser::State& state, const char* what) {
    state.fail(std::string("forbidden in a stream: ") + what);
}

void onComment(void* context, const xmlChar*) { onForbidden(stateOf(context), "comment"); }
void onInstruction(void* context, const xmlChar*, const xmlChar*) {
    onForbidden(stateOf(context), "processing instruction");
}
void onSubset(void* context, const xmlChar*, const xmlChar*, const xmlChar*) {
    onForbidden(stateOf(context), "document type declaration");
}
void onEntityDeclaration(void* context, const xmlChar*, int, const xmlChar*, const xmlChar*, xmlChar*) {
    onForbidden(stateOf(context), "entity declaration");
}
xmlEntityPtr onReference(void* context, const xmlChar* name) {
    // Only the predefined entities exist in a stream.
    if (auto* predefined = xmlGetPredefinedEntity(name)) return predefined;
    onForbidden(stateOf(context), "entity reference");
    return nullptr;
}

// The format arguments are ignored, as the finished message can be read from the context. Errors
// that libxml2 could recover from, such as an unbound prefix, end the stream too.
void onError(void* context, const char*, ...) {
    auto& state = stateOf(context);
    auto* parser = static_cast<xmlParserCtxtPtr>(context);
    const xmlError* last = xmlCtxtGetLastError(parser);
    std::string message = last && last->message ? last->message : "malformed XML";
    while (!message.empty() && (message.back() == '\n' || message.back() == ' ')) message.pop_back();
    state.fail("malformed XML: " + message);
}

void onWarning(void*, const char*, ...) {}

}  // namespace

XMPPParser::XMPPParser(Callbacks callbacks, Limits limits) : state_(std::make_unique<State>()) {
    state_->callbacks = std::move(callbacks);
    state_->limits = limits;
    auto& handler = state_->handler;
    // Fills the table with the SAX2 defaults, so it must come before the assignments below or it
    // would overwrite them.
    xmlSAXVersion(&handler, 2);
    handler.startElementNs = onStart;
    handler.endElementNs = onEnd;
    handler.characters = onCharacters;
    handler.cdataBlock = onCharacters;
    handler.ignorableWhitespace = onCharacters;
    handler.comment = onComment;
    handler.processingInstruction = onInstruction;
    handler.internalSubset = onSubset;
    handler.externalSubset = onSubset;
    handler.entityDecl = onEntityDeclaration;
    handler.getEntity = onReference;
    handler.getParameterEntity = onReference;
    handler.error = onError;
    handler.fatalError = onError;
    handler.warning = onWarning;
    // A structured error handler would be called in place of error and fatalError, and onError
    // would hear nothing.
    handler.serror = nullptr;
    handler.resolveEntity = nullptr;
    handler.reference = nullptr;
    reset();
}

XMPPParser::~XMPPParser() { state_->destroy(); }

// Frees the current context, so it must not be called from a callback that runs inside feed.
void XMPPParser::reset() {
    state_->create();
}

bool XMPPParser::failed() const { return state_->failed; }

bool XMPPParser::feed(std::string_view bytes) {
    auto& state = *state_;
    if (state.failed) return false;
    // After the closing stream tag only whitespace is accepted, and it no longer goes to libxml2.
    if (state.ended) {
        if (bytes.find_first_not_of(" \t\r\n") != std::string_view::npos) state.fail("data after the end of the stream");
        return !state.failed;
    }
    // libxml2 takes int lengths: feed large inputs in pieces.
    constexpr std::size_t kPiece = 1 << 16;
    while (!bytes.empty() && !state.failed && !state.ended) {
        std::size_t size = std::min(bytes.size(), kPiece);
        int result = xmlParseChunk(state.context, bytes.data(), static_cast<int>(size), 0);
        // Catches an error code returned without a call to the error handler.
        if (result != 0 && !state.failed) state.fail("malformed XML");
        bytes.remove_prefix(size);
    }
    return !state.failed;
}

// Puts the text inside a made-up stream header, so it takes the same path and limits as network
// input. A stanza that never closes is never delivered, and the result is null.
XMPPElement::Ptr XMPPParser::parseStanza(std::string_view xml) {
    XMPPElement::Ptr out;
    XMPPParser parser(Callbacks{.streamStart = [](const auto&) {},
                                .element = [&](XMPPElement::Ptr element) {
                                    if (!out) out = std::move(element);
                                },
                                .streamEnd = [] {},
                                .error = [](const std::string&) {}});
    parser.feed("<stream:stream xmlns='jabber:client' xmlns:stream='http://etherx.jabber.org/streams'>");
    parser.feed(xml);
    return out;
}
