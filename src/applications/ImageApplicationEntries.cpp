/*
 * Stores the user's list of image applications as text and resolves each entry to an installed
 * application whenever it is asked for, so nothing is cached.
 */
#include "applications/ImageApplicationEntries.h"

#include "platform/defaults/UserDefaults.h"
#include "platform/desktop/DesktopApplications.h"
#include "platform/paths/StandardFolders.h"

#include <QFileInfo>

namespace VKImageApplications {

QStringList storedEntries()
{
    return UserDefaults::standardUserDefaults().stringArrayForKey(kImageApplicationsKey);
}

void setStoredEntries(const QStringList& entries)
{
    UserDefaults::standardUserDefaults().setObject(entries, kImageApplicationsKey);
}

std::optional<DesktopEntry> applicationForEntry(const QString& entry)
{
    const QString expanded = StandardFolders::expandTilde(entry);
    // "org.gnome.eog.desktop" has no slash and is looked up by name; "~/apps/viewer.desktop"
    // expands to an absolute path and is read as a file.
    if (!expanded.contains(QLatin1Char('/')))
        return DesktopApplications::applicationNamed(expanded);
    if (!expanded.startsWith(QLatin1Char('/')) || !expanded.endsWith(QLatin1String(".desktop")))
        return std::nullopt;
    std::optional<DesktopEntry> application = DesktopEntry::read(expanded, QFileInfo(expanded).fileName());
    // A file that can be read but is not usable counts as no application.
    if (!application || !application->isUsable())
        return std::nullopt;
    return application;
}

QList<ImageApplication> imageApplications()
{
    QList<ImageApplication> applications;
    for (const QString& entry : storedEntries()) {
        // The entry is kept as stored, "~" included, so it can still be matched with the list.
        if (std::optional<DesktopEntry> application = applicationForEntry(entry))
            applications.append({entry, *std::move(application)});
    }
    return applications;
}

} // namespace VKImageApplications
