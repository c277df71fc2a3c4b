// Binary property lists (file attributes, backups' alias data, defaults values).
// Contract: see PlistContract.h; and our own reader, which checks a list as it reads it, reads only
// lists the whole check passes.

#include "PlistContract.h"

#include "platform/plist/BinaryPlistReader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    if (!bytes.startsWith("bplist"))
        return 0;
    if (PropertyList::detail::readBinaryPlist(bytes))
        FUZZ_CHECK(PropertyList::detail::checkBinaryFrame(bytes).isEmpty(), "our reader reads only what the check passes");
    Fuzz::checkPropertyList(bytes);
    return 0;
}
