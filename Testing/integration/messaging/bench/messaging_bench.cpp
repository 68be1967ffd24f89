// Messaging over loopback through the chat-service simulator: how many messages a second go
// from the chat library's send to the server's acknowledgement, how long storing and announcing
// an offline batch of 10,000 messages takes (beside a standard client reading the same batch
// from the same simulator), and how many round trips a login makes.
#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ChatService/Messages/QKMessage.h"
#include "ChatService/QKChatManager/QKChatManager.h"
#include "ChatService/QKChatManagerChat/QKChatManagerChat.h"
#include "Platform/Core/RunLoop.h"
#include "Testing/XmppSim/XmppProbeClient.h"
#include "Testing/XmppSim/XmppSimServer.h"
#include "Testing/integration/messaging/MessagingHarness.h"
#include "Testing/integration/messaging/bench/BenchMain.h"
#include "Utility/IMCommon/XMPPManager/XMPPStream.h"

namespace {

using namespace std::chrono_literals;

QKMessagePtr text(const std::string& to, const std::string& from, int index) {
    return msgtest::textMessage(to, from, "message #" + std::to_string(index));
}

// Sent to acknowledged: batches of 200 messages, at most `window` waiting at once.
void BM_SentToAcknowledged(benchmark::State& state) {
    const int window = static_cast<int>(state.range(0));
    constexpr int kBatch = 200;
    msgtest::MessagingHarness harness;
    if (harness.loginAnna() != 0 || !harness.loginBob()) {
        state.SkipWithError("login failed");
        return;
    }
    int index = 0;
    int failures = 0;
    for (auto _ : state) {
        int started = 0;
        int done = 0;
        while (done < kBatch) {
            while (started < kBatch && started - done < window) {
                harness.chat->asyncSendMessage(text(msgtest::kBob, "", index++), nullptr, nullptr, nullptr,
                                               [&](const QKMessagePtr&, const QKErrorPtr& error) {
                                                   ++done;
                                                   if (error) ++failures;
                                               },
                                               nullptr);
                ++started;
            }
            platform::pumpUntil([&] { return started - done < window || done == kBatch; }, 10s);
        }
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
    state.counters["failed"] = failures;
}
BENCHMARK(BM_SentToAcknowledged)->Arg(1)->Arg(32)->Unit(benchmark::kMillisecond)->UseRealTime();

constexpr int kOfflineBatch = 10000;

// A harness whose bob has left 10,000 messages to anna waiting on the server; null (the state
// skipped) when that failed.
std::unique_ptr<msgtest::MessagingHarness> harnessWithOfflineBatch(benchmark::State& state) {
    msgtest::MessagingHarness::Options options;
    options.offlineTickSeconds = 3;  // the deployment's "chat.waits.offlineMessageSeconds"
    auto harness = std::make_unique<msgtest::MessagingHarness>(options);
    if (!harness->loginBob()) {
        state.SkipWithError("login failed");
        return nullptr;
    }
    for (int i = 0; i < kOfflineBatch; ++i) {
        harness->bob->send(text(msgtest::kAnna, msgtest::kBob, i));
        if (harness->bob->unacknowledgedCount() > 256) {
            platform::pumpUntil([&] { return harness->bob->unacknowledgedCount() < 128; }, 30s);
        }
    }
    if (!platform::pumpUntil([&] { return harness->bob->acknowledgedCount() == kOfflineBatch; }, 60s)) {
        state.SkipWithError("the batch was not sent");
        return nullptr;
    }
    return harness;
}

// Offline batch: 10,000 messages wait on the server; the time from the login to the end of the
// last announced batch (stored in the database, announced to the listeners).
void BM_OfflineBatchOf10000(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        auto owned = harnessWithOfflineBatch(state);
        if (!owned) return;
        auto& harness = *owned;
        state.ResumeTiming();

        if (harness.loginAnna() != 0) {
            state.SkipWithError("login failed");
            return;
        }
        if (!platform::pumpUntil([&] { return harness.events->offlineCount() == kOfflineBatch; }, 300s)) {
            state.SkipWithError("the batch did not come in");
            return;
        }
        state.PauseTiming();
        state.counters["batches"] = harness.events->offlineBatches();
        owned.reset();  // outside the timing
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kOfflineBatch);
}
BENCHMARK(BM_OfflineBatchOf10000)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same batch to the standard client (XmppProbeClient) logging in as anna on the same
// simulator: from its connect to the last message read, every receipt request answered.
void BM_OfflineBatchOf10000ProbeClient(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        auto owned = harnessWithOfflineBatch(state);
        if (!owned) return;
        auto& harness = *owned;
        const std::string user = harness.sim.state->appKey() + "_" + msgtest::kAnna;
        state.ResumeTiming();

        XmppProbeClient probe(harness.imPort, harness.server->caFile());
        if (!probe.login(harness.sim.state->chatDomain(), user, msgtest::kPassword, "probe")) {
            state.SkipWithError("login failed");
            return;
        }
        if (probe.receiveMessages(kOfflineBatch, 300s) != kOfflineBatch) {
            state.SkipWithError("the batch did not come in");
            return;
        }
        state.PauseTiming();
        owned.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kOfflineBatch);
}
BENCHMARK(BM_OfflineBatchOf10000ProbeClient)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// Login round trips with the host list cached: after a first login (which fetches and caches
// the host list) and a log-off, each login is counted: its REST requests (one round trip each,
// by path) and the stream's negotiation round trips from TCP connect to bound session.
void BM_LoginRoundTrips(benchmark::State& state) {
    msgtest::MessagingHarness harness;
    if (harness.loginAnna() != 0) {
        state.SkipWithError("login failed");
        return;
    }
    harness.logoffAnna();
    std::map<std::string, int> restByPath;
    int streamRoundTrips = 0;
    for (auto _ : state) {
        harness.sim.rest->clearRequests();
        if (harness.loginAnna() != 0) {
            state.SkipWithError("login failed");
            return;
        }
        state.PauseTiming();
        restByPath.clear();
        for (const auto& request : harness.sim.rest->requests()) ++restByPath[request.method + " " + request.path];
        auto stream = harness.annaXmpp->xmppStream();
        streamRoundTrips = stream ? stream->negotiationRoundTrips() : -1;
        harness.logoffAnna();
        state.ResumeTiming();
    }
    int rest = 0;
    for (const auto& [path, count] : restByPath) {
        state.counters["rest " + path] = count;
        rest += count;
    }
    state.counters["rest"] = rest;
    state.counters["stream"] = streamRoundTrips;
    state.counters["total"] = rest + streamRoundTrips;
}
BENCHMARK(BM_LoginRoundTrips)->Iterations(20)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) { return msgtest::runBenchmarks(argc, argv); }
