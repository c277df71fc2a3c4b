#pragma once

// What the places of a search mean at this moment: scope tokens expanded into folders, the mounted
// volumes (from the mount table) and the tracking folders (the metadata index's roots), the parent
// location of a folder for the "up" step, the user's home location and search folders.
//
// One instance per process, made on first use and never freed. It follows mount-table changes
// (the mount watcher calls didMount on the main thread) and changes of the "ZBSearchFolders"
// default. Every member may be called from any thread: the volume lists are read and replaced under
// one lock and handed out as whole lists; the search-folder list has its own lock; the alias memo
// has its own lock.

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QString>
#include <QStringList>

#include <mutex>
#include <optional>

class ZBSearchFolders {
public:
    static ZBSearchFolders& instance();

    // The application's folder in the application-support folder; made on first use.
    static QString appSupportFolder();

    // Whether path lies in one of folders (folder paths or tokens; see the .cpp for the rules).
    static bool pathInFolderArray(const QStringList& folders, const QString& path);
    // path:hasParent: whether path lies strictly below parent on the same volume, compared in NFD.
    static bool path(const QString& path, const QString& hasParent);

    // Adds or removes one of the user's search folders in the "ZBSearchFolders" default; false
    // when the folder is not an existing local folder, or already there (not there, to remove).
    static bool addSearchFolder(const QString& path);
    static bool removeSearchFolder(const QString& path);

    static bool isPreferredLocation(const QString& string);

    // The folders a raw path stands for: a path beginning "/" or "~/" (tilde expanded, existence not
    // tested) or a token's folders; empty for anything else (a bare "~" included).
    QStringList actualPath(const QString& raw);
    QStringList actualPaths(const QStringList& raws);

    QStringList trackingFolders();
    QStringList mountedVolumes();
    QStringList mountedLocalVolumes();
    QStringList mountedNetworkVolumes();
    QStringList mountedLocalSpotlightableVolumes();

    // True when the path lies on a mounted volume other than the root file system's ("/").
    bool isOnOtherVolume(const QString& path);

    // The folders of a Filed Documents token at now; empty for any other text.
    QStringList filedDocumentsFolders(const QString& token, const QDateTime& now = QDateTime::currentDateTime());

    // Raw paths of the location one level up; no answer for "/" and for raw paths that do not
    // expand to exactly one folder.
    std::optional<QStringList> parentRawPathsForPathDeepStyle(const QString& raw);
    QStringList parentFullPathsForPathDeepStyle(const QString& raw);
    // The first tracking folder the path lies below, or a null string.
    QString trackingFolderThatIsParentOf(const QString& path);
    bool pathIsInTrackingFolders(const QString& path);

    // The "ZBHomeFolder" value as stored (tilde form) when its folder exists, else "~".
    QString homeFolder();
    // "con=" and the escaped folder: the one-folder search in its URL form.
    static QString urlForFolder(const QString& folder);
    QString homeFolderURL();

    // The volumes on which the index cannot search: none here.
    QStringList spotlightNotAvaialableVolumeList() { return {}; }
    void rebuildSpotlightAndSearchFolderAvailability();
    void rebuildSearchFoldersList();
    QStringList userSearchFolders();

    // Mount-table changes: drop the volume lists and rebuild the search folders.
    void didMount();
    void didUnmount() { didMount(); }

    static bool pathOKToAddToSearchFolders(const QString& path);
    static bool proposedHomeLocationIsOK(const QString& path);

    // The existing path a search folder names now: itself, or where its alias record leads. Null
    // when neither works; a volume that failed once is not tried again in this process.
    QString resolvePathWithAlias(const QString& path);
    void addAliasForPath(const QString& path);

private:
    ZBSearchFolders();
    QStringList cachedVolumes(std::optional<QStringList>& slot, QStringList (*make)());
    void readAliasFile();

    std::mutex _volumesLock;   // guards the four volume lists
    std::optional<QStringList> _mountedVolumes, _localVolumes, _networkVolumes, _spotlightableVolumes;

    std::mutex _searchFoldersLock;   // guards _currentSearchFolders
    QStringList _currentSearchFolders;

    std::mutex _aliasLock;   // guards pathAliases and pathAliaseResolvedDict
    QHash<QString, QByteArray> pathAliases;
    QHash<QString, QString> pathAliaseResolvedDict;   // path -> resolved path, "" for a failure
};
