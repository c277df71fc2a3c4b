#include "server/ZBServer.h"

#include <QStringList>

// Integers are qint64 and reals double on purpose: readers and the preferences file tell the two
// apart. The self-update component's check-at-start-up switch is not here: this system has no
// self-update component (packages update the program).
QVariantMap ZBServer::defaultServerPrefs()
{
    return QVariantMap{
        {QStringLiteral("ZBSearchFolders"), QStringList{QStringLiteral("/"), QStringLiteral("~"), QStringLiteral("~/Pictures")}},
        {QStringLiteral("ZBHomeFolder"), QStringLiteral("~")},
        {QStringLiteral("ZBSearchStateAlwaysSearchSystemFiles"), false},
        {QStringLiteral("ZBImageMinSizeBytes"), qint64(4096)},
        {QStringLiteral("ZBMaximumNumberOfTags"), qint64(100)},
        {QStringLiteral("ZBCloudKeywords"), true},
        {QStringLiteral("ZBCloudUserEntered"), true},
        {QStringLiteral("ZBCloudFolders"), true},
        {QStringLiteral("ZBCloudDates"), true},
        {QStringLiteral("ZBQuickLook"), true},
        {QStringLiteral("ZBQuicklookBordersImages"), false},
        {QStringLiteral("ZBQuicklookBordersMovies"), false},
        {QStringLiteral("ZBQuicklookBordersOther"), false},
        {QStringLiteral("ZBAutoFiledDocumentsFolder"), QStringLiteral("~/Documents/By Month")},
        {QStringLiteral("ZBGroupStates"), QVariantMap()},
        {QStringLiteral("ZBSpotlightPrefix"), QStringLiteral("&")},
        {QStringLiteral("ZBReadSpotlightComments"), true},
        {QStringLiteral("KMDShowItemKeywords"), true},
        {QStringLiteral("ZBCacheDaysOld"), 360.0},
        {QStringLiteral("ZBCacheSizeMB"), 100.0},
        {QStringLiteral("ZBVirginLaunch"), true},
        {QStringLiteral("ZBIsRunning"), false},
        {QStringLiteral("ZBDebugLogging"), false},
    };
}
