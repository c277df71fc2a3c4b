#include "platform/mdindex/index/MDTextInterner.h"

#include "platform/mdindex/query/MDArena.h"

#include <QHash>

#include <mutex>
#include <shared_mutex>

namespace {

struct Tables {
    std::shared_mutex lock;   // guards both tables
    QHash<QString, MDValue> texts;
    QHash<QStringList, MDValue> lists;
};

Tables& tables()
{
    static Tables* shared = new Tables;
    return *shared;
}

// The value interned under key, made by make (outside the lock) the first time.
template <typename Key, typename Make>
MDValue interned(QHash<Key, MDValue>& table, const Key& key, Make make)
{
    Tables& t = tables();
    {
        std::shared_lock reading(t.lock);
        const auto found = table.constFind(key);
        if (found != table.constEnd())
            return *found;
    }
    MDValue made = [&] {
        // Kept for good: from the arena, it would keep its region, and the items dropped from it
        // since, from going back.
        const MDArena::Suspension heap;
        return make();
    }();
    std::unique_lock writing(t.lock);
    // Another thread may have made it meanwhile: the first one stays, and this one is freed.
    auto kept = table.constFind(key);
    if (kept == table.constEnd()) {
        made.makePermanent();
        kept = table.insert(key, made);
    }
    return *kept;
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

} // namespace MDTextInterner
