// LOCWIN32: the locale query and the Unicode tables.
#include <cstring>

#include "nwclient/nwclient.h"
#include "nwclient/state/client_state.h"
#include "nwclient/client_status.h"

extern "C" NWStatus NWAPI NWLlocaleconv(LocaleRecord* record)
{
    return Guarded([&]() -> NWStatus {
        // A scripted status other than 0 ends the call here, before the arguments are looked at or
        // the record is written.
        if (const NWStatus scripted = ScriptedStatus("NWLlocaleconv"))
            return scripted;
        if (record == nullptr)
            return kClientInvalidRequest;
        // Bytes outside the two values below reach the caller as zero.
        std::memset(record->bytes, 0, sizeof record->bytes);
        std::memcpy(record->bytes + kLocaleFirstValueOffset, &kLocaleCodePage, sizeof kLocaleCodePage);
        std::memcpy(record->bytes + kLocaleSecondValueOffset, &kLocaleCountry, sizeof kLocaleCountry);
        return kClientSuccess;
    });
}

extern "C" NWStatus NWAPI NWInitUnicodeTables(std::int32_t codePage, std::int32_t country)
{
    return Guarded([&]() -> NWStatus {
        if (const NWStatus scripted = ScriptedStatus("NWInitUnicodeTables"))
            return scripted;
        // Only the code page and country that NWLlocaleconv reports are accepted, and only once
        // the client is started.
        if (!CurrentState().clientStarted || codePage != kLocaleCodePage || country != kLocaleCountry)
            return kClientInvalidRequest;
        // NWDSCreateContextHandle refuses to make a context until this is set. It is a flag and
        // not a count: after two loads, one free clears it and a second free is refused.
        CurrentState().unicodeTablesLoaded = true;
        return kClientSuccess;
    });
}

extern "C" NWStatus NWAPI NWFreeUnicodeTables()
{
    return Guarded([&]() -> NWStatus {
        if (const NWStatus scripted = ScriptedStatus("NWFreeUnicodeTables"))
            return scripted;
        if (!CurrentState().unicodeTablesLoaded)
            return kClientInvalidRequest;
        CurrentState().unicodeTablesLoaded = false;
        return kClientSuccess;
    });
}
