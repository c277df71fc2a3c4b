#pragma once

// Xelvar: the tagging library. Metadata values of a file (user tags, star rating, palette string,
// bookmarks, the managed flag) live in extended attributes of the file itself, in a format other
// programs read too: "org.xelvarinfo:K" (the value), "org.xelvarinfo.time:K" (the time of the last
// write) and "com.apple.metadata:K" (the copy the metadata index imports). Values are binary
// property lists of at most kMaxDataSize bytes. User tags and the star rating are also copied in
// the form the Linux desktop's indexers and file managers read: "xdg.tags" (the tags joined by
// commas) and "baloo.rating" (the stars times two, 1 to 10, as decimal text).
//
// Class methods only; no state, no locks: every method may be called on any thread. Writes return
// an error or nothing; reads return the value (an invalid QVariant for none) and, on failure, fill
// the optional error out-parameter (left untouched when the file simply lacks the attribute).

#include "xelvar/XelvarError.h"

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

inline const QString kMDItemXVUserTags = QStringLiteral("kMDItemXVUserTags");
inline const QString kMDItemXVUserTagTime = QStringLiteral("kMDItemXVUserTagTime");
inline const QString kMDItemStarRating = QStringLiteral("kMDItemStarRating");
inline const QString kMDItemXVBookmarks = QStringLiteral("kMDItemXVBookmarks");
inline const QString kMDItemXVManaged = QStringLiteral("kMDItemXVManaged");
inline const QString kMDItemXVDocumentDate = QStringLiteral("kMDItemXVDocumentDate");
inline const QString kNembicPalette = QStringLiteral("kNembicPalette");
// The older key of the user tags, written as raw attributes only.
inline const QString kXVUserTags = QStringLiteral("kXVUserTags");
// The desktop's copies of the user tags and the rating (stored as "user.xdg.tags", "user.baloo.rating").
inline const QString kDesktopTagsAttribute = QStringLiteral("xdg.tags");
inline const QString kDesktopRatingAttribute = QStringLiteral("baloo.rating");

constexpr int kMaxDataSize = 4096;
constexpr double kMDItemXVMaxRating = 5.0;

class Xelvar {
public:
    Xelvar() = delete;

    // Attribute names of a metadata key.
    static QString xelvarKey(const QString& key);       // "org.xelvarinfo:" + key
    static QString xelvarTimeKey(const QString& key);   // "org.xelvarinfo.time:" + key
    static QString spotlightKey(const QString& key);    // "com.apple.metadata:" + key

    // Raw attributes (the name given whole). An invalid value removes the attribute; removing an
    // attribute the file does not have succeeds. A value too big for the file's attribute space
    // comes back as the errno error and leaves the earlier value in place. A successful write of
    // a user-tags attribute queues a backup of the file.
    static XelvarResult setXAttr(const QVariant& value, const QString& key, const QString& path);
    static QVariant getXAttr(const QString& key, const QString& path, XelvarResult* error = nullptr);

    // Metadata values. setXAttrNoSpotlightMirror writes the value and the time stamp;
    // setXAttrMetaData also writes the copy. Either every attribute is written or, at the first
    // failure, each is put back as it was and that failure returned. Reads read the copy.
    static XelvarResult setXAttrNoSpotlightMirror(const QVariant& value, const QString& xvKey, const QString& path);
    static XelvarResult setXAttrMetaData(const QVariant& value, const QString& metaDataKey, const QString& path);
    static QVariant getXAttrMetaData(const QString& key, const QString& path, XelvarResult* error = nullptr);
    // Parameter error unless value is an array; nothing is written then.
    static XelvarResult setNSArrayMetaData(const QVariant& value, const QString& metaDataKey, const QString& path);
    // Invalid unless the stored value is an array (a stored non-array is no error).
    static QVariant getNSArrayMetaData(const QString& key, const QString& path, XelvarResult* error = nullptr);
    static XelvarResult setString(const QVariant& value, const QString& keyName, const QString& path);
    static QVariant getString(const QString& key, const QString& path, XelvarResult* error = nullptr);

    static bool validateAsArrayOfStrings(const QVariant& object);   // an empty array passes
    static QString errnoString(int errnoValue);                     // "errno error: %d, %s"

    // The schema register: announces the keys an application uses for 2 s in
    // $XDG_DATA_HOME/Xelvar/schemaregister/<appName>.xelvarschema. The removal is scheduled on
    // the calling thread's event loop.
    static void registerUsualXVAttributes();
    static bool registerXVAttributes(const QVariantMap& attributes, const QString& appName, int removeAfterMs = 2000);
    static QString schemaRegisterFolder();
    static void removeSchemaFile(const QString& path);   // only inside the schema register folder

    // User tags. getUserTags first repairs the file from the old key and from its backups.
    static QStringList getUserTags(const QString& path, XelvarResult* error = nullptr);
    // A stored list holding anything but text reads as none, with the serialise error.
    static QStringList getUserTagsNoRestore(const QString& path, XelvarResult* error = nullptr);
    // Tags every file carries, in the first file's order and spelling; empty when any file has
    // none or could not be read (the error out-parameter says which).
    static QStringList getCommonUserTags(const QStringList& paths, XelvarResult* error = nullptr);
    // 0.0 when unrated, or when the stored value is no finite number within 0 to 5.
    static double getRating(const QString& path, XelvarResult* error = nullptr);

    // Tags must be an array of strings (else the parameter error); they are stored in canonical form.
    // All or nothing: when any of the copies cannot be written, every attribute is put back and
    // the error returned (for tags too many for the file system, ENOSPC or E2BIG saying so). The
    // desktop's copy is the exception: when only it does not fit, it is removed rather than left
    // stale, and the write succeeds.
    static XelvarResult setUserTags(const QVariant& tags, const QString& path);
    static XelvarResult setUserTags(const QStringList& tags, const QString& path) { return setUserTags(QVariant(tags), path); }
    // Replaces originalCommonTags by replaceWith on every file. A file whose tags cannot be read is
    // left untouched and its error reported. The result is the last error, or nothing.
    static XelvarResult setCommonUserTags(const QStringList& paths, const QStringList& originalCommonTags,
                                          const QStringList& replaceWith);
    // Ratings above kMDItemXVMaxRating are stored as the maximum; 0 or less removes the rating; NaN
    // is the parameter error. All or nothing with the desktop's copy, which is left out (removed)
    // when only it does not fit.
    static XelvarResult setRating(double rating, const QString& path);

    // Canonical form: decomposed (NFD), one tag per lower-case form, first spelling and position win.
    static QStringList decomposeArrayOfStrings(const QStringList& tags);
    static QStringList removeDuplicateTags(const QStringList& tags);
    // The dictionary's (lower case -> tag) entries ordered by the hint: hint elements whose lower
    // case is a key, in the hint's own spelling, then the values left.
    static QStringList orderedArrayWithDict(const QMap<QString, QString>& dict, const QStringList& sortHint);

    // The desktop's forms: tags joined by "," (empty for none); a rating as twice the stars,
    // rounded, 1 to 10 (empty for unrated).
    static QByteArray desktopTagsValue(const QStringList& tags);
    static QByteArray desktopRatingValue(double rating);
    // Writes (an empty value removes) a desktop copy after the tag store's own keys were written.
    // 0 on success, also when the file has no room left for it and the old copy was removed.
    static int setDesktopCopy(const QString& name, const QByteArray& value, const QString& path);
};
