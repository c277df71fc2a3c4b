// Binary property lists (file attributes, backups' alias data, defaults values).
// Contract: see PlistContract.h; and our own reader, which checks a list as it reads it, reads only
// lists the whole check passes, and reads every one libplist reads as its node tree does.

#include "PlistContract.h"

#include "platform/plist/BinaryPlistReader.h"
#include "platform/plist/PlistNodes.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    if (!bytes.startsWith("bplist"))
        return 0;
    if (const std::optional<QVariant> ours = PropertyList::detail::readBinaryPlist(bytes)) {
        FUZZ_CHECK(PropertyList::detail::checkBinaryFrame(bytes).isEmpty(), "our reader reads only what the check passes");
        // The check passed, so libplist may be given the bytes. It refuses some lists the check
        // passes (an empty UTF-16 text on top, for one); any it reads must read the same.
        plist_t root = nullptr;
        plist_from_bin(bytes.constData(), uint32_t(bytes.size()), &root);
        const PropertyList::detail::NodePtr tree(root);
        QString error;
        const QVariant theirs = tree ? PropertyList::detail::variantFromNode(tree.get(), &error) : QVariant();
        if (theirs.isValid())
            FUZZ_CHECK(Fuzz::sameValue(*ours, theirs), "our reader reads a list as libplist does");
    }
    Fuzz::checkPropertyList(bytes);
    return 0;
}
