/*
 * Pins the preferences the server registers as defaults: each key, its value, its stored type and
 * the total number of keys. The folder list has a test of its own because its order matters; the
 * scalar and map values are checked from one table. A default that is added, dropped or changed
 * has to be changed here too, or the count or a row fails.
 */
#include "server/ZBServer.h"

#include <QStringList>

#include <gtest/gtest.h>

namespace {

TEST(ZBServerDefaultPrefs, SearchFoldersAreTheThreeInOrder)
{
    const QVariant folders = ZBServer::defaultServerPrefs().value(QStringLiteral("ZBSearchFolders"));
    // The list comparison is ordered, and "~" is expected as written, not expanded to a path.
    EXPECT_EQ(folders.toStringList(), (QStringList{QStringLiteral("/"), QStringLiteral("~"), QStringLiteral("~/Pictures")}));
}

TEST(ZBServerDefaultPrefs, EveryKeyHasItsValueAndKind)
{
    struct Case {
        const char* key;
        QMetaType::Type kind;
        QVariant value;
    };
    // Each key may stand here only once, since the number of rows is used for the count below.
    const Case cases[] = {
        {"ZBHomeFolder", QMetaType::QString, QStringLiteral("~")},
        {"ZBSearchStateAlwaysSearchSystemFiles", QMetaType::Bool, false},
        {"ZBImageMinSizeBytes", QMetaType::LongLong, qint64(4096)},
        {"ZBMaximumNumberOfTags", QMetaType::LongLong, qint64(100)},
        {"ZBCloudKeywords", QMetaType::Bool, true},
        {"ZBCloudUserEntered", QMetaType::Bool, true},
        {"ZBCloudFolders", QMetaType::Bool, true},
        {"ZBCloudDates", QMetaType::Bool, true},
        {"ZBQuickLook", QMetaType::Bool, true},
        {"ZBQuicklookBordersImages", QMetaType::Bool, false},
        {"ZBQuicklookBordersMovies", QMetaType::Bool, false},
        {"ZBQuicklookBordersOther", QMetaType::Bool, false},
        {"ZBAutoFiledDocumentsFolder", QMetaType::QString, QStringLiteral("~/Documents/By Month")},
        {"ZBGroupStates", QMetaType::QVariantMap, QVariantMap()},
        {"ZBSpotlightPrefix", QMetaType::QString, QStringLiteral("&")},
        {"ZBReadSpotlightComments", QMetaType::Bool, true},
        {"KMDShowItemKeywords", QMetaType::Bool, true},
        {"ZBCacheDaysOld", QMetaType::Double, 360.0},
        {"ZBCacheSizeMB", QMetaType::Double, 100.0},
        {"ZBVirginLaunch", QMetaType::Bool, true},
        {"ZBIsRunning", QMetaType::Bool, false},
        {"ZBDebugLogging", QMetaType::Bool, false},
    };
    const QVariantMap prefs = ZBServer::defaultServerPrefs();
    for (const Case& c : cases) {
        const QVariant value = prefs.value(QString::fromLatin1(c.key));
        // The type is compared apart from the value because QVariant compares numbers across
        // types: an int 4096 would equal the qint64 4096. A missing key gives an invalid QVariant
        // and fails here as well.
        EXPECT_EQ(value.typeId(), int(c.kind)) << c.key;
        EXPECT_EQ(value, c.value) << c.key;
    }
    // The table above plus "ZBSearchFolders", and nothing else: the two keys that read NO until
    // the user sets them are not registered.
    EXPECT_EQ(prefs.size(), qsizetype(std::size(cases)) + 1);
    EXPECT_FALSE(prefs.contains(QStringLiteral("ZBQuicklookBordersOnLargeThumbs")));
    EXPECT_FALSE(prefs.contains(QStringLiteral("ZBQuicklookCacheSlowImages")));
}

} // namespace
