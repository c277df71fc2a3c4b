#pragma once

// Helpers of the control tests: pointer events sent straight to a widget, and pictures of the
// controls, in light and dark palettes at scale 1 and 2, saved where a person can look at them.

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

#include "support/Pictures.h"

#include <functional>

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

// Several pictures side by side with a margin, on the application's window colour, saved under
// name at the pictures' own pixel density (the highest of them), so that pictures drawn at scale 2
// keep every pixel.
inline void saveSheet(const QString& name, const QList<QImage>& images, int margin = 12)
{
    qreal scale = 1.0;
    qreal width = margin;
    qreal height = 0;
    for (const QImage& image : images) {
        scale = std::max(scale, image.devicePixelRatio());
        width += image.deviceIndependentSize().width() + margin;
        height = std::max(height, image.deviceIndependentSize().height());
    }
    QImage sheet((QSizeF(width, height + 2 * margin) * scale).toSize(), QImage::Format_ARGB32);
    sheet.setDevicePixelRatio(scale);
    sheet.fill(QApplication::palette().color(QPalette::Window));
    QPainter painter(&sheet);
    qreal x = margin;
    for (const QImage& image : images) {
        painter.drawImage(QPointF(x, margin), image);
        x += image.deviceIndependentSize().width() + margin;
    }
    painter.end();
    sheet.save(picturePath(name));
}

// One way of showing the controls: a palette and a pixel density.
struct Look {
    bool dark = false;
    qreal scale = 1.0;
    // "light-x1", "dark-x2"...: in picture names and failure messages.
    QString label() const { return QStringLiteral("%1-x%2").arg(dark ? "dark" : "light").arg(scale); }
    std::string text() const { return label().toStdString(); }
};

// The widget drawn at the look's pixel density, its children included.
inline QImage picture(QWidget& widget, const Look& look)
{
    return VoskTest::drawnAtScale(widget, look.scale);
}

// Saves the sheet that shoot makes under name-light-x1 ... name-dark-x2: the application takes
// each palette in turn (its own one back afterwards), and shoot draws for each look.
inline void saveLooks(const QString& name, const std::function<QList<QImage>(const Look&)>& shoot)
{
    const QPalette own = QApplication::palette();
    for (const bool dark : {false, true}) {
        QApplication::setPalette(dark ? VoskTest::darkPalette() : VoskTest::lightPalette());
        // The widgets take a new application palette from posted events.
        QCoreApplication::sendPostedEvents();
        for (const qreal scale : {1.0, 2.0}) {
            const Look look{dark, scale};
            saveSheet(name + QLatin1Char('-') + look.label(), shoot(look));
        }
    }
    QApplication::setPalette(own);
    QCoreApplication::sendPostedEvents();
}

} // namespace ControlsTest
