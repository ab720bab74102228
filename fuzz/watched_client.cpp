#include "fuzz/watched_client.h"

#include "tests/doubles/fake_client.h"
#include "fuzz/captured_output.h"

namespace {

const ClientOperations* handedTo = nullptr;
std::vector<WatchedCall>* watchedCalls = nullptr;

// One watched operation for each field of the record. (NWAPI is empty on the
// systems that the fuzz targets are built for.)
template <auto Field>
struct Watched;

template <typename Result, typename... Arguments, Result (*ClientOperations::*Field)(Arguments...)>
struct Watched<Field> {
    static inline const char* name = nullptr;

    static Result Call(Arguments... arguments)
    {
        {
            const fake_memory::AllocationsAllowed allowed;
            watchedCalls->push_back({name, PrintedSoFar()});
        }
        return (handedTo->*Field)(arguments...);
    }
};

template <auto Field>
auto Watch(const char* name)
{
    Watched<Field>::name = name;
    return &Watched<Field>::Call;
}

}  // namespace

ClientOperations WatchedClient(const ClientOperations& client, std::vector<WatchedCall>& calls)
{
    handedTo = &client;
    watchedCalls = &calls;
    return ClientOperations{
        Watch<&ClientOperations::NWCallsInit>("NWCallsInit"),
        Watch<&ClientOperations::QueryLocale>("QueryLocale"),
        Watch<&ClientOperations::NWInitUnicodeTables>("NWInitUnicodeTables"),
        Watch<&ClientOperations::FreeUnicodeTables>("FreeUnicodeTables"),
        Watch<&ClientOperations::NWDSCreateContextHandle>("NWDSCreateContextHandle"),
        Watch<&ClientOperations::NWDSAllocBuf>("NWDSAllocBuf"),
        Watch<&ClientOperations::NWDSInitBuf>("NWDSInitBuf"),
        Watch<&ClientOperations::NWDSPutAttrName>("NWDSPutAttrName"),
        Watch<&ClientOperations::NWDSRead>("NWDSRead"),
        Watch<&ClientOperations::NWDSGetAttrCount>("NWDSGetAttrCount"),
        Watch<&ClientOperations::NWDSGetAttrName>("NWDSGetAttrName"),
        Watch<&ClientOperations::NWDSComputeAttrValSize>("NWDSComputeAttrValSize"),
        Watch<&ClientOperations::NWDSGetAttrVal>("NWDSGetAttrVal"),
        Watch<&ClientOperations::OpenStream>("OpenStream"),
        Watch<&ClientOperations::FreeBuffer>("FreeBuffer"),
        Watch<&ClientOperations::FreeContext>("FreeContext"),
        client.ListContainer ? Watch<&ClientOperations::ListContainer>("ListContainer") : nullptr,
        Watch<&ClientOperations::OpenDescriptor>("OpenDescriptor"),
        Watch<&ClientOperations::ReadDescriptor>("ReadDescriptor"),
        Watch<&ClientOperations::CloseDescriptor>("CloseDescriptor"),
        Watch<&ClientOperations::CloseStreamHandle>("CloseStreamHandle"),
    };
}
