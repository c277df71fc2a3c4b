#pragma once

// The declared types, indexed for lookups by identifier, extension and MIME type. Built once on
// first use from the built-in declarations and never changed or freed, so any thread reads it
// without a lock. Internal to the type layer.

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <vector>

namespace UniformTypesPrivate {

struct TypeRecord {
    QString identifier;
    QStringList extensions;   // lower case, preferred first
    QStringList mimeTypes;    // preferred first
    QString description;
    std::vector<int> conformsTo;   // the type itself and every ancestor, as table indices
};

class TypeTable {
public:
    static const TypeTable& instance();

    // The index of a declared type; identifiers compare without regard to case. -1 when undeclared.
    int indexOf(const QString& identifier) const;
    const TypeRecord& record(int index) const { return _records[std::size_t(index)]; }

    // Declared types claiming an extension (any case) or a MIME type, in declaration order.
    const QList<int>& typesForExtension(const QString& extension) const;
    const QList<int>& typesForMimeType(const QString& mimeType) const;

    bool conforms(int type, int ancestor) const;

private:
    TypeTable();
    void index(int position);
    void resolveAncestors();

    std::vector<TypeRecord> _records;
    std::vector<QStringList> _parentNames;
    QHash<QString, int> _byIdentifier;   // exact and lower-case spellings
    QHash<QString, QList<int>> _byExtension;
    QHash<QString, QList<int>> _byMimeType;
    const QList<int> _none;
};

} // namespace UniformTypesPrivate
