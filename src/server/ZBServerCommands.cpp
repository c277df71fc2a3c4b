/*
 * Finds the function for a command's name and holds the handlers of the small commands. A caller
 * passes the name and the kind of reply wanted to the lookup, gets a function pointer or null, and
 * runs it on its reply map. A page's HTML is filled in by the document page code, while quitting
 * and the rebuilds are posted to the application's thread and leave the reply as it came.
 */
#include "server/ZBServer.h"

#include "documents/palettes/ZBPaletteAnalyser.h"
#include "fileurls/zibUtils.h"
#include "foundation/SystemInfo.h"
#include "platform/threads/PerformOnThread.h"
#include "server/ZBServerImages.h"
#include "server/ZBServerLists.h"
#include "server/ZBServerResults.h"
#include "serverhtml/ZBDocumentPage.h"

#include <QCoreApplication>

namespace {

struct CommandRow {
    const char16_t* name;
    ZBServerCommand run;
    ZBServerCommand runToSerialise = nullptr;   // none: run
};

// Compared exactly, in this order; the first equal name runs.
constexpr CommandRow kCommands[] = {
    {u"lq", &ZBServerResults::doQuery},
    {u"quit", &ZBServer::quit},
    {u"ping", &ZBServer::ping},
    {u"resultsList", &ZBServerResults::resultsList, &ZBServerResults::resultsListToSerialise},
    {u"messages", &ZBServerResults::messages},
    {u"refreshSearch", &ZBServerResults::refreshSearch},
    {u"tagsList", &ZBServerLists::tagsList},
    {u"spotlightList", &ZBServerLists::spotlightList},
    {u"paletteList", &ZBServerLists::paletteList},
    {u"sizeList", &ZBServerLists::sizeList},
    {u"ratingList", &ZBServerLists::ratingList},
    {u"locationsList", &ZBServerLists::locationsList},
    {u"fileTypesList", &ZBServerLists::fileTypesList},
    {u"dochtml", &ZBServer::docHTML},
    {u"image", &ZBServerImages::image},
    {u"docClick", &ZBServerImages::docClick},
    {u"actionRebuildColours", &ZBServer::actionRebuildColours},
    {u"actionRebuildSpotlightIndices", &ZBServer::actionRebuildSpotlightIndices},
};

} // namespace

// Null for a name not in the table, so the result has to be checked before it is called. The
// second function is taken only when the reply is to be serialised and the row has one:
// "resultsList" then gives resultsListToSerialise, while "ping" gives its ordinary function for
// either use.
ZBServerCommand ZBServer::commandNamed(const QString& name, ReplyUse use)
{
    for (const CommandRow& row : kCommands) {
        if (name == QStringView(row.name))
            return use == ReplyUse::Serialised && row.runToSerialise ? row.runToSerialise : row.run;
    }
    return nullptr;
}

void ZBServer::quit(QVariantMap& /*reply*/)
{
    // Queued: the application's loop runs the shut-down, which waits for this thread.
    if (QCoreApplication* app = QCoreApplication::instance())
        QMetaObject::invokeMethod(app, &QCoreApplication::quit, Qt::QueuedConnection);
}

void ZBServer::ping(QVariantMap& /*reply*/) {}

void ZBServer::docHTML(QVariantMap& reply)
{
    ZBDocumentPage::docHTML(reply);
}

void ZBServer::actionRebuildColours(QVariantMap& /*reply*/)
{
    rebuildColours();
}

void ZBServer::actionRebuildSpotlightIndices(QVariantMap& /*reply*/)
{
    rebuildSpotlightIndices();
}

void ZBServer::rebuildColours()
{
    // The modifier keys can be read only on the main thread; the pass starts its own thread.
    performOnThread(QCoreApplication::instance(), [] {
        // Read when the posted call runs, not when the command arrived, so the key has to be down
        // at that later moment.
        if (IsOptionKeyDown())
            ZBPaletteAnalyser::startNewThreadClearingPalettes();
        else
            ZBPaletteAnalyser::startNewThreadAnalysingPalettes(false);
    }, Wait::No);
}

void ZBServer::rebuildSpotlightIndices()
{
    // Does not wait for the rebuild, so the reply tells nothing of its outcome.
    performOnThread(QCoreApplication::instance(), [] { zibUtils::rebuildAllSpotlightDBs(); }, Wait::No);
}
