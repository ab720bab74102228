#include "nwclient/ldap/libldap/message_framing.h"

#include <algorithm>

#include "nwclient/ldap/libldap/sockbuf_layer.h"
#include "nwclient/ldap/settings/secret.h"

namespace {

// A layer of the socket buffer above the connection's own (and above TLS),
// which hands on every read and write as it is, shows the framing the bytes
// that it read and wipes those that were written.
ber_slen_t Read(Sockbuf_IO_Desc* layer, void* into, ber_len_t size)
{
    const ber_slen_t got = LBER_SBIOD_READ_NEXT(layer, into, size);
    // An end of stream (0) or an error (-1) carries no bytes; -1 cast to size_t would be a huge
    // size.
    if (got > 0)
        static_cast<MessageFraming*>(layer->sbiod_pvt)->Take(static_cast<const unsigned char*>(into),
                                                             static_cast<std::size_t>(got));
    return got;
}

// libldap writes each request from the buffer that it encoded it in, and
// keeps the buffer until the answer has come, then frees it as it is: the
// bind request's buffer would leave the password in the heap for the rest of
// the run. The bytes that the connection took (TLS has encrypted them into
// its own record by then) are never written again, so they are wiped where
// they lie; those still to be written stay for the next write.
ber_slen_t Write(Sockbuf_IO_Desc* layer, void* from, ber_len_t size)
{
    const ber_slen_t written = LBER_SBIOD_WRITE_NEXT(layer, from, size);
    if (written > 0)
        WipeBytes(static_cast<char*>(from), static_cast<std::size_t>(written));
    return written;
}

Sockbuf_IO framingLayer{KeepLayerArgument, NothingToRemove, ControlBelow, Read, Write, NothingToClose};

// A length of more bytes than this is no length that liblber reads.
constexpr std::size_t kMostLengthBytes = sizeof(std::uint64_t);

}  // namespace

void MessageFraming::Watch(Sockbuf* socketBuffer)
{
    *this = MessageFraming();
    ber_sockbuf_add_io(socketBuffer, &framingLayer, LBER_SBIOD_LEVEL_APPLICATION, this);
}

void MessageFraming::Announce()
{
    longest_ = std::max(longest_, length_);
    left_ = length_;
    step_ = left_ == 0 ? Step::Unreadable : Step::Contents;
}

void MessageFraming::Take(const unsigned char* bytes, std::size_t size)
{
    for (std::size_t at = 0; at < size;) {
        const unsigned char byte = bytes[at];
        switch (step_) {
        case Step::Tag:
            // Five low bits all set mean that the tag goes on in further bytes; 0x30 has them at
            // 0x10, so the length comes next.
            step_ = (byte & 0x1F) == 0x1F ? Step::MoreTag : Step::Length;
            ++at;
            break;
        case Step::MoreTag:
            if ((byte & 0x80) == 0)
                step_ = Step::Length;
            ++at;
            break;
        case Step::Length:
            ++at;
            if ((byte & 0x80) == 0) {
                length_ = byte;
                Announce();
                break;
            }
            lengthBytes_ = byte & 0x7F;
            length_ = 0;
            // 0x82 says that two length bytes follow; 01 2C then give 1 << 8 | 0x2C = 300. A first
            // byte of 0x80 announces none, and there is no length to count down.
            step_ = lengthBytes_ == 0 || lengthBytes_ > kMostLengthBytes ? Step::Unreadable : Step::LengthBytes;
            break;
        case Step::LengthBytes:
            ++at;
            length_ = length_ << 8 | byte;
            if (--lengthBytes_ == 0)
                Announce();
            break;
        case Step::Contents: {
            // A read may end inside a message: with 300 bytes left and 100 given, 200 stay in
            // left_ for the next call.
            const std::uint64_t skipped = std::min<std::uint64_t>(left_, size - at);
            at += static_cast<std::size_t>(skipped);
            left_ -= skipped;
            if (left_ == 0)
                step_ = Step::Tag;
            break;
        }
        case Step::Unreadable:
            return;  // libldap reads nothing more of the connection either
        }
    }
}
