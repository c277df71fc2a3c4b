#include "PaletteTestSupport.h"

#include "changelog/ZBEngineMessage.h"
#include "documents/DocumentsFixture.h"
#include "documents/ZBDocCache.h"
#include "documents/palettes/ZBPaletteCache.h"
#include "documents/palettes/ZBPaletteMatchingFiles.h"
#include "images/ZBPaletteAccumulator.h"
#include "platform/mdindex/queries/MetadataQuery.h"
#include "platform/plist/PropertyList.h"
#include "xelvar/Xelvar.h"

#include <gtest/gtest.h>

using namespace PaletteTest;
using DocumentsTest::waitFor;

// A pass over 20000 documents of which 500 need new palettes (the 401st at document 12251)
// reports every hundredth document from there on, each once, and nothing before.
TEST(ZBPaletteCacheTest, ProgressOfABusyPassFromThe401stPalette)
{
    const qsizetype total = 20000;
    QList<qsizetype> reports;
    qsizetype worked = 0;
    for (qsizetype done = 1; done <= total; ++done) {
        if (done > 11850 && worked < 500)
            ++worked;
        if (const qsizetype mark = ZBPaletteCache::progressToReport(done - 1, done, worked, total))
            reports.append(mark);
    }
    ASSERT_FALSE(reports.isEmpty());
    EXPECT_EQ(reports.first(), 12300);
    EXPECT_EQ(reports.last(), 19900) << "the end is reported by the pass itself";
    EXPECT_EQ(reports.size(), (19900 - 12300) / 100 + 1);
    EXPECT_EQ(ZBPaletteCache::progressToReport(0, 300, 400, total), 0) << "400 computed is still quiet";
    EXPECT_EQ(ZBPaletteCache::progressToReport(1200, 1250, 401, total), 0) << "each hundred once";
    // Several documents done at once on several threads: the last hundredth passed.
    EXPECT_EQ(ZBPaletteCache::progressToReport(1290, 1420, 401, total), 1400);
}

TEST(ZBPaletteCacheTest, StoreEntries)
{
    const QString folder = freshFolder(u"store"_qs);
    const QString path = folder + u"/x.png"_qs;
    DocumentsTest::makeFile(path, "not read");
    ZBPaletteCache::setPalette(QString(), path);
    ZBPaletteCache::setPalette(u"xs.5.t0b"_qs, QString());
    EXPECT_TRUE(ZBPaletteCache::paletteForPath(path).isNull()) << "nothing stored for an empty palette";
    ZBPaletteCache::setPalette(u"xs.5.t0b"_qs, path);
    ASSERT_TRUE(ZBPaletteCache::writeOutReadOnlyPalettes());
    ZBPaletteCache::removePaletteForPath(path);

    // When the store is read, values that are not text are left out, and so are the entries of
    // files that are gone and the colourless ones of documents that are not images.
    const PropertyList::DecodeResult stored = PropertyList::readFile(ZBPaletteCache::readOnlyStoredPath());
    ASSERT_TRUE(stored.ok());
    QVariantMap edited = stored.value.toMap();
    EXPECT_EQ(edited.value(path).toString(), u"xs.5.t0b"_qs);
    const QString unreadable = folder + u"/broken.png"_qs;
    const QString notes = folder + u"/notes.txt"_qs;
    const QString gone = folder + u"/gone.png"_qs;
    DocumentsTest::makeFile(unreadable, "not a picture");
    DocumentsTest::makeFile(notes, "words");
    const struct {
        QString path;
        QVariant value;
        bool kept;
    } entries[] = {
        {u"/elsewhere/y.png"_qs, 42, false},
        {unreadable, u"xs.t0b"_qs, true},
        {notes, u"xs.t0b"_qs, false},
        {folder, u"xs.t0b"_qs, false},
        {gone, u"xs.5.t0b"_qs, false},
    };
    for (const auto& entry : entries)
        edited.insert(entry.path, entry.value);
    ASSERT_TRUE(PropertyList::writeFile(ZBPaletteCache::readOnlyStoredPath(), edited));
    ZBPaletteCache::loadReadOnlyPalettes();
    EXPECT_EQ(ZBPaletteCache::paletteForPath(path), u"xs.5.t0b"_qs);
    for (const auto& entry : entries)
        EXPECT_EQ(ZBPaletteCache::paletteForPath(entry.path).isNull(), !entry.kept) << entry.path.toStdString();
    // The store on disk as the cache holds it, so a later load brings nothing of this test back.
    for (const QString& each : {path, unreadable})
        ZBPaletteCache::removePaletteForPath(each);
    EXPECT_TRUE(ZBPaletteCache::writeOutReadOnlyPalettes());
}

// A document takes the palette its query carries only when it has none yet.
TEST(ZBPaletteCacheTest, DocumentsTakeThePaletteTheQueryCarries)
{
    ASSERT_TRUE(start());
    const QString folder = freshFolder(u"carried"_qs);
    const QString fresh = folder + u"/fresh.png"_qs;
    const QString known = folder + u"/known.png"_qs;
    makeColouredImage(fresh, Qt::red);
    makeColouredImage(known, Qt::blue);
    ASSERT_FALSE(Xelvar::setString(u"xs.60."_qs + stampOf(fresh), kNembicPalette, fresh).has_value());
    ASSERT_FALSE(Xelvar::setString(u"xs.61."_qs + stampOf(known), kNembicPalette, known).has_value());
    ASSERT_TRUE(waitFor([&] {
        auto query = MetadataQuery::create(u"kNembicPalette == *"_qs);
        query->setSearchScope({folder});
        return query->execute(MetadataQuery::Mode::Synchronous, MetadataQuery::Updates::Once)
            && query->resultCount() == 2;
    }));
    auto query = MetadataQuery::create(u"kNembicPalette == *"_qs, {u"kNembicPalette"_qs});
    query->setSearchScope({folder});
    ASSERT_TRUE(query->execute(MetadataQuery::Mode::Synchronous, MetadataQuery::Updates::Once));
    ZBPaletteCache cache(false);
    for (qsizetype i = 0; i < query->resultCount(); ++i) {
        const ZBDocRef doc = ZBDocCache::docFromMDItem(query->resultAtIndex(i));
        if (doc->filePath() == known)
            doc->setPalette(std::make_shared<const ZBDocPalette>(*ZBDocPalette::initWithString(u"xs.7.t0b"_qs)));
        cache.setValueForDoc(*doc, *query, i);
        const int expected = doc->filePath() == known ? 7 : 60;
        EXPECT_EQ(doc->paletteIfCached()->rawColors()[0], expected) << doc->filePath().toStdString();
    }
}

// A pass brings every document whose palette no longer matches its file up to date and ends by
// reporting all documents done.
TEST(ZBPaletteCacheTest, APassRecomputesStalePalettes)
{
    ASSERT_TRUE(start());
    const QString path = freshFolder(u"stale"_qs) + u"/s.png"_qs;
    makeColouredImage(path, Qt::darkGreen);
    const ZBDocRef doc = ZBDocCache::docAtPath(path);
    ASSERT_TRUE(doc);
    EXPECT_LT(doc->palette()->rawColors()[0], 0) << "no palette stored yet";
    const qsizetype computed = ZBPaletteCache::runPalettePass();
    EXPECT_GE(computed, 1);
    EXPECT_GE(doc->palette()->rawColors()[0], 0);
    EXPECT_TRUE(storedPalette(path).endsWith(stampOf(path)));
    const QString total = QString::number(ZBDocCache::allDocs().size());
    const QStringList progress = DocumentsTest::loggedPaths(kEngineMessagePaletteProgress);
    ASSERT_FALSE(progress.isEmpty());
    EXPECT_EQ(progress.last(), total + u'_' + total);
    EXPECT_FALSE(doc->updatePalette()) << "its palette is current now";
}

namespace {

// Stores a palette of these colours on a new image file in the folder and gives its path.
QString fileWithPalette(const QString& folder, const QString& name, const QList<int>& colours)
{
    const QString path = folder + u'/' + name;
    makeColouredImage(path, Qt::black);
    QString text = u"xs."_qs;
    for (int colour : colours)
        text += QString::number(colour) + u'.';
    text += stampOf(path);
    EXPECT_FALSE(Xelvar::setString(text, kNembicPalette, path).has_value());
    return path;
}

} // namespace

// The colour filter of one to five chosen files against statistics in which every colour is held
// by a tenth of the documents: the more files, the fewer colours needed.
TEST(ZBPaletteCacheTest, SearchColoursOfOneToFiveChosenFiles)
{
    ASSERT_TRUE(start());
    QVariantList stats;
    for (int i = 0; i < 84; ++i)
        stats.append(0.1);
    stats.append(1000.0);
    ASSERT_TRUE(PropertyList::writeFile(ZBPaletteAccumulator::statsFilePath(), stats));
    const QString folder = freshFolder(u"chosen"_qs);
    QStringList files;
    for (int i = 0; i < 5; ++i)
        files.append(fileWithPalette(folder, QStringLiteral("f%1.png").arg(i), {5, 60, 7, 10, 20, 30}));
    struct Case {
        int files;
        bool close;
        QList<int> expected;
    };
    const Case cases[] = {
        {1, false, {5, 60, 7, 10}},     // 0.0001 < 0.0002
        {1, true, {5, 60, 7, 10, 20}},  // 0.00001 < 0.000014
        {2, false, {5, 60, 7}},         // 0.001 < 0.007
        {3, false, {5, 60}},            // 0.01 < 0.028
        {4, false, {5, 60}},
        {5, false, {5, 60}},
        {5, true, {5, 60, 7}},          // 0.001 < 0.00784
    };
    for (const Case& c : cases)
        EXPECT_EQ(ZBPaletteMatching::getSearchColors(files.mid(0, c.files), c.close), c.expected) << c.files << " " << c.close;
    EXPECT_TRUE(ZBPaletteMatching::getSearchColors({}, false).isEmpty());
}

TEST(ZBPaletteCacheTest, RepresentativePaletteAndLikenessTextOfChosenFiles)
{
    ASSERT_TRUE(start());
    const QString folder = freshFolder(u"chosen"_qs);
    const QString first = fileWithPalette(folder, u"a.png"_qs, {5, 60});
    const QString second = fileWithPalette(folder, u"b.png"_qs, {60, 7});
    EXPECT_EQ(ZBPaletteMatching::getRepresentedPalette({first, second}), (QList<int>{60, 5, 7}));
    EXPECT_EQ(ZBPaletteMatching::calculateXelvarPalleteInformationForPaths({first, second}), u"xs.60.5.7.txxxb"_qs);
    EXPECT_EQ(ZBPaletteMatching::calculateXelvarPalleteInformationForPaths({first}), storedPalette(first));
    EXPECT_TRUE(ZBPaletteMatching::calculateXelvarPalleteInformationForPaths({}).isNull());
}
