/*
 * Builds the lookup table of declared types and answers queries on it by position. The constructor
 * copies each declaration into a record and indexes it at once, then resolves ancestors when all
 * records are in. A type's index is its place in the declarations, and the hashes, the ancestor
 * lists and callers all use that number.
 */
#include "platform/types/TypeTable.h"

#include "platform/types/TypeDeclarations.h"

#include <algorithm>

namespace UniformTypesPrivate {

namespace {

QStringList words(const char* text)
{
    // Skipping empty parts makes an empty string an empty list, not a list with one empty word.
    return QString::fromLatin1(text).split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

bool hasUpper(const QString& s)
{
    return std::any_of(s.begin(), s.end(), [](QChar c) { return c.isUpper(); });
}

template <typename Map>
const QList<int>& findFolded(const Map& map, const QString& key, const QList<int>& none)
{
    auto it = map.constFind(key);
    if (it != map.constEnd())
        return *it;
    // The keys of these maps are lower case, so a key without capitals that missed cannot match
    // after folding, and the copy made by toLower() is spared.
    if (!hasUpper(key))
        return none;
    it = map.constFind(key.toLower());
    return it == map.constEnd() ? none : *it;
}

} // namespace

const TypeTable& TypeTable::instance()
{
    // Never freed: worker threads may still ask while the process exits.
    static const TypeTable* table = new TypeTable();
    return *table;
}

TypeTable::TypeTable()
{
    _records.reserve(kTypeDeclarationCount);
    _parentNames.reserve(kTypeDeclarationCount);
    for (std::size_t i = 0; i < kTypeDeclarationCount; ++i) {
        const TypeDeclaration& d = kTypeDeclarations[i];
        TypeRecord r;
        r.identifier = QString::fromLatin1(d.identifier);
        r.extensions = words(d.extensions);
        r.mimeTypes = words(d.mimeTypes);
        r.description = QString::fromLatin1(d.description);
        _records.push_back(std::move(r));
        _parentNames.push_back(words(d.parents));
        // index() reads the record back from _records, so it must run after the push. _parentNames
        // runs parallel to _records until the ancestors are resolved.
        index(int(i));
    }
    resolveAncestors();
    _parentNames.clear();
}

void TypeTable::index(int position)
{
    const TypeRecord& r = _records[std::size_t(position)];
    Q_ASSERT_X(!_byIdentifier.contains(r.identifier.toLower()), "TypeTable", "type declared twice");
    _byIdentifier.insert(r.identifier, position);
    _byIdentifier.insert(r.identifier.toLower(), position);
    // Positions arrive in ascending order, so each list stays in declaration order and its first
    // entry is the type declared first.
    for (const QString& e : r.extensions)
        _byExtension[e.toLower()].append(position);
    for (const QString& m : r.mimeTypes)
        _byMimeType[m.toLower()].append(position);
}

void TypeTable::resolveAncestors()
{
    // Declarations may name parents declared after them, so the closure is taken once all are in.
    for (std::size_t i = 0; i < _records.size(); ++i) {
        std::vector<int>& seen = _records[i].conformsTo;
        std::vector<int> pending{int(i)};
        while (!pending.empty()) {
            const int t = pending.back();
            pending.pop_back();
            // A type reached by two routes is recorded once, and a cycle of parents ends here
            // instead of looping forever.
            if (std::find(seen.begin(), seen.end(), t) != seen.end())
                continue;
            seen.push_back(t);
            for (const QString& parent : _parentNames[std::size_t(t)]) {
                const int p = indexOf(parent);
                Q_ASSERT_X(p >= 0, "TypeTable", "parent type is not declared");
                // Where assertions are compiled out, an undeclared parent is simply left out of
                // the ancestors.
                if (p >= 0)
                    pending.push_back(p);
            }
        }
    }
}

int TypeTable::indexOf(const QString& identifier) const
{
    auto it = _byIdentifier.constFind(identifier);
    if (it != _byIdentifier.constEnd())
        return *it;
    if (!hasUpper(identifier))
        return -1;
    return _byIdentifier.value(identifier.toLower(), -1);
}

const QList<int>& TypeTable::typesForExtension(const QString& extension) const
{
    return findFolded(_byExtension, extension, _none);
}

const QList<int>& TypeTable::typesForMimeType(const QString& mimeType) const
{
    return findFolded(_byMimeType, mimeType, _none);
}

bool TypeTable::conforms(int type, int ancestor) const
{
    // type must be a valid index, as it is not checked here; indexOf() can return -1, so callers
    // test for that first. The list starts with the type itself, so a type conforms to itself.
    const std::vector<int>& all = _records[std::size_t(type)].conformsTo;
    return std::find(all.begin(), all.end(), ancestor) != all.end();
}

} // namespace UniformTypesPrivate
