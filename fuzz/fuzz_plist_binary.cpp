// Binary property lists (file attributes, backups' alias data, defaults values).
// Contract: see PlistContract.h; and our own reader, which checks a list as it reads it, reads only
// lists the whole check passes, and reads them as libplist does where libplist reads them.

#include "PlistContract.h"

#include "platform/plist/BinaryPlistReader.h"
#include "platform/plist/PlistNodes.h"

namespace {

void checkOurReader(const QByteArray& bytes)
{
    const std::optional<QVariant> ours = PropertyList::detail::readBinaryPlist(bytes);
    if (!ours)
        return;
    FUZZ_CHECK(PropertyList::detail::checkBinaryFrame(bytes).isEmpty(), "our reader reads only what the check passes");
    plist_t root = nullptr;
    plist_from_bin(bytes.constData(), uint32_t(bytes.size()), &root);
    const PropertyList::detail::NodePtr tree(root);
    // libplist refuses some lists the check finds sound, which ours has always read.
    if (!tree)
        return;
    QString error;
    FUZZ_CHECK(Fuzz::sameValue(*ours, PropertyList::detail::variantFromNode(tree.get(), &error)),
               "our reader reads a list as libplist does");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    if (!bytes.startsWith("bplist"))
        return 0;
    checkOurReader(bytes);
    Fuzz::checkPropertyList(bytes);
    return 0;
}
