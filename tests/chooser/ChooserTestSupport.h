#pragma once

// What the chooser tests share: applications installed in the test home (desktop entries with a
// theme icon, an icon file of their own, or none), a window with a view to show the chooser over
// and another widget that can take the keyboard, and a delegate that records what it is told.

#include "chooser/VKLaunchController.h"
#include "chooser/VKLaunchControllerDelegate.h"
#include "chooser/VKLaunchView.h"
#include "platform/layers/FakeClock.h"
#include "platform/layers/TextLayer.h"
#include "results/VKResultItem.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QPainter>
#include <QVBoxLayout>
#include <QtTest/QTest>

#include <gtest/gtest.h>

namespace ChooserTest {

struct Opened {
    std::shared_ptr<VKResultItem> item;
    QString application;
};

class RecordingDelegate : public QObject, public VKLaunchControllerDelegate {
public:
    QList<Opened> opened;
    void launchController(VKLaunchController&, const std::shared_ptr<VKResultItem>& item, const QString& application) override
    {
        opened.append({item, application});
    }
};

inline void writeEntry(const QString& path, const QString& name, const QString& icon)
{
    QDir().mkpath(QFileInfo(path).path());
    QString text = QStringLiteral("[Desktop Entry]\nType=Application\nName=%1\nExec=true %f\n").arg(name);
    if (!icon.isEmpty())
        text += QStringLiteral("Icon=%1\n").arg(icon);
    VoskTest::writeFile(path, text.toUtf8());
}

// A red square with a white frame: the icon file of the application stored under "~".
inline QString writeOwnIcon()
{
    const QString path = VoskTest::homeFolder() + QStringLiteral("/apps/painter.png");
    QDir().mkpath(QFileInfo(path).path());
    QImage icon(256, 256, QImage::Format_ARGB32);
    icon.fill(Qt::white);
    QPainter(&icon).fillRect(QRect(16, 16, 224, 224), QColor(200, 30, 30));
    icon.save(path);
    return path;
}

class ChooserFixture : public ::testing::Test {
protected:
    FakeClock clock;
    RecordingDelegate delegate;
    QWidget window;
    QWidget* selections = nullptr;
    QLineEdit* field = nullptr;
    VKLaunchController controller;
    std::shared_ptr<VKResultItem> item = VKResultItem::create({{QStringLiteral("path"), QStringLiteral("/p/photo.jpg")}}, nullptr);

    // Applications as the user stores them: a desktop file under "~", then two entries by id.
    const QStringList three{QStringLiteral("~/apps/painter.desktop"), QStringLiteral("viewer.desktop"),
                            QStringLiteral("plain.desktop")};

    void SetUp() override
    {
        const QString applications = qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/applications/");
        writeEntry(VoskTest::homeFolder() + QStringLiteral("/apps/painter.desktop"), QStringLiteral("Painter"), writeOwnIcon());
        writeEntry(applications + QStringLiteral("viewer.desktop"), QStringLiteral("Image Viewer"), QStringLiteral("image-x-generic"));
        writeEntry(applications + QStringLiteral("plain.desktop"), QStringLiteral("Plain"), QString());

        window.resize(900, 560);
        auto* layout = new QVBoxLayout(&window);
        field = new QLineEdit(&window);
        selections = new QWidget(&window);
        selections->setMinimumSize(860, 480);
        layout->addWidget(field);
        layout->addWidget(selections);
        window.show();
        QApplication::setActiveWindow(&window);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    }

    void show(const QStringList& applications) { controller.showWindowOverView(selections, item, &delegate, applications); }
    VKLaunchView& view() { return *controller.launchView(); }
    void key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) { QTest::keyClick(&view(), key, modifiers); }
    // The middle of the icon at index, in the panel.
    static QPoint onIcon(int index) { return QPoint(20 + 143 * index + 64, 188 - 104); }
    double highlightX(double at) const
    {
        return controller.selectionContainerLayer()->presentationValues(at).position.x();
    }
};

} // namespace ChooserTest
