// The conversation screen over the real chat library and the chat-service simulator, as the app
// wires it: how long a conversation of 100,000 stored messages takes to show its first page of
// 20 rows (drawn once), and what 1,000 messages arriving in one second cost the main thread of
// an open screen (drawing a frame every 16 ms all along). Compare with the 16 ms frame.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <memory>
#include <optional>
#include <string>

#include "App/ChatSeam/QuorvixChatLibrary.h"
#include "Chat/Conversation/ChatViewController.h"
#include "Chat/Kit/Quorvix/QuorvixChatServices.h"
#include "ChatService/Groups/QKGroupInternal.h"
#include "ChatService/Messages/QKMessage.h"
#include "ChatService/QKChatManager/QKChatManager.h"
#include "ChatService/QKChatManagerChat/QKChatManagerChat.h"
#include "Platform/Core/Bundle.h"
#include "Platform/Core/Clock.h"
#include "Platform/Core/RunLoop.h"
#include "Platform/UI/NavigationController.h"
#include "Platform/UI/Screenshot.h"
#include "Platform/UI/UIDriver.h"
#include "Platform/UI/Window.h"
#include "Testing/XmppSim/XmppSimServer.h"
#include "Testing/integration/messaging/MessagingHarness.h"
#include "Testing/integration/messaging/bench/BenchMain.h"
#include "Utility/database/DXDBManager.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using msgtest::kAnna;
using msgtest::kBob;

double millisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

long residentKiB() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * 4;
}

QKMessageBodyPtr text(const std::string& words) {
    return QKTextMessageBody::initWithChatObject(QKChatText::initWithText(words));
}

// Anna logged in through the app's chat library, bob a raw peer; one per program (the library's
// XMPP manager trusts one server).
struct World {
    World() {
        QKGroupInternal::setWaitSeconds(10);
        library = makeQuorvixChatLibrary(false);
        auto loggedIn = std::make_shared<std::optional<bool>>();
        library->login(kAnna, msgtest::kPassword, [loggedIn](bool ok) { *loggedIn = ok; });
        ready = platform::pumpUntil([&] { return loggedIn->has_value(); }, 30s) && **loggedIn && harness.loginBob();
    }
    ~World() {
        library->logoff();
        QKGroupInternal::setWaitSeconds(0);
    }
    msgtest::MessagingHarness harness;
    platform::ScopedSetting trust{"chat.xmpp.trustStoreFile", harness.server->caFile()};
    platform::ScopedUITestEnvironment ui;
    std::shared_ptr<ChatLibrary> library;
    ChatServicesPtr services = makeQuorvixChatServices();
    bool ready = false;
};

World& world() {
    static World* shared = new World;  // left to the process end: the library's threads outlive main
    return *shared;
}

std::size_t messageRows(const ChatViewController& screen) {
    return static_cast<std::size_t>(std::count_if(screen.rows().begin(), screen.rows().end(),
                                                  [](const auto& row) { return !row.isTime(); }));
}

struct OpenScreen {
    std::shared_ptr<ChatViewController> screen;
    std::shared_ptr<platform::NavigationController> nav;
};

OpenScreen open(const std::string& chatter) {
    OpenScreen open;
    open.screen = std::make_shared<ChatViewController>(nullptr, ChatContext{world().services, nullptr}, chatter, 0);
    open.nav = std::make_shared<platform::NavigationController>(open.screen);
    world().ui.show(open.nav);
    return open;
}

void close(OpenScreen& open) {
    world().ui.driver().window()->setRootViewController(nullptr);
    open = {};
    world().ui.driver().settle();
}

// 100,000 messages between anna and `chatter`, a minute apart, in one transaction.
bool storeConversation(const std::string& chatter, int count) {
    auto chat = QKChatManager::sharedInstance()->chat();
    const auto newest = platform::Clock::shared().millisecondsSince1970() - 60'000;
    return DXDBManager::sharedInstance().inTransaction([&] {
        for (int i = 0; i < count; ++i) {
            auto message = QKMessage::initWithReceiver(kAnna, chatter, {text("stored message " + std::to_string(i))});
            message->setConversationChatter(chatter);
            message->setTimestamp(newest - std::int64_t(count - i) * 60'000);
            message->setDeliveryState(QKMessageDeliveryStateDelivered);
            message->setIsRead(true);
            if (!chat->insertMessageToDB(message, false)) return false;
        }
        return true;
    });
}

void BM_FirstPageOf100000StoredMessages(benchmark::State& state) {
    constexpr int kStored = 100'000;
    if (!world().ready) return state.SkipWithError("login failed");
    static const bool stored = storeConversation("carl", kStored);
    if (!stored) return state.SkipWithError("storing failed");
    double worst = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        auto screen = open("carl");
        if (!platform::pumpUntil([&] { return messageRows(*screen.screen) == 20; }, 30s))
            return state.SkipWithError("no first page");
        auto frame = platform::snapshot(*world().ui.driver().window());
        benchmark::DoNotOptimize(frame);
        worst = std::max(worst, millisecondsSince(start));
        state.PauseTiming();
        close(screen);
        state.ResumeTiming();
    }
    state.counters["stored"] = kStored;
    state.counters["worst ms"] = worst;
}
BENCHMARK(BM_FirstPageOf100000StoredMessages)->Iterations(10)->Unit(benchmark::kMillisecond)->UseRealTime();

// Bob sends 1,000 texts over one second (one a millisecond) to anna's open conversation. The
// main thread runs its queue and draws a frame every 16 ms meanwhile; measured are its busy time
// per message without the drawing and the drawing's share, a frame's drawing, its longest
// stretch without a break (a frame's worth is 16 ms), the time from the last send until every
// row is there, and the memory the screen grew by.
void BM_ThousandIncomingMessagesInOneSecond(benchmark::State& state) {
    constexpr int kMessages = 1000;
    if (!world().ready) return state.SkipWithError("login failed");
    auto& main = platform::RunLoop::main();
    double busyPerMessage = 0, longestStretch = 0, catchUp = 0, framePerMessage = 0, frameMs = 0;
    long grownKiB = 0;
    int round = 0;
    for (auto _ : state) {
        const std::string chatter = kBob;
        auto screen = open(chatter);
        // The first page settles before the messages start.
        platform::pumpUntil([] { return false; }, 300ms);
        const auto rowsBefore = messageRows(*screen.screen);
        const long memoryBefore = residentKiB();
        double busy = 0, longest = 0, drawing = 0;
        int frames = 0;
        auto lastFrame = Clock::now();
        const auto runMain = [&] {
            const auto start = Clock::now();
            main.drain();
            if (Clock::now() - lastFrame >= 16ms) {
                const auto drawStart = Clock::now();
                auto frame = platform::snapshot(*world().ui.driver().window());
                benchmark::DoNotOptimize(frame);
                drawing += millisecondsSince(drawStart);
                ++frames;
                lastFrame = Clock::now();
            }
            const double took = millisecondsSince(start);
            busy += took;
            longest = std::max(longest, took);
        };
        const auto start = Clock::now();
        for (int i = 0; i < kMessages; ++i) {
            auto message = QKMessage::initWithReceiver(kAnna, kBob, {text("r" + std::to_string(round) + " #" + std::to_string(i))});
            world().harness.bob->send(message);
            while (Clock::now() < start + std::chrono::milliseconds(i + 1)) runMain();
        }
        const auto lastSent = Clock::now();
        const auto deadline = lastSent + 30s;
        while (messageRows(*screen.screen) < rowsBefore + kMessages && Clock::now() < deadline) runMain();
        if (messageRows(*screen.screen) < rowsBefore + kMessages) return state.SkipWithError("rows missing");
        catchUp = millisecondsSince(lastSent);
        busyPerMessage = (busy - drawing) / kMessages;
        framePerMessage = drawing / kMessages;
        frameMs = frames ? drawing / frames : 0;
        longestStretch = longest;
        grownKiB = residentKiB() - memoryBefore;
        state.PauseTiming();
        close(screen);
        ++round;
        state.ResumeTiming();
    }
    state.counters["main ms/message"] = busyPerMessage;
    state.counters["drawing ms/message"] = framePerMessage;
    state.counters["ms/frame"] = frameMs;
    state.counters["longest main ms"] = longestStretch;
    state.counters["catch-up ms"] = catchUp;
    state.counters["grown KiB"] = double(grownKiB);
}
BENCHMARK(BM_ThousandIncomingMessagesInOneSecond)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) { return msgtest::runBenchmarks(argc, argv); }
