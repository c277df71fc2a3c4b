/*
 * Gives each tag test a clean start and a way to see what a write did. The fixture clears the
 * defaults that steer the editor and makes small PNG files in a folder of its own; a recorder then
 * keeps the notifications in the order they arrive, and openAlerts finds the message boxes still
 * showing. The folder is made from homeFolder(), so that path must be set before a test object is
 * constructed.
 */
#pragma once

// Helpers of the tag editor tests: image files in a fresh folder of the test home, a recorder of
// the writer's two notifications, and the alerts the writer leaves open.

#include "support/TestSupport.h"

#include "platform/defaults/UserDefaults.h"
#include "platform/notifications/NotificationCenter.h"
#include "xelvar/Xelvar.h"

#include <QApplication>
#include <QImage>
#include <QMessageBox>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace TagEditorTest {

// One posted notification: its name and the paths it carried.
struct Posted {
    QString name;
    QStringList paths;
};

// Listens from its construction to its destruction, so where it is declared in a test decides
// which notifications it sees. The observers capture this, which ties them to the object's
// address.
class NotificationRecorder {
public:
    NotificationRecorder()
    {
        for (const char* name : {"documentsChangingRatings", "documentsChangingTags"}) {
            tokens.append(NotificationCenter::defaultCenter().addObserver(
                QString::fromLatin1(name), QVariant(),
                [this](const Notification& notification) {
                    posted.push_back({notification.name, notification.object.toStringList()});
                    // The entry is stored before the callback runs, so a callback can already find
                    // it in posted.
                    if (onPost)
                        onPost(posted.back());
                }));
        }
    }
    ~NotificationRecorder()
    {
        for (int token : tokens)
            NotificationCenter::defaultCenter().removeObserver(token);
    }
    QStringList names() const
    {
        QStringList names;
        for (const Posted& p : posted)
            names.append(p.name);
        return names;
    }

    std::vector<Posted> posted;
    std::function<void(const Posted&)> onPost;

private:
    QList<int> tokens;
};

class TagEditorFixture : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        UserDefaults& defaults = UserDefaults::standardUserDefaults();
        // Defaults outlive a single test within the process, so whatever an earlier test set is
        // removed here.
        for (const char* key : {"recentTagGroups", "maxTagGroupsToRemember", "ZBCustomWords", "QWSkipTagAutoComplete",
                                "QWShowRecents", "ZBSetModifiyTimeOnTagsChanging"})
            defaults.removeObjectForKey(QString::fromLatin1(key));
        // The recent tags every program shares feed completions and favourite buttons.
        UserDefaults::sharedDomain(QStringLiteral("com.xelvar.shared")).removeObjectForKey(QStringLiteral("recentlyEnteredTags"));
    }

    void TearDown() override
    {
        // topLevelWidgets() returns a list of its own, so deleting boxes does not disturb the
        // loop.
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (qobject_cast<QMessageBox*>(widget))
                delete widget;
        }
    }

    QString makeImage(const QString& name, const QColor& colour = QColor(40, 120, 200))
    {
        const QString path = dir.filePath(name);
        QImage image(64, 48, QImage::Format_RGB32);
        image.fill(colour);
        EXPECT_TRUE(image.save(path, "PNG")) << path.toStdString();
        return path;
    }

    // Numbers are padded to four digits, as in image-0007.png, so sorting by name keeps the order
    // of creation.
    QStringList makeImages(int count, const QString& prefix = QStringLiteral("image"))
    {
        QStringList paths;
        for (int i = 0; i < count; ++i)
            paths.append(makeImage(QStringLiteral("%1-%2.png").arg(prefix).arg(i, 4, 10, QLatin1Char('0'))));
        return paths;
    }

    static QStringList tagsOf(const QString& path) { return Xelvar::getUserTagsNoRestore(path); }

    // Made anew for each test along with the fixture object, and removed with its files when that
    // object is destroyed.
    QTemporaryDir dir{VoskTest::homeFolder() + QStringLiteral("/tageditor-XXXXXX")};
};

// The writer's alerts open now, by object name.
inline QList<QMessageBox*> openAlerts(const QString& name)
{
    QList<QMessageBox*> boxes;
    for (QWidget* widget : QApplication::allWidgets()) {
        auto* box = qobject_cast<QMessageBox*>(widget);
        // A box that was answered but not yet deleted is hidden, and so does not count as open.
        if (box && box->objectName() == name && box->isVisible())
            boxes.append(box);
    }
    return boxes;
}

} // namespace TagEditorTest
