#pragma once

// Helpers of the engine tests: search states for folders of the test home, finished per-request
// searches and the names of their results.

#include "documents/DocumentsFixture.h"
#include "engines/ZBBreloSearchEngine.h"
#include "foundation/ClientCodes.h"

#include <QFileInfo>
#include <QUrl>

#include <atomic>
#include <functional>

namespace EngineTest {

class Nobody : public ZBSearchEngineClient {};

// Counts the finishes it is told of, on the thread it registered on; at the first it runs
// onFirstFinish, where a test may ask for the search again from inside the report.
class FinishCounter : public ZBSearchEngineClient {
public:
    void searchFinished(const ZBSearchEngineRef& engine) override
    {
        if (finished.fetch_add(1) == 0 && onFirstFinish)
            onFirstFinish(engine);
    }
    std::function<void(const ZBSearchEngineRef&)> onFirstFinish;
    std::atomic<int> finished{0};
};

// The escaped path of a folder of the test home, as a state's "con=" value.
inline QString folderArg(const QString& relative)
{
    return QString::fromUtf8(QUrl::toPercentEncoding(DocumentsTest::homePath(relative), "/"));
}

inline ZBSearchStateRef state(const QString& url)
{
    return ZBSearchState::searchStateWithURLQuery(url);
}

inline QStringList names(const ZBDocList& docs)
{
    QStringList names;
    for (const ZBDocRef& doc : docs)
        names.append(QFileInfo(doc->filePath()).fileName());
    return names;
}

// The engine of the state handed out for the client type, once finished; null when it did not
// finish in time.
inline std::shared_ptr<ZBBreloSearchEngine> finishedSearch(const QString& url, int32_t clientType = kVoskClient)
{
    auto engine = std::static_pointer_cast<ZBBreloSearchEngine>(
        ZBBreloSearchEngine::doSearch(state(url), std::make_shared<Nobody>(), clientType));
    if (!engine || !DocumentsTest::waitFor([&] { return engine->searchFinished(); }, std::chrono::seconds(60)))
        return nullptr;
    return engine;
}

} // namespace EngineTest
