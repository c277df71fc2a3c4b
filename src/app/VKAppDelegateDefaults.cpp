#include "app/VKAppDelegate.h"

#include "additions/NSColorRusksAdditions.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/desktop/DesktopApplications.h"
#include "server/ZBServer.h"

#include <QStringList>

namespace {

// The applications offered for opening images, as desktop-entry ids: the desktop's default
// application for photographs, or none when nothing is installed for them.
QStringList defaultImageApplications()
{
    const QList<DesktopEntry> viewers = DesktopApplications::applicationsForType(QStringLiteral("image/jpeg"));
    return viewers.isEmpty() ? QStringList() : QStringList{viewers.first().id};
}

// The application's own registered defaults. Left out: the self-update component's switch (there
// is no self-update component).
QVariantMap applicationDefaults()
{
    return QVariantMap{
        // Opaque white in the stored form of colours in the defaults.
        {QStringLiteral("VKResultsBackgroundColour"), zbUserDefaultsDataForColor(QColor::fromRgbF(1.0f, 1.0f, 1.0f, 1.0f))},
        {QStringLiteral("VKResultsHeight"), 210.0},
        {QStringLiteral("VKConfirmExclusions"), true},
        {QStringLiteral("VKConfirmSingleMoveToTrash"), true},
        {QStringLiteral("VKConfirmMultipleMoveToTrash"), true},
        {QStringLiteral("VKShowTagsIndicator"), true},
        {QStringLiteral("VKIncludeIPhotoImages"), false},
        {QStringLiteral("VKIPhotoLibraries"), QStringList{QStringLiteral("~/Pictures/iPhoto Library/")}},
        {QStringLiteral("VKUnifyIPhoto"), true},
        {QStringLiteral("VKImageApplications"), defaultImageApplications()},
    };
}

} // namespace

void VKAppDelegate::setupDefaults()
{
    QVariantMap defaults = ZBServer::defaultServerPrefs();
    const QVariantMap own = applicationDefaults();
    for (auto it = own.cbegin(); it != own.cend(); ++it)
        defaults.insert(it.key(), it.value());
    UserDefaults::standardUserDefaults().registerDefaults(defaults);
}
