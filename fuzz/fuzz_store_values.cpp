// The index store's value decoder (the store file lives in the user's cache folder and may be
// damaged or replaced). Contract: bytes are refused or decode to values that encode to bytes
// decoding to the same values.

#include "FuzzSupport.h"

#include "platform/mdindex/index/MDValueCodec.h"

#include <QStringList>

namespace {

// Two maps that are each other's inverse: the decoder goes from store number to registry id, the
// encoder back.
struct Names {
    QHash<quint32, MDAttributeId> registryIdOf;
    QHash<MDAttributeId, quint32> storeIdOf;
};

// Filled on the first call and kept for the whole process, so every input is decoded with the same
// numbering and a reference into the table stays valid.
const Names& names()
{
    static const Names table = [] {
        Names n;
        const QStringList attributes{u"kMDItemFSName"_qs, u"kMDItemFSSize"_qs, u"kMDItemContentType"_qs,
                                     u"kMDItemContentTypeTree"_qs, u"kMDItemXVUserTags"_qs, u"kMDItemStarRating"_qs,
                                     u"kMDItemContentModificationDate"_qs, u"kMDItemXVManaged"_qs, u"kMDItemKind"_qs};
        for (int i = 0; i < attributes.size(); ++i) {
            const MDAttributeId id = MDAttributeRegistry::shared().idFor(attributes[i]);
            // Numbers start at 1, so the first name gets 1 and the ninth 9. That keeps 0 free,
            // which QHash::value() returns for an id that is not in the table.
            n.registryIdOf.insert(quint32(i + 1), id);
            n.storeIdOf.insert(id, quint32(i + 1));
        }
        return n;
    }();
    return table;
}

// Lays ids and values out in turn, so two attributes give four entries and a single sameValue()
// call compares ids, values, kinds and order.
QVariantList asVariants(const MDItemValues& values)
{
    QVariantList list;
    for (size_t i = 0; i < values.values().size(); ++i)
        list << QVariant(values.attributes()[i]) << values.values()[i].toVariant();
    return list;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArrayView bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    MDValueCodec::Decoder decoder(names().registryIdOf);
    MDItemValues values;
    const QString name = QStringLiteral("name.jpg");
    if (!decoder.decode(bytes, "name.jpg", name, values))
        return 0;
    const QByteArray encoded = MDValueCodec::encode(values, [](MDAttributeId id) { return names().storeIdOf.value(id); });
    // A second decoder, so the encoded bytes have to be readable without anything the first one
    // may have gathered.
    MDValueCodec::Decoder fresh(names().registryIdOf);
    MDItemValues again;
    FUZZ_CHECK(fresh.decode(encoded, "name.jpg", name, again), "what we encode decodes");
    FUZZ_CHECK(Fuzz::sameValue(asVariants(again), asVariants(values)), "store value round trip");
    return 0;
}
