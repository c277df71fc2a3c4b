#include "platform/mdindex/index/MDItem.h"

#include "platform/mdindex/index/MDAttributeIds.h"

MDItem::MDItem(QString folder, QString name, MDFileStamp stamp, MDItemValues values)
    : _folder(std::move(folder))
    , _name(std::move(name))
    , _state(std::make_shared<const State>(State{stamp, std::move(values)}))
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
    std::shared_ptr<const State> state = _state.load(std::memory_order_acquire);
    const MDItemValues* values = &state->values;
    return std::shared_ptr<const MDItemValues>(std::move(state), values);
}

MDFileStamp MDItem::stamp() const
{
    return _state.load(std::memory_order_acquire)->stamp;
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
    const std::shared_ptr<const State> state = _state.load(std::memory_order_acquire);
    const MDValue* value = state->values.value(attribute);
    return value ? value->toVariant() : QVariant();
}

QStringList MDItem::attributeNames() const
{
    const std::shared_ptr<const State> state = _state.load(std::memory_order_acquire);
    MDAttributeRegistry& registry = MDAttributeRegistry::shared();
    QStringList names{u"kMDItemPath"_qs};
    for (MDAttributeId id : state->values.attributes())
        names.append(registry.name(id));
    return names;
}

void MDItem::replace(MDFileStamp stamp, MDItemValues values)
{
    _state.store(std::make_shared<const State>(State{stamp, std::move(values)}), std::memory_order_release);
}
