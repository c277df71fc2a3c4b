/*
 * Runs the building pass, the clearing pass and the one-time removal of an older attribute over
 * real files and the shared index, then checks the user defaults, the stored palettes and the
 * statistics. The defaults and the index outlive a single test, so each test first sets or removes
 * the keys its outcome depends on. Passes run in the background and one excludes another, so a
 * test waits for one to end before it starts the next.
 */
#include "PaletteTestSupport.h"

#include "documents/DocumentsFixture.h"
#include "documents/palettes/ZBPaletteAnalyser.h"
#include "images/ZBDocPalette.h"
#include "images/ZBPaletteAccumulator.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/mdindex/index/MDIndex.h"
#include "platform/plist/PropertyList.h"
#include "platform/xattr/ExtendedAttributes.h"
#include "xelvar/Xelvar.h"

#include <QFile>

#include <gtest/gtest.h>

#include <cerrno>

using namespace PaletteTest;
using DocumentsTest::waitFor;

namespace {

const QString kVersion = u"PaletteVersionNumber"_qs;
const QString kStarted = u"PaletteVersionNumberBuildStarted"_qs;
const QString kLastDone = u"PaletteVersionLastDone"_qs;

UserDefaults& defaults()
{
    return UserDefaults::standardUserDefaults();
}

void setDefault(const QString& key, const QVariant& value)
{
    // An invalid QVariant removes the key, which lets a test state "never written" as a plain
    // value.
    if (value.isValid())
        defaults().setObject(value, key);
    else
        defaults().removeObjectForKey(key);
}

// The stamp is taken from the file at the time of the call, so a palette that ends in any other
// stamp does not count as current.
bool currentPaletteOn(const QString& path)
{
    const QString palette = storedPalette(path);
    const auto parsed = ZBDocPalette::initWithString(palette);
    return parsed && parsed->rawColors()[0] >= 0 && palette.endsWith(stampOf(path));
}

// Holds a start delay for one scope. The destructor puts back the zero delay that start() set,
// also when a failed ASSERT leaves the test early. Create it after start(), whose first call would
// overwrite the delay.
struct PassDelays {
    explicit PassDelays(std::chrono::milliseconds pass) { ZBPaletteAnalyser::setPassDelays(pass, std::chrono::milliseconds(0)); }
    ~PassDelays() { ZBPaletteAnalyser::setPassDelays(std::chrono::milliseconds(0), std::chrono::milliseconds(0)); }
};

} // namespace

// What a start of the full pass decides from the defaults. The started pass waits before its
// work, so the decision is seen alone; it is stopped before the next case.
TEST(ZBPaletteAnalyserPassesTest, StartDecisions)
{
    ASSERT_TRUE(start());
    PassDelays waitLong(std::chrono::hours(1));
    // version, started and lastDone are written to the three defaults keys before the call;
    // lastDoneAfter is what kLastDone must hold right after it, while the pass still waits.
    struct Case {
        const char* name;
        QVariant version, started;
        qint64 lastDone;
        bool doAll;
        bool starts;
        qint64 lastDoneAfter;
    };
    // "b" is the version the analyser takes as current, "a" stands for any other, and none leaves
    // the key absent.
    const QVariant b(u"b"_qs), a(u"a"_qs), none;
    const Case cases[] = {
        {"complete, not all: nothing", b, b, 3000, false, false, 3000},
        {"complete, all asked: a pass over all", b, b, 3000, true, true, 3000},
        {"interrupted build of this version resumes", none, b, 2000, false, true, 2000},
        {"interrupted build of another version starts over", none, a, 2000, false, true, 0},
        {"never started starts at 0", none, none, 2000, false, true, 0},
        {"an older version complete: this one builds", a, b, 4000, false, true, 4000},
    };
    for (const Case& c : cases) {
        setDefault(kVersion, c.version);
        setDefault(kStarted, c.started);
        defaults().setInteger(c.lastDone, kLastDone);
        // Written anew for each case, because a pass that starts removes the file and a refused
        // start must leave it.
        ASSERT_TRUE(PropertyList::writeFile(ZBPaletteAccumulator::statsFilePath(), QVariantList{0.5}));
        EXPECT_EQ(ZBPaletteAnalyser::startNewThreadAnalysingPalettes(c.doAll), c.starts) << c.name;
        // With "b" as the started version, 2000 stays 2000 and the build resumes there; with "a"
        // it becomes 0.
        EXPECT_EQ(defaults().integerForKey(kLastDone), c.lastDoneAfter) << c.name;
        EXPECT_EQ(ZBPaletteAnalyser::passRunning(), c.starts) << c.name;
        EXPECT_EQ(QFile::exists(ZBPaletteAccumulator::statsFilePath()), !c.starts) << c.name << ": statistics";
        if (c.version == b) {
            EXPECT_TRUE(ZBPaletteAnalyser::palettesUpToDate()) << c.name;
        }
        // A pass still in its delay already counts as running, so neither kind may start beside
        // it, even when all palettes are asked for.
        if (c.starts) {
            EXPECT_FALSE(ZBPaletteAnalyser::startNewThreadClearingPalettes()) << c.name << ": a second pass ran";
            EXPECT_FALSE(ZBPaletteAnalyser::startNewThreadAnalysingPalettes(true)) << c.name << ": a second pass ran";
        }
        // The stop has to cut the one-hour delay short: waitForPassesToEnd() gives up after 60
        // seconds.
        ZBPaletteAnalyser::stopALLAnalysingPalletes();
        ASSERT_TRUE(waitForPassesToEnd()) << c.name;
        // For an absent version both sides are null strings.
        EXPECT_EQ(defaults().stringForKey(kVersion), c.version.toString()) << c.name << ": a stopped pass changed it";
    }
}

// A build over the images the index holds (a resume point beyond them starts over), a clear that
// leaves the build's keys alone, and the build after it that gives every image its palette again.
TEST(ZBPaletteAnalyserPassesTest, BuildClearAndBuildAgain)
{
    ASSERT_TRUE(start());
    // A pass still running would make the starts below return false.
    ASSERT_TRUE(waitForPassesToEnd());
    const QString folder = freshFolder(u"passes"_qs) + u'/';
    const QList<QColor> colours{Qt::red, Qt::blue, Qt::green, Qt::yellow, Qt::cyan};
    QStringList paths;
    for (qsizetype i = 0; i < colours.size(); ++i) {
        paths.append(folder + QStringLiteral("p%1.png").arg(i));
        makeColouredImage(paths.last(), colours[i]);
    }
    const QString kept = folder + u"kept.png"_qs;
    makeColouredImage(kept, Qt::magenta);
    for (const QString& path : paths + QStringList{kept})
        ASSERT_TRUE(waitUntilIndexedWithValues(path));
    // A handwritten palette with the file's current stamp: if the pass computed this image again,
    // the text would change.
    const QString keptPalette = u"xs.5."_qs + stampOf(kept);
    ASSERT_FALSE(Xelvar::setString(keptPalette, kNembicPalette, kept).has_value());

    setDefault(kVersion, QVariant());
    setDefault(kStarted, u"b"_qs);
    // Since the started version is "b", the start keeps this position, far beyond the indexed
    // images. The palettes checked below appear only if the pass goes back to the beginning.
    defaults().setInteger(900000, kLastDone);
    ASSERT_TRUE(ZBPaletteAnalyser::startNewThreadAnalysingPalettes(false));
    ASSERT_TRUE(waitForPassesToEnd());
    for (const QString& path : paths)
        EXPECT_TRUE(currentPaletteOn(path)) << path.toStdString();
    EXPECT_EQ(storedPalette(kept), keptPalette) << "a palette of this version is not computed again";
    EXPECT_EQ(defaults().stringForKey(kVersion), u"b"_qs);
    EXPECT_EQ(defaults().integerForKey(kLastDone), 0);
    EXPECT_TRUE(ZBPaletteAnalyser::palettesUpToDate());
    const QVariantList stats = ZBPaletteAccumulator::storedStatsArray();
    ASSERT_EQ(stats.size(), 85) << "83 colours, transparency, count";
    // The last entry is the image count: five coloured images and the kept one. Other images in
    // the shared index may raise it, so this is a lower bound.
    EXPECT_GE(stats.last().toDouble(), 6.0);

    // An earlier build of another version was interrupted; the clear must not adopt its keys.
    setDefault(kStarted, u"a"_qs);
    // The clear has to reset this position to 0 yet leave "a" as the started version.
    defaults().setInteger(3000, kLastDone);
    ASSERT_TRUE(ZBPaletteAnalyser::startNewThreadClearingPalettes());
    ASSERT_TRUE(waitForPassesToEnd());
    for (const QString& path : paths + QStringList{kept})
        EXPECT_TRUE(storedPalette(path).isNull()) << path.toStdString();
    EXPECT_EQ(defaults().stringForKey(kStarted), u"a"_qs) << "the clear wrote the build's key";
    EXPECT_EQ(defaults().integerForKey(kLastDone), 0);
    EXPECT_TRUE(defaults().stringForKey(kVersion).isNull());

    // The version is now absent and the started one is "a", so this build begins at 0. The kept
    // image is included this time, as the clear removed its handwritten palette.
    ASSERT_TRUE(ZBPaletteAnalyser::startNewThreadAnalysingPalettes(false));
    ASSERT_TRUE(waitForPassesToEnd());
    for (const QString& path : paths + QStringList{kept})
        EXPECT_TRUE(currentPaletteOn(path)) << path.toStdString();
    EXPECT_EQ(defaults().stringForKey(kVersion), u"b"_qs);
}

// The one-time removal deletes the older attribute's index copy from every file that has it,
// once.
TEST(ZBPaletteAnalyserPassesTest, OneTimeRemovalOfTheOldAttribute)
{
    ASSERT_TRUE(start());
    const QString path = freshFolder(u"old"_qs) + u"/old.png"_qs;
    makeColouredImage(path, Qt::darkRed);
    const QString attribute = Xelvar::spotlightKey(kXVPalette);
    ASSERT_FALSE(Xelvar::setXAttr(u"xs.5.t1a"_qs, attribute, path).has_value());
    // The attribute is written under its spotlightKey() name, but the index reports it as
    // kXVPalette, and only after it has noticed the change.
    ASSERT_TRUE(waitFor([&] {
        const MDItemRef item = MDIndex::shared().indexedItemForPath(path);
        return item && item->valueForAttribute(kXVPalette).isValid();
    }));
    // The flag may remain from an earlier run in this process, and the removal refuses to start
    // while it is set.
    defaults().removeObjectForKey(u"VKDoneRemovingOldPalettes"_qs);
    ASSERT_TRUE(ZBPaletteAnalyser::clearOutOldPalettes());
    // The call returns once the removal is started; the flag marks its end, so the file is checked
    // only after it.
    EXPECT_TRUE(waitFor([] { return defaults().boolForKey(u"VKDoneRemovingOldPalettes"_qs); }));
    // ENODATA is the error for an attribute that does not exist, which tells removal apart from a
    // failed read.
    EXPECT_EQ(ExtendedAttributes::get(path, attribute).error, ENODATA);
    EXPECT_FALSE(ZBPaletteAnalyser::clearOutOldPalettes()) << "done once";
}
