#include "nwclient/ldap/libldap/no_sigpipe_writes.h"

#include <sys/socket.h>

#include <cstdint>

#include "nwclient/ldap/libldap/sockbuf_layer.h"

namespace {

// Above liblber's layer of the connection (the provider's), below TLS (the
// transport's): reads and controls go on down as they are; the writes end
// here, on the socket. liblber calls a write again where it was interrupted.
constexpr int kLevel = LBER_SBIOD_LEVEL_PROVIDER + 1;

ber_slen_t Write(Sockbuf_IO_Desc* layer, void* from, ber_len_t size)
{
    const int descriptor = static_cast<int>(reinterpret_cast<std::intptr_t>(layer->sbiod_pvt));
    return send(descriptor, from, size, MSG_NOSIGNAL);
}

Sockbuf_IO noSigpipeLayer{KeepLayerArgument, NothingToRemove, ControlBelow, ReadBelow, Write, NothingToClose};

}  // namespace

void WriteWithoutSigpipe(Sockbuf* socketBuffer, int descriptor)
{
    ber_sockbuf_add_io(socketBuffer, &noSigpipeLayer, kLevel,
                       reinterpret_cast<void*>(static_cast<std::intptr_t>(descriptor)));
}
