/*
 * Runs the real path from image files to drawn sections. The suite writes the photographs with
 * their tags, keywords and ratings, starts the server and waits until every palette is counted.
 * Each test then builds the sections of the browser's table around one search controller, whose
 * queue carries requests to the server. A test changes the state through repliesAfter or
 * searchAndWait, which return once each section has a complete reply, and only then reads items,
 * menus or pixels. The photographs and the user defaults are shared by all tests, so a test that
 * changes a default must put it back.
 */
#include "SectionsTestSupport.h"

#include "clouds/VKCloudView.h"
#include "controls/ControlsTestSupport.h"
#include "documents/DocumentsFixture.h"
#include "documents/palettes/ZBPaletteCache.h"
#include "locations/ZBSearchFolders.h"
#include "platform/paths/StandardFolders.h"
#include "platform/strings/StringTables.h"
#include "requests/ZBThreadQueue.h"
#include "search/SearchStateFixture.h"
#include "sections/VKLocationSectionViewController.h"
#include "sections/VKSectionTable.h"
#include "server/ServerTestSupport.h"
#include "server/ZBServer.h"
#include "support/Pictures.h"
#include "xelvar/Xelvar.h"

#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QUrl>

// The filter sections of a window over the running server and a home of tagged photographs: each
// section takes its real replies; the folders section walks its folders and constrains the search
// to a folder whose name holds URL syntax; pictures of every section in light and dark palettes at
// scale 1 and 2 land in pictures/sections.

namespace {

using namespace DocumentsTest;
using namespace SectionsTest;

// A photograph of bands of colour, so that the palette cloud has colours to show.
void makePhoto(const QString& relative, QSize size, const QList<QColor>& bands)
{
    const QString path = homePath(relative);
    QDir().mkpath(QFileInfo(path).path());
    QImage image(size, QImage::Format_RGB32);
    QPainter painter(&image);
    // The extra row closes gaps left by integer division. Three bands in 800 rows start at 0, 266
    // and 533; at 266 high they would leave rows 532 and 799 unpainted, with whatever the new
    // image's memory held.
    for (int i = 0; i < bands.size(); ++i)
        painter.fillRect(QRect(0, size.height() * i / bands.size(), size.width(), size.height() / bands.size() + 1), bands.at(i));
    painter.end();
    // The suffix picks the encoder: ".jpg" is saved as JPEG, any other name as PNG.
    ASSERT_TRUE(image.save(path, path.endsWith(u".jpg") ? "JPEG" : "PNG")) << path.toStdString();
}

// One photograph to create: its path is relative to the test's home, and the bands run from top to
// bottom. An empty keyword list or a rating of 0 means that nothing of that kind is written to the
// file.
struct Photo {
    const char* path;
    QSize size;
    QList<QColor> bands;
    QStringList tags;
    QStringList keywords;
    int rating;
};

// The ampersand, the comma, the space and the equals sign all need escaping in a state URL; a raw
// "&" would end the folder's value after "R".
const QString kOddFolder = QStringLiteral("Photos/R&D, a=b");

std::vector<Photo> photos()
{
    const QColor sky(110, 170, 230), sand(230, 210, 150), sea(30, 90, 160), leaf(60, 140, 50), rose(210, 40, 60),
        stone(120, 120, 125), night(20, 20, 40), sun(250, 200, 40);
    // There are eight rows, and that number is repeated as "8" in the palette wait and as the
    // window's result count, so all three change together. The tags "lab" and "beach" each belong
    // to a single folder, which lets a test tell from the tags which folder was searched.
    return {
        {"Photos/Beach/dunes.jpg", {1600, 1200}, {sky, sand}, {"beach", "summer"}, {"Holiday"}, 4},
        {"Photos/Beach/waves.jpg", {1200, 800}, {sky, sea, sand}, {"beach", "sea"}, {"Holiday", "Ocean"}, 5},
        {"Photos/Beach/pier.png", {640, 480}, {sea, stone}, {"sea", "pier"}, {}, 2},
        {"Photos/Garden/roses.jpg", {800, 1200}, {leaf, rose}, {"garden", "flowers", "summer"}, {"Roses"}, 3},
        {"Photos/Garden/lawn.png", {300, 200}, {leaf, sun}, {"garden"}, {}, 1},
        {"Photos/City/street.jpg", {2400, 1000}, {stone, night}, {"city", "night"}, {"Street"}, 0},
        {"Photos/City/bridge.png", {64, 48}, {stone, sky}, {"city", "bridge"}, {}, 3},
        {"Photos/R&D, a=b/sample.png", {500, 500}, {rose, sun}, {"lab"}, {}, 0},
    };
}

// A window for the sections: their columns side by side, and what a cloud asks of its window.
struct SectionsWindow : RecordingSectionWindow, VKCloudWindow {
    // The number of images that the clouds are told the search found; SetUp sets it to match the
    // photographs.
    int results = 0;
    VKSimpleToolTip* simpleToolTip() const override { return nullptr; }
    void showPathStatus(const QString&) override {}
    int numberOfResults() const override { return results; }
};

class SectionsEndToEnd : public SearchStateTest {
protected:
    // Runs once for all tests of this fixture. The files and their metadata are complete before
    // the server starts, and the palettes come last because the server is asked how many it knows.
    static void SetUpTestSuite()
    {
        UserDefaults::standardUserDefaults().registerDefaults(ZBServer::defaultServerPrefs());
        for (const Photo& photo : photos()) {
            makePhoto(photo.path, photo.size, photo.bands);
            if (!photo.keywords.isEmpty())
                writeKeywords(homePath(photo.path), photo.keywords);
            // These calls return an optional error, so having no value means success.
            ASSERT_FALSE(Xelvar::setUserTags(photo.tags, homePath(photo.path)).has_value());
            if (photo.rating > 0) {
                ASSERT_FALSE(Xelvar::setRating(photo.rating, homePath(photo.path)).has_value()) << photo.path;
            }
        }
        ASSERT_TRUE(ServerTest::startServer(homePath(photos().back().path)));
        // Palettes come from a pass the program runs later on its own.
        QString counted;
        // Each try runs a palette pass and then reads the count of the "totalDocs" item from a
        // finished palette reply, until it is "8" or a minute has passed. The text lives outside
        // the lambda so that a failure can print the last count seen.
        ASSERT_TRUE(waitFor([&] {
            ZBPaletteCache::runPalettePass();
            const QVariantMap reply = ServerTest::finishedReply("cmd=paletteList&" + photosState());
            counted = ServerTest::itemTitled(reply, "s_palette", "totalDocs").value("count").toString();
            return counted == "8";
        }, std::chrono::seconds(60))) << "images with palettes: " << counted.toStdString();
    }

    // Every image below Photos, its subfolders' included.
    static QString photosState()
    {
        return ServerTest::stateArg(state(ServerTest::folderArg("Photos"))->searchStateWithNewFinderListing(true, true));
    }

    void SetUp() override
    {
        SearchStateTest::SetUp();
        // The queue works inside this process and is shared with the search controller, which gets
        // no second server.
        queue = ZBThreadQueue::inProcessQueue();
        ASSERT_TRUE(queue);
        search = std::make_unique<VKSearchController>(VKSearchController::Servers{queue, nullptr});
        window.results = 8;
        host.resize(760, 900);
        for (const VKSectionTableRow& row : browserSectionTable()) {
            std::unique_ptr<VKSectionViewController> controller =
                makeFilterSectionViewController(row.sectionName, &window, &window, &searchField);
            // The factory returns null for a table row that is not a filter section; such rows are
            // skipped.
            if (!controller)
                continue;
            search->addSection(controller->sectionRef());
            // Sections placed in a column become children of the host, in two halves of its 760
            // width. The others get no parent and stay undrawn.
            if (row.place == VKSectionPlace::LeftColumn || row.place == VKSectionPlace::RightColumn) {
                controller->setParent(&host);
                controller->setGeometry(row.place == VKSectionPlace::LeftColumn ? 0 : 380, 0, 380, 100);
            }
            // From here the hash holds plain pointers: the host frees its children, and TearDown
            // deletes the sections without a parent.
            sections.insert(row.sectionName, controller.release());
        }
    }

    void TearDown() override
    {
        // The search is told that its window closes while all the sections still exist; only then
        // are the parentless ones deleted.
        search->windowWillClose();
        for (VKSectionViewController* controller : std::as_const(sections)) {
            if (!controller->parent())
                delete controller;
        }
        // Emptied because some of its pointers are now dangling; the remaining sections live until
        // the host is destroyed.
        sections.clear();
        SearchStateTest::TearDown();
    }

    // Runs change (which sets a new state) and waits until every section took a reply of the
    // finished search for it.
    bool repliesAfter(const std::function<void()>& change)
    {
        // The counts are taken before the change, so a reply that arrives at once is still seen as
        // new.
        QHash<VKSection*, int> before;
        for (VKSectionViewController* controller : std::as_const(sections))
            before.insert(controller->section(), controller->section()->completeDictionaryCount());
        change();
        return waitFor([&] {
            bool all = true;
            for (VKSectionViewController* controller : std::as_const(sections)) {
                VKSection* section = controller->section();
                // Only a reply of a finished search raises this count; a partial one leaves it
                // alone, so partial results never end the wait.
                if (section->completeDictionaryCount() > before.value(section))
                    continue;
                // The loop goes on after an unready section instead of returning, so that every
                // section that needs to ask again does so in the same round.
                all = false;
                // A section asks again while the server's search still runs, as change messages make it.
                if (section->hasSectionDictionary() && !section->searchDone() && !section->requestInProgress())
                    section->refreshDataFromServer();
            }
            return all;
        }, std::chrono::seconds(30));
    }
    bool searchAndWait(const QString& state)
    {
        // The state is set with a history entry, as when a user moves to a new search.
        return repliesAfter([&] { search->setSearchStateURL(state, true); });
    }

    // Stacks each column's sections at their heights, as the window does.
    void stack()
    {
        // One running height per column, left then right. Rows are taken in the table's order, so
        // that order decides which section stands on top.
        int y[2] = {0, 0};
        for (const VKSectionTableRow& row : browserSectionTable()) {
            const int column = row.place == VKSectionPlace::LeftColumn ? 0 : row.place == VKSectionPlace::RightColumn ? 1 : -1;
            if (column < 0)
                continue;
            VKSectionViewController* controller = sections.value(row.sectionName);
            // Only the vertical place changes; the column's x was fixed in SetUp. The heights must
            // be final by now, so sizeToFit comes before this call.
            controller->move(controller->x(), y[column]);
            y[column] += controller->height();
        }
        host.resize(host.width(), std::max(y[0], y[1]) + 10);
    }

    VKLocationSectionViewController* folders() const
    {
        // The cast is not checked at run time: it relies on the factory making this class for
        // "locationsList".
        return static_cast<VKLocationSectionViewController*>(sections.value("locationsList"));
    }

    // The item of the summary menu titled by that key.
    QAction* summaryItem(const char* key) const
    {
        // The menu is searched afresh on each call because it is rebuilt when the folder or the
        // default changes; an action kept from before may no longer belong to it.
        for (QAction* action : folders()->summaryMenu()->actions()) {
            if (action->text() == StringTables::localizedString(QLatin1String(key)))
                return action;
        }
        ADD_FAILURE() << "no item " << key;
        // The failure is already recorded; a spare action, owned by the menu, lets callers use the
        // result without a null check.
        return new QAction(folders()->summaryMenu());
    }

    // The folders the summary menu lists under its header, by their paths.
    QStringList menuFolders() const
    {
        QStringList paths;
        for (QAction* action : folders()->summaryMenu()->actions()) {
            if (action->isSeparator())
                break;
            // The header carries no data and is passed over; the folders end at the first
            // separator.
            if (action->data().isValid())
                paths.append(action->data().toString());
        }
        return paths;
    }

    // Members are destroyed from the bottom up, so the host and the sections it owns go while the
    // window, the search and the queue they use are still there.
    std::shared_ptr<ZBThreadQueue> queue;
    std::unique_ptr<VKSearchController> search;
    SectionsWindow window;
    QWidget host;
    QLineEdit searchField;
    QHash<QString, VKSectionViewController*> sections;
};

// Reads the titles from the section's reply, not from the drawn cloud, so it works for sections
// that are never shown.
QStringList cloudTitles(VKSectionViewController* controller)
{
    QStringList titles;
    for (const QVariant& item : controller->section()->itemArray())
        titles.append(item.toMap().value("title").toString());
    return titles;
}

TEST_F(SectionsEndToEnd, EverySectionTakesItsItemsAndIsDrawnInBothPalettesAtBothScales)
{
    ASSERT_TRUE(searchAndWait(photosState()));
    EXPECT_TRUE(cloudTitles(sections.value("tagsList")).contains("beach")) << cloudTitles(sections.value("tagsList")).join(',').toStdString();
    EXPECT_TRUE(cloudTitles(sections.value("locationsList")).contains("Garden"));
    EXPECT_GE(cloudTitles(sections.value("paletteList")).size(), 5);
    EXPECT_FALSE(cloudTitles(sections.value("sizeList")).isEmpty());
    EXPECT_FALSE(cloudTitles(sections.value("ratingList")).isEmpty());
    EXPECT_TRUE(sections.value("fileTypesList")->section()->hasSectionDictionary());
    host.show();
    // Each section takes the height its items need before the columns are stacked by those
    // heights.
    for (VKSectionViewController* controller : std::as_const(sections))
        controller->sizeToFit();
    stack();

    for (const bool dark : {false, true}) {
        // A palette set on the host passes down to its child widgets, so one call recolours every
        // section.
        host.setPalette(dark ? VoskTest::darkPalette() : VoskTest::lightPalette());
        for (const qreal scale : {1.0, 2.0}) {
            const QImage image = VoskTest::drawnAtScale(host, scale);
            const QString name = QStringLiteral("sections-%1-x%2").arg(dark ? "dark" : "light").arg(int(scale));
            ASSERT_TRUE(image.save(ControlsTest::picturePath(name)));

            // The tags title is legible: some of its pixels stand out from the background.
            const QRect title = sections.value("tagsList")->titleTextField()->geometry();
            const QColor background = host.palette().color(QPalette::Window);
            int contrasting = 0;
            for (int y = title.top(); y <= title.bottom(); ++y) {
                for (int x = title.left(); x <= title.right(); ++x) {
                    // The title's rectangle is in logical pixels, so a point is scaled to find it
                    // in the image: (10, 4) becomes (20, 8) at scale 2. One sample is taken per
                    // logical pixel, which keeps the limit of 10 comparable between the scales.
                    const QColor pixel = image.pixelColor(QPoint(x, y) * scale);
                    // The comparison adds 1 or 0. Taking the absolute difference, on a range of 0
                    // to 255, makes it work for dark text on light and for light text on dark.
                    contrasting += std::abs(pixel.lightness() - background.lightness()) > 100;
                }
            }
            EXPECT_GT(contrasting, 10) << name.toStdString();
        }
    }
}

TEST_F(SectionsEndToEnd, FolderWalkEndsAtTheOneSearchLocation)
{
    const QString home = QDir::cleanPath(StandardFolders::home());
    // The walk up from a folder stops at a search location, so the lists below hold only while
    // home is the single one.
    ASSERT_EQ(ZBSearchFolders::instance().trackingFolders(), QStringList{home}) << "the home folder is the one search location";

    ASSERT_TRUE(searchAndWait(ServerTest::folderArg("Photos/Beach")));
    ASSERT_EQ(folders()->currentPath(), homePath("Photos/Beach"));
    // Nearest folder first: the searched folder, its parent, then the search location, and nothing
    // above that.
    EXPECT_EQ(menuFolders(), (QStringList{homePath("Photos/Beach"), homePath("Photos"), home}));
    EXPECT_TRUE(summaryItem("VKMakeDefaultFolderFromSummaryButton")->isEnabled()) << "Beach is not the default folder";

    // The slashes are left unescaped, and the full path is given instead of "~", so the section
    // has to recognise the default folder by its path.
    ASSERT_TRUE(searchAndWait("con=" + QString::fromUtf8(QUrl::toPercentEncoding(home, "/")) + "&"));
    ASSERT_EQ(QDir::cleanPath(folders()->currentPath()), home);
    EXPECT_EQ(menuFolders(), QStringList{home});
    // At the default folder ("~") the make-default item is shown disabled.
    EXPECT_FALSE(summaryItem("VKMakeDefaultFolderFromSummaryButton")->isEnabled());
    // The common places: the default folder first, then the XDG folders that exist below home.
    ASSERT_TRUE(folders()->commonLocationsMenu());
    EXPECT_TRUE(folders()->commonLocationsMenu()->actions().first()->text().contains(QFileInfo(home).fileName()));
}

TEST_F(SectionsEndToEnd, MakingAFolderTheDefaultSearchesItAndDisablesTheItem)
{
    UserDefaults& defaults = UserDefaults::standardUserDefaults();
    ASSERT_TRUE(searchAndWait(ServerTest::folderArg("Photos/Garden")));
    // Kept as it stands after the search, type pair included, to show that the trigger leaves the
    // window where it was.
    const QString state = search->searchStateURL();
    summaryItem("VKMakeDefaultFolderFromSummaryButton")->trigger();
    EXPECT_EQ(defaults.stringForKey("ZBHomeFolder"), homePath("Photos/Garden"));
    EXPECT_EQ(search->searchStateURL(), state) << "the folder searched is the folder made default";
    // The menu is made again at once, with the folder now the default.
    EXPECT_FALSE(summaryItem("VKMakeDefaultFolderFromSummaryButton")->isEnabled());
    EXPECT_TRUE(folders()->commonLocationsMenu()->actions().first()->text().contains("Garden"));
    // The defaults are shared by the whole process; a leftover value would change what "~" stands
    // for in later tests.
    defaults.removeObjectForKey("ZBHomeFolder");
}

TEST_F(SectionsEndToEnd, AFolderWhoseNameHoldsURLSyntaxIsSearchedExactly)
{
    ASSERT_TRUE(searchAndWait(photosState()));
    const QString odd = homePath(kOddFolder);
    // The folder goes in as a plain path and is escaped on the way: "&" becomes %26, the comma
    // %2C, the space %20 and "=" %3D. Reading currentPath back must give the original name.
    ASSERT_TRUE(repliesAfter([&] { folders()->constrainToLocation(odd); }));
    EXPECT_TRUE(search->searchStateURL().contains("R%26D%2C%20a%3Db")) << search->searchStateURL().toStdString();
    EXPECT_EQ(folders()->currentPath(), odd);
    // "lab" is the tag of the one image in this folder. "beach" belonged to the search before, so
    // its absence shows that the constraint took effect.
    EXPECT_TRUE(cloudTitles(sections.value("tagsList")).contains("lab"));
    EXPECT_FALSE(cloudTitles(sections.value("tagsList")).contains("beach")) << "only the folder's images";
}

TEST_F(SectionsEndToEnd, AFolderItemOffersItsMenuAndAnItemWithoutAPathNone)
{
    ASSERT_TRUE(searchAndWait(photosState()));
    QVariantMap garden;
    for (const QVariant& item : folders()->section()->itemArray()) {
        if (item.toMap().value("title") == "Garden")
            garden = item.toMap();
    }
    // If no item was titled "Garden" the map is still empty, and the test stops here instead of
    // asking for a menu for nothing.
    ASSERT_EQ(garden.value("filePath").toString(), homePath("Photos/Garden"));
    auto* cloud = dynamic_cast<VKCloudView*>(folders()->cloudView());
    const std::unique_ptr<QMenu> menu = folders()->cloudViewMenuForItem(cloud, garden);
    ASSERT_TRUE(menu);
    QStringList texts;
    // Each entry is flattened to its text and its data, a separator to "-", so one comparison
    // covers order, titles and the path that each action will use.
    for (QAction* action : menu->actions())
        texts.append(action->isSeparator() ? "-" : action->text() + " " + action->data().toString());
    EXPECT_EQ(texts, (QStringList{StringTables::localizedString("VKRevealInFinder") + " " + homePath("Photos/Garden"), "-",
                                  StringTables::localizedString("VKMakeDefaultFolder") + " " + homePath("Photos/Garden")}));

    // The same item without its path yields no menu at all, not an empty one.
    garden.remove("filePath");
    EXPECT_FALSE(folders()->cloudViewMenuForItem(cloud, garden));
}

} // namespace
