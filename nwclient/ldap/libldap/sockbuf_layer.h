// What the module's layers of a connection's socket buffer (liblber's
// Sockbuf_IO) do alike: they keep their argument, hand controls and reads on
// to the layer below, and have nothing of their own to remove or close.
#pragma once

#include <lber.h>

inline int KeepLayerArgument(Sockbuf_IO_Desc* layer, void* argument)
{
    layer->sbiod_pvt = argument;
    return 0;
}

inline int NothingToRemove(Sockbuf_IO_Desc*)
{
    return 0;
}

inline int ControlBelow(Sockbuf_IO_Desc* layer, int option, void* argument)
{
    return LBER_SBIOD_CTRL_NEXT(layer, option, argument);
}

inline ber_slen_t ReadBelow(Sockbuf_IO_Desc* layer, void* into, ber_len_t size)
{
    return LBER_SBIOD_READ_NEXT(layer, into, size);
}

// The socket, where there is one, is closed by the layer at the bottom.
inline int NothingToClose(Sockbuf_IO_Desc*)
{
    return 0;
}
