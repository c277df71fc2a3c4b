#include "platform/mdindex/index/MDItem.h"

#include "platform/mdindex/index/MDAttributeIds.h"
#include "platform/mdindex/query/MDArena.h"

#include <mutex>

MDItem::MDItem(QString folder, QString name, MDFileStamp stamp, MDItemValues values)
    : _folder(std::move(folder))
    , _name(std::move(name))
    , _state(MDArena::enabled() ? std::allocate_shared<const State>(MDArena::Allocator<State>(), State{stamp, std::move(values)})
                                : std::make_shared<const State>(State{stamp, std::move(values)}))
{
}

QString MDItem::path() const
{
    if (_folder == u"/")
        return u'/' + _name;
    return _folder + u'/' + _name;
}

std::shared_ptr<const MDItemValues> MDItem::values() const
{
    std::shared_ptr<const State> current = state();
    const MDItemValues* values = &current->values;
    return std::shared_ptr<const MDItemValues>(std::move(current), values);
}

MDFileStamp MDItem::stamp() const
{
    return state()->stamp;
}

std::pair<MDFileStamp, std::shared_ptr<const MDItemValues>> MDItem::stampAndValues() const
{
    std::shared_ptr<const State> current = state();
    const MDFileStamp stamp = current->stamp;
    const MDItemValues* values = &current->values;
    return {stamp, std::shared_ptr<const MDItemValues>(std::move(current), values)};
}

QVariant MDItem::valueForAttribute(const QString& name) const
{
    const std::optional<MDAttributeId> id = MDAttributeRegistry::shared().find(name);
    return id ? value(*id) : QVariant();
}

QVariant MDItem::value(MDAttributeId attribute) const
{
    if (attribute == MDAttributeIds::get().path)
        return path();
    std::shared_ptr<const State> current;
    const MDValue* value = nullptr;
    {
        // Most items lack most attributes (a folder's files, their ratings): such an item is
        // answered by a look at its values, without taking and dropping a share of them. The
        // look is a walk of a dozen ids that neither locks nor allocates.
        const std::lock_guard guard(_stateLock);
        value = _state->values.value(attribute);
        if (!value)
            return {};
        current = _state;
    }
    return value->toVariant();
}

QStringList MDItem::attributeNames() const
{
    const std::shared_ptr<const State> current = state();
    MDAttributeRegistry& registry = MDAttributeRegistry::shared();
    QStringList names{u"kMDItemPath"_qs};
    for (MDAttributeId id : current->values.attributes())
        names.append(registry.name(id));
    return names;
}

std::shared_ptr<const MDItem::State> MDItem::state() const
{
    const std::lock_guard guard(_stateLock);
    return _state;
}

void MDItem::replace(MDFileStamp stamp, MDItemValues values)
{
    std::shared_ptr<const State> fresh = std::make_shared<const State>(State{stamp, std::move(values)});
    {
        const std::lock_guard guard(_stateLock);
        _state.swap(fresh);
    }
    // The old values are freed here, outside the lock, when no reader holds them any more.
}
