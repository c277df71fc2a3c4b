// The tag string: a list of tags as one text, and reading it back.

#include "foundation/NSArrayRusksAdditions.h"

#include "foundation/TextUtils.h"

QString formattedTag(const QString& tag)
{
    // The quotes keep such a tag whole: without them arrayWithTagFormattedStringOld would read new
    // york back as two tags.
    if (tag.contains(QLatin1Char(' ')))
        return QLatin1Char('"') + tag + QLatin1Char('"');
    return tag;
}

QString tagFormattedStringOld(const QStringList& tags)
{
    QStringList formatted;
    formatted.reserve(tags.size());
    for (const QString& tag : tags)
        formatted.append(formattedTag(tag));
    const QString joined = TrimWhiteStuff(formatted.join(QLatin1Char(' ')));
    // A null text becomes "", so an empty tag list still gives a text.
    return joined.isNull() ? QStringLiteral("") : joined;
}

QStringList arrayWithTagFormattedStringOld(const QString& text)
{
    QStringList tags;
    for (const QString& word : ReadSpaceAndQuoteDelimitedStringIntoArray(text)) {
        // One leading "&" goes, after cleaning: "&&a" becomes "&a".
        const QString tag = RemoveLeading(CleanAndTrimTag(word), QStringLiteral("&"));
        // An empty pair of quotes yields an empty word, dropped here; of repeated tags the first
        // spelling stays.
        if (tag.isEmpty() || indexOfCaseInsensitiveString(tags, tag) >= 0)
            continue;
        tags.append(tag);
    }
    return tags;
}
