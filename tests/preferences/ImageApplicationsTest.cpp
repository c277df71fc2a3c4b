/*
 * Checks the stored list of image applications at two levels: the VKImageApplications functions
 * that add, resolve and reorder entries, and VKImageApplicationsModel, which shows the same list
 * as rows and takes drops. The tests fill the default with store(), act, and mostly read the
 * outcome back with stored(), so what is persisted counts as much as what is returned. The paths
 * used here lead to the desktop entries the fixture writes: loose ones under apps, and one
 * installed under an id.
 */
#include "PreferencesTestSupport.h"

#include "preferences/VKImageApplications.h"
#include "preferences/VKImageApplicationsModel.h"

#include <QMimeData>
#include <QUrl>

using PreferencesTest::home;

namespace {

using ImageApplications = PreferencesTest::Fixture;

// Local file URLs in the order given; the order matters, since the first file decides whether the
// model takes the drop. The caller owns the result, and every call here puts it into a unique_ptr.
QMimeData* filesDropped(const QStringList& paths)
{
    auto* data = new QMimeData;
    QList<QUrl> urls;
    for (const QString& path : paths)
        urls.append(QUrl::fromLocalFile(path));
    data->setUrls(urls);
    return data;
}

TEST_F(ImageApplications, AddStoresHomePathsWithTildeAndRefusesWhatIsListed)
{
    // Where the fixture installs the Viewer. The list holds it by id only, so refusing this full
    // path shows that both spellings are resolved before they are compared.
    const QString viewer = qEnvironmentVariable("XDG_DATA_HOME") + "/applications/org.example.Viewer.desktop";
    const struct {
        const char* name;
        QStringList before;
        QString added;
        bool answer;
        QStringList after;
    } cases[] = {
        {"home path stored with ~", {}, apps + "/Painter.desktop", true, {"~/Apps/Painter.desktop"}},
        {"listed with ~, added in full", {"~/Apps/Painter.desktop"}, apps + "/Painter.desktop", false, {"~/Apps/Painter.desktop"}},
        {"listed in full, added with ~", {apps + "/Painter.desktop"}, "~/Apps/Painter.desktop", false, {apps + "/Painter.desktop"}},
        {"listed by its id", {"org.example.Viewer.desktop"}, viewer, false, {"org.example.Viewer.desktop"}},
        {"appended last", {"org.example.Viewer.desktop"}, apps + "/Lens.desktop", true,
         {"org.example.Viewer.desktop", "~/Apps/Lens.desktop"}},
        {"outside the home kept whole", {}, "/opt/tools/viewer.desktop", true, {"/opt/tools/viewer.desktop"}},
        {"not a desktop entry", {}, apps + "/notes.txt", false, {}},
    };
    for (const auto& c : cases) {
        // Overwrites the list left by the case before, so the cases do not depend on their order.
        store("VKImageApplications", c.before);
        EXPECT_EQ(VKImageApplications::addImageApplication(c.added), c.answer) << c.name;
        // Checked after a refusal too: the list must keep its length and the spelling it already
        // had, whether full or with ~.
        EXPECT_EQ(stored("VKImageApplications"), c.after) << c.name;
    }
}

TEST_F(ImageApplications, EntriesWithTildeAreExpandedWhenRead)
{
    const auto painter = VKImageApplications::applicationForEntry("~/Apps/Painter.desktop");
    ASSERT_TRUE(painter.has_value());
    EXPECT_EQ(painter->name, "Painter");
    EXPECT_EQ(painter->path, apps + "/Painter.desktop");
    ASSERT_TRUE(VKImageApplications::applicationForEntry("org.example.Viewer.desktop").has_value());
    // The fixture writes no Gone.desktop, so a well-formed path without a file behind it gives no
    // application.
    EXPECT_FALSE(VKImageApplications::applicationForEntry("~/Apps/Gone.desktop").has_value());

    store("VKImageApplications", QStringList{"~/Apps/Painter.desktop", "~/Apps/Gone.desktop"});
    VKImageApplicationsModel model;
    ASSERT_EQ(model.rowCount(), 2);
    EXPECT_EQ(model.index(0).data().toString(), "Painter");
    EXPECT_EQ(model.index(1).data().toString(), "~/Apps/Gone.desktop") << "an entry not installed shows as stored";
}

TEST_F(ImageApplications, MovedRowsStandTogetherBeforeTheTarget)
{
    const struct {
        // Neither order nor validity is required: {3, 1} gives the same as {1, 3}, and row 9 of a
        // list of five is ignored.
        QList<int> rows;
        // A gap in the list as it was before the move. For rows 0 and 1 with target 4, taking out
        // a and b leaves c, d, e; two of the moved rows stood above the gap, so they go in at 4 -
        // 2 = 2, giving c, d, a, b, e and the new rows 2 and 3. A target past the end, such as 99,
        // means last.
        int target;
        QStringList after;
        QList<int> newRows;
    } cases[] = {
        {{0, 1}, 4, {"c", "d", "a", "b", "e"}, {2, 3}},
        {{3}, 0, {"d", "a", "b", "c", "e"}, {0}},
        {{1, 3}, 2, {"a", "b", "d", "c", "e"}, {1, 2}},
        {{3, 1}, 2, {"a", "b", "d", "c", "e"}, {1, 2}},
        {{4}, 5, {"a", "b", "c", "d", "e"}, {4}},
        {{0}, -1, {"a", "b", "c", "d", "e"}, {0}},
        {{0, 9}, 99, {"b", "c", "d", "e", "a"}, {4}},
    };
    for (const auto& c : cases) {
        QStringList entries{"a", "b", "c", "d", "e"};
        // The list is reordered in place, and the returned rows say where the moved entries now
        // stand.
        EXPECT_EQ(VKImageApplications::moveObjectsInArrangedObjectsFromIndexes(entries, c.rows, c.target), c.newRows)
            << c.target;
        EXPECT_EQ(entries, c.after) << c.target;
    }
}

TEST_F(ImageApplications, RowsDraggedInsideTheTableMoveAndAreAnnounced)
{
    store("VKImageApplications", QStringList{"a", "b", "c", "d", "e"});
    VKImageApplicationsModel model;
    QList<int> announced;
    QObject::connect(&model, &VKImageApplicationsModel::rowsMovedTo, [&](const QList<int>& rows) { announced = rows; });

    // mimeData hands over a new object that the caller must delete.
    std::unique_ptr<QMimeData> dragged(model.mimeData({model.index(0), model.index(1)}));
    ASSERT_TRUE(model.canDropMimeData(dragged.get(), Qt::MoveAction, 4, 0, QModelIndex()));
    ASSERT_TRUE(model.dropMimeData(dragged.get(), Qt::MoveAction, 4, 0, QModelIndex()));
    EXPECT_EQ(stored("VKImageApplications"), (QStringList{"c", "d", "a", "b", "e"}));
    EXPECT_EQ(announced, (QList<int>{2, 3}));
    EXPECT_EQ(model.entryAt(2), "a") << "the rows follow the default";

    // Dropped onto a row: above it.
    dragged.reset(model.mimeData({model.index(4)}));
    // Qt reports a drop on an item as row and column -1 with the item as parent. Row 4 of c, d, a,
    // b, e is now b, so the list becomes b, c, d, a, e only if
    ASSERT_TRUE(model.dropMimeData(dragged.get(), Qt::MoveAction, -1, -1, model.index(0)));
    EXPECT_EQ(stored("VKImageApplications"), (QStringList{"e", "c", "d", "a", "b"}));
}

TEST_F(ImageApplications, DroppedFilesAreAddedWhenTheFirstIsAnApplication)
{
    store("VKImageApplications", QStringList{"~/Apps/Sketch.desktop"});
    VKImageApplicationsModel model;

    // Painter.desktop alone would be accepted; behind a text file it is refused along with the
    // rest of the drop.
    std::unique_ptr<QMimeData> notFirst(filesDropped({apps + "/notes.txt", apps + "/Painter.desktop"}));
    EXPECT_FALSE(model.canDropMimeData(notFirst.get(), Qt::CopyAction, -1, -1, QModelIndex()));
    EXPECT_FALSE(model.dropMimeData(notFirst.get(), Qt::CopyAction, -1, -1, QModelIndex()));

    // Sketch is listed already. It is passed over without stopping the other two, and the drop
    // still counts as taken because something was added.
    std::unique_ptr<QMimeData> three(filesDropped({apps + "/Painter.desktop", apps + "/Sketch.desktop", apps + "/Lens.desktop"}));
    ASSERT_TRUE(model.canDropMimeData(three.get(), Qt::CopyAction, -1, -1, QModelIndex()));
    EXPECT_TRUE(model.dropMimeData(three.get(), Qt::CopyAction, -1, -1, QModelIndex()));
    EXPECT_EQ(stored("VKImageApplications"),
              (QStringList{"~/Apps/Sketch.desktop", "~/Apps/Painter.desktop", "~/Apps/Lens.desktop"}));
    EXPECT_EQ(model.rowCount(), 3);

    std::unique_ptr<QMimeData> again(filesDropped({apps + "/Lens.desktop"}));
    EXPECT_FALSE(model.dropMimeData(again.get(), Qt::CopyAction, -1, -1, QModelIndex())) << "nothing was added";
}

} // namespace
