#include "app/VKAppDelegate.h"

#include "platform/defaults/UserDefaults.h"
#include "server/ZBServer.h"

#include <QStringList>

namespace {

// The application's own registered defaults. Left out: the results background colour, which is
// registered as an archive of the platform's colour class and belongs to the results pane that
// reads it, and the self-update component's switch (there is no self-update component).
QVariantMap applicationDefaults()
{
    return QVariantMap{
        {QStringLiteral("VKResultsHeight"), 210.0},
        {QStringLiteral("VKConfirmExclusions"), true},
        {QStringLiteral("VKConfirmSingleMoveToTrash"), true},
        {QStringLiteral("VKConfirmMultipleMoveToTrash"), true},
        {QStringLiteral("VKShowTagsIndicator"), true},
        {QStringLiteral("VKIncludeIPhotoImages"), false},
        {QStringLiteral("VKIPhotoLibraries"), QStringList{QStringLiteral("~/Pictures/iPhoto Library/")}},
        {QStringLiteral("VKUnifyIPhoto"), true},
        {QStringLiteral("VKImageApplications"), QStringList{QStringLiteral("/Applications/Preview.app")}},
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
