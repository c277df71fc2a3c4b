// The commands as the command table runs them: the reply's engine and arguments looked up, then
// the work of ZBServerReplies.cpp and ZBServerResults.cpp.

#include "server/ZBServerResults.h"

#include "engines/ZBBreloSearchEngine.h"
#include "server/ZBServer.h"

#include <limits>

namespace ZBServerResults {

using namespace ZBServerReplies;

// The cast gives null both for no engine and for one of another kind, and either way the reply
// gets its "error", so callers need only test the pointer. Holding the result keeps the engine
// alive while the command works on it.
std::shared_ptr<ZBBreloSearchEngine> replyEngine(ZBServerReply& args)
{
    auto engine = std::dynamic_pointer_cast<ZBBreloSearchEngine>(ZBServer::searchEngine(args));
    if (!engine)
        args.insert(QStringLiteral("error"), QStringLiteral("the search could not be started"));
    return engine;
}

namespace {

// Any whole number is accepted: the page's own rules bound it.
std::optional<qint64> pageArg(ZBServerReply& args, const char* name)
{
    // pageFor later turns a negative "NumD" into the largest page and a negative "Start" into 0,
    // so neither has to be refused here.
    return ZBServer::integerArg(args, QString::fromLatin1(name), std::numeric_limits<qint64>::min(),
                                std::numeric_limits<qint64>::max());
}

} // namespace

} // namespace ZBServerResults

bool ZBServerReplies::setupStandardArgs(ZBServerReply& args, const QString& pageName)
{
    const auto engine = ZBServerResults::replyEngine(args);
    if (engine)
        setupStandardArgs(args, pageName, *engine, ZBServer::clientType(args));
    return bool(engine);
}

namespace ZBServerResults {

namespace {

template <typename Page>
void runResultsList(ZBServerReply& args, Page page)
{
    const std::optional<qint64> numD = pageArg(args, "NumD");
    const std::optional<qint64> start = pageArg(args, "Start");
    // Tested after both arguments and before the engine lookup, so a request with a bad number
    // starts no search.
    if (args.contains(QStringLiteral("error")))
        return;
    if (const auto engine = replyEngine(args))
        page(args, *engine, ZBServer::clientType(args), numD, start);
}

} // namespace

void resultsList(ZBServerReply& args)
{
    // An overloaded name cannot be passed as a template argument by itself, hence the lambda.
    // Called with five arguments, it picks the overload that builds the page, not this function
    // again.
    runResultsList(args, [](auto&&... pageArgs) { resultsList(pageArgs...); });
}

void resultsListToSerialise(ZBServerReply& args)
{
    runResultsList(args, [](auto&&... pageArgs) { resultsListToSerialise(pageArgs...); });
}

void messages(ZBServerReply& args)
{
    // The bounds are the whole finite range. An absent "since" stays empty, and the overload
    // called below then starts from its default age.
    const std::optional<double> since = ZBServer::realArg(args, QStringLiteral("since"),
                                                          std::numeric_limits<double>::lowest(),
                                                          std::numeric_limits<double>::max());
    if (args.contains(QStringLiteral("error")))
        return;
    if (const auto engine = replyEngine(args))
        messages(args, *engine, since);
}

void refreshSearch(ZBServerReply& args)
{
    const auto engine = replyEngine(args);
    // The reply already carries the error.
    if (!engine)
        return;
    // Must come before the lookup at the end, which could otherwise find this same engine again.
    // The local pointer keeps the old engine alive until the return.
    engine->refreshSearch();
    args.insert(QStringLiteral("refreshSearch"), QStringLiteral("done"));
    // The engine was marked invalid, so this lookup makes and starts a new one for the same search.
    ZBServer::searchEngine(args);
}

void startQuery(ZBServerReply& args)
{
    // The lookup is the whole work. The engine is not needed here, and a failure shows as "error"
    // in the reply.
    replyEngine(args);
}

void doQuery(ZBServerReply& args)
{
    const auto engine = replyEngine(args);
    if (!engine)
        return;
    const int32_t clientType = ZBServer::clientType(args);
    // Sets up an empty "categoriesDict" and no category follows, so organizeCategories below finds
    // nothing to order and the reply goes out without a "categoriesList".
    setupStandardArgs(args, QStringLiteral("Results"), *engine, clientType);
    args.insert(QStringLiteral("searchState"), searchStateDescription(*engine->searchState()));
    args.insert(QStringLiteral("currentURL"), args.value(QStringLiteral("query")));
    organizeCategories(args);
}

} // namespace ZBServerResults
