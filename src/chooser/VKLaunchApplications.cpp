#include "chooser/VKLaunchApplications.h"

#include "platform/defaults/UserDefaults.h"
#include "platform/desktop/DesktopApplications.h"
#include "platform/icons/IconTheme.h"
#include "platform/paths/StandardFolders.h"

#include <QDir>
#include <QFileInfo>

namespace {

constexpr int kIconPoints = 128;
// Drawn for a screen of twice the density, and for the swell to twice the size.
constexpr qreal kIconPixelRatio = 2.0;

std::optional<DesktopEntry> entryFor(const QString& path)
{
    if (path.contains(QLatin1Char('/')))
        return DesktopEntry::read(path, QFileInfo(path).fileName());
    return DesktopApplications::applicationNamed(path);
}

QImage iconFor(const std::optional<DesktopEntry>& entry)
{
    const QSize pixels(qRound(kIconPoints * kIconPixelRatio), qRound(kIconPoints * kIconPixelRatio));
    QImage icon;
    if (entry && QDir::isAbsolutePath(entry->icon))
        icon = IconTheme::renderFile(entry->icon, pixels);
    else if (entry && !entry->icon.isEmpty())
        icon = IconTheme::shared().loadIcon({entry->icon}, pixels);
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
    const std::optional<DesktopEntry> entry = entryFor(application.path);
    application.displayName = entry ? entry->name : QFileInfo(application.path).completeBaseName();
    application.icon = iconFor(entry);
    return application;
}

QStringList imageApplications()
{
    QStringList applications;
    for (const QString& stored : UserDefaults::standardUserDefaults().stringArrayForKey(QStringLiteral("VKImageApplications")))
        applications.append(StandardFolders::expandTilde(stored));
    return applications;
}
