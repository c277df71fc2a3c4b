/*
 * Turns one stored application choice into what the chooser shows and opens. The path comes from
 * expanding the stored text, while the name and icon come from a desktop entry looked up with that
 * text unexpanded. An entry that is not found is no error: the name and the icon each fall back
 * separately.
 */
#include "chooser/VKLaunchApplications.h"

#include "applications/ImageApplicationEntries.h"
#include "platform/icons/IconTheme.h"
#include "platform/paths/StandardFolders.h"

#include <QDir>
#include <QFileInfo>

namespace {

constexpr int kIconPoints = 128;
// Drawn for a screen of twice the density, and for the swell to twice the size.
constexpr qreal kIconPixelRatio = 2.0;

QImage iconFor(const std::optional<DesktopEntry>& entry)
{
    // 128 points at a ratio of 2 make 256 x 256 pixels.
    const QSize pixels(qRound(kIconPoints * kIconPixelRatio), qRound(kIconPoints * kIconPixelRatio));
    QImage icon;
    if (entry && QDir::isAbsolutePath(entry->icon))
        icon = IconTheme::renderFile(entry->icon, pixels);
    else if (entry && !entry->icon.isEmpty())
        icon = IconTheme::shared().loadIcon({entry->icon}, pixels);
    // Reached with no entry, an entry that names no icon, or an icon that failed to load.
    if (icon.isNull())
        icon = IconTheme::shared().loadIcon({QStringLiteral("application-x-executable"), QStringLiteral("system-run")}, pixels);
    icon.setDevicePixelRatio(kIconPixelRatio);
    return icon;
}

} // namespace

VKLaunchApplication launchApplication(const QString& stored)
{
    VKLaunchApplication application;
    application.path = StandardFolders::expandTilde(stored);
    const std::optional<DesktopEntry> entry = VKImageApplications::applicationForEntry(stored);
    application.displayName = entry ? entry->name : QFileInfo(application.path).completeBaseName();
    application.icon = iconFor(entry);
    return application;
}
