// Starts a loopback HTTP server, then drives the main run loop: a repeating timer ticks three
// times, and a request to the server is answered on the main queue. Prints each step.
#include <CLI/CLI.hpp>
#include <httplib.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>

#include "Platform/Core/Clock.h"
#include "Platform/Core/DispatchQueue.h"
#include "Platform/Core/RunLoop.h"
#include "Platform/Core/Timer.h"
#include "Platform/Net/HttpClient.h"

namespace {

double secondsSince(platform::Clock::TimePoint start) {
    return std::chrono::duration<double>(platform::Clock::shared().now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"Platform demonstration: run loop, timer and HTTP over loopback"};
    CLI11_PARSE(app, argc, argv);

    auto& loop = platform::RunLoop::main();
    // pumpUntil below runs on this thread, and the timer and the HTTP answer both rely on the main
    // loop being served here, so the binding comes before either is set up.
    loop.bindToCurrentThread();
    const auto start = platform::Clock::shared().now();

    httplib::Server server;
    server.Get("/hello", [](const httplib::Request&, httplib::Response& response) {
        response.set_content(R"({"msg":"Success","result":"你好"})", "application/json");
    });
    // The system picks a free port, and the URL below is built from the returned number. The
    // socket is bound before the thread starts, so the port is known here; listen_after_bind then
    // blocks until stop, which is why it has its own thread.
    const int port = server.bind_to_any_port("127.0.0.1");
    std::thread serverThread([&] { server.listen_after_bind(); });
    std::printf("[%.3f s] loopback server listening on 127.0.0.1:%d\n", secondsSince(start), port);

    int ticks = 0;
    bool answered = false;
    auto timer = platform::Timer::scheduled(platform::seconds(0.2), true, [&](platform::Timer& self) {
        ++ticks;
        std::printf("[%.3f s] timer tick %d on the main thread: %s\n", secondsSince(start), ticks,
                    platform::isMainThread() ? "yes" : "no");
        // The repeating timer ends itself on its third tick, so ticks stays at 3 and the exact
        // comparison in the wait below still holds if the answer comes later.
        if (ticks == 3) self.invalidate();
    });

    auto client = std::make_unique<platform::HttpClient>();
    const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/hello";
    client->send(platform::HttpRequest::get(url), [&](platform::HttpResponse response) {
        answered = true;
        std::printf("[%.3f s] HTTP %ld %s, acceptable JSON: %s, body %s\n", secondsSince(start),
                    response.status, response.mimeType().c_str(),
                    platform::isAcceptableJsonResponse(response) ? "yes" : "no",
                    response.body.c_str());
    });

    // Both conditions must hold. Ticks fall due at about 0.2, 0.4 and 0.6 s, so a good run ends
    // soon after 0.6 s, and the 10 s limit only bounds a failed one.
    const bool finished = platform::pumpUntil([&] { return answered && ticks == 3; },
                                              std::chrono::seconds(10));
    client.reset();  // closes its kept-alive connection, so the server stops at once
    server.stop();
    // The join returns once stop has ended listen_after_bind; destroying a thread that is still
    // joinable would terminate the program.
    serverThread.join();
    std::printf("[%.3f s] %s\n", secondsSince(start),
                finished ? "done: the run loop ran the timer and the answer"
                         : "gave up waiting for the timer or the answer");
    return finished ? 0 : 1;
}
