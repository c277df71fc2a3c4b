// A page of results: its documents' facts read once, then either made into reply items (maps, for
// whoever reads the reply) or written straight into the reply's binary property list. Made into
// maps, a page of a few hundred items cost about as much as its documents' facts did: each item a
// map of a dozen entries, built, walked once by the writer and freed.

#include "server/ZBServerResults.h"

#include "foundation/ClientCodes.h"
#include "foundation/NSArrayRusksAdditions.h"
#include "platform/plist/BinaryPlistObjects.h"
#include "server/ZBServerLists.h"
#include "tags/ZBTagName.h"

#include <QVarLengthArray>

#include <algorithm>
#include <vector>

namespace ZBServerResults {

using namespace ZBServerReplies;

namespace {

// An entry of a result's reply item: its key and the fact it tells, one of the three kinds an item
// holds. A text that is null, a list that is empty and a real that must be positive but is not
// leave the entry out.
struct ItemEntry {
    QString key;
    QString ItemFacts::*text = nullptr;
    double ItemFacts::*real = nullptr;
    QStringList ItemFacts::*texts = nullptr;
    bool onlyPositive = false;
    // A text no two items of a page share (each result is a file of its own): written without
    // being looked for among the page's texts.
    bool unique = false;

    bool isIn(const ItemFacts& item) const
    {
        if (text)
            return !(item.*text).isNull();
        if (texts)
            return !(item.*texts).isEmpty();
        return !onlyPositive || item.*real > 0;
    }
    QVariant value(const ItemFacts& item) const
    {
        return text ? QVariant(item.*text) : texts ? QVariant(item.*texts) : QVariant(item.*real);
    }
    qint64 write(PropertyList::BinaryObjects& objects, const ItemFacts& item) const
    {
        if (text)
            return unique ? objects.uniqueText(item.*text) : objects.text(item.*text);
        if (real)
            return objects.real(item.*real);
        QVarLengthArray<qint64, 16> numbers;
        for (const QString& one : item.*texts)
            numbers.append(objects.text(one));
        return objects.array(numbers);
    }
};

ItemEntry textEntry(const char* key, QString ItemFacts::*text, bool unique = false)
{
    return ItemEntry{QString::fromLatin1(key), text, nullptr, nullptr, false, unique};
}
ItemEntry realEntry(const char* key, double ItemFacts::*real, bool onlyPositive = false)
{
    return ItemEntry{QString::fromLatin1(key), nullptr, real, nullptr, onlyPositive, false};
}
ItemEntry textsEntry(const char* key, QStringList ItemFacts::*texts)
{
    return ItemEntry{QString::fromLatin1(key), nullptr, nullptr, texts, false, false};
}

// In the order a property-list dictionary keeps its keys (by UTF-16 code unit), which is the order
// a page is written in.
const std::vector<ItemEntry>& itemEntries()
{
    static const std::vector<ItemEntry> sEntries{
        textEntry("containingDocPath", &ItemFacts::containingDocPath),
        textEntry("count", &ItemFacts::count),
        realEntry("fileSize", &ItemFacts::fileSize),
        realEntry("height", &ItemFacts::height),
        textEntry("iURL", &ItemFacts::imageURL),
        textEntry("iconURL", &ItemFacts::iconURL),
        textsEntry("keywords", &ItemFacts::keywords),
        textEntry("path", &ItemFacts::path, true),
        realEntry("rating", &ItemFacts::rating, true),
        textsEntry("tags", &ItemFacts::tags),
        textEntry("title", &ItemFacts::title),
        textEntry("url", &ItemFacts::url),
        textEntry("viewerSuffix", &ItemFacts::viewerSuffix),
        textEntry("viewerURL", &ItemFacts::viewerURL),
        realEntry("width", &ItemFacts::width),
    };
    return sEntries;
}

const QString kDocImageURL = QStringLiteral("di/doc");

QStringList displayStrings(const ZBTagNameList& tags)
{
    return tags.isEmpty() ? QStringList() : ZBTagName::displayStringsForTagNames(tags);
}

// Documents without a path still need a unique "path" in a reply; only the server thread counts.
qint64 sNotFoundCounter = 0;

// The page's items as the binary writer meets them: each item's entries in key order, every key
// and value through the writer's shared texts, exactly as the item maps would be written.
class PageItems final : public PropertyList::ObjectSource {
public:
    explicit PageItems(PageFacts facts)
        : _texts(std::move(facts.texts))
        , _facts(std::move(facts.items))
    {
    }

    qsizetype objectCount() const override
    {
        qsizetype count = 1;
        for (const ItemFacts& item : _facts)
            count += objectsOf(item);
        return count;
    }

    // Items differ little in their entries: the first tells, without a pass over the page before
    // it is written, how wide its references will be.
    qsizetype likelyObjectCount() const override
    {
        return 1 + (_facts.empty() ? 0 : qsizetype(_facts.size()) * objectsOf(_facts.front()));
    }

    qint64 writeObjects(PropertyList::BinaryObjects& objects) const override
    {
        const std::vector<ItemEntry>& entries = itemEntries();
        // Each key is a text written once; its number is kept rather than looked up for every item.
        std::vector<qint64> keyNumbers(entries.size(), -1);
        std::vector<qint64> keys(entries.size());
        std::vector<qint64> values(entries.size());
        std::vector<qint64> items;
        items.reserve(_facts.size());
        for (const ItemFacts& item : _facts) {
            size_t count = 0;
            for (size_t at = 0; at < entries.size(); ++at) {
                if (!entries[at].isIn(item))
                    continue;
                // The key before its value, as the writer walks a map.
                if (keyNumbers[at] < 0)
                    keyNumbers[at] = objects.text(entries[at].key);
                keys[count] = keyNumbers[at];
                values[count++] = entries[at].write(objects, item);
            }
            const qint64 written =
                objects.dictionary(std::span(keys).first(count), std::span(values).first(count));
            if (written < 0)
                return -1;
            items.push_back(written);
        }
        return objects.array(items);
    }

private:
    // An item map counts itself, each key and each value; a list value counts its texts too.
    static qsizetype objectsOf(const ItemFacts& item)
    {
        qsizetype count = 1;
        for (const ItemEntry& entry : itemEntries()) {
            if (entry.isIn(item))
                count += 2 + (entry.texts ? (item.*entry.texts).size() : 0);
        }
        return count;
    }

    // The facts' texts lie in it: it goes after them.
    const ZBPageTexts _texts;
    const std::vector<ItemFacts> _facts;
};

} // namespace

ItemFactsReader::ItemFactsReader(const ZBSearchState& state, int32_t clientType, ZBPageTexts* texts)
    : _state(state)
    , _clientType(clientType)
    , _texts(texts)
    , _tagsPrefix(kept(serverString(QStringLiteral("ZBDescriptionTags"))))
    , _noTags(joined(_tagsPrefix, QStringLiteral("none")))
{
}

QString ItemFactsReader::kept(const QString& text) const
{
    return _texts ? _texts->keep(text) : text;
}

QString ItemFactsReader::joined(const QString& first, const QString& second) const
{
    return _texts ? _texts->keepJoined(first, second) : first + second;
}

QStringList ItemFactsReader::keptAll(const QStringList& texts) const
{
    if (!_texts || texts.isEmpty())
        return texts;
    QStringList copies;
    copies.reserve(texts.size());
    for (const QString& text : texts)
        copies.append(_texts->keep(text));
    return copies;
}

ItemFacts ItemFactsReader::read(ZBDoc& doc, const ZBResultFact& cached) const
{
    ItemFacts item;
    item.imageURL = kDocImageURL;
    const QString title = doc.fsDisplayName();
    item.title = title.isNull() ? QStringLiteral("") : kept(title);
    item.rating = std::max(0.0, double(cached.rating));
    item.iconURL = shouldUseIconForThumb(doc) ? ZBServerLists::imageURLForUTI(doc.fileType()) : QStringLiteral("image");
    if (_clientType == kIPhoneClient) {
        const bool asText = doc.renderAsTextOnIPhone();
        item.viewerURL = asText ? QStringLiteral("dl") : QStringLiteral("di/html");
        item.viewerSuffix = asText ? QStringLiteral(".txt") : QStringLiteral(".html");
    }
    // The tags are read once, so "count" and "tags" tell of the same tags however the cache changes.
    const QStringList tags = displayStrings(cached.userTags);
    item.tags = keptAll(tags);
    const QString tagsText = tags.isEmpty() ? QString() : tagFormattedStringOld(tags);
    // Most items have no tags: they share one text, which the page's writer then finds at once.
    item.count = tagsText.isEmpty() ? _noTags : joined(_tagsPrefix, tagsText);

    const QString path = doc.filePath();
    item.path = kept(path.isEmpty() ? QStringLiteral("not found: ") + QString::number(sNotFoundCounter++) : path);
    item.fileSize = doc.fileSize();
    const QSizeF size = doc.imageSize();
    item.width = std::max(0.0, size.width());
    item.height = std::max(0.0, size.height());
    item.keywords = keptAll(displayStrings(cached.keywords));
    if (!path.isEmpty() && doc.isDirectory())
        item.url = kept(QStringLiteral("q?cmd=resultsList&") + _state.searchStateWithNewContstraintFolders({path})->urlFormattedQuery());
    if (const QString message = doc.containingDocPath(); !message.isNull())
        item.containingDocPath = kept(message);
    return item;
}

namespace {

std::vector<ItemFacts> readPageInto(const ZBDocList& results, Page page, const ZBSearchState& state, int32_t clientType,
                                    ZBPageTexts* texts)
{
    const ZBDocList docs = results.mid(page.first, page.size);
    // Each attribute cache's lock taken once for the page, not once per fact of every item.
    const std::vector<ZBResultFact> cached = readResultFacts(docs, kFactUserTags | kFactKeywords | kFactRating);
    const ItemFactsReader reader(state, clientType, texts);
    std::vector<ItemFacts> facts;
    facts.reserve(cached.size());
    for (qsizetype index = 0; index < docs.size(); ++index)
        facts.push_back(reader.read(*docs[index], cached[size_t(index)]));
    return facts;
}

// What a page's texts most likely take: a name and a path each, with room to spare.
constexpr qsizetype kLikelyUnitsPerItem = 128;

} // namespace

std::vector<ItemFacts> readPage(const ZBDocList& results, Page page, const ZBSearchState& state, int32_t clientType)
{
    return readPageInto(results, page, state, clientType, nullptr);
}

PageFacts readPageToWrite(const ZBDocList& results, Page page, const ZBSearchState& state, int32_t clientType)
{
    PageFacts facts{ZBPageTexts(page.size * kLikelyUnitsPerItem), {}};
    facts.items = readPageInto(results, page, state, clientType, &facts.texts);
    return facts;
}

ZBReplyItem resultItem(const ItemFacts& facts)
{
    ZBReplyItem item;
    for (const ItemEntry& entry : itemEntries()) {
        if (entry.isIn(facts))
            item.insert(entry.key, entry.value(facts));
    }
    return item;
}

QVariant pageItemsToWrite(PageFacts facts)
{
    return QVariant::fromValue<PropertyList::ObjectSourceRef>(std::make_shared<PageItems>(std::move(facts)));
}

} // namespace ZBServerResults
