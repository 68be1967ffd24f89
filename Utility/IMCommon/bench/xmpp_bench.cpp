// What a user waits for on the stream: login to a bound session (beside a standard client on the
// same server), reconnect after a drop, and the cost of reading stanzas beside bare libxml2 SAX
// on the same bytes.
#include <benchmark/benchmark.h>

#include <condition_variable>
#include <mutex>

#include <libxml/parser.h>

#include "Platform/Core/DispatchQueue.h"
#include "Testing/XmppSim/XmppProbeClient.h"
#include "Testing/XmppSim/XmppSimServer.h"
#include "Utility/IMCommon/XMPPManager/XMPPManager.h"
#include "Utility/IMCommon/XMPPManager/XMPPParser.h"
#include "Utility/IMCommon/XMPPManager/XMPPStream.h"

namespace {

// Counts finished events so that the benchmark thread can sleep until the client's callbacks
// arrive. All three callbacks raise the same counter, so one class serves both the bare stream and
// the manager.
class Signal : public XMPPStreamDelegate, public XMPPDelegate {
public:
    void xmppStreamDidAuthenticate(StreamPtr) override { raise(); }
    void xmppDidReconnect() override { raise(); }
    void didLoginWithInfo(std::shared_ptr<XMPPManager>, XMPPLoginInfo, XMPPStreamError) override { raise(); }
    void raise() {
        std::lock_guard lock(mutex);
        ++count;
        condition.notify_all();
    }
    // The target is a running total since construction, not a number of further events. Because
    // the count is kept, an event raised before the wait begins still satisfies it.
    void waitFor(int target) {
        std::unique_lock lock(mutex);
        condition.wait(lock, [&] { return count >= target; });
    }
    std::mutex mutex;
    std::condition_variable condition;
    int count = 0;
};

// Members are initialised in declaration order, so the accounts must stay above the server that is
// built from them.
struct Server {
    std::shared_ptr<XmppSimMemoryAccounts> accounts = [] {
        auto store = std::make_shared<XmppSimMemoryAccounts>();
        store->addAccount("alice", "secret");
        return store;
    }();
    XmppSimServer server{accounts, {}};
    XMPPStreamSettings settings() {
        XMPPStreamSettings result;
        result.hostName = "127.0.0.1";
        result.hostPort = server.port();
        result.trustStoreFile = server.caFile();
        return result;
    }
};

void BM_LoginToBound(benchmark::State& state) {
    Server sim;
    auto config = sim.settings();
    // Arg(1) runs with compression on, Arg(0) with it off.
    config.enableCompression = state.range(0) != 0;
    auto queue = platform::DispatchQueue::create("bench");
    int trips = 0;
    for (auto _ : state) {
        // A fresh signal starts at zero, which is what lets every iteration wait for 1.
        auto signal = std::make_shared<Signal>();
        auto stream = XMPPStream::create(config);
        stream->addDelegate(signal, queue);
        stream->connect(*XMPPJID::parse("alice@chat.test/bench"), "secret");
        signal->waitFor(1);
        trips = stream->negotiationRoundTrips();
        // Teardown is kept out of the measured time. The delegate is removed while the signal is
        // still alive, then the stream reference is dropped.
        state.PauseTiming();
        stream->removeDelegate(signal.get());
        stream.reset();
        state.ResumeTiming();
    }
    state.counters["round_trips"] = trips;
}
// Real time is needed because the measuring thread mostly sleeps on the condition variable, and
// its CPU time would leave out the wait.
BENCHMARK(BM_LoginToBound)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

// The standard client (XmppProbeClient) on the same server: connect, STARTTLS, SCRAM, bind,
// session and presence, without compression (compare with BM_LoginToBound/0).
void BM_ProbeClientLoginToBound(benchmark::State& state) {
    Server sim;
    for (auto _ : state) {
        XmppProbeClient probe(sim.server.port(), sim.server.caFile());
        if (!probe.login(sim.server.domain(), "alice", "secret", "bench")) {
            // SkipWithError does not leave the loop by itself, hence the return.
            state.SkipWithError("login failed");
            return;
        }
    }
}
BENCHMARK(BM_ProbeClientLoginToBound)->Unit(benchmark::kMillisecond)->UseRealTime();

// One manager serves all iterations, and its first login happens before the loop, so only
// drop-to-reconnect is timed.
void BM_ReconnectAfterDrop(benchmark::State& state) {
    Server sim;
    XMPPManagerSettings settings;
    settings.stream = sim.settings();
    settings.reconnectBaseDelay = 0;  // the back-off itself is not what is measured
    auto manager = XMPPManager::create(settings);
    auto signal = std::make_shared<Signal>();
    manager->addDelegate(signal, platform::DispatchQueue::create("bench"));
    manager->loginWithJID(*XMPPJID::parse("alice@chat.test/bench"), "secret", {{"127.0.0.1", sim.server.port()}});
    signal->waitFor(1);
    // The login has already raised the count to 1, so the first drop waits for 2, the next for 3.
    int expected = 1;
    for (auto _ : state) {
        sim.server.dropAll();
        signal->waitFor(++expected);
    }
    manager->logoff();
}
BENCHMARK(BM_ReconnectAfterDrop)->Unit(benchmark::kMillisecond)->UseRealTime();

// The root element is left open, as on a live stream, so the text is not a complete document. The
// &quot; entities make the parser do entity work inside each body.
std::string sampleStream() {
    std::string stream =
        "<?xml version='1.0'?><stream:stream xmlns='jabber:client' "
        "xmlns:stream='http://etherx.jabber.org/streams' version='1.0' from='chat.test' id='x'>";
    for (int i = 0; i < 20000; ++i) {
        stream += "<message from='alice@chat.test/phone' to='bob@chat.test' type='chat' id='m" + std::to_string(i) +
                  "'><body>{&quot;from&quot;:&quot;alice&quot;,&quot;bodies&quot;:[{&quot;type&quot;:&quot;txt&quot;,"
                  "&quot;msg&quot;:&quot;hello there, message number " + std::to_string(i) +
                  "&quot;}]}</body><request xmlns='urn:xmpp:receipts'/></message>";
    }
    return stream;
}

// Bytes per feed for both parsers. An input of 40000 bytes would go in as 16384, 16384 and 7232,
// since substr clamps the last piece; cuts may fall inside a tag.
constexpr std::size_t kChunk = 16384;

void BM_StanzaParsing(benchmark::State& state) {
    const std::string input = sampleStream();
    std::size_t elements = 0;
    for (auto _ : state) {
        // The input opens with an XML declaration and stream header, so each pass needs a new
        // parser.
        XMPPParser parser({.streamStart = {}, .element = [&](XMPPElement::Ptr) { ++elements; }, .streamEnd = {},
                           .error = {}});
        for (std::size_t at = 0; at < input.size(); at += kChunk) {
            parser.feed(std::string_view(input).substr(at, kChunk));
        }
    }
    // Keeps the count, which grows across iterations, observable to the optimiser.
    benchmark::DoNotOptimize(elements);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * input.size()));
}
BENCHMARK(BM_StanzaParsing)->Unit(benchmark::kMillisecond);

// The baseline: empty element and text callbacks leave mostly libxml2's own parsing cost.
void BM_RawLibxml2Sax(benchmark::State& state) {
    const std::string input = sampleStream();
    xmlSAXHandler handler{};
    // Fills in the SAX2 defaults first; the three assignments below must follow or they would be
    // overwritten.
    xmlSAXVersion(&handler, 2);
    handler.startElementNs = [](void*, const xmlChar*, const xmlChar*, const xmlChar*, int, const xmlChar**, int,
                                int, const xmlChar**) {};
    handler.endElementNs = [](void*, const xmlChar*, const xmlChar*, const xmlChar*) {};
    handler.characters = [](void*, const xmlChar*, int) {};
    for (auto _ : state) {
        xmlParserCtxtPtr context = xmlCreatePushParserCtxt(&handler, nullptr, nullptr, 0, nullptr);
        xmlCtxtUseOptions(context, XML_PARSE_NOENT | XML_PARSE_NONET);
        for (std::size_t at = 0; at < input.size(); at += kChunk) {
            auto piece = std::string_view(input).substr(at, kChunk);
            // The final 0 means more data may follow, which suits a root that is never closed.
            xmlParseChunk(context, piece.data(), static_cast<int>(piece.size()), 0);
        }
        // The default startDocument handler still creates a document, and xmlFreeParserCtxt does
        // not release it.
        if (context->myDoc) xmlFreeDoc(context->myDoc);
        xmlFreeParserCtxt(context);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * input.size()));
}
BENCHMARK(BM_RawLibxml2Sax)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
