#include "platform/mdindex/index/MDTextInterner.h"

#include <QHash>

#include <mutex>
#include <shared_mutex>

namespace {

struct Tables {
    std::shared_mutex lock;   // guards both tables
    QHash<QString, MDTextForms> texts;
    QHash<QStringList, QList<MDTextForms>> lists;
};

Tables& tables()
{
    static Tables* shared = new Tables;
    return *shared;
}

} // namespace

namespace MDTextInterner {

MDTextForms forms(const QString& text)
{
    Tables& t = tables();
    {
        std::shared_lock reading(t.lock);
        const auto found = t.texts.constFind(text);
        if (found != t.texts.constEnd())
            return *found;
    }
    MDTextForms made = makeTextForms(text);
    std::unique_lock writing(t.lock);
    return *t.texts.insert(text, made);
}

QList<MDTextForms> forms(const QStringList& texts)
{
    Tables& t = tables();
    {
        std::shared_lock reading(t.lock);
        const auto found = t.lists.constFind(texts);
        if (found != t.lists.constEnd())
            return *found;
    }
    QList<MDTextForms> made;
    made.reserve(texts.size());
    for (const QString& text : texts)
        made.append(forms(text));
    std::unique_lock writing(t.lock);
    return *t.lists.insert(texts, made);
}

MDValue text(const QString& text)
{
    return MDValue::text(MDTextInterner::forms(text));
}

MDValue textList(const QStringList& texts)
{
    return MDValue::textListOfForms(MDTextInterner::forms(texts));
}

} // namespace MDTextInterner
