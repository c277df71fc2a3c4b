#include "platform/mdindex/query/MDAttributeRegistry.h"

#include <QHash>
#include <QStringList>

#include <mutex>
#include <shared_mutex>

struct MDAttributeRegistry::State {
    mutable std::shared_mutex lock;   // guards every field below
    QHash<QString, MDAttributeId> ids;
    QStringList names;                // indexed by id
    std::vector<bool> searchedByAny;  // indexed by id
};

MDAttributeRegistry::MDAttributeRegistry()
    : _state(std::make_unique<State>())
{
    for (const char16_t* name : {u"kMDItemFSName", u"kMDItemDisplayName", u"kMDItemKeywords", u"kMDItemXVUserTags",
                                 u"kXVUserTags", u"kMDItemComment", u"kMDItemFinderComment"})
        setSearchedByAnyAttribute(name, true);
}

MDAttributeRegistry::~MDAttributeRegistry() = default;

MDAttributeRegistry& MDAttributeRegistry::shared()
{
    // Leaked on purpose: index threads may still look names up while the process exits.
    static MDAttributeRegistry* registry = new MDAttributeRegistry;
    return *registry;
}

MDAttributeId MDAttributeRegistry::idFor(QStringView name)
{
    if (auto known = find(name))
        return *known;
    std::unique_lock guard(_state->lock);
    const QString key = name.toString();
    // Another thread may have added it between the two locks.
    if (auto it = _state->ids.constFind(key); it != _state->ids.cend())
        return it.value();
    const auto id = MDAttributeId(_state->names.size());
    _state->names.append(key);
    _state->ids.insert(key, id);
    _state->searchedByAny.push_back(false);
    return id;
}

std::optional<MDAttributeId> MDAttributeRegistry::find(QStringView name) const
{
    std::shared_lock guard(_state->lock);
    // QHash<QString> cannot be searched by a view in Qt 6.4, so the key is copied once.
    const auto it = _state->ids.constFind(name.toString());
    if (it == _state->ids.cend())
        return std::nullopt;
    return it.value();
}

QString MDAttributeRegistry::name(MDAttributeId id) const
{
    std::shared_lock guard(_state->lock);
    if (id >= MDAttributeId(_state->names.size()))
        return {};
    return _state->names.at(id);
}

bool MDAttributeRegistry::isSearchedByAnyAttribute(MDAttributeId id) const
{
    std::shared_lock guard(_state->lock);
    return id < _state->searchedByAny.size() && _state->searchedByAny[id];
}

void MDAttributeRegistry::setSearchedByAnyAttribute(QStringView name, bool searched)
{
    const MDAttributeId id = idFor(name);
    std::unique_lock guard(_state->lock);
    _state->searchedByAny[id] = searched;
}

std::vector<bool> MDAttributeRegistry::attributesSearchedByAnyAttribute() const
{
    std::shared_lock guard(_state->lock);
    return _state->searchedByAny;
}
