// XML property lists (defaults, backups, schema register files written by anyone).
// Contract: see PlistContract.h.

#include "PlistContract.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    if (bytes.startsWith("bplist"))
        return 0;
    Fuzz::checkPropertyList(bytes);
    return 0;
}
