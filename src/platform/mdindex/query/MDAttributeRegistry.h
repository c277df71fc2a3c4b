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

    // Whether a query on the attribute "*" looks at this attribute. "*" means the text a user
    // would call the file's own: names, display names, keywords, user tags under both keys and
    // comments. Kinds, type identifiers and palette codes would make a word such as "image" match
    // every picture; kMDItemTextContent is searched only when a query names it, and kMDItemPath
    // would make every file below a folder match its name.
    bool isSearchedByAnyAttribute(MDAttributeId id) const;
    void setSearchedByAnyAttribute(QStringView name, bool searched);
    // Indexed by id: true for the attributes "*" searches. Queries take this copy when compiled;
    // ids made later are past its end and not searched.
    std::vector<bool> attributesSearchedByAnyAttribute() const;

private:
    struct State;
    std::unique_ptr<State> _state;
};
