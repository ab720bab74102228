// Writes to the connection that cannot raise SIGPIPE. liblber's own layer of
// the connection writes with write(), which raises the signal when the
// server has closed the connection; this layer, pushed onto the socket
// buffer of a new connection, sits just above it (below TLS, whose records
// are written through it too) and writes every byte with send() and
// MSG_NOSIGNAL in its place: a write to a closed connection fails with EPIPE,
// and the program's own handling of the signal (on its standard output above
// all) is never touched, with no system call of the signal mask's.
#pragma once

#include <lber.h>

// From now on, every write on the socket buffer goes to the socket
// `descriptor` with MSG_NOSIGNAL.
void WriteWithoutSigpipe(Sockbuf* socketBuffer, int descriptor);
