#include "SearchStateFixture.h"

#include "documents/DocumentsFixture.h"
#include "documents/ZBDoc.h"
#include "documents/ZBDocCache.h"
#include "search/ZBSearchState.h"
#include "xelvar/Xelvar.h"

#include <QDir>
#include <QUrl>

// The state's tests asked of real documents: files in the test home, tags written through the tag
// store, facts read by the documents from the file and the index.

namespace {

using namespace DocumentsTest;

class DocFilters : public SearchStateTest {
protected:
    static void SetUpTestSuite()
    {
        makeImage(homePath("Filter/beach.jpg"), QSize(8, 6));
        makeImage(homePath("Filter/wide.png"), QSize(40, 10));
        makeImage(homePath("Filter/Sub/deep.jpg"), QSize(6, 6));
        makeFile(homePath("Filter/notes.txt"), "sea notes");
        makeFile(homePath("Filter/.Trash-1000/files/gone.jpg"), "x");
        ASSERT_FALSE(Xelvar::setUserTags(QStringList{"Beach", "sun"}, homePath("Filter/beach.jpg")).has_value());
        ASSERT_FALSE(Xelvar::setUserTags(QStringList{"Kelpie"}, homePath("Filter/wide.png")).has_value());
        touchBy(homePath("Filter/wide.png"), -10 * 86400);
        // A window that ends now ends at the first test, strictly: keep the new files out of its
        // last second.
        for (const char* name : {"beach.jpg", "Sub/deep.jpg", "notes.txt"})
            touchBy(homePath(QString("Filter/") + name), -120);
        ASSERT_TRUE(startDocuments());
        ASSERT_TRUE(waitUntilIndexed(homePath("Filter/notes.txt")));
        // Once the tag cache runs over a master query (another test set one up), the tags reach
        // it some time after the index took them; and the index reads the touched files again.
        ASSERT_TRUE(waitUntilUserTagsCached(homePath("Filter/beach.jpg"), 2));
        ASSERT_TRUE(waitUntilUserTagsCached(homePath("Filter/wide.png"), 1));
    }

    // The fixture's names (relative to "Filter/") whose documents pass, in a fixed order.
    static QStringList passing(const QString& url, bool forIndexResults = false)
    {
        const ZBSearchStateRef state = ZBSearchState::searchStateWithURLQuery(url);
        QStringList names;
        for (const char* name : {"beach.jpg", "wide.png", "Sub/deep.jpg", "notes.txt", ".Trash-1000/files/gone.jpg"}) {
            const ZBDocRef doc = ZBDocCache::docAtPath(homePath(QString("Filter/") + name));
            if (!doc)
                ADD_FAILURE() << "no document for " << name;
            else if (forIndexResults ? state->docPassesMDQuery(*doc) : passesWalk(*state, *doc, name))
                names.append(name);
        }
        return names;
    }

    // A walk hands over the path it built: it must get the answer the document's own path gets.
    static bool passesWalk(const ZBSearchState& state, ZBDoc& doc, const char* name)
    {
        const bool passes = state.docPasses(doc);
        EXPECT_EQ(state.docPasses(doc, doc.filePath()), passes) << name;
        return passes;
    }

    static QString folder(const QString& relative)
    {
        return QString::fromUtf8(QUrl::toPercentEncoding(homePath(relative), "/"));
    }
};

TEST_F(DocFilters, AFolderWalkChecksEverythingButSizes)
{
    const QString in = "con=" + folder("Filter") + "&";
    const struct {
        QString url;
        QStringList passes;
    } cases[] = {
        {in, {"beach.jpg", "wide.png", "Sub/deep.jpg", "notes.txt"}},   // never the trash
        {in + "wt=beach&", {"beach.jpg"}},
        {in + "wt=BEACH,kelpie&", {}},
        {in + "ex=KELPIE&", {"beach.jpg", "Sub/deep.jpg", "notes.txt"}},
        {in + "tagged=1&", {"beach.jpg", "wide.png"}},
        {in + "notags=1&", {"Sub/deep.jpg", "notes.txt"}},
        {in + "uti=tree_public.image&SaveStateKey_FileUTIsToExclude=public.png&", {"beach.jpg", "Sub/deep.jpg"}},
        {in + "uti=public.plain-text&", {"notes.txt"}},
        {in + "search=w&", {"wide.png"}},          // one letter: the name begins with it
        {in + "search=DEEP&", {"Sub/deep.jpg"}},
        {in + "c=0&m=0&search=kelpie&", {}},       // names only
        {in + "c=0&search=kelpie&", {"wide.png"}},   // metadata: tags too
        {in + "ts=5&", {"beach.jpg", "Sub/deep.jpg", "notes.txt"}},
        {in + "ts=20&te=5&", {"wide.png"}},
        {in + "sz=a3t5&", {"beach.jpg", "wide.png", "Sub/deep.jpg", "notes.txt"}},
        {"con=" + folder("Filter") + "&fi=1&", {"beach.jpg", "wide.png", "notes.txt"}},
        {"con=" + folder("Filter/Sub") + "&", {"Sub/deep.jpg"}},
        {"fl=" + folder("Filter/wide.png") + "," + folder("Filter/notes.txt") + "&", {"wide.png", "notes.txt"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(passing(c.url), c.passes) << c.url.toStdString();
}

TEST_F(DocFilters, IndexResultsAreCheckedForSizesFilesAndShallowListings)
{
    const QStringList all{"beach.jpg", "wide.png", "Sub/deep.jpg", "notes.txt", ".Trash-1000/files/gone.jpg"};
    const struct {
        QString url;
        QStringList passes;
        bool filtered;   // whether the engine must ask at all (it skips the filter otherwise)
    } cases[] = {
        // What the index query said already is not asked again.
        {"wt=nothing&uti=public.plain-text&", all, false},
        {"sz=a3t5&", {"wide.png"}, true},                   // a text file has no pixel size
        {"sz=a0.9t1.1&", {"Sub/deep.jpg"}, true},
        {"sz=a0.9t5,s0t0.0003&", {"beach.jpg", "Sub/deep.jpg"}, true},   // every filter must pass
        {"fl=" + folder("Filter/wide.png") + "&", {"wide.png"}, true},
        {"con=" + folder("Filter") + "&fi=1&", {"beach.jpg", "wide.png", "notes.txt"}, true},
        {"con=" + folder("Filter") + "&fi=1&deep=1&", all, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(passing(c.url, true), c.passes) << c.url.toStdString();
        EXPECT_EQ(ZBSearchState::searchStateWithURLQuery(c.url)->needsDocFilterAfterMDQuery(), c.filtered)
            << c.url.toStdString();
    }
}

} // namespace
