// LOCWIN32: the locale query and the Unicode tables.
#include <cstring>

#include "directory/client/host/host_client.h"
#include "directory/client/host/host_state.h"
#include "directory/client/host/host_status.h"

extern "C" NWStatus NWAPI NWLlocaleconv(LocaleRecord* record)
{
    return Guarded([&]() -> NWStatus {
        if (const NWStatus scripted = ScriptedStatus("NWLlocaleconv"))
            return scripted;
        if (record == nullptr)
            return kHostInvalidRequest;
        std::memset(record->bytes, 0, sizeof record->bytes);
        std::memcpy(record->bytes + kLocaleFirstValueOffset, &kLocaleCodePage, sizeof kLocaleCodePage);
        std::memcpy(record->bytes + kLocaleSecondValueOffset, &kLocaleCountry, sizeof kLocaleCountry);
        return kHostSuccess;
    });
}

extern "C" NWStatus NWAPI NWInitUnicodeTables(std::int32_t codePage, std::int32_t country)
{
    return Guarded([&]() -> NWStatus {
        if (const NWStatus scripted = ScriptedStatus("NWInitUnicodeTables"))
            return scripted;
        if (!HostState().clientStarted || codePage != kLocaleCodePage || country != kLocaleCountry)
            return kHostInvalidRequest;
        HostState().unicodeTablesLoaded = true;
        return kHostSuccess;
    });
}

extern "C" NWStatus NWAPI NWFreeUnicodeTables()
{
    return Guarded([&]() -> NWStatus {
        if (const NWStatus scripted = ScriptedStatus("NWFreeUnicodeTables"))
            return scripted;
        if (!HostState().unicodeTablesLoaded)
            return kHostInvalidRequest;
        HostState().unicodeTablesLoaded = false;
        return kHostSuccess;
    });
}
