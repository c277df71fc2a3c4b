#pragma once

// The theme's symbolic icons drawn in a text colour, so toolbar and list buttons follow a light or
// dark palette; each icon holds 1x and 2x pictures. Main thread (QPixmap).

#include <QColor>
#include <QIcon>
#include <QString>

namespace PreferenceIcons {

inline constexpr int kToolbarIconSize = 24;
inline constexpr int kButtonIconSize = 16;

// The named icon in colour at side points; an empty icon when the theme lacks it.
QIcon symbolicIcon(const QString& iconName, const QColor& colour, int side = kToolbarIconSize);

} // namespace PreferenceIcons
