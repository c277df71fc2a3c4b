#pragma once

// Helpers of the control tests: pointer events sent straight to a widget, and pictures of the
// controls saved where a person can look at them.

#include <QApplication>
#include <QCursor>
#include <QTest>
#include <QDir>
#include <QEnterEvent>
#include <QImage>
#include <QMouseEvent>
#include <QScreen>
#include <QPainter>
#include <QWidget>

namespace ControlsTest {

inline void enter(QWidget& widget, QPoint at = QPoint(2, 2))
{
    QEnterEvent event(at, widget.mapTo(widget.window(), at), widget.mapToGlobal(at));
    QApplication::sendEvent(&widget, &event);
}

// The pointer moved to at, with no button down.
inline void moveTo(QWidget& widget, QPoint at)
{
    QMouseEvent event(QEvent::MouseMove, at, widget.mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&widget, &event);
}

inline void leave(QWidget& widget)
{
    QEvent event(QEvent::Leave);
    QApplication::sendEvent(&widget, &event);
}

// Puts the pointer in the screen's bottom-right corner, away from the controls, so that no
// control starts out hovered; then shows window and waits until it is active.
inline bool showActive(QWidget& window)
{
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    QCursor::setPos(screen.bottomRight());
    window.show();
    window.activateWindow();
    return QTest::qWaitForWindowActive(&window);
}

inline QString picturePath(const QString& name)
{
    const QString folder = QStringLiteral(VOSK_CONTROL_PICTURES);
    QDir().mkpath(folder);
    return folder + QLatin1Char('/') + name + QStringLiteral(".png");
}

// The widget as drawn, on its window's background.
inline QImage picture(QWidget& widget)
{
    return widget.grab().toImage();
}

// Several pictures side by side with a margin, on a light background, saved under name.
inline void saveSheet(const QString& name, const QList<QImage>& images, int margin = 12)
{
    int width = margin;
    int height = 0;
    for (const QImage& image : images) {
        width += image.width() + margin;
        height = std::max(height, image.height());
    }
    QImage sheet(width, height + 2 * margin, QImage::Format_ARGB32);
    sheet.fill(QColor(236, 236, 236));
    QPainter painter(&sheet);
    int x = margin;
    for (const QImage& image : images) {
        painter.drawImage(x, margin, image);
        x += image.width() + margin;
    }
    painter.end();
    sheet.save(picturePath(name));
}

} // namespace ControlsTest
