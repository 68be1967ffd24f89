/*
 * Checks that the stream parser builds the right trees however the input is cut, and that bad or
 * oversized input ends in exactly one error. Callbacks write into a Collected value that the tests
 * then compare with the text they fed. The remaining tests cover the element's attribute list and
 * the compression pair, where each stanza has to inflate without waiting for the next.
 */
#include "Utility/IMCommon/XMPPManager/XMPPParser.h"

#include <gtest/gtest.h>

#include "Utility/IMCommon/XMPPManager/XMPPCompression.h"

namespace {

// Opens the stream without closing it, so stanzas can follow. They inherit jabber:client as their
// default namespace, and the stream prefix is bound for elements such as stream:features.
constexpr std::string_view kHeader =
    "<?xml version='1.0'?><stream:stream xmlns='jabber:client' "
    "xmlns:stream='http://etherx.jabber.org/streams' id='s1' from='example.org' version='1.0'>";

struct Collected {
    std::vector<std::pair<std::string, std::string>> header;
    std::vector<XMPPElement::Ptr> elements;
    std::vector<std::string> errors;
    bool ended = false;
};

// The callbacks hold a reference to out, so it must outlive the parser. The tests get this by
// declaring it first.
std::unique_ptr<XMPPParser> makeParser(Collected& out, XMPPParser::Limits limits = {}) {
    return std::make_unique<XMPPParser>(
        XMPPParser::Callbacks{
            .streamStart = [&](const auto& attributes) { out.header = attributes; },
            .element = [&](XMPPElement::Ptr element) { out.elements.push_back(std::move(element)); },
            .streamEnd = [&] { out.ended = true; },
            .error = [&](const std::string& reason) { out.errors.push_back(reason); }},
        limits);
}

TEST(XMPPParser, BuildsStanzaTreesWithNamespacesAcrossArbitrarySplits) {
    std::string input = std::string(kHeader) +
                        "<message to='b@example.org' id='a&amp;b'><body>x &lt; y &#x263A;</body>"
                        "<ext xmlns='urn:test'><v k=\"1\"/></ext></message>"
                        "\n <presence/></stream:stream>";
    // One byte at a time puts a boundary inside every tag, entity and character reference; the
    // full size feeds everything in one call. The result must be the same.
    for (std::size_t split : {std::size_t{1}, std::size_t{3}, std::size_t{64}, input.size()}) {
        Collected out;
        auto parser = makeParser(out);
        for (std::size_t i = 0; i < input.size(); i += split) parser->feed(input.substr(i, split));
        ASSERT_TRUE(out.errors.empty()) << out.errors.front();
        ASSERT_EQ(out.elements.size(), 2u) << "split " << split;
        const auto& message = out.elements[0];
        EXPECT_EQ(message->name(), "message");
        EXPECT_EQ(message->xmlns(), "jabber:client");
        EXPECT_EQ(message->attributeOr("id"), "a&b");
        // The character reference &#x263A; arrives as the three UTF-8 bytes E2 98 BA.
        EXPECT_EQ(message->childText("body"), "x < y \xE2\x98\xBA");
        ASSERT_TRUE(message->child("ext", "urn:test"));
        EXPECT_EQ(message->child("ext", "urn:test")->child("v")->attributeOr("k"), "1");
        EXPECT_EQ(out.elements[1]->name(), "presence");
        EXPECT_TRUE(out.ended);
        EXPECT_EQ(out.header.size() >= 3, true);
    }
}

// The text contains markup and an entity as plain characters. They must be escaped on writing, or
// the body would come back with a child element b and a decoded ampersand.
TEST(XMPPParser, SerialisedElementsParseBackToTheSameTree) {
    auto message = XMPPElement::make("message", "jabber:client");
    message->setAttribute("to", "a\"<&>'@x");
    message->addChild("body")->setText("<b>&amp;</b>");
    message->addChild("delay", "urn:xmpp:delay")->setAttribute("stamp", "2026-01-01T00:00:00Z");
    Collected out;
    auto parser = makeParser(out);
    parser->feed(std::string(kHeader) + message->toXml("jabber:client"));
    ASSERT_EQ(out.elements.size(), 1u);
    EXPECT_EQ(out.elements[0]->toXml(), message->toXml());
}

TEST(XMPPParser, MalformedStreamsEndWithOneClearError) {
    struct Case {
        const char* name;
        std::string input;
        const char* expected;
    };
    std::string big(2000, 'x');
    std::string manyAttributes;
    // 65 attributes, one more than the default limit of 64, which the limits passed below leave
    // unchanged.
    for (int i = 0; i < 65; ++i) manyAttributes += " a" + std::to_string(i) + "='v'";
    const std::vector<Case> cases = {
        {"not xml", "\x01\x02garbage", "malformed XML"},
        {"wrong root", "<html xmlns='x'>", "does not begin with a stream"},
        {"mismatched tag", std::string(kHeader) + "<message></presence>", "malformed XML"},
        {"doctype", "<!DOCTYPE x [<!ENTITY a 'aaaa'>]>" + std::string(kHeader), "document type"},
        {"comment", std::string(kHeader) + "<!-- c -->", "comment"},
        {"processing instruction", std::string(kHeader) + "<?pi x?>", "processing instruction"},
        {"undeclared entity", std::string(kHeader) + "<m>&lol;</m>", ""},
        {"unbound prefix", std::string(kHeader) + "<x:m/>", ""},
        {"too deep", std::string(kHeader) + "<a><a><a><a><a><a>", "nested too deeply"},
        {"too large", std::string(kHeader) + "<m>" + big + "</m>", "too large"},
        {"after the end", std::string(kHeader) + "</stream:stream><m/>", "end"},
        {"bad utf-8", std::string(kHeader) + "<m>\xC3\x28</m>", "malformed XML"},
        {"too many attributes", std::string(kHeader) + "<m" + manyAttributes + "/>", "too many attributes"},
        {"whitespace between stanzas past the size limit",
         std::string(kHeader) + "<m/>" + std::string(2000, ' ') + "<m/>", "too large"},
    };
    for (const auto& testCase : cases) {
        Collected out;
        // The stream element is depth 1, so with maxDepth 5 the fifth nested <a> is depth 6 and
        // fails. The 2000 characters of text or spaces in the size cases exceed the 1000 bytes
        // allowed.
        auto parser = makeParser(out, {.maxStanzaBytes = 1000, .maxDepth = 5});
        parser->feed(testCase.input);
        // A second feed after the failure must not add another error, which the count of exactly
        // one checks.
        parser->feed("<more/>");
        ASSERT_EQ(out.errors.size(), 1u) << testCase.name;
        EXPECT_NE(out.errors[0].find(testCase.expected), std::string::npos)
            << testCase.name << ": " << out.errors[0];
        EXPECT_TRUE(parser->failed());
    }
}

// Whitespace keep-alives count towards the stanza after them only: a long stream of stanzas,
// each with whitespace before it, stays within the bound.
TEST(XMPPParser, WhitespaceCountsOnlyTowardsTheNextStanza) {
    Collected out;
    auto parser = makeParser(out, {.maxStanzaBytes = 1000});
    parser->feed(kHeader);
    // Each round counts 600 spaces, 1 byte of name and 300 of text, so 901 of 1000. If the count
    // were not cleared after a stanza, the second round would reach 1501 on its spaces alone and
    // fail.
    for (int i = 0; i < 20; ++i) parser->feed(std::string(600, ' ') + "<m>" + std::string(300, 'x') + "</m>");
    EXPECT_TRUE(out.errors.empty());
    EXPECT_EQ(out.elements.size(), 20u);
}

// Attributes keep their order, are found, replaced and removed the same below and above the
// count from which they are indexed.
TEST(XMPPElement, AttributesBehaveTheSameFewOrMany) {
    for (const int count : {3, 16, 17, 2000}) {
        auto element = XMPPElement::make("m");
        for (int i = 0; i < count; ++i) element->setAttribute("a" + std::to_string(i), std::to_string(i));
        // Setting an existing name replaces its value in place. Removing a0 then moves a1 to the
        // front, and setting a0 again puts it at the back, so the size is still count.
        element->setAttribute("a1", "one");
        element->removeAttribute("a0");
        element->setAttribute("a0", "again");
        ASSERT_EQ(element->attributes().size(), static_cast<std::size_t>(count)) << count;
        EXPECT_EQ(element->attributes().front().first, "a1") << count;
        EXPECT_EQ(element->attributes().back(), (std::pair<std::string, std::string>{"a0", "again"})) << count;
        EXPECT_EQ(element->attributeOr("a1"), "one") << count;
        EXPECT_EQ(element->attributeOr("a" + std::to_string(count - 1)), std::to_string(count - 1)) << count;
        EXPECT_FALSE(element->attribute("missing")) << count;
        // A clone must not share its attributes: changing a2 in the copy leaves the original at 2.
        auto copy = element->clone();
        copy->setAttribute("a2", "copied");
        EXPECT_EQ(copy->attributeOr("a2"), "copied") << count;
        EXPECT_EQ(element->attributeOr("a2"), "2") << count;
    }
}

// The second header begins with an XML declaration, which is allowed only at the very start of a
// document. Without the reset it would be an error, and so would a second stream element inside
// the first. Elements already delivered stay with the caller, hence two in total.
TEST(XMPPParser, ResetStartsANewStreamAfterFeatureNegotiation) {
    Collected out;
    auto parser = makeParser(out);
    parser->feed(std::string(kHeader) + "<proceed xmlns='urn:ietf:params:xml:ns:xmpp-tls'/>");
    parser->reset();
    parser->feed(std::string(kHeader) + "<stream:features/>");
    ASSERT_TRUE(out.errors.empty());
    ASSERT_EQ(out.elements.size(), 2u);
    EXPECT_EQ(out.elements[1]->xmlns(), "http://etherx.jabber.org/streams");
}

// One deflater and one inflater serve both stanzas, as on a connection, so their state carries
// over. Each compress call has to flush its output, or the stanza could not be read until more
// data came.
TEST(XMPPCompression, FlushedStanzasInflateOneByOne) {
    XMPPDeflater deflater;
    XMPPInflater inflater;
    for (std::string stanza : {"<presence/>", "<message><body>hello</body></message>"}) {
        auto compressed = deflater.compress(stanza);
        auto plain = inflater.decompress(compressed);
        ASSERT_TRUE(plain);
        EXPECT_EQ(*plain, stanza);
    }
}

TEST(XMPPCompression, CorruptOrExplodingInputIsRefused) {
    XMPPInflater corrupt;
    EXPECT_FALSE(corrupt.decompress("\xff\xfe not zlib"));
    EXPECT_FALSE(corrupt.decompress("more"));  // stays broken

    XMPPDeflater deflater;
    // 100000 equal characters compress to very little, so only a limit on the output, here 1000
    // bytes, can stop them.
    XMPPInflater small(1000);
    EXPECT_FALSE(small.decompress(deflater.compress(std::string(100000, ' '))));
}

}  // namespace
