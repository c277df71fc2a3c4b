// MDIndex::evaluate: a query over one published table, on the caller's thread with no lock held.
// Comparisons on the attributes the table indexes by value are answered a block at a time from
// its postings; the rest read the columns beside the block where they hold all the query reads
// of an item, and the items' own values only where they do not.

#include "platform/mdindex/index/MDIndexEvaluate.h"

#include "platform/mdindex/index/MDIndexPrivate.h"

#include "platform/mdindex/index/MDAttributeIds.h"
#include "platform/mdindex/query/MDQuery.h"
#include "platform/threads/PagedIn.h"
#include "platform/threads/ParallelFor.h"

#include <array>
#include <bit>

namespace {

using Bits = std::array<quint64, MDItemTable::kChunkSize / 64>;

// How far ahead the walk asks for memory: an item's values, the array they point to, and the
// blocks of the texts the query reads with their characters. Each level needs the one before it
// already loaded, so each asks a few items nearer.
constexpr size_t kValuesAhead = 20;
constexpr size_t kArrayAhead = 15;
constexpr size_t kBlockAhead = 10;
// An item's reference count: a scope reads the item beside it, a few candidates ahead; a hit only
// counts it, in a loop that does little else, so many hits ahead.
constexpr size_t kItemAhead = 4;
constexpr size_t kHitAhead = 32;

// The forms of texts the query compares on an attribute, directly or through `*`, one bit each.
using FormSet = quint8;

// How the query reads the texts of one attribute: the forms it compares, and what each comparison
// needs a text to hold (MDQuery::charactersNeeded), so the walk asks ahead only for the texts
// some comparison may still match.
struct TextsCompared {
    FormSet forms = 0;
    std::vector<quint64> needs;

    bool worthReading(const MDValue& value) const
    {
        const quint64 held = value.characterSet();
        return std::any_of(needs.begin(), needs.end(), [held](quint64 need) { return (held & need) == need; });
    }
};

TextsCompared textsCompared(const MDQuery& query, MDAttributeId attribute)
{
    TextsCompared compared;
    for (int k = 0; k < query.comparisonCount(); ++k) {
        const std::optional<MDAttributeId> read = query.comparisonAttribute(k);
        if (!(read ? *read == attribute : query.searchesWithAnyAttribute(attribute)))
            continue;
        // A comparison of presence reads a list's block too.
        compared.needs.push_back(query.charactersNeeded(k));
        if (query.comparesText(k))
            compared.forms |= FormSet(1u << unsigned(query.textForm(k)));
    }
    return compared;
}

// Asks for the block of a text or list. A text's characters follow its block, the distinct forms
// back to back, so the lines after it are asked for at once: the original form begins on the
// next one, the folded and stripped ones further on. Nothing is read from the block here: a read
// would wait for it. Always inlined: GCC takes a call that only asks for memory as one without
// effect and drops it.
[[gnu::always_inline]] inline void askForBlock(const MDValue& value, const TextsCompared& compared)
{
    const char* block = static_cast<const char*>(value.sharedBlock());
    if (!block || !compared.worthReading(value))
        return;
    const FormSet forms = compared.forms;
    __builtin_prefetch(block);
    if (value.type() != MDValue::Type::Text || !forms)
        return;
    __builtin_prefetch(block + 64);
    if (forms != 1u << unsigned(MDTextForm::Original))
        __builtin_prefetch(block + 128);
}

// Asks for an item's reference count, which lies just before the item in its block (inlined for
// the same reason).
[[gnu::always_inline]] inline void askForItem(const MDItemRef& item)
{
    __builtin_prefetch(reinterpret_cast<const char*>(item.get()) - 16, 1);
}

// Whether items of a folder lie in the scopes. Items of one folder share their folder's string,
// so the answer for the previous folder is reused while the walk stays in it.
class ScopeTest {
public:
    explicit ScopeTest(const QStringList& scopes)
    {
        for (const QString& scope : scopes)
            _scopes.append(MDExclusions::normalized(scope));
        // Every folder is below "/": a scope of the whole disk (the query of all images) reads
        // no item's folder.
        if (_scopes.contains(u"/"_qs))
            _scopes.clear();
    }

    bool isEverything() const { return _scopes.isEmpty(); }

    bool contains(const QString& folder)
    {
        if (folder.constData() == _lastFolder)
            return _lastAnswer;
        _lastFolder = folder.constData();
        _lastAnswer = std::any_of(_scopes.begin(), _scopes.end(),
                                  [&](const QString& scope) { return MDPathEqualsOrIsBelow(folder, scope); });
        return _lastAnswer;
    }

private:
    QStringList _scopes;
    const QChar* _lastFolder = nullptr;
    bool _lastAnswer = false;
};

// The query's comparisons on indexed attributes, answered per block: each distinct element is
// tested once per query (its answer remembered by key), then its places are set.
class IndexedAnswers {
public:
    IndexedAnswers(const MDQuery& query, double now)
        : _query(query), _now(now), _indexed(MDAttributeIndex::indexedAttributes())
    {
        const int count = query.comparisonCount();
        _bits.resize(size_t(count));
        _bitPointers.assign(size_t(count), nullptr);
        _memo.resize(size_t(count));
        _readers.resize(_indexed.size());
        for (int k = 0; k < count; ++k) {
            const std::optional<MDAttributeId> attribute = query.comparisonAttribute(k);
            bool answered = !attribute;   // `*` always gets bits, empty when it searches nothing indexed
            for (MDAttributeId id = 0; id < _indexed.size(); ++id) {
                if (_indexed[id] && (attribute ? *attribute == id : query.searchesWithAnyAttribute(id))) {
                    _readers[id].push_back(k);
                    answered = true;
                }
            }
            if (answered)
                _bitPointers[size_t(k)] = _bits[size_t(k)].data();
        }
        _known.indexedAttributes = &_indexed;
        _known.bits = _bitPointers.data();
    }

    // Sets the bits for the items of one block.
    void load(const MDAttributeIndex::Block& block)
    {
        for (Bits& bits : _bits)
            bits.fill(0);
        for (const MDAttributeIndex::Posting& posting : block) {
            if (posting.attribute >= _readers.size())
                continue;
            for (const int k : _readers[posting.attribute]) {
                if (!holds(k, posting))
                    continue;
                Bits& bits = _bits[size_t(k)];
                for (const quint16 place : posting.places)
                    bits[place / 64] |= quint64(1) << (place % 64);
            }
        }
    }

    const MDQueryKnown& at(size_t place)
    {
        _known.position = place;
        return _known;
    }
    // What the bits of the block say, for all its places at once.
    const MDQueryKnown& block() const { return _known; }

private:
    bool holds(int k, const MDAttributeIndex::Posting& posting)
    {
        std::vector<qint8>& memo = _memo[size_t(k)];
        if (posting.key >= memo.size())
            memo.resize(posting.key + 1, -1);
        qint8& answer = memo[posting.key];
        if (answer < 0)
            answer = _query.holdsForValue(k, posting.element, _now) ? 1 : 0;
        return answer != 0;
    }

    const MDQuery& _query;
    const double _now;
    const std::vector<bool>& _indexed;
    std::vector<std::vector<int>> _readers;   // by attribute: the comparisons that read it
    std::vector<Bits> _bits;                  // by comparison
    std::vector<const quint64*> _bitPointers; // by comparison; null where not answered here
    std::vector<std::vector<qint8>> _memo;    // by comparison, then key: -1 not yet asked
    MDQueryKnown _known;
};

// Reads an item's values from the columns beside its block instead of from the item: for an item
// holding nothing the query reads outside the columns and the attribute index, the columns give
// all the query would find in the item.
class ColumnReader {
public:
    ColumnReader(const MDQuery& query, bool wantsPath)
        : _usable(!wantsPath)
    {
        const std::vector<bool>& indexed = MDAttributeIndex::indexedAttributes();
        for (const MDAttributeId attribute : query.attributesRead()) {
            if (attribute < indexed.size() && indexed[attribute])
                continue;
            const int column = MDScanColumns::columnOf(attribute);
            if (column < 0) {
                _elsewhere |= MDScanColumns::heldBit(attribute);
                continue;
            }
            _ids[_count] = attribute;
            _columns[_count] = size_t(column);
            // A search reads texts: their blocks and characters are worth asking for ahead.
            _texts[_count] = textsCompared(query, attribute);
            ++_count;
        }
    }

    bool covers(const MDScanColumns& columns, size_t place) const
    {
        return _usable && (columns.held(place) & _elsewhere) == 0;
    }

    MDValuesView view(const MDScanColumns& columns, size_t place)
    {
        size_t found = 0;
        for (size_t i = 0; i < _count; ++i) {
            if (const MDValue* value = columns.value(_columns[i], place)) {
                _foundIds[found] = _ids[i];
                _foundValues[found] = value;
                ++found;
            }
        }
        return {std::span<const MDAttributeId>(_foundIds.data(), found), _foundValues.data()};
    }

    // Asks for the texts of the place some candidates after the j-th.
    void ahead(const MDScanColumns& columns, const std::vector<quint16>& candidates, size_t j) const
    {
        if (j + kBlockAhead >= candidates.size())
            return;
        for (size_t i = 0; i < _count; ++i) {
            if (!_texts[i].forms)
                continue;
            if (const MDValue* value = columns.value(_columns[i], candidates[j + kBlockAhead]))
                askForBlock(*value, _texts[i]);
        }
    }

private:
    const bool _usable;
    quint64 _elsewhere = 0;   // MDScanColumns::heldBit()s of the attributes read outside both
    size_t _count = 0;
    std::array<MDAttributeId, MDScanColumns::kColumns> _ids{};   // ascending, as attributesRead() gives them
    std::array<size_t, MDScanColumns::kColumns> _columns{};
    std::array<TextsCompared, MDScanColumns::kColumns> _texts{};
    std::array<MDAttributeId, MDScanColumns::kColumns> _foundIds{};
    std::array<const MDValue*, MDScanColumns::kColumns> _foundValues{};
};

// The attributes outside the attribute index and the columns whose texts the query compares, with
// how it compares them, for the walk to ask for ahead: a search spends its time waiting for the
// item's text, not comparing it.
std::vector<std::pair<MDAttributeId, TextsCompared>> textsRead(const MDQuery& query)
{
    const std::vector<bool>& indexed = MDAttributeIndex::indexedAttributes();
    std::vector<std::pair<MDAttributeId, TextsCompared>> read;
    for (const MDAttributeId attribute : query.attributesRead()) {
        if ((attribute >= indexed.size() || !indexed[attribute]) && MDScanColumns::columnOf(attribute) < 0) {
            if (TextsCompared compared = textsCompared(query, attribute); compared.forms)
                read.emplace_back(attribute, std::move(compared));
        }
    }
    return read;
}

// Asks ahead for the memory of the items read whole.
class Prefetcher {
public:
    Prefetcher(const MDQuery& query, bool readsValues)
        : _readsValues(readsValues), _texts(readsValues ? textsRead(query) : std::vector<std::pair<MDAttributeId, TextsCompared>>())
    {
    }

    // Asks for the memory of the candidates some places after the j-th.
    void ahead(const MDItemTable::Slot* entries, const std::vector<quint16>& candidates, size_t j) const
    {
        if (!_readsValues)
            return;
        if (const MDItemValues* v = valuesAt(entries, candidates, j + kValuesAhead))
            __builtin_prefetch(v);
        if (const MDItemValues* v = valuesAt(entries, candidates, j + kArrayAhead))
            __builtin_prefetch(v->values().data());
        if (const MDItemValues* v = valuesAt(entries, candidates, j + kBlockAhead)) {
            for (const auto& [id, compared] : _texts) {
                if (const MDValue* value = v->value(id))
                    askForBlock(*value, compared);
            }
        }
    }

private:
    static const MDItemValues* valuesAt(const MDItemTable::Slot* entries, const std::vector<quint16>& candidates,
                                        size_t j)
    {
        return j < candidates.size() ? entries[candidates[j]].values.get() : nullptr;
    }

    const bool _readsValues;
    const std::vector<std::pair<MDAttributeId, TextsCompared>> _texts;
};

// The hits of one block: its slots, and where its places begin in the list of every block's.
struct BlockHits {
    const MDItemTable::Slot* entries;
    size_t first, count;
};
// Blocks whose hits are counted by one helper at a time.
constexpr qsizetype kCountedBlocks = 8;
// Fewer hits than this are counted on the caller's thread alone: waking helpers costs more than
// the counts (a tag's few thousand images spread over every block took twice as long on helpers).
constexpr size_t kHitsForHelpers = 16384;

// The items of the hits, in order. A hit costs a count on its item's reference, in memory of its
// own that the walk never read: for a query most items match (every image) counting them one
// after another was most of the evaluation, so helpers count them too, each asking some counts
// ahead. The array is paged in at once, its pages are not faulted in one by one as it is filled.
std::vector<MDItemRef> itemsOf(const std::vector<BlockHits>& blocks, const std::vector<quint16>& places)
{
    std::vector<MDItemRef> items;
    items.reserve(places.size());
    PagedIn::forWriting(items.data(), places.size() * sizeof(MDItemRef));
    items.resize(places.size());
    const qsizetype span = places.size() < kHitsForHelpers ? qsizetype(blocks.size()) : kCountedBlocks;
    ParallelFor::run(qsizetype(blocks.size()), span, [&](qsizetype from, qsizetype to) {
        for (qsizetype b = from; b < to; ++b) {
            const auto [entries, first, count] = blocks[size_t(b)];
            const size_t end = first + count;
            for (size_t h = first; h < std::min(end, first + kHitAhead); ++h)
                askForItem(entries[places[h]].item);
            for (size_t h = first; h < end; ++h) {
                if (h + kHitAhead < end)
                    askForItem(entries[places[h + kHitAhead]].item);
                items[h] = entries[places[h]].item;
            }
        }
    });
    return items;
}

} // namespace

MDQueryResult MDIndex::evaluate(const MDQuery& query, const QStringList& scopes, qsizetype maxCount, double now) const
{
    return MDEvaluateTable(*d->table.snapshot(), query, scopes, maxCount, now);
}

MDQueryResult MDEvaluateTable(const MDItemTable::Snapshot& table, const MDQuery& query, const QStringList& scopes,
                              qsizetype maxCount, double now)
{
    MDQueryResult result;
    result.generation = table.generation;
    // Paths are not kept among the values; the few queries naming kMDItemPath get a copy with it.
    const bool wantsPath = query.text().contains(u"kMDItemPath");
    const MDAttributeId pathId = MDAttributeIds::get().path;
    const bool readsValues = wantsPath || !query.readsOnly(MDAttributeIndex::indexedAttributes());
    static const MDItemValues noValues;
    ScopeTest scope(scopes);
    IndexedAnswers answers(query, now);
    ColumnReader columnReader(query, wantsPath);
    const Prefetcher prefetcher(query, readsValues);
    // Room for every hit at once: growing the array page by page, and copying it each time it
    // doubles, cost more than the walk for a query that most items match. Untouched room costs
    // no memory. The slots stay put while the caller holds the table.
    const size_t room = maxCount > 0 ? std::min(table.count, size_t(maxCount)) : table.count;
    std::vector<quint16> found;
    found.reserve(room);
    std::vector<BlockHits> foundIn;
    // The candidates split by where their values are read, each list with its own asking ahead:
    // asking for an item's memory that is never read only slows the others down.
    std::vector<quint16> candidates, fromColumns, fromItems, hits;
    Bits maybe{}, yes{};
    for (std::vector<quint16>* list : {&candidates, &fromColumns, &fromItems, &hits})
        list->reserve(MDItemTable::kChunkSize);
    for (const auto& chunk : table.chunks) {
        answers.load(chunk->index);
        const MDItemTable::Slot* entries = chunk->entries.data();
        const MDScanColumns& columns = chunk->columns;
        // The places whose item what the index knows does not rule out: only those are read.
        candidates.clear();
        fromColumns.clear();
        fromItems.clear();
        hits.clear();
        // Ruled out and ruled in 64 places at a time: most queries rule out nearly every item on
        // the index's bits alone, a kind or type test rules every item in or out, and asking item
        // by item walked the query's tree once for each of them.
        const size_t places = chunk->entries.size();
        query.decideWords(answers.block(), (places + 63) / 64, yes.data(), maybe.data());
        const auto isSure = [&yes](size_t i) { return (yes[i / 64] >> (i % 64) & 1) != 0; };
        for (size_t word = 0; word * 64 < places; ++word) {
            for (quint64 left = maybe[word]; left; left &= left - 1) {
                const size_t i = word * 64 + size_t(std::countr_zero(left));
                if (i >= places)
                    break;
                if (!entries[i].item)
                    continue;
                candidates.push_back(quint16(i));
                if (!isSure(i))
                    (readsValues && columnReader.covers(columns, i) ? fromColumns : fromItems).push_back(quint16(i));
            }
        }
        size_t nextColumn = 0, nextItem = 0;
        for (size_t j = 0; j < candidates.size(); ++j) {
            const size_t i = candidates[j];
            const bool sure = isSure(i);
            const bool readsColumns = !sure && nextColumn < fromColumns.size() && fromColumns[nextColumn] == i;
            if (readsColumns)
                columnReader.ahead(columns, fromColumns, nextColumn++);
            else if (!sure)
                prefetcher.ahead(entries, fromItems, nextItem++);
            const MDItemTable::Slot& slot = entries[i];
            const MDItemRef& item = slot.item;
            if (!scope.isEverything()) {
                // The scope reads the item's folder, beside its reference count.
                if (j + kItemAhead < candidates.size())
                    askForItem(entries[candidates[j + kItemAhead]].item);
                if (!scope.contains(item->folder()))
                    continue;
            }
            bool matched;
            if (sure) {
                matched = true;
            } else if (readsColumns) {
                matched = query.matches(columnReader.view(columns, i), now, answers.at(i));
            } else if (wantsPath) {
                MDItemValues withPath = *slot.values;
                withPath.set(pathId, MDValue::text(item->path()));
                matched = query.matches(withPath, now, answers.at(i));
            } else {
                matched = query.matches(readsValues ? *slot.values : noValues, now, answers.at(i));
            }
            if (matched)
                hits.push_back(quint16(i));
        }
        const size_t wanted = maxCount > 0 ? std::min(hits.size(), size_t(maxCount) - found.size()) : hits.size();
        if (wanted > 0)
            foundIn.push_back(BlockHits{entries, found.size(), wanted});
        found.insert(found.end(), hits.begin(), hits.begin() + qsizetype(wanted));
        if (maxCount > 0 && qsizetype(found.size()) >= maxCount)
            break;
    }
    result.items = itemsOf(foundIn, found);
    return result;
}
