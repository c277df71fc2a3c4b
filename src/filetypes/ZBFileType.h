#pragma once

// The uniform type identifier of a path, an extension or an index item, found quickly through
// process-wide caches and without reading files on slow volumes; image and movie tests; and the
// name to show for every type, including tree types ("tree_public.image"), the pseudo types of
// extension and kind searches, and dynamic types. Class methods may be called from any thread.
//
// Instances are small values holding one identifier, for the few callers that want an object.

#include <QLatin1String>
#include <QString>
#include <QStringList>

#include <functional>

// A type written with this prefix stands for the type and every type conforming to it.
inline constexpr QLatin1String kUTITreePrefix{"tree_"};
// Pseudo types that search states carry: files with an extension, files of a Spotlight kind.
inline constexpr QLatin1String kExtensionSearchPrefix{"ZBExtensionSearch_"};
inline constexpr QLatin1String kKindSearchPrefix{"ZBkMDItemKind_"};

class ZBFileType {
public:
    explicit ZBFileType(const QString& uti = QString()) : _uti(uti) {}   // initWithFileUTI

    QString uti() const { return _uti; }
    void setUti(const QString& uti) { _uti = uti; }
    QString description() const { return _uti; }
    QString displayName() const { return displayNameForUTI(_uti); }
    QString fileExtension() const { return fileExtensionForUTI(_uti); }
    bool operator==(const ZBFileType& other) const { return _uti == other._uti; }   // isEqual

    // The file's type, or null when neither the file nor its extension gives one. Answers are
    // cached per extension when the extension decides the type, else per path.
    static QString utiForPath(const QString& path, const QString& extension);
    static QString utiForFile(const QString& path);

    // The type the file itself has, or null; *utiFromExtension receives the extension's type or
    // null. On a slow volume the file is never opened.
    static QString utiForPathSlow(const QString& path, const QString& extension, QString* utiFromExtension);

    // The type the extension may be cached as, given the extension's type and the path's type;
    // null when the extension does not decide the type reliably.
    static QString bestUTIForStoringExtension(const QString& extension, const QString& extensionUTI,
                                              const QString& pathUTI);

    // The type of an index item, never null. The item's content type is asked for only when
    // needed; a null answer means the item has none.
    using ItemContentType = std::function<QString()>;
    static QString utiForMDItem(const ItemContentType& itemContentType, const QString& extension,
                                bool isDirectory);

    static bool isImage(const QString& path);
    static bool isMovie(const QString& path);

    // Every declared type claiming the extension among folder types (isDirectory) or all types.
    static QStringList allUTIsForExtension(const QString& extension, bool isDirectory);
    // The preferred type of the extension (a dynamic one when none is declared); null for "".
    static QString utiForFileExtension(const QString& extension);
    static QString preferredUTIForExtension(const QString& extension);
    static QString fileExtensionForUTI(const QString& uti);
    // The kind text of the file, or null when nothing exists there.
    static QString itemKindForFile(const QString& path);

    // The name to show for a type, tree type or pseudo type. Each dynamic type without any name
    // gets the next number of the process, every time it is named.
    static QString displayNameForUTI(const QString& uti);

    // Tests only: empties the caches (and the calling thread's last extension), so a test run
    // again in one process meets the extensions it uses as the first run did.
    static void forgetCachedTypesForTesting();

private:
    QString _uti;
};
