#include "Testing/integration/messaging/CuttingProxy.h"

#include <array>
#include <atomic>
#include <mutex>
#include <random>
#include <set>
#include <thread>

#include <asio.hpp>

struct CuttingProxy::Impl : std::enable_shared_from_this<CuttingProxy::Impl> {
    struct Link;

    asio::io_context io;
    // Keeps io.run() from returning when nothing is pending; the destructor resets it to let the
    // thread end.
    asio::executor_work_guard<asio::io_context::executor_type> work{io.get_executor()};
    asio::ip::tcp::acceptor acceptor{io};
    std::uint16_t serverPort = 0;
    std::uint16_t port = 0;
    std::thread thread;
    std::set<std::shared_ptr<Link>> links;  // the I/O thread's
    std::atomic<int> accepted{0};

    // The plan and where it stands: set by callers, used by the I/O thread.
    mutable std::mutex planMutex;
    bool cutting = false;
    Plan plan;
    std::mt19937 random;
    // Counted over all links and both directions together, so the connection that gets cut is the
    // one whose data reaches the mark.
    std::size_t untilCut = 0;  // bytes still to forward before the next cut
    int cuts = 0;

    // Call with planMutex held. The gap is at least 1 and the upper bound never falls below the
    // lower, as the distribution requires: a plan of 0 and 0 gives gaps of 1 byte.
    std::size_t nextGap() {
        const std::size_t low = std::max<std::size_t>(1, plan.minGapBytes);
        return std::uniform_int_distribution<std::size_t>(low,
                                                          std::max(low, plan.maxGapBytes))(random);
    }

    // How many of `size` bytes may pass before the cut; `size` when no cut falls inside them.
    std::size_t allowance(std::size_t size) {
        std::lock_guard lock(planMutex);
        if (!cutting || cuts >= plan.maxCuts) return size;
        if (size < untilCut) {
            untilCut -= size;
            return size;
        }
        // Example: with 5000 bytes left and 8192 just read, 5000 may pass and the other 3192 are
        // lost with the connection. With 3000 read instead, all pass and 2000 remain.
        const std::size_t passing = untilCut;
        ++cuts;
        untilCut = nextGap();
        return passing;
    }

    // One client connection and its connection to the server.
    struct Link : std::enable_shared_from_this<Link> {
        Impl& proxy;
        asio::ip::tcp::socket client;
        asio::ip::tcp::socket server;
        bool closed = false;

        Link(Impl& owner, asio::ip::tcp::socket accepted)
            : proxy(owner), client(std::move(accepted)), server(owner.io) {}

        void start() {
            server.async_connect({asio::ip::make_address("127.0.0.1"), proxy.serverPort},
                                 [this, self = shared_from_this()](const asio::error_code& error) {
                                     if (error) {
                                         close();
                                         return;
                                     }
                                     pump(client, server);
                                     pump(server, client);
                                 });
        }

        void pump(asio::ip::tcp::socket& from, asio::ip::tcp::socket& to) {
            auto buffer = std::make_shared<std::array<char, 8192>>();
            from.async_read_some(
                asio::buffer(*buffer), [this, self = shared_from_this(), buffer, &from, &to](
                                           const asio::error_code& error, std::size_t size) {
                    // The other direction may have closed the Link while this read was pending;
                    // its bytes must not be counted towards the next cut.
                    if (closed) return;
                    if (error) {
                        close();
                        return;
                    }
                    const std::size_t passing = proxy.allowance(size);
                    const bool cut = passing < size;
                    // The next read starts only when this write is done, which keeps the bytes in
                    // order and limits each direction to one buffer. The write's handler holds
                    // that buffer, since asio does not copy it.
                    asio::async_write(to, asio::buffer(buffer->data(), passing),
                                      [this, self, buffer, cut, &from, &to](
                                          const asio::error_code& failed, std::size_t) {
                                          if (closed) return;
                                          if (failed || cut)
                                              close();
                                          else
                                              pump(from, to);
                                      });
                });
        }

        void close() {
            // Both pumps can end up here, one after the other. The first call closes both sockets,
            // so the end of one direction also ends the other.
            if (closed) return;
            closed = true;
            asio::error_code ignored;
            for (auto* socket : {&client, &server}) {
                socket->shutdown(asio::ip::tcp::socket::shutdown_both, ignored);
                socket->close(ignored);
            }
            proxy.links.erase(shared_from_this());
        }
    };

    void accept() {
        acceptor.async_accept([this](const asio::error_code& error, asio::ip::tcp::socket socket) {
            // Closing the acceptor completes the pending accept with an error, which ends the
            // chain of accepts.
            if (error) return;
            ++accepted;
            auto link = std::make_shared<Link>(*this, std::move(socket));
            links.insert(link);
            link->start();
            accept();
        });
    }
};

CuttingProxy::CuttingProxy(std::uint16_t serverPort) : impl_(std::make_shared<Impl>()) {
    impl_->serverPort = serverPort;
    asio::ip::tcp::endpoint endpoint(asio::ip::make_address("127.0.0.1"), 0);
    impl_->acceptor.open(endpoint.protocol());
    impl_->acceptor.bind(endpoint);
    impl_->acceptor.listen();
    // Binding to port 0 lets the system choose a free one, so the number can be read only after
    // the bind.
    impl_->port = impl_->acceptor.local_endpoint().port();
    // The first accept is queued before the thread exists, so this set-up needs no lock.
    impl_->accept();
    impl_->thread = std::thread([impl = impl_.get()] { impl->io.run(); });
}

CuttingProxy::~CuttingProxy() {
    // Sockets and links belong to the I/O thread, so the closing is posted there. With the work
    // guard gone, run() returns after the last handlers, and the join keeps impl_ alive until
    // then.
    asio::post(impl_->io, [impl = impl_.get()] {
        impl->acceptor.close();
        // Iterates over a copy, because close erases the link from the set.
        for (const auto& link : std::vector(impl->links.begin(), impl->links.end())) link->close();
        impl->work.reset();
    });
    impl_->thread.join();
}

std::uint16_t CuttingProxy::port() const {
    return impl_->port;
}

void CuttingProxy::cutAtRandom(Plan plan) {
    std::lock_guard lock(impl_->planMutex);
    impl_->plan = plan;
    // The plan and the seed must be in place before nextGap draws the first gap. Seeding anew
    // gives the same sequence of gaps for the same plan, and the count starts again from 0.
    impl_->random.seed(plan.seed);
    impl_->cuts = 0;
    impl_->cutting = true;
    impl_->untilCut = impl_->nextGap();
}

void CuttingProxy::stopCutting() {
    std::lock_guard lock(impl_->planMutex);
    // Open connections carry on and forward everything from now on; the number of cuts stays
    // readable.
    impl_->cutting = false;
}

int CuttingProxy::cutsMade() const {
    std::lock_guard lock(impl_->planMutex);
    return impl_->cuts;
}

int CuttingProxy::connectionsAccepted() const {
    // Counts clients as they are accepted, including those whose connection to the server then
    // fails.
    return impl_->accepted.load();
}
