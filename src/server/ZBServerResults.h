#pragma once

// The commands that serve the results wheel and keep windows current: one page of results as
// reply items ("resultsList"), the change messages since a time ("messages"), throwing a search
// away so that it runs again ("refreshSearch") and the web query ("lq").
//
// Threads: the server thread, one command at a time.

#include "server/ZBServerReplies.h"

#include "documents/ZBDoc.h"

#include <optional>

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
void messages(ZBServerReply& args);
void refreshSearch(ZBServerReply& args);
void doQuery(ZBServerReply& args);
void startQuery(ZBServerReply& args);

// The same over an engine already looked up.
void resultsListHeader(ZBServerReply& args, const ZBBreloSearchEngine& engine, int32_t clientType);
void resultsList(ZBServerReply& args, const ZBBreloSearchEngine& engine, int32_t clientType,
                 std::optional<qint64> numD, std::optional<qint64> start);
void messages(ZBServerReply& args, const ZBBreloSearchEngine& engine, std::optional<double> since);

// The reply item of one result.
ZBReplyItem resultItem(ZBDoc& doc, const ZBSearchState& state, int32_t clientType);
// A folder that shows the standard folder icon is drawn with its type's icon, not a thumbnail.
bool shouldUseIconForThumb(ZBDoc& doc);
QString documentThumbURL(ZBDoc& doc);

} // namespace ZBServerResults
