// The panel's states as the wheel's selection changes, its texts and swatches, the placing of the
// thumbnails of a multiple selection, and the images it asks for and takes.

#include "SelectionsTestSupport.h"

#include "changelog/ZBEngineMessage.h"
#include "platform/layers/TextLayer.h"
#include "platform/notifications/NotificationCenter.h"
#include "selections/VKSelectionFacts.h"
#include "xelvar/Xelvar.h"

using namespace SelectionsTest;

namespace {

// A missing layer gives the marker text, so a comparison fails with a readable value instead of
// dereferencing null.
QString text(const VKSelectionsViewController& panel, const char* layer)
{
    const TextLayer* found = panel.textLayerNamed(QString::fromLatin1(layer));
    return found ? found->string() : QStringLiteral("<no layer>");
}

// Only the layer's own hidden flag counts, not that of its parents. A layer that does not exist
// also gives false, so only a true answer proves that the name is in the tree.
bool shown(const VKSelectionsViewController& panel, const char* layer)
{
    const Layer* found = panel.rootLayer()->sublayerNamed(QString::fromLatin1(layer));
    return found && !found->isHidden();
}

// A file in the test home carrying a stored palette.
QString fileWithPalette(const QString& name, const QString& palette)
{
    // The file has to exist before the palette is written, because the palette is stored with the
    // file at that path. An empty palette argument skips the writing and leaves a file that has
    // none.
    const QString path = VoskTest::homeFolder() + QStringLiteral("/selections/") + name;
    QDir().mkpath(QFileInfo(path).path());
    VoskTest::writeFile(path);
    if (!palette.isEmpty()) {
        // setString hands back a value only when it fails, so an empty optional means the palette
        // is stored.
        EXPECT_FALSE(Xelvar::setString(palette, kNembicPalette, path).has_value());
    }
    return path;
}

QImage solid(QSize size, QColor colour)
{
    // A new QImage has undefined pixels until it is filled.
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

} // namespace

using SelectionsPanel = SelectionsFixture;

// Going from one result to two and then to none asks for the selections pane twice and the filters
// pane once. With auto-select on, none of these requests may reach the window, yet the tab title
// still follows the selection.
TEST_F(SelectionsPanel, SwitchesThePaneUnlessAutoSelectRuns)
{
    const auto items = QList<SelectedResultPtr>{result(QStringLiteral("/p/1.jpg")), result(QStringLiteral("/p/2.jpg"))};
    load(items);
    struct Case {
        const char* name;
        bool autoSelect;
        QStringList expected;
    };
    for (const Case& c : {Case{"by hand", false, {"selections", "selections", "filters"}},
                          Case{"auto-select", true, {}}}) {
        // Both cases share one window, so the calls of the case before must go. Each case ends
        // with nothing selected, which gives the next one the same start.
        window.calls.clear();
        wheel->setAutoSelect(c.autoSelect);
        select({items[0]});
        EXPECT_EQ(window.tabTitle, QStringLiteral("Selection")) << c.name;
        select(items);
        EXPECT_EQ(window.tabTitle, QStringLiteral("2 selected")) << c.name;
        select({});
        EXPECT_EQ(window.tabTitle, QStringLiteral("No selection")) << c.name;
        // Focus requests are not what this test is about; with them removed, the list can be
        // compared exactly with the expected pane switches.
        window.calls.removeAll(QStringLiteral("focusResults"));
        EXPECT_EQ(window.calls, c.expected) << c.name;
        EXPECT_EQ(window.pathStatus, QString()) << c.name << ": the path bar is cleared";
        EXPECT_TRUE(shown(*panel, "noSelectionsLayer"));
        EXPECT_FALSE(shown(*panel, "titleLayer"));
    }
}

TEST_F(SelectionsPanel, RatingShowsWholeStarsUpToTen)
{
    struct Case {
        double rating;
        QString expected;
    };
    const QString star(QChar(0x2605));
    // A rating of 12 is cut to ten stars. 0.995 and 0.2 both give one star, so a rating between
    // zero and one is not shown as none; only 0 gives the text.
    for (const Case& c : {Case{3.0, star.repeated(3)}, Case{0.995, star}, Case{12.0, star.repeated(10)},
                          Case{0.0, QStringLiteral("No rating")}, Case{0.2, star}}) {
        auto item = result(QStringLiteral("/p/rated.jpg"));
        // The rating goes in as a float, so 0.995 reaches the panel as the nearest float and not
        // as the exact decimal.
        item->dict.insert(QStringLiteral("rating"), float(c.rating));
        load({item});
        select({item});
        EXPECT_EQ(text(*panel, "ratingLayer"), c.expected) << c.rating;
        // Emptying the selection makes the next case start from the panel's empty state.
        select({});
    }
}

TEST_F(SelectionsPanel, SingleSelectionTextsAndTheInfoFieldsSwitch)
{
    // The size given here is where the expected width text of 3000 comes from.
    auto item = result(QStringLiteral("/p/beach.jpg"), QSize(3000, 2000));
    item->dict.insert(QStringLiteral("tags"), QStringList{QStringLiteral("sea"), QStringLiteral("sun")});
    load({item});
    select({item});
    EXPECT_EQ(text(*panel, "titleLayer"), QStringLiteral("beach.jpg"));
    EXPECT_EQ(text(*panel, "tagsLayer"), QStringLiteral("Tags: sea, sun"));
    EXPECT_EQ(text(*panel, "keywordsLayer"), QStringLiteral("No keywords"));
    EXPECT_EQ(text(*panel, "widthLayer"), QStringLiteral("3000"));
    EXPECT_FALSE(shown(*panel, "whereFroms")) << "no download origin";
    EXPECT_FALSE(shown(*panel, "noSelectionsLayer"));

    // The switch acts on the selection already shown: nothing is selected again before the checks
    // below.
    panel->setShowInfoFields(false);
    for (const char* name : {"titleLayer", "tagsLayer", "keywordsLayer", "ratingLayer", "widthLayer", "heightLayer"})
        EXPECT_FALSE(shown(*panel, name)) << name;
    EXPECT_TRUE(panel->paletteHolder()->isHidden());
    EXPECT_FALSE(panel->singleSelectionLayer()->isHidden()) << "the image stays";

    // Several results show their count and what they share whatever the switch says.
    auto other = result(QStringLiteral("/p/dune.jpg"));
    // The first result has sea and sun and this one only sun, so sun is the one tag they share.
    // The info switch is still off from above.
    other->dict.insert(QStringLiteral("tags"), QStringList{QStringLiteral("sun")});
    // The wheel is loaded again because the second result was not among its items.
    load({item, other});
    select({item, other});
    EXPECT_EQ(text(*panel, "titleLayer"), QStringLiteral("2 selected"));
    EXPECT_EQ(text(*panel, "tagsLayer"), QStringLiteral("Tags they share: sun"));
    for (const char* name : {"titleLayer", "tagsLayer", "keywordsLayer"})
        EXPECT_TRUE(shown(*panel, name)) << name;
}

TEST_F(SelectionsPanel, SwatchesShowThePaletteAndStandOutForSearchedColours)
{
    auto item = result(fileWithPalette(QStringLiteral("palette.jpg"), QStringLiteral("xs.5.30.t123b")));
    // The window supplies an item for each colour index. Only the one for 30 says that a click
    // removes it, which marks it as part of the current search and moves its swatch 12 to the
    // left.
    window.paletteItems.insert(5, {{QStringLiteral("title"), QStringLiteral("red")}});
    window.paletteItems.insert(30, {{QStringLiteral("title"), QStringLiteral("blue")},
                                    {QStringLiteral("clickRemoves"), true}});
    load({item});
    select({item});

    // Swatches are reused from one selection to the next: those without a colour are hidden, not
    // removed, so the indexes up to 15 can be read whatever the palette holds.
    const auto& swatches = panel->paletteLayers();
    EXPECT_FALSE(panel->paletteHolder()->isHidden());
    EXPECT_FALSE(swatches[0]->isHidden());
    EXPECT_EQ(swatches[0]->frame().left(), 0.0);
    EXPECT_EQ(swatches[0]->valueForKey(QStringLiteral("colourIndex")).toInt(), 5);
    EXPECT_FALSE(swatches[0]->contents().isNull());
    EXPECT_FALSE(swatches[1]->isHidden());
    EXPECT_EQ(swatches[1]->frame().left(), -12.0) << "a colour of the current search stands out";
    EXPECT_EQ(swatches[1]->valueForKey(QStringLiteral("colourIndex")).toInt(), 30);
    for (int i = 2; i < 16; ++i)
        EXPECT_TRUE(swatches[size_t(i)]->isHidden()) << i;
    // Swatch 2 is hidden here but still has its place, so the spacing can be measured on it. The
    // difference is positive because a later swatch has the smaller top value: 15 + 3 = 18.
    EXPECT_EQ(swatches[1]->frame().top() - swatches[2]->frame().top(), 18.0) << "15 high, 3 apart";

    // A result without a stored palette hides every swatch.
    auto plain = result(fileWithPalette(QStringLiteral("plain.jpg"), QString()));
    load({plain});
    // The swatches still show the colours of the result before, so this selection has to clear
    // them and not merely leave them alone.
    select({plain});
    for (const auto& swatch : swatches)
        EXPECT_TRUE(swatch->isHidden());
}

TEST_F(SelectionsPanel, ThumbnailsLieSideBySideInTheOrderSelected)
{
    const auto items = QList<SelectedResultPtr>{result(QStringLiteral("/p/a.jpg")), result(QStringLiteral("/p/b.jpg")),
                                               result(QStringLiteral("/p/c.jpg"))};
    load(items);
    // The list follows the order of imageLayers, so comparing it checks both the order and the
    // spacing of the thumbnails.
    const auto lefts = [this] {
        QList<double> x;
        for (const auto& layer : panel->imageLayers()) {
            // The untilted frame's left edge: the tilt turns the layer about its centre.
            x << layer->position().x() - layer->bounds().width() / 2;
        }
        return x;
    };
    select(items);
    // The first thumbnail starts at 20 and each next one 150 further on: 20, 170, 320.
    EXPECT_EQ(lefts(), (QList<double>{20, 170, 320}));
    for (const auto& layer : panel->imageLayers()) {
        EXPECT_NE(layer->transform(), QMatrix4x4()) << "tilted";
        EXPECT_FALSE(layer->contents().isNull()) << "the thumbnail placeholder";
    }
    // The name identifies the layer of the third result, so that it can be recognised after it has
    // moved to another place.
    const QString third = panel->imageLayers().at(2)->name();

    // Dropping the middle result closes the gap: the third result's thumbnail moves from 320 to
    // 170, and the dropped layer must leave the container as well as the list.
    select({items[0], items[2]});
    ASSERT_EQ(panel->imageLayers().size(), 2);
    EXPECT_EQ(lefts(), (QList<double>{20, 170}));
    EXPECT_EQ(panel->imageLayers().at(1)->name(), third);
    EXPECT_EQ(panel->multipleSelectionsContainer()->sublayers().size(), 2u);

    // A single result is shown by the single selection layer, so the thumbnails are discarded and
    // their container is hidden.
    select({items[1]});
    EXPECT_TRUE(panel->imageLayers().isEmpty());
    EXPECT_TRUE(panel->multipleSelectionsContainer()->isHidden());
}

TEST_F(SelectionsPanel, ThumbnailArrivalsGoToTheirOwnResultOnly)
{
    // One path begins with the other: the arrival of the longer one is not the shorter one's.
    auto shorter = result(QStringLiteral("/p/cat"));
    auto longer = result(QStringLiteral("/p/cat.jpg"));
    load({shorter, longer});
    select({shorter, longer});
    ASSERT_EQ(panel->imageLayers().size(), 2);
    // Copies of a QImage share its cache key, so comparing keys later shows whether the layer
    // still holds this very image, not just one that looks the same.
    const QImage placeholder = panel->imageLayers().at(0)->contents();

    // Requests have to be launched before launchedFor can find them.
    queue->drain();
    const ZBQueueRequestRef longerRequest = queue->launchedFor(QStringLiteral("di/doc/p/cat.jpg.200.200.jpg"));
    ASSERT_TRUE(longerRequest) << queue->launchedURLs().join(QLatin1Char(' ')).toStdString();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // The image is 200 by 150, the size by which its arrival is recognised below.
    solid(QSize(200, 150), Qt::red).save(&buffer, "PNG");
    queue->answer(longerRequest, bytes);

    Layer* longerLayer = panel->imageLayerForSelection(longer);
    // The image reaches the layer some time after the answer, so the event loop must run until it
    // does. The wait ends as soon as the size is right and gives up after 20 seconds.
    ASSERT_TRUE(QTest::qWaitFor([&] { return longerLayer->contents().size() == QSize(200, 150); }, 20000));
    EXPECT_EQ(panel->imageLayerForSelection(shorter)->contents().cacheKey(), placeholder.cacheKey());
    EXPECT_FALSE(longerLayer->sublayers().front()->contents().isNull()) << "its shadow";
}

TEST_F(SelectionsPanel, SingleImageKeepsTheWidestArrivalOfItsResult)
{
    auto item = result(QStringLiteral("/p/wide.jpg"), QSize(4000, 3000));
    auto other = result(QStringLiteral("/p/other.jpg"));
    load({item, other});
    select({item});
    EXPECT_TRUE(panel->singleSelectionLayer()->contents().isNull()) << "the large cache has no placeholder";
    EXPECT_EQ(panel->singleSelectionLayer()->name(), QStringLiteral("di/doc/p/wide.jpg"));

    // The answer ignores the URL and the size asked for, which lets the test choose the arriving
    // width freely: 600 gives an image of 600 by 450.
    const auto sized = [](int width) {
        return [width](const QString&, QSize) { return solid(QSize(width, width * 3 / 4), Qt::green); };
    };
    // The image of that width arrives in the panel's cache for a request of that size; the panel
    // is told as the cache would tell it.
    const auto arrive = [&](QSizeF size, int width) {
        // Order matters: the request must exist before it can be answered, and the image must be
        // in the cache before imageLoaded names its key, since the panel is told only the key. A
        // timeout returns false and stops the test at the caller's assertion.
        panel->requestImage(item, size, 1);
        answerImages(sized(width));
        const QString key = ZBClientImageCache::keysForURL(QStringLiteral("di/doc/p/wide.jpg"), size, QStringLiteral("jpg")).first();
        if (!QTest::qWaitFor([&] { return panel->imageCache()->imageForCompleteURLIfReady(key).width() == width; }, 20000))
            return false;
        panel->imageLoaded(key);
        return true;
    };
    // This answers the request that selecting the result made by itself; its 600 is the width that
    // the next two arrivals are measured against.
    answerImages(sized(600));
    ASSERT_TRUE(QTest::qWaitFor([&] { return panel->singleSelectionLayer()->contents().width() == 600; }, 20000));
    EXPECT_EQ(panel->singleSelectionImageURL(), QStringLiteral("di/doc/p/wide.jpg"));

    ASSERT_TRUE(arrive(QSizeF(300, 200), 300));
    EXPECT_EQ(panel->singleSelectionLayer()->contents().width(), 600) << "a narrower image never replaces a wider one";
    ASSERT_TRUE(arrive(QSizeF(900, 700), 900));
    EXPECT_EQ(panel->singleSelectionLayer()->contents().width(), 900);

    // An image of a result that is no longer selected changes nothing.
    select({other});
    // The key is taken after the other result is selected, so it stands for whatever the panel
    // shows for that one, even no image at all, whose key is 0.
    const qint64 before = panel->singleSelectionLayer()->contents().cacheKey();
    panel->imageLoaded(QStringLiteral("di/doc/p/wide.jpg.900.700.jpg"));
    EXPECT_EQ(panel->singleSelectionLayer()->contents().cacheKey(), before);
}

TEST_F(SelectionsPanel, SingleSelectionPreloadsItsNeighboursAtTheSameSize)
{
    QList<SelectedResultPtr> items;
    // Twenty results leave room on both sides of number 10, so no neighbour is cut off by an end
    // of the list.
    for (int i = 0; i < 20; ++i)
        items << result(QStringLiteral("/p/n%1.jpg").arg(i));
    load(items);
    select({items[10]});
    queue->drain();
    const QString size = QStringLiteral(".600.400.jpg");
    QMap<QString, double> priorities;
    for (const ZBQueueRequestRef& request : queue->launched()) {
        // Only requests of the single image's size count. Cutting off the suffix and the leading
        // path turns di/doc/p/n10.jpg.600.400.jpg into n10.jpg.
        if (request->url().endsWith(size))
            priorities.insert(request->url().chopped(size.size()).mid(QStringLiteral("di/doc/p/").size()), request->priority());
    }
    // Six neighbours on each side and the selected result make 13. Priority falls by one for each
    // step away: 156 for n10, 155 for n9 and n11, 150 for n4 and n16.
    ASSERT_EQ(priorities.size(), 13) << queue->launchedURLs().join(QLatin1Char(' ')).toStdString();
    EXPECT_EQ(priorities.value(QStringLiteral("n10.jpg")), 156.0);
    EXPECT_EQ(priorities.value(QStringLiteral("n11.jpg")), 155.0);
    EXPECT_EQ(priorities.value(QStringLiteral("n9.jpg")), 155.0);
    EXPECT_EQ(priorities.value(QStringLiteral("n16.jpg")), 150.0);
    EXPECT_EQ(priorities.value(QStringLiteral("n4.jpg")), 150.0);
}

TEST_F(SelectionsPanel, ChangeNoticesReloadOnlyForSelectedFiles)
{
    auto item = result(QStringLiteral("/p/tagged.jpg"));
    load({item});
    select({item});
    // The dictionary changes behind the panel's back, so the new tag shows only once the panel
    // reads the result again. The old text after the first notice proves that another file's path
    // causes no reload.
    item->dict.insert(QStringLiteral("tags"), QStringList{QStringLiteral("new")});
    NotificationCenter::defaultCenter().postNotification(QString::fromLatin1(ZBNotificationDocMetaFinishedChanging),
                                                         QStringLiteral("/p/other.jpg"));
    EXPECT_EQ(text(*panel, "tagsLayer"), QStringLiteral("No tags"));
    // The text is checked with no wait, so the panel has to reload while the notice is being
    // posted.
    NotificationCenter::defaultCenter().postNotification(QString::fromLatin1(ZBNotificationDocFileFinishedChanging),
                                                         QStringLiteral("/p/tagged.jpg"));
    EXPECT_EQ(text(*panel, "tagsLayer"), QStringLiteral("Tags: new"));
}

TEST(SelectionFacts, ImageSizeLimitFollowsTheLargestScreen)
{
    struct Case {
        QList<QSizeF> screens;
        QSizeF limit;
    };
    // Width and height are taken separately over all screens and kept between 1024 by 768 and 2032
    // each way. In the last case the width 1440 comes from one screen and the height 2400, cut to
    // 2032, from the other.
    for (const Case& c : {Case{{}, {1024, 768}}, Case{{{2560, 1600}}, {2032, 1600}}, Case{{{800, 600}}, {1024, 768}},
                          Case{{{1440, 900}, {1200, 2400}}, {1440, 2032}}})
        EXPECT_EQ(VKSelectionFacts::maxImageSizeForScreens(c.screens), c.limit) << c.limit.width();
    // The side that exceeds its limit more sets the scale for both: 4064 is twice 2032, so 1600
    // becomes 800. An image that already fits is not enlarged.
    EXPECT_EQ(VKSelectionFacts::reduceToFit({4064, 1600}, {2032, 1600}), QSizeF(2032, 800));
    EXPECT_EQ(VKSelectionFacts::reduceToFit({1000, 3200}, {2032, 1600}), QSizeF(500, 1600));
    EXPECT_EQ(VKSelectionFacts::reduceToFit({640, 480}, {2032, 1600}), QSizeF(640, 480));
}

TEST(SelectionFacts, ArrivalIsTheImagePathWithASizeSuffix)
{
    struct Case {
        const char* arrival;
        const char* imageURL;
        bool matches;
    };
    // What follows the image path must be exactly one width, height and extension. After
    // di/doc/p/cat, the rest .jpg.200.200.jpg has a part too many, so that arrival belongs to
    // cat.jpg. A doubled size, no size, a path that starts later in the arrival and an empty image
    // path all fail to match.
    for (const Case& c : {Case{"di/doc/p/cat.200.200.png", "di/doc/p/cat", true},
                          Case{"di/doc/p/cat.jpg.200.200.jpg", "di/doc/p/cat", false},
                          Case{"di/doc/p/cat.jpg.200.200.jpg", "di/doc/p/cat.jpg", true},
                          Case{"di/doc/p/cat.jpg.200.200.200.200.jpg", "di/doc/p/cat.jpg", false},
                          Case{"di/doc/p/cat.jpg", "di/doc/p/cat.jpg", false},
                          Case{"x/di/doc/p/cat.200.200.png", "di/doc/p/cat", false},
                          Case{"di/doc/p/cat.200.200.png", "", false}})
        EXPECT_EQ(VKSelectionFacts::isArrivalOf(QString::fromLatin1(c.arrival), QString::fromLatin1(c.imageURL)), c.matches)
            << c.arrival << " of " << c.imageURL;
}
