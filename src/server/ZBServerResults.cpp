#include "server/ZBServerResults.h"

#include "changelog/ZBMessageLog.h"
#include "engines/ZBBreloSearchEngine.h"
#include "foundation/ClientCodes.h"
#include "images/ZBImageUtils.h"
#include "server/ZBServerImages.h"
#include "server/ZBServerLists.h"

#include <QUrl>

namespace ZBServerResults {

using namespace ZBServerReplies;

namespace {

const QString kDocID = QString::fromLatin1(kDocCategory.ID);

QString percentEscaped(const QString& text, const QByteArray& keep = QByteArray())
{
    return QString::fromLatin1(QUrl::toPercentEncoding(text, keep));
}

QString typeIconURL(ZBDoc& doc)
{
    return ZBServerLists::imageURLForUTI(doc.fileType());
}

QString summaryFor(bool finished, qsizetype count, const QString& where)
{
    QString key = QStringLiteral("ZBSectionSummary_ResultsSection_");
    key += count == 0 ? QStringLiteral("NoDocs") : count == 1 ? QStringLiteral("OneDoc") : QStringLiteral("ManyDocs");
    if (!finished)
        key += QStringLiteral("_SoFar");
    return serverTemplate(key, QString::number(count), where);
}

enum class PageItemsAs { Maps, Written };

void resultsPage(ZBServerReply& args, const ZBBreloSearchEngine& engine, int32_t clientType,
                 std::optional<qint64> numD, std::optional<qint64> start, PageItemsAs itemsAs)
{
    // Whether the search is done is read before its results, so a page answered as done is one of
    // the finished results, never of those before a finish that came between the two reads.
    resultsListHeader(args, engine, clientType);
    // The engine hands out its results as a list of our own, so the page is read from one
    // consistent set however often the engine replaces it meanwhile.
    const ZBDocList results = engine.currentResults();
    const Page page = pageFor(numD, start, results.size());
    const ZBSearchState& state = *engine.searchState();
    if (page.first == 0)
        prefetchFirstThumbnails(results, clientType);
    // The summary says what the header says, even when the search finishes between the two reads.
    args.insert(QStringLiteral("sectionSummary"), summaryFor(args.value(QStringLiteral("searchdone")).toBool(),
                                                             results.size(), locationDisplayName(state)));
    args.insert(QStringLiteral("firstDoc"), QString::number(page.first));

    // A phone's page longer than a category holds is split by first letter, which reads the maps.
    const bool split = args.value(QStringLiteral("clientType")).toInt() == kIPhoneClient
        && page.size > kMaxItemsInPhoneCategory;
    if (itemsAs == PageItemsAs::Written && page.size > 0 && !split) {
        // What organizeCategories makes of the reply: the documents' category is the only one
        // with items, and keeps their order.
        ZBReplyCategory documents = category(kDocCategory);
        documents.insert(QStringLiteral("items"), pageItemsToWrite(readPageToWrite(results, page, state, clientType)));
        args.remove(QStringLiteral("categoriesDict"));
        args.insert(QStringLiteral("categoriesList"), QVariantList{documents});
        return;
    }
    const std::vector<ItemFacts> facts = readPage(results, page, state, clientType);
    QVariantList items;
    items.reserve(page.size);
    for (const ItemFacts& item : facts)
        items.append(resultItem(item));
    addItems(args, std::move(items), kDocID);
    organizeCategories(args);
}

} // namespace

Page pageFor(std::optional<qint64> numD, std::optional<qint64> start, qsizetype count)
{
    qint64 size = numD.value_or(kDefaultPageSize);
    if (size < 0 || size > kMaxPageSize)
        size = kMaxPageSize;
    size = std::min<qint64>(size, count);
    qint64 first = 0;
    if (start) {
        first = std::max<qint64>(*start, 0);
        // Compared without adding, so that any start a query can hold is safe.
        if (first >= count - size)
            first = count - size;
    }
    return Page{first, size};
}

void resultsListHeader(ZBServerReply& args, const ZBBreloSearchEngine& engine, int32_t clientType)
{
    setupStandardArgs(args, QStringLiteral("resultsList"), engine, clientType);
    args.insert(QStringLiteral("tabName"), QStringLiteral("docClick"));
    args.insert(QStringLiteral("mainCategoryID"), kDocID);
    addCategory(kDocCategory, args);
    addCategory(kMoreCategory, args);
}

void resultsList(ZBServerReply& args, const ZBBreloSearchEngine& engine, int32_t clientType,
                 std::optional<qint64> numD, std::optional<qint64> start)
{
    resultsPage(args, engine, clientType, numD, start, PageItemsAs::Maps);
}

void resultsListToSerialise(ZBServerReply& args, const ZBBreloSearchEngine& engine, int32_t clientType,
                            std::optional<qint64> numD, std::optional<qint64> start)
{
    resultsPage(args, engine, clientType, numD, start, PageItemsAs::Written);
}

void prefetchFirstThumbnails(const ZBDocList& results, int32_t clientType)
{
    if (clientType != kVoskClient || ZBServerImages::prefetchedThumbnailSize().isEmpty())
        return;
    QStringList paths;
    for (qsizetype index = 0; index < std::min(results.size(), kPrefetchedThumbnails); ++index) {
        ZBDoc& doc = *results[index];
        const QString path = doc.filePath();
        if (!path.isEmpty() && !doc.isDirectory())
            paths.append(path);
    }
    ZBServerImages::prefetchDocumentThumbnails(paths);
}

bool shouldUseIconForThumb(ZBDoc& doc)
{
    return doc.isDirectory() && ZBImageUtils::folderHasStandardIcon(doc.filePath());
}

QString documentThumbURL(ZBDoc& doc)
{
    if (shouldUseIconForThumb(doc))
        return typeIconURL(doc);
    const QString path = doc.filePath();
    return path.isEmpty() ? QString(QLatin1String("")) : QStringLiteral("di/doc") + percentEscaped(path, "/");
}

void messages(ZBServerReply& args, const ZBBreloSearchEngine& engine, std::optional<double> since)
{
    const double start = since.value_or(ZBMessageLog::currentTime() - kDefaultMessageAge);
    // The reply's time is fixed before the logs are read and every entry logged later is newer
    // than it, so an entry logged while this poll is answered comes with the next one, not never.
    const ZBMessagePoll poll = pollMessagesSince(engine.messages(), start);
    if (!poll.messages.isEmpty()) {
        QVariantList list;
        list.reserve(poll.messages.size());
        for (const ZBEngineMessage& message : poll.messages)
            list.append(message.dictionary());
        args.insert(QStringLiteral("messages"), list);
    }
    args.insert(QStringLiteral("messagesTill"), poll.time);
}

} // namespace ZBServerResults
