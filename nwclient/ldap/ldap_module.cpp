// The LDAP module's record of operations, with nothing of C++ crossing it.
// A server that drops the connection makes a write fail, never raise SIGPIPE
// (the connection's writes are made with MSG_NOSIGNAL), and the operation
// ends with its status. On Windows the client libraries carry the record
// themselves.
#include "nwclient/ldap/ldap_module.h"

#include <cstdio>
#include <memory>
#include <exception>
#include <new>

#include "nwclient/client_status.h"
#include "nwclient/ldap/ldap_session.h"
#include "nwclient/ldap/shown_text.h"

namespace {

// The first exception that a thread throws sets up the thread's exception
// state, which lives in this module's thread-local storage; under memory
// pressure glibc could not allocate it then, and would end the process. It
// is set up here, while there is memory, by one exception caught at once.
void SetUpExceptionState()
{
    try {
        throw std::bad_alloc();
    } catch (const std::bad_alloc&) {
    }
}

void* OpenSession(const char* url)
{
    SetUpExceptionState();
    try {
        auto session = std::make_unique<LdapSession>();
        std::string problem;
        if (!ReadLdapSettings(url, session->Settings(), problem)) {
            std::fprintf(stderr, "NetWare host client: %s\n", ShownText(problem).c_str());
            return nullptr;
        }
        return session.release();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "NetWare host client: tree %s: %s\n", url, error.what());
        return nullptr;
    }
}

std::int32_t ReadObject(void* session, const char* objectName, const std::size_t* attributes, std::size_t count,
                        LdapValueSink sink, void* object)
{
    try {
        return static_cast<LdapSession*>(session)->Read(objectName, {attributes, count}, sink, object);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "NetWare host client: cannot read %s: %s\n", objectName, error.what());
        return kClientNotEnoughMemory;
    }
}

std::int32_t StartListing(void* session, const char* containerName, int subtree, const std::size_t* attributes,
                           std::size_t count)
{
    try {
        return static_cast<LdapSession*>(session)->StartListing(containerName, subtree != 0, {attributes, count});
    } catch (const std::exception& error) {
        std::fprintf(stderr, "NetWare host client: cannot list %s: %s\n", containerName, error.what());
        return kClientNotEnoughMemory;
    }
}

std::int32_t ListNext(void* session, LdapEntrySink entrySink, LdapValueSink sink, void* listing, int* ended)
{
    try {
        bool last = false;
        const NWStatus status = static_cast<LdapSession*>(session)->ListNext(entrySink, sink, listing, last);
        *ended = last ? 1 : 0;
        return status;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "NetWare host client: cannot list on: %s\n", error.what());
        return kClientNotEnoughMemory;
    }
}

void CloseSession(void* session)
{
    delete static_cast<LdapSession*>(session);
}

}  // namespace

#ifdef _WIN32
#define KAVORINE_MODULE_RECORD
#else
#define KAVORINE_MODULE_RECORD __attribute__((visibility("default")))
#endif

extern "C" KAVORINE_MODULE_RECORD const LdapModule kavorine_ldap_module{OpenSession, ReadObject, StartListing,
                                                                          ListNext, CloseSession};
