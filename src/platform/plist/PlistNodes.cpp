/*
 * Turns QVariant values into libplist trees and back by two recursive walks, build() and read(),
 * which both start at depth 0 and refuse what lies deeper than kMaxDepth. Writing picks a node by
 * plistKindOf() and hands each finished child to its parent; reading goes by the node's own type.
 * A failure anywhere gives up the whole conversion: a null NodePtr or an invalid QVariant passes
 * up through each level, and the message set where it began stays in *error.
 */
#include "platform/plist/PlistNodes.h"

#include "platform/plist/PlistDates.h"
#include "platform/plist/PlistKinds.h"
#include "platform/plist/PlistLimits.h"
#include "platform/strings/TextFromBytes.h"

#include <QDateTime>
#include <QStringList>
#include <QVariantMap>

#include <cstdlib>
#include <cstring>

namespace PropertyList::detail {

// plist_free() takes everything below the node along, so a NodePtr may own only a node without a
// parent; a child is released as it is put into its container.
void NodeDeleter::operator()(void* node) const
{
    if (node)
        plist_free(node);
}

// libplist takes text as C strings of UTF-8, so a NUL would cut it short and an unpaired
// surrogate (which UTF-8 cannot hold) would come back as another character.
bool isWritableText(const QString& text)
{
    return !text.contains(QChar(0)) && text.isValidUtf16();
}

QString unwritableText()
{
    return QStringLiteral("text holds a NUL character or an unpaired surrogate");
}

std::optional<DateParts> datePartsOf(const QDateTime& date, DatePrecision precision, QString* error)
{
    const auto refuse = [&](const QString& message) {
        if (error && error->isEmpty())
            *error = message;
        return std::nullopt;
    };
    if (!date.isValid())
        return refuse(QStringLiteral("invalid date"));
    qint64 msecs = referenceMSecsFromDate(date);
    qint64 seconds = msecs / 1000;
    qint64 millis = msecs % 1000;
    // Division cuts towards zero, but the parts must count forward from an earlier second: -9500
    // ms gives -9 and -500, which become -10 and 500.
    if (millis < 0) {
        seconds -= 1;
        millis += 1000;
    }
    // Dropped only after the step above, so a date before 2001 is also cut towards the past: -9500
    // ms becomes second -10, not -9.
    if (precision == DatePrecision::WholeSeconds)
        millis = 0;
    // Checked before the cast below, which would wrap a second that does not fit 32 bits.
    if (!isReferenceSecondsInRange(seconds))
        return refuse(QStringLiteral("date out of range: %1").arg(date.toString(Qt::ISODate)));
    return DateParts{static_cast<int32_t>(seconds), static_cast<int32_t>(millis * 1000)};
}

namespace {

NodePtr build(const QVariant& value, DatePrecision precision, int depth, QString* error);

NodePtr fail(QString* error, const QString& message)
{
    // Only an empty *error is filled, so a message set deeper down is not overwritten on the way
    // up.
    if (error && error->isEmpty())
        *error = message;
    return nullptr;
}

// A negative number goes through as its 64-bit pattern: -1 is passed as 18446744073709551615, and
// the cast in read() makes it -1 again.
NodePtr integerNode(qint64 value)
{
    // libplist 2.2 has one integer kind: 64 bits, signed in the file.
    return NodePtr(plist_new_uint(static_cast<uint64_t>(value)));
}

NodePtr dateNode(const QDateTime& date, DatePrecision precision, QString* error)
{
    const std::optional<DateParts> parts = datePartsOf(date, precision, error);
    return parts ? NodePtr(plist_new_date(parts->seconds, parts->microseconds)) : nullptr;
}

NodePtr arrayNode(const QVariantList& list, DatePrecision precision, int depth, QString* error)
{
    NodePtr array(plist_new_array());
    for (const QVariant& item : list) {
        NodePtr child = build(item, precision, depth + 1, error);
        // Leaving here frees the array with the items appended so far.
        if (!child)
            return nullptr;
        // The array owns the child from here on; keeping it in the NodePtr too would free it
        // twice.
        plist_array_append_item(array.get(), child.release());
    }
    return array;
}

// Serves QVariantMap and QVariantHash alike. Entries go in as the container iterates: by sorted
// key for a map, in no fixed order for a hash.
template <typename Map>
NodePtr dictNode(const Map& map, DatePrecision precision, int depth, QString* error)
{
    NodePtr dict(plist_new_dict());
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        if (!isWritableText(it.key()))
            return fail(error, unwritableText());
        NodePtr child = build(it.value(), precision, depth + 1, error);
        if (!child)
            return nullptr;
        // The UTF-8 copy of the key lives until the call returns, which is long enough for
        // libplist to take its own copy.
        plist_dict_set_item(dict.get(), it.key().toUtf8().constData(), child.release());
    }
    return dict;
}

NodePtr build(const QVariant& value, DatePrecision precision, int depth, QString* error)
{
    // Holds for a value of any kind: depth 512 passes, 513 is refused.
    if (depth > kMaxDepth)
        return fail(error, QStringLiteral("nested too deeply"));
    switch (plistKindOf(value)) {
    case PlistKind::Boolean:
        return NodePtr(plist_new_bool(value.toBool() ? 1 : 0));
    case PlistKind::Integer: {
        const std::optional<qint64> number = integerOf(value, error);
        // On a null result integerOf() has already set the message.
        return number ? integerNode(*number) : nullptr;
    }
    case PlistKind::Real:
        return NodePtr(plist_new_real(value.toDouble()));
    case PlistKind::Text:
        if (!isWritableText(value.toString()))
            return fail(error, unwritableText());
        return NodePtr(plist_new_string(value.toString().toUtf8().constData()));
    case PlistKind::Data: {
        const QByteArray bytes = value.toByteArray();
        return NodePtr(plist_new_data(bytes.constData(), uint64_t(bytes.size())));
    }
    case PlistKind::Date:
        return dateNode(value.toDateTime(), precision, error);
    case PlistKind::Array:
    case PlistKind::TextArray:
        // toList() turns a QStringList into a list of QVariants, so both kinds share one path and
        // each text is checked by build().
        return arrayNode(value.toList(), precision, depth, error);
    case PlistKind::Dictionary:
        return dictNode(value.toMap(), precision, depth, error);
    case PlistKind::HashDictionary:
        return dictNode(value.toHash(), precision, depth, error);
    case PlistKind::Other:
        break;
    }
    // Reached only for kind Other, since the other cases return.
    return fail(error, unholdableValue(value));
}

// The invalid QVariant returned is how read() signals failure; a value read well is valid even
// when it is an empty text, list or dictionary.
QVariant readFailure(QString* error, const QString& message)
{
    if (error && error->isEmpty())
        *error = message;
    return {};
}

QVariant read(plist_t node, int depth, QString* error)
{
    if (depth > kMaxDepth)
        return readFailure(error, QStringLiteral("nested too deeply"));
    switch (plist_get_node_type(node)) {
    case PLIST_BOOLEAN: {
        uint8_t flag = 0;
        plist_get_bool_val(node, &flag);
        return QVariant(flag != 0);
    }
    case PLIST_UINT: {
        uint64_t raw = 0;
        plist_get_uint_val(node, &raw);
        return QVariant(static_cast<qint64>(raw));
    }
    case PLIST_REAL: {
        double real = 0;
        plist_get_real_val(node, &real);
        return QVariant(real);
    }
    case PLIST_STRING: {
        uint64_t length = 0;
        const char* text = plist_get_string_ptr(node, &length);
        return QVariant(TextFromBytes::fromUtf8(QByteArrayView(text, qsizetype(length))));
    }
    case PLIST_DATA: {
        uint64_t length = 0;
        const char* bytes = plist_get_data_ptr(node, &length);
        // The length is passed along, so zero bytes inside the data are kept, and the QByteArray
        // copies them out of the tree.
        return QVariant(QByteArray(bytes, qsizetype(length)));
    }
    case PLIST_DATE: {
        int32_t seconds = 0;
        int32_t micros = 0;
        plist_get_date_val(node, &seconds, &micros);
        // libplist 2.2 hands out times before 2001 as whole seconds cut towards zero and a
        // fraction that carries the sign of the seconds (-9.5 s is -9 and 500000). Within the
        // last second before 2001 the sign is lost; nothing here stores such a date.
        // The fraction comes through a double, so .458 s may come back as 457999 us: rounded to
        // the millisecond, a date read and written again stays the same.
        const qint64 millis = (qint64(micros) + 500) / 1000;
        // With -9 and 500000, millis is 500 and the fraction -500, so the sum is -9000 - 500 =
        // -9500 ms.
        const qint64 fractionMSecs = seconds < 0 && micros > 0 ? -millis : millis;
        return QVariant(dateFromReferenceMSecs(qint64(seconds) * 1000 + fractionMSecs));
    }
    case PLIST_ARRAY: {
        QVariantList list;
        const uint32_t count = plist_array_get_size(node);
        list.reserve(count);
        for (uint32_t i = 0; i < count; ++i) {
            QVariant item = read(plist_array_get_item(node, i), depth + 1, error);
            // One unreadable item fails the whole list rather than leaving a gap that would shift
            // the later ones.
            if (!item.isValid())
                return {};
            list.append(item);
        }
        return QVariant(list);
    }
    case PLIST_DICT: {
        QVariantMap map;
        const bool whole = forEachDictEntry(node, [&](const char* key, plist_t child) {
            QVariant item = read(child, depth + 1, error);
            if (!item.isValid())
                return false;
            // Insertion sorts by key, so the order of the file is not kept, and a key met twice
            // keeps its last value.
            map.insert(TextFromBytes::fromUtf8(key), item);
            return true;
        });
        // A walk cut short means an entry failed; the part of the map already filled is dropped.
        return whole ? QVariant(map) : QVariant();
    }
    default:
        return readFailure(error, QStringLiteral("unsupported property-list kind"));
    }
}

} // namespace

// The key belongs to this loop and is freed after each call, so fn must copy it to keep it. The
// value still belongs to the dictionary and must not be freed by fn.
bool forEachDictEntry(plist_t dict, const std::function<bool(const char* key, plist_t value)>& fn)
{
    plist_dict_iter iter = nullptr;
    plist_dict_new_iter(dict, &iter);
    bool whole = true;
    for (;;) {
        char* key = nullptr;
        plist_t child = nullptr;
        plist_dict_next_item(dict, iter, &key, &child);
        // A null child marks the end. An empty dictionary therefore ends at once, without a call
        // to fn, and counts as whole.
        if (!child) {
            std::free(key);
            break;
        }
        whole = fn(key, child);
        std::free(key);
        if (!whole)
            break;
    }
    // Both ways out of the loop come through here, so the iterator is freed after a stopped walk
    // too.
    std::free(iter);
    return whole;
}

// The caller owns the tree returned. As messages go only into an empty *error, a string used for
// an earlier call has to be cleared first.
NodePtr nodeFromVariant(const QVariant& value, DatePrecision precision, QString* error)
{
    return build(value, precision, 0, error);
}

// The node is only read and stays the caller's.
QVariant variantFromNode(plist_t node, QString* error)
{
    return read(node, 0, error);
}

} // namespace PropertyList::detail
