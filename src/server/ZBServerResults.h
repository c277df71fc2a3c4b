#pragma once

// The commands that serve the results wheel and keep windows current: one page of results as
// reply items ("resultsList"), the change messages since a time ("messages"), throwing a search
// away so that it runs again ("refreshSearch") and the web query ("lq").
//
// Threads: the server thread, one command at a time.

#include "server/ZBServerPageTexts.h"
#include "server/ZBServerReplies.h"

#include "documents/ZBDoc.h"
#include "engines/ZBResultFacts.h"

#include <optional>
#include <vector>

namespace ZBServerResults {

inline constexpr int kDefaultPageSize = 30;
inline constexpr int kMaxPageSize = 5000;
// How far back a poll without "since" looks.
inline constexpr double kDefaultMessageAge = 60.0;

// The page asked for by "NumD" and "Start" (absent: nullopt) over count results.
struct Page {
    qsizetype first = 0;
    qsizetype size = 0;
};
Page pageFor(std::optional<qint64> numD, std::optional<qint64> start, qsizetype count);

// The engine of the reply's search and client type; null, with the reply's "error" saying so, when
// none can be made.
std::shared_ptr<ZBBreloSearchEngine> replyEngine(ZBServerReply& args);

// The reply commands, each reading "query" and "clientType" of the reply.
void resultsList(ZBServerReply& args);
// "resultsList" for a reply the server serialises at once: its page's items are left for the
// binary property-list writer to write straight from the documents' facts (the same bytes as the
// item maps), so the reply holds them only for that writer.
void resultsListToSerialise(ZBServerReply& args);
void messages(ZBServerReply& args);
void refreshSearch(ZBServerReply& args);
void doQuery(ZBServerReply& args);
void startQuery(ZBServerReply& args);

// The same over an engine already looked up.
void resultsListHeader(ZBServerReply& args, const ZBBreloSearchEngine& engine, int32_t clientType);
void resultsList(ZBServerReply& args, const ZBBreloSearchEngine& engine, int32_t clientType,
                 std::optional<qint64> numD, std::optional<qint64> start);
void resultsListToSerialise(ZBServerReply& args, const ZBBreloSearchEngine& engine, int32_t clientType,
                            std::optional<qint64> numD, std::optional<qint64> start);
void messages(ZBServerReply& args, const ZBBreloSearchEngine& engine, std::optional<double> since);

// The facts of one result as its reply item tells them. Read for a page to be written, its texts
// lie in that page's storage (PageFacts) and live no longer than it.
struct ItemFacts {
    QString title;
    double rating = 0;   // 0: none
    QString imageURL;
    QString iconURL;
    QString viewerURL;   // null except for phone clients
    QString viewerSuffix;
    QString count;       // the tags as one line
    QString path;
    double fileSize = 0;
    double width = 0;
    double height = 0;
    QStringList tags;
    QStringList keywords;
    QString url;         // null except for folders
    QString containingDocPath;   // null except for a part of a mail message: the message file
};

// Reads results' facts; what every item of a page shares is looked up once, and what the
// attribute caches hold of the page's documents (tags, keywords, rating) is handed in, read for
// the whole page at once. Given storage of the page's own, the facts' texts are copies kept there
// and live as long as it does; without, they share the documents' own.
class ItemFactsReader {
public:
    ItemFactsReader(const ZBSearchState& state, int32_t clientType, ZBPageTexts* texts = nullptr);
    ItemFacts read(ZBDoc& doc, const ZBResultFact& cached) const;

private:
    QString kept(const QString& text) const;
    QString joined(const QString& first, const QString& second) const;
    QStringList keptAll(const QStringList& texts) const;

    const ZBSearchState& _state;
    const int32_t _clientType;
    ZBPageTexts* const _texts;
    const QString _tagsPrefix;
    const QString _noTags;   // the count of an item without tags
};

std::vector<ItemFacts> readPage(const ZBDocList& results, Page page, const ZBSearchState& state, int32_t clientType);

// A page's facts whose texts lie in the page's own storage, which goes with them.
struct PageFacts {
    ZBPageTexts texts;
    std::vector<ItemFacts> items;
};
PageFacts readPageToWrite(const ZBDocList& results, Page page, const ZBSearchState& state, int32_t clientType);

// The reply item of one result.
ZBReplyItem resultItem(const ItemFacts& facts);
// A page's items as a value only the binary property-list writer takes, which it writes straight
// from the facts, byte for byte as the list of their item maps.
QVariant pageItemsToWrite(PageFacts facts);
// The results a window shows first, at rest at the start of a search's first page.
inline constexpr qsizetype kPrefetchedThumbnails = 32;
// The thumbnails of a search's first results rendered ahead for this program's windows, once their
// first page is made: they show these first, and ask for them only after the lists asked for
// beside the page. Folders show icons, not thumbnails. Nothing for other clients.
void prefetchFirstThumbnails(const ZBDocList& results, int32_t clientType);

// A folder that shows the standard folder icon is drawn with its type's icon, not a thumbnail.
bool shouldUseIconForThumb(ZBDoc& doc);
QString documentThumbURL(ZBDoc& doc);

} // namespace ZBServerResults
