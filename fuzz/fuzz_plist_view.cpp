// Property lists read through a view, object by object, against the full decode.
// Contract: the view refuses exactly the lists decode refuses, with the same error; of any list
// decode reads, every object the view hands out (items by index, values by key) decodes to the
// value at that place of the full decode, kinds included, and a key it does not hold finds nothing.

#include "FuzzSupport.h"

#include "platform/plist/PlistView.h"
#include "platform/plist/PropertyList.h"

namespace {

using PropertyList::PlistView;

void checkWalk(const PlistView& view, const QVariant& expected, int depth)
{
    FUZZ_CHECK(!view.isNull(), "an object the list holds is found");
    FUZZ_CHECK(Fuzz::sameValue(view.toVariant(), expected), "an object decodes to its place in the full decode");
    // Deep lists are walked near their top only: every object below is compared whole above.
    if (depth > 16)
        return;
    if (expected.typeId() == QMetaType::QVariantList) {
        const QVariantList list = expected.toList();
        FUZZ_CHECK(view.size() == list.size(), "an array has the decoded number of items");
        for (qsizetype i = 0; i < list.size() && i < 64; ++i)
            checkWalk(view.at(i), list[i], depth + 1);
        FUZZ_CHECK(view.at(list.size()).isNull(), "nothing past the last item");
    } else if (expected.typeId() == QMetaType::QVariantMap) {
        const QVariantMap map = expected.toMap();
        FUZZ_CHECK(view.size() == map.size(), "a dictionary has the decoded number of entries");
        int walked = 0;
        for (auto it = map.cbegin(); it != map.cend() && walked < 64; ++it, ++walked) {
            checkWalk(view.value(it.key()), it.value(), depth + 1);
            // Asked as the UTF-8 bytes a caller's literal holds, the same key finds the same object.
            const QByteArray utf8 = it.key().toUtf8();
            FUZZ_CHECK(Fuzz::sameValue(view.value(QUtf8StringView(utf8)).toVariant(), it.value()),
                       "a key asked in UTF-8 finds what it finds in UTF-16");
            const QString missing = it.key() + QChar(0x1F);
            if (!map.contains(missing))
                FUZZ_CHECK(view.value(missing).isNull(), "a key the dictionary does not hold finds nothing");
        }
    } else {
        FUZZ_CHECK(view.size() == 0 && view.at(0).isNull() && view.value("").isNull(), "a leaf holds nothing");
        FUZZ_CHECK(expected.typeId() == QMetaType::QString ? view.text() == expected.toString() : view.text().isNull(),
                   "a text object's text is the decoded text, and no other leaf has one");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const PropertyList::DecodeResult decoded = PropertyList::decode(bytes);
    QString error;
    const PlistView view = PlistView::open(bytes, &error);
    FUZZ_CHECK(view.isNull() == !decoded.ok(), "the view refuses exactly what decode refuses");
    FUZZ_CHECK(error == decoded.error, "the view's error is decode's");
    if (decoded.ok())
        checkWalk(view, decoded.value, 0);
    return 0;
}
