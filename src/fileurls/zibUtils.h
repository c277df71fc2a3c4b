#pragma once

// Class methods of the file services that other subsystems call by the class name: file URLs,
// the iPhoto library location, and the rebuild of the metadata index of every local volume.
// Any thread, except rebuildAllSpotlightDBs, which the callers hand to the main thread.

#include <QString>
#include <QUrl>

#include <functional>

class zibUtils {
public:
    zibUtils() = delete;

    // The file URL of the path, cached; an invalid QUrl for an empty path.
    static QUrl fileURLWithPath(const QString& path);

    // The first entry of the user default "VKIPhotoLibraries", or "~/Pictures/iPhoto Library/"
    // when that array is missing or empty; "~" expanded.
    static QString iPhotoLibraryPath();

    // How the metadata index rebuilds what it keeps of one volume, set by the start-up wiring;
    // until then a rebuild does nothing and is reported as unwired (foundation/UnwiredLink.h).
    // Replaces any earlier rebuilder; an empty one leaves the link unwired again.
    using IndexRebuilder = std::function<void(const QString& volumePath)>;
    static void setIndexRebuilder(IndexRebuilder rebuilder);

    // rebuildSpotlightDB for each mounted local volume, in the order MountedLocalVolumes gives.
    static void rebuildAllSpotlightDBs(const QVariant& ignored = {});
    // Asks the registered index to drop and rebuild what it keeps for the volume.
    static void rebuildSpotlightDB(const QString& volumePath);

    // The desktop has no privacy pane of an index to open; says so in the log once.
    static void openSpotlightSystemPreferencePrivacyTab();
    // Does nothing.
    static void addPathToSpotlightPrivacyList(const QString& path);
};
