#include "controls/VKPathBar.h"

#include "support/TestSupport.h"

#include <QToolButton>
#include <QtTest/QTest>

#include <gtest/gtest.h>

// The path bar: a button per folder from the home folder (or the root) down, each asking for its
// folder; nothing shown for no path.

namespace {

TEST(VKPathBar, ComponentsFromHomeOrRootAndClicks)
{
    VKPathBar bar;
    const QString home = VoskTest::homeFolder();
    bar.setPath(home + "/Pictures/Trips/a.jpg");
    EXPECT_EQ(bar.componentPaths(),
              (QStringList{home, home + "/Pictures", home + "/Pictures/Trips", home + "/Pictures/Trips/a.jpg"}));
    QStringList clicked;
    bar.onComponentClicked = [&](const QString& path) { clicked.append(path); };
    const QList<QToolButton*> buttons = bar.findChildren<QToolButton*>();
    ASSERT_EQ(buttons.size(), 4);
    EXPECT_EQ(buttons.first()->text(), "~");
    QTest::mouseClick(buttons.at(1), Qt::LeftButton);
    EXPECT_EQ(clicked, QStringList{home + "/Pictures"});

    bar.setPath("/srv/photos");
    EXPECT_EQ(bar.componentPaths(), (QStringList{"/", "/srv", "/srv/photos"}));
    // A folder whose name only begins like the home folder's is not below it.
    bar.setPath(home + "2/x");
    EXPECT_EQ(bar.componentPaths().first(), "/");

    bar.setPath(QString());
    EXPECT_TRUE(bar.componentPaths().isEmpty());
    EXPECT_TRUE(bar.findChildren<QToolButton*>().isEmpty());
    EXPECT_TRUE(bar.isHidden());
}

} // namespace
