#pragma once

// The in-process query server that every pane of every browser window talks to. It has no socket:
// a transport hands it a relative URI on the server thread and it answers with bytes (a property
// list, an image or an HTML page). The URI grammar is ZBServerURI, the query-argument grammar
// ZBServerQuery; a command fills a reply dictionary in place.
//
// Threads: initialzeServerState, runServerOnThread and shutDownServer on the main thread; every
// command on the server thread, one at a time; valueForArg, clientType and defaultServerPrefs on
// any thread. getServer and serverThread are set once on the main thread before any request.

#include "engines/ZBSearchEngine.h"
#include "requests/ZBThreadQueue.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QVariantMap>

#include <cstdint>
#include <functional>
#include <optional>

class QThread;
class ZBGenerateHTML;

// A command of the table: reads "query" (the text after "q?") and "clientType" of the reply and
// adds its answer to it.
using ZBServerCommand = void (*)(QVariantMap& reply);

class ZBServer : public QObject, public ZBRequestHandler {
    Q_OBJECT
public:
    // The longest argument of an image, download or page request: a path of the path tree's most
    // bytes, every byte escaped ("%xx"), with room for the image's kind and size before and after.
    static constexpr qsizetype kMaxFileArgumentLength = 3 * 4095 + 64;

    // --- Life cycle (main thread) ---------------------------------------------------------------
    // The one-time start-up of the lower subsystems: the index with its live updater, the path
    // tree and its event stream (started on a thread of their own, see handleRequest), documents,
    // tags, file-type groups, the master query of all images, the engine caches with their culls,
    // the thumbnail queue. Later calls do nothing.
    // The process-wide links these stand on are wired before (app/LibraryWiring.h).
    static void initialzeServerState();
    // Makes the singleton and the server thread and starts it; later calls do nothing.
    static void runServerOnThread();
    // Stops the server and the lower subsystems: sets gIsTerminating, saves the stored palettes,
    // ends the server thread's loop after its current request, stops the engines, the attribute
    // and master queries and the event stream, then waits up to 20 s for gThreadCount to reach 0.
    static void shutDownServer();
    // The singleton (living on the server thread), or null before runServerOnThread.
    static ZBServer* getServer();
    static QThread* serverThread();

    // The shared library's registered defaults (keys beginning "ZB"), which the application lays
    // its own beneath. A new map each call; no side effects.
    static QVariantMap defaultServerPrefs();

    // --- Grammar and dispatch (server thread) ---------------------------------------------------
    // The answer to a relative URI; empty data for a URI the grammar does not know.
    static QByteArray dataForURI(const QString& uri);
    // The reply to a query text as a binary property list. A query the argument grammar refuses,
    // or whose command is missing or unknown, gets a reply with an "error" text and runs nothing.
    // A reply that cannot be serialised becomes the XML property list {"query", "error"}.
    static QByteArray dictData(const QString& query, const QString& uri, int32_t clientType);
    // dictData's two steps: the reply its command makes (or the refusal), which may hold parts only
    // the binary writer takes and so is for replyData alone; then that reply as the bytes sent.
    static QVariantMap replyToSerialise(const QString& query, int32_t clientType);
    static QByteArray replyData(const QVariantMap& reply);
    // Runs the command named by "cmd" in the reply's "query"; a missing or unknown command leaves
    // the reply unchanged.
    static void doServerRequest(QVariantMap& reply);
    // Whether a command's reply is read as it is, or only serialised at once: a command may then
    // leave parts of it that only the binary property-list writer takes.
    enum class ReplyUse { Read, Serialised };
    // The command of a name (compared exactly) for that use of its reply, or null.
    static ZBServerCommand commandNamed(const QString& name, ReplyUse use = ReplyUse::Read);
    static QByteArray imageAtPath(const QString& path, int32_t clientType);
    static QByteArray htmlForDoc(const QString& path, int32_t clientType);
    // The web pages' generator, made on first use; its pages run their queries on this server.
    static const ZBGenerateHTML& htmlGenerator();

    // --- For the commands (any thread) ----------------------------------------------------------
    // The argument's unescaped value from a query text, or null.
    static QString valueForArg(const QString& name, const QString& query);
    // The reply's client type; kVoskClient (and a line in the log) when it is missing or 0.
    static int32_t clientType(const QVariantMap& reply);
    // The engine of the reply's search state and client type, shared by every pane that shows that
    // search (a new one starts its search at once); null when no engine can be made.
    static ZBSearchEngineRef searchEngine(const QVariantMap& reply);
    // A whole-number argument of the reply's query within [min, max]. Absent or an unfilled
    // placeholder: nothing. Malformed or out of range: nothing, and the reply's "error" says why.
    static std::optional<qint64> integerArg(QVariantMap& reply, const QString& name, qint64 min, qint64 max);
    static std::optional<double> realArg(QVariantMap& reply, const QString& name, double min, double max);

    // --- Commands of this file's own -----------------------------------------------------------
    static void quit(QVariantMap& reply);
    static void ping(QVariantMap& reply);
    static void actionRebuildColours(QVariantMap& reply);
    static void actionRebuildSpotlightIndices(QVariantMap& reply);
    static void rebuildColours();
    static void rebuildSpotlightIndices();
    // "dochtml": the page of a document the index holds (ZBDocumentPage).
    static void docHTML(QVariantMap& reply);

    // --- The in-process entry (server thread) ---------------------------------------------------
    // Answers the request's full URL, stores the answer as its data (empty for a URI nobody knows,
    // or when answering failed) and hands it back to its queue, which ends it here and hands the
    // next one over. Every request is handed back: the in-process queue waits for it before it
    // launches the next. A request that arrives while the index loads its store is answered once
    // it has loaded; one still waiting when the program terminates gets empty data.
    void handleRequest(const ZBQueueRequestRef& request) override;
    // Test seam: what handleRequest waits for before it answers (false: no answer). Default: the
    // index's load (DocumentIndex::waitUntilLoaded). Null restores the default.
    static void setAnswersWaitFor(std::function<bool()> ready);

private:
    ZBServer() = default;
};
