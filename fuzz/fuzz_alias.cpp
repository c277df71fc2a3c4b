// Alias records (stored in property lists and backups, so read from files anyone can write).
// Contract: a record is refused or decodes to a record that encodes to the very same bytes.

#include "FuzzSupport.h"

#include "volumes/AliasRecord.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const std::optional<AliasRecord> record = AliasRecords::decode(bytes);
    if (!record)
        return 0;
    FUZZ_CHECK(record->path.startsWith('/'), "a record's path is absolute");
    FUZZ_CHECK(AliasRecords::encode(*record) == bytes, "alias round trip");
    return 0;
}
