#include "server/ZBServerResults.h"

#include "changelog/ZBMessageLog.h"
#include "engines/ZBBreloSearchEngine.h"
#include "foundation/ClientCodes.h"
#include "images/ZBImageUtils.h"
#include "server/ZBServerLists.h"

#include <QUrl>

namespace ZBServerResults {

using namespace ZBServerReplies;

namespace {

const QString kDocID = QString::fromLatin1(kDocCategory.ID);

// Documents without a path still need a unique "path" in a reply; only the server thread counts.
qint64 sNotFoundCounter = 0;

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
    // The engine hands out its results as a list of our own, so the page is read from one
    // consistent set however often the engine replaces it meanwhile.
    const ZBDocList results = engine.currentResults();
    const Page page = pageFor(numD, start, results.size());

    resultsListHeader(args, engine, clientType);
    const ZBSearchState& state = *engine.searchState();
    // The summary says what the header says, even when the search finishes between the two reads.
    args.insert(QStringLiteral("sectionSummary"), summaryFor(args.value(QStringLiteral("searchdone")).toBool(),
                                                             results.size(), locationDisplayName(state)));
    args.insert(QStringLiteral("firstDoc"), QString::number(page.first));

    QVariantList items;
    items.reserve(page.size);
    for (qsizetype index = page.first; index < page.first + page.size; ++index)
        items.append(resultItem(*results[index], state, clientType));
    addItems(args, std::move(items), kDocID);
    organizeCategories(args);
}

ZBReplyItem resultItem(ZBDoc& doc, const ZBSearchState& state, int32_t clientType)
{
    ZBReplyItem item;
    const QString title = doc.fsDisplayName();
    item.insert(QStringLiteral("title"), title.isNull() ? QStringLiteral("") : title);
    const float rating = doc.ratingFromCache();
    if (rating > 0)
        item.insert(QStringLiteral("rating"), double(rating));
    item.insert(QStringLiteral("iURL"), QStringLiteral("di/doc"));
    item.insert(QStringLiteral("iconURL"),
                shouldUseIconForThumb(doc) ? typeIconURL(doc) : QStringLiteral("image"));
    if (clientType == kIPhoneClient) {
        const bool asText = doc.renderAsTextOnIPhone();
        item.insert(QStringLiteral("viewerURL"), asText ? QStringLiteral("dl") : QStringLiteral("di/html"));
        item.insert(QStringLiteral("viewerSuffix"), asText ? QStringLiteral(".txt") : QStringLiteral(".html"));
    }
    const QString tags = doc.tagsOfTypeUserEnteredAsString();
    item.insert(QStringLiteral("count"),
                serverString(QStringLiteral("ZBDescriptionTags")) + (tags.isEmpty() ? QStringLiteral("none") : tags));

    const QString path = doc.filePath();
    item.insert(QStringLiteral("path"),
                path.isEmpty() ? QStringLiteral("not found: ") + QString::number(sNotFoundCounter++) : path);
    item.insert(QStringLiteral("fileSize"), doc.fileSize());
    const QSizeF size = doc.imageSize();
    item.insert(QStringLiteral("width"), std::max(0.0, size.width()));
    item.insert(QStringLiteral("height"), std::max(0.0, size.height()));
    const QStringList userTags = doc.tagsOfTypeUserEnteredAsArrayofStrings();
    if (!userTags.isEmpty())
        item.insert(QStringLiteral("tags"), userTags);
    const QStringList keywords = doc.tagNamesOfTypeReadOnlyAsArrayofStrings();
    if (!keywords.isEmpty())
        item.insert(QStringLiteral("keywords"), keywords);
    if (!path.isEmpty() && doc.isDirectory())
        item.insert(QStringLiteral("url"), QStringLiteral("q?cmd=resultsList&") +
                                               state.searchStateWithNewContstraintFolders({path})->urlFormattedQuery());
    return item;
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
