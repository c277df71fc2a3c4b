#pragma once

// A named set of type identifiers offered as one file kind ("Images", "Word"); a member beginning
// "tree_" stands for that type and every type conforming to it. Its saved form is a property-list
// dictionary (see dictionary()). Each group guards its name and members with its own lock and
// hands out copies, so the server and engine threads read it while the main thread edits it.

#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>

class ZBFileTypeGroup {
public:
    // initEnabled:displayName:isBuiltIn: a group without members.
    ZBFileTypeGroup(bool enabled, const QString& displayName, bool builtIn);
    // initWithDictionary: a user group read from its saved form; members that name nothing on this
    // machine are dropped.
    explicit ZBFileTypeGroup(const QVariantMap& dictionary);

    // The saved form: "ZBDisplayName", "ZBEnabled", "ZBUTIStringArray" (see savedUTIString).
    QVariantMap dictionary() const;
    // A member as saved: a dynamic type with a preferred extension as "ZBExtension:" + extension +
    // "xxDYNxx" + the type, so it is found again where the extension has a declared type.
    static QString savedUTIString(const QString& uti);

    QString displayName() const;
    QStringList utiArray() const;
    bool isEnabled() const { return _enabled; }
    // Both announce the change to the manager's observers (setEnabled only on the main thread).
    void setEnabled(bool enabled);
    void setDisplayName(const QString& name);
    bool isBuiltIn() const { return _builtIn; }
    void setBuiltIn(bool builtIn) { _builtIn = builtIn; }
    void setUtiArray(const QStringList& utis);
    void addUTI(const QString& uti);
    void addUTIsForExtensions(const QStringList& extensions);

    // The name followed by the members joined with "|".
    QString persistantID() const;
    // Equal members in the same order; names are not compared.
    bool isEqual(const ZBFileTypeGroup& other) const;
    // "m_" and a signed 32-bit hash of persistantID that stays the same across launches.
    QString expansionKeyForGroup() const;
    // types without the group's members; no list when a member is missing from types.
    std::optional<QStringList> removeAllOurUTIsFromArray(const QStringList& types) const;

private:
    mutable std::mutex _lock;   // guards _displayName and _utiArray
    QString _displayName;
    std::atomic<bool> _enabled;
    std::atomic<bool> _builtIn;
    QStringList _utiArray;
};

using ZBFileTypeGroupRef = std::shared_ptr<ZBFileTypeGroup>;
using ZBFileTypeGroupList = QList<ZBFileTypeGroupRef>;
