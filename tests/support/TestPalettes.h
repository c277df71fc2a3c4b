#pragma once

// The light and dark palettes every picture of a view is drawn in: Fusion's own, and a dark one
// over it with every role a view of ours reads (text, window, base, buttons, mid tone, placeholder).

#include <QPalette>
#include <QStyle>
#include <QStyleFactory>

#include <memory>

namespace VoskTest {

inline QPalette fusionPalette(bool dark)
{
    std::unique_ptr<QStyle> fusion(QStyleFactory::create(QStringLiteral("Fusion")));
    QPalette palette = fusion->standardPalette();
    if (!dark)
        return palette;
    const QColor window(45, 45, 48), base(30, 30, 32), text(232, 232, 232), mid(90, 90, 95);
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        palette.setColor(group, QPalette::Window, window);
        palette.setColor(group, QPalette::WindowText, text);
        palette.setColor(group, QPalette::Base, base);
        palette.setColor(group, QPalette::Text, text);
        palette.setColor(group, QPalette::Button, window);
        palette.setColor(group, QPalette::ButtonText, text);
        palette.setColor(group, QPalette::Mid, mid);
        palette.setColor(group, QPalette::PlaceholderText, QColor(150, 150, 155));
    }
    palette.setColor(QPalette::Disabled, QPalette::WindowText, QColor(140, 140, 140));
    palette.setColor(QPalette::Disabled, QPalette::Text, QColor(140, 140, 140));
    return palette;
}

} // namespace VoskTest
