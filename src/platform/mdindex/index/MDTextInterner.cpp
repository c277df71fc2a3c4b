#include "platform/mdindex/index/MDTextInterner.h"

#include "platform/mdindex/query/MDArena.h"

#include <QHash>

#include <mutex>
#include <shared_mutex>

namespace {

struct Tables {
    std::shared_mutex lock;   // guards the rest
    QHash<QString, MDValue> texts;
    QHash<QStringList, MDValue> lists;
    qsizetype held = 0;
    bool full = false;   // a value did not fit: none is added any more
};

Tables& tables()
{
    static Tables* shared = new Tables;
    return *shared;
}

// A hash node, its key's and value's headers and blocks, beside the characters counted apart.
constexpr qsizetype kEntryOverheadBytes = 128;

qsizetype costOf(const QString& key, const MDValue& value)
{
    return kEntryOverheadBytes + key.size() * qsizetype(sizeof(char16_t))
        + value.texts().front().storageSize() * qsizetype(sizeof(char16_t));
}

// The list's own key and element table; its elements' characters are the interned texts'.
qsizetype costOf(const QStringList& key, const MDValue&)
{
    qsizetype cost = kEntryOverheadBytes + key.size() * qsizetype(sizeof(QString) + sizeof(MDTextForms));
    for (const QString& element : key)
        cost += element.size() * qsizetype(sizeof(char16_t));
    return cost;
}

// The value interned under key, made by make (outside the lock) the first time; made and not kept
// once the tables hold their budget.
template <typename Key, typename Make>
MDValue interned(QHash<Key, MDValue>& table, const Key& key, Make make)
{
    Tables& t = tables();
    bool full = false;
    {
        std::shared_lock reading(t.lock);
        const auto found = table.constFind(key);
        if (found != table.constEnd())
            return *found;
        full = t.full;
    }
    if (full)
        return make();
    MDValue made = [&] {
        // Kept for good: from the arena, it would keep its region, and the items dropped from it
        // since, from going back.
        const MDArena::Suspension heap;
        return make();
    }();
    std::unique_lock writing(t.lock);
    // Another thread may have made it meanwhile: the first one stays, and this one is freed.
    auto kept = table.constFind(key);
    if (kept != table.constEnd())
        return *kept;
    const qsizetype cost = costOf(key, made);
    if (t.held + cost > MDTextInterner::kBudgetBytes) {
        t.full = true;
        return made;
    }
    t.held += cost;
    made.makePermanent();
    return *table.insert(key, made);
}

} // namespace

namespace MDTextInterner {

MDValue text(const QString& text)
{
    return interned(tables().texts, text, [&] { return MDValue::text(text); });
}

MDValue textList(const QStringList& texts)
{
    return interned(tables().lists, texts, [&] {
        // The elements' forms come from the interned texts, so a tag's characters are held once
        // however many lists it is in.
        QList<MDTextForms> forms;
        forms.reserve(texts.size());
        for (const QString& element : texts)
            forms.append(MDTextInterner::text(element).texts().front());
        return MDValue::textListOfForms(std::move(forms));
    });
}

qsizetype heldBytes()
{
    Tables& t = tables();
    std::shared_lock reading(t.lock);
    return t.held;
}

} // namespace MDTextInterner
