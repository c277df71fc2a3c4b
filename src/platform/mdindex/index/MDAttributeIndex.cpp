/*
 * Maintains an inverted index: each distinct pair of attribute and element gets a dense integer
 * key, and a block lists, per key, the places of the items that have it. A block is either built
 * whole by Builder or adjusted for one item by update, and both draw keys from the same table,
 * guarded by _keysLock. Blocks are sorted by key and places ascend within a posting; the binary
 * searches in update depend on both orders.
 */
#include "platform/mdindex/index/MDAttributeIndex.h"

#include "platform/mdindex/index/MDAttributeIds.h"

#include <algorithm>
#include <cstring>

namespace {

// Past this many the cache of shared values starts again: lists of keywords can be as many as
// the items, and each entry holds its value.
constexpr qsizetype kKnownLimit = 65536;

QString keyText(MDAttributeId attribute, const MDValue& element)
{
    // The attribute takes two UTF-16 units, low half first (0x10005 gives 0x0005, 0x0001), and the
    // type takes one. This fixed-width prefix keeps equal contents under different attributes or
    // types apart.
    QString key;
    key.append(QChar(char16_t(attribute & 0xffff))).append(QChar(char16_t(attribute >> 16)));
    key.append(QChar(char16_t(element.type())));
    if (element.isText())
        return key.append(element.texts().front().original());
    // Every comparison reads a number through number(), so equal numbers of a type are one element.
    const double number = element.number();
    // Four 16-bit units carry the eight bytes of the double unchanged, with no loss from
    // formatting.
    char16_t units[sizeof number / 2];
    std::memcpy(units, &number, sizeof number);
    return key.append(QStringView(units, qsizetype(std::size(units))));
}

template <typename Keys>
bool contains(const Keys& keys, quint32 key)
{
    return std::binary_search(keys.begin(), keys.end(), key);
}

} // namespace

const std::vector<bool>& MDAttributeIndex::indexedAttributes()
{
    static const std::vector<bool> indexed = [] {
        const MDAttributeIds& ids = MDAttributeIds::get();
        MDAttributeRegistry& registry = MDAttributeRegistry::shared();
        const MDAttributeId kept[] = {ids.contentTypeTree,
                                      ids.contentType,
                                      ids.kind,
                                      ids.supportFileType,
                                      ids.keywords,
                                      registry.idFor(u"kXVUserTags"),
                                      registry.idFor(u"kMDItemXVUserTags"),
                                      registry.idFor(u"kMDItemStarRating")};
        // The table ends at the largest indexed id, so an attribute beyond it must be
        // range-checked before the lookup, as build does.
        std::vector<bool> made(*std::max_element(std::begin(kept), std::end(kept)) + 1, false);
        for (const MDAttributeId id : kept)
            made[id] = true;
        return made;
    }();
    return indexed;
}

MDAttributeIndex::MDAttributeIndex() = default;

quint32 MDAttributeIndex::keyFor(MDAttributeId attribute, const MDValue& element)
{
    const QString text = keyText(attribute, element);
    // One lock covers both the search and the insertion; otherwise two threads could give the same
    // element different keys.
    std::lock_guard guard(_keysLock);
    const auto found = _keys.constFind(text);
    if (found != _keys.constEnd())
        return found.value();
    // The key is the element's position in _elements, which is how elementOf finds it again.
    const auto key = quint32(_elements.size());
    _keys.insert(text, key);
    _elements.push_back(element);
    return key;
}

MDValue MDAttributeIndex::elementOf(quint32 key)
{
    std::lock_guard guard(_keysLock);
    // The element is returned by value, so the caller holds no reference into a container that
    // another thread may be extending.
    return _elements[key];
}

MDAttributeIndex::Keys MDAttributeIndex::keysOf(MDAttributeId attribute, const MDValue& value)
{
    Keys keys;
    if (!value.isText()) {
        keys.push_back(keyFor(attribute, value));
        return keys;
    }
    for (const MDTextForms& forms : value.texts())
        keys.push_back(keyFor(attribute, MDValue::text(forms)));
    // Texts that repeat within one value must yield one key: 7, 8, 7 becomes 7, 8. The sorted
    // result also serves the binary search in contains.
    std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    return keys;
}

void MDAttributeIndex::keysOf(MDAttributeId attribute, const MDValue* value, Keys& keys, KnownKeys& known)
{
    keys.clear();
    if (!value)
        return;
    const void* shared = value->sharedBlock();
    if (!shared) {
        keys = keysOf(attribute, *value);
        return;
    }
    // The attribute is part of the cache id because the same shared block yields different keys
    // under different attributes.
    const QPair<const void*, MDAttributeId> id{shared, attribute};
    if (const auto found = known.constFind(id); found != known.constEnd()) {
        // Into the caller's room: a load passes here for every item.
        keys.assign(found->keys.begin(), found->keys.end());
        return;
    }
    if (known.size() >= kKnownLimit)
        known.clear();
    keys = keysOf(attribute, *value);
    // The value is stored beside its keys because the entry is found by the block's address, which
    // must not come to stand for another value.
    known.insert(id, Known{*value, keys});
}

void MDAttributeIndex::update(Block& block, quint16 place, const MDItemValues* before, const MDItemValues* after)
{
    const std::vector<bool>& indexed = indexedAttributes();
    for (MDAttributeId attribute = 0; attribute < indexed.size(); ++attribute) {
        if (!indexed[attribute])
            continue;
        // These buffers and _known are members used without the lock, so updates on one index must
        // not overlap.
        Keys& old = _before;
        Keys& now = _after;
        // A null before stands for an item being added and a null after for one being removed;
        // either gives an empty key list.
        keysOf(attribute, before ? before->value(attribute) : nullptr, old, _known);
        keysOf(attribute, after ? after->value(attribute) : nullptr, now, _known);
        if (old == now)
            continue;
        // Only differences touch the block: going from keys 3, 7 to 7, 9 takes the place out of 3,
        // adds it to 9 and leaves 7 alone.
        for (const quint32 key : old) {
            if (contains(now, key))
                continue;
            const auto posting = std::lower_bound(block.begin(), block.end(), key,
                                                  [](const Posting& p, quint32 k) { return p.key < k; });
            if (posting == block.end() || posting->key != key)
                continue;
            std::vector<quint16>& places = posting->places;
            const auto at = std::lower_bound(places.begin(), places.end(), place);
            if (at != places.end() && *at == place)
                places.erase(at);
            // Dropping an emptied posting keeps the block free of keys that no item has.
            if (places.empty())
                block.erase(posting);
        }
        for (const quint32 key : now) {
            if (contains(old, key))
                continue;
            auto posting = std::lower_bound(block.begin(), block.end(), key,
                                            [](const Posting& p, quint32 k) { return p.key < k; });
            if (posting == block.end() || posting->key != key)
                posting = block.insert(posting, Posting{attribute, key, elementOf(key), {}});
            std::vector<quint16>& places = posting->places;
            // Nothing here checks for an existing entry, so before must match what the block
            // already records, or the place would be listed twice.
            places.insert(std::lower_bound(places.begin(), places.end(), place), place);
        }
    }
}

quint32 MDAttributeIndex::Builder::numberKey(MDAttributeId attribute, const MDValue& number)
{
    // Equal numbers of a type are one element (keyText).
    const double value = number.number();
    quint64 bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    // The attribute sits above the low eight bits that hold the type: attribute 5 with type value
    // 2 gives 1282. A hit here avoids building the key text and taking the lock.
    const std::pair<quint64, quint64> id{bits, quint64(attribute) << 8 | quint64(number.type())};
    if (const auto found = _numberKeys.constFind(id); found != _numberKeys.constEnd())
        return *found;
    const quint32 key = _index.keyFor(attribute, number);
    _numberKeys.insert(id, key);
    return key;
}

MDAttributeIndex::Block MDAttributeIndex::Builder::build(std::span<const MDItemValues* const> valuesByPlace)
{
    const std::vector<bool>& indexed = indexedAttributes();
    Block block;
    for (size_t place = 0; place < valuesByPlace.size(); ++place) {
        const MDItemValues* values = valuesByPlace[place];
        // A null entry adds no postings but still uses up its number, so later items keep their
        // places.
        if (!values)
            continue;
        // An item's own attributes, a dozen or so, rather than a look for each indexed one.
        const std::span<const MDAttributeId> attributes = values->attributes();
        for (size_t i = 0; i < attributes.size(); ++i) {
            const MDAttributeId attribute = attributes[i];
            if (attribute >= indexed.size() || !indexed[attribute])
                continue;
            // values() runs parallel to attributes(), so the same index serves both.
            const MDValue& value = values->values()[i];
            if (value.isText())
                _index.keysOf(attribute, &value, _keys, _known);
            else
                _keys.assign(1, numberKey(attribute, value));
            for (const quint32 key : _keys) {
                // A block holds a few dozen elements: each key's posting is found by a look in a
                // table by key rather than by sorting every key and place of the block.
                if (key >= _postingOf.size())
                    _postingOf.resize(key + 1, kNoPosting);
                // The reference is taken after the resize, which could have moved the table.
                quint32& at = _postingOf[key];
                if (at == kNoPosting) {
                    at = quint32(block.size());
                    block.push_back(Posting{attribute, key, _index.elementOf(key), {}});
                }
                // Places come in ascending order.
                block[at].places.push_back(quint16(place));
            }
        }
    }
    // The table outlives this call, so the entries used are reset; a stale one would point the
    // next build at a wrong position. Resetting just these avoids sweeping a table as long as the
    // largest key seen.
    for (const Posting& posting : block)
        _postingOf[posting.key] = kNoPosting;
    // Sorting waits until the end because _postingOf holds positions in order of first appearance:
    // if key 12 came before key 4, sorting earlier would swap them under the table.
    std::sort(block.begin(), block.end(), [](const Posting& a, const Posting& b) { return a.key < b.key; });
    return block;
}
