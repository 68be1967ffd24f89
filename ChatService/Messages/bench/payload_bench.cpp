// Payload encode and decode of one text message, plain and encrypted: messages per second.
#include <memory>

#include <benchmark/benchmark.h>

#include "ChatService/Messages/QKMessage.h"
#include "ChatService/Messages/QKMessagePayload.h"
#include "Platform/Core/Json.h"
#include "Testing/ChatTestKit/ChatLibrarySetup.h"

namespace {

// The function-local static builds the library on the first call and keeps it until exit, so both
// benchmarks share one setup that stays outside their timed loops.
void setUpOnce() { static chattest::ChatLibrarySetup library; }

std::shared_ptr<QKMessage> textMessage(bool encrypted) {
    auto body = QKTextMessageBody::initWithChatObject(
        QKChatText::initWithText("Tomorrow the class goes to the park; please bring water and a hat."));
    auto message = QKMessage::initWithReceiver("velto_34", {body});
    message->setRequireEncryption(encrypted);
    return message;
}

void BM_PayloadEncode(benchmark::State& state) {
    setUpOnce();
    auto message = textMessage(state.range(0) != 0);
    for (auto _ : state) {
        auto record = QKMessagePayload::serializeChat(message);
        // Without this the compiler could drop the unused result and the work behind it.
        benchmark::DoNotOptimize(record);
    }
    state.SetItemsProcessed(state.iterations());
    state.SetLabel(state.range(0) != 0 ? "encrypted" : "plain");
}
// Each Arg registers a separate run read back through state.range(0): 0 measures the plain form, 1
// the encrypted one.
BENCHMARK(BM_PayloadEncode)->Arg(0)->Arg(1);

void BM_PayloadDecode(benchmark::State& state) {
    setUpOnce();
    // Encoded once before the loop, so the timing covers decoding only.
    auto record = QKMessagePayload::serializeChat(textMessage(state.range(0) != 0));
    for (auto _ : state) {
        // A fresh copy gives each decode the same input; its cost is part of the measured time.
        XMPPChatdata copy = *record;
        auto message = QKMessagePayload::deserializeChat(copy);
        benchmark::DoNotOptimize(message);
    }
    state.SetItemsProcessed(state.iterations());
    state.SetLabel(state.range(0) != 0 ? "encrypted" : "plain");
}
BENCHMARK(BM_PayloadDecode)->Arg(0)->Arg(1);

}  // namespace

BENCHMARK_MAIN();
