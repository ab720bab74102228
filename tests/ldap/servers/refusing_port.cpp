/*
 * Binds a loopback TCP socket and leaves out listen, so the kernel answers connection attempts
 * with a refusal.
 */
#include "tests/ldap/servers/refusing_port.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

RefusingPort::RefusingPort() : socket_(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0))
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (socket_ < 0 || bind(socket_, reinterpret_cast<sockaddr*>(&address), length) != 0
        || getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        throw std::runtime_error("no port to refuse connections on");
    // Binding to port 0 let the kernel choose, so the number comes from getsockname, in network
    // byte order.
    port_ = ntohs(address.sin_port);
}

RefusingPort::~RefusingPort()
{
    close(socket_);
}
