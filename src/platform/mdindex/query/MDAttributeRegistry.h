#pragma once

// Attribute names of the metadata index as small integer ids.
//
// Items keep their values under ids and compiled queries look them up by id, so no attribute name
// is hashed or compared while a query runs. The index and the query compiler share one registry
// (shared()); ids are dense from 0, never reused and never removed. Thread-safe: any thread may
// intern or look up names at any time.

#include <QString>
#include <QStringView>

#include <memory>
#include <optional>
#include <vector>

using MDAttributeId = quint32;

class MDAttributeRegistry {
public:
    MDAttributeRegistry();
    ~MDAttributeRegistry();
    MDAttributeRegistry(const MDAttributeRegistry&) = delete;
    MDAttributeRegistry& operator=(const MDAttributeRegistry&) = delete;

    // The process-wide registry of the index; made on first use and never destroyed.
    static MDAttributeRegistry& shared();

    // The id of the name, made on first sight. Names are case-sensitive.
    MDAttributeId idFor(QStringView name);
    // The id of a name seen before, or nothing.
    std::optional<MDAttributeId> find(QStringView name) const;
    // The name of an id; a null string for an id this registry never gave out.
    QString name(MDAttributeId id) const;

    // Whether a query on the attribute "*" (any text attribute) looks at this attribute. Every
    // attribute is searched except kMDItemTextContent, which queries name explicitly when contents
    // are wanted, and kMDItemPath, whose folder names would make every file below a folder match.
    bool isSearchedByAnyAttribute(MDAttributeId id) const;
    void setSearchedByAnyAttribute(QStringView name, bool searched);
    // Indexed by id: true for the attributes "*" skips. Queries take this copy when compiled.
    std::vector<bool> attributesSkippedByAnyAttribute() const;

private:
    struct State;
    std::unique_ptr<State> _state;
};
