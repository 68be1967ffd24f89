#include "Testing/integration/xmpp/XmppServerFixture.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// A listening socket on 127.0.0.1:port; -1 when the port cannot be had.
int holdLoopbackPort(std::uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 1) != 0) {
        if (fd >= 0) ::close(fd);
        return -1;
    }
    return fd;
}

// Another program takes the picked port before the server binds it (seen with tests running
// side by side): the server comes up on a fresh port instead of failing the test.
TEST(XmppServerFixture, AServerWhosePortWasTakenStartsOnAnother) {
    auto server = XmppServerFixture::make(XmppServerFixture::Kind::ejabberd);
    if (!server) GTEST_SKIP() << "ejabberd is not installed";
    const std::uint16_t taken = server->port();
    const int holder = holdLoopbackPort(taken);
    ASSERT_GE(holder, 0);
    EXPECT_NO_THROW(server->start());
    EXPECT_NE(server->port(), taken);
    server->stop();
    ::close(holder);
}

}  // namespace
