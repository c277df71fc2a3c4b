/*
 * Trims, cleans and splits text without keeping state between calls. The three trimming functions
 * share trimmedBy and differ only in the test they hand it. The word reader works in three passes:
 * quoteSeparatedChunks isolates the quotes, ReadSpaceAndQuoteDelimitedStringIntoArray gathers
 * chunks into words and phrases, and joinedAtColons pairs a prefix with its value.
 */
#include "foundation/TextUtils.h"

#include <QDebug>

namespace {

const QChar kQuote = QLatin1Char('"');
const QChar kBlank = QLatin1Char(' ');

template <typename Predicate>
QString trimmedBy(const QString& text, Predicate isTrimmed)
{
    if (text.isNull())
        return QString();
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isTrimmed(text[begin]))
        ++begin;
    // Stopping at begin keeps the length from going negative when every character is trimmed.
    while (end > begin && isTrimmed(text[end - 1]))
        --end;
    return text.mid(begin, end - begin);
}

bool isWhiteSpaceWithoutLineSeparators(QChar c)
{
    // A tab is a control character, not a Separator_Space, so it needs its own test; no-break
    // spaces are covered by the category.
    return c == QLatin1Char('\t') || c.category() == QChar::Separator_Space;
}

bool isWhiteSpaceOrPunctuationTrimmed(QChar c)
{
    static const QString kTrimmed = QStringLiteral(" \n\t\r,.'\"/\\");
    return kTrimmed.contains(c);
}

// The chunks of text, split at blanks, with every double quote made a chunk of its own.
QStringList quoteSeparatedChunks(const QString& text)
{
    QString spaced = text;
    // The added blanks also split a quote that touches a word: a"b" gives the chunks a, ", b, "
    // and an empty one. The reader skips empty chunks outside a phrase.
    spaced.replace(kQuote, QStringLiteral(" \" "));
    return spaced.split(kBlank);
}

// Joins each word ending in ":" (but the last) with the word after it.
QStringList joinedAtColons(const QStringList& words)
{
    QStringList joined;
    for (qsizetype i = 0; i < words.size(); ++i) {
        const QString& word = words[i];
        if (word.endsWith(QLatin1Char(':')) && i + 1 < words.size()) {
            // The joined word is not looked at again: "a:", "b:", "c" gives "a:b:" and "c".
            joined.append(word + words[i + 1]);
            ++i;
            continue;
        }
        joined.append(word);
    }
    return joined;
}

} // namespace

QString TrimWhiteStuff(const QString& text)
{
    return trimmedBy(text, [](QChar c) { return c.isSpace(); });
}

QString TrimWhiteSpace(const QString& text)
{
    return trimmedBy(text, isWhiteSpaceWithoutLineSeparators);
}

QString TrimWhiteStuffAndSomePunctuation(const QString& text)
{
    return trimmedBy(text, isWhiteSpaceOrPunctuationTrimmed);
}

QString CleanAndTrimTag(const QString& tag)
{
    QString cleaned = trimmedBy(tag, [](QChar c) { return c == kBlank; });
    if (cleaned.isNull())
        return cleaned;
    cleaned = StringByReplacingLITERALOccurrencesOfString(cleaned, QStringLiteral("\n"), QStringLiteral(""));
    cleaned = StringByReplacingLITERALOccurrencesOfString(cleaned, QStringLiteral("\r"), QStringLiteral(""));
    return StringByReplacingLITERALOccurrencesOfString(cleaned, QStringLiteral("%20"), QStringLiteral(" "));
}

QString RemoveLeading(const QString& text, const QString& prefix)
{
    if (prefix.isEmpty() || !text.startsWith(prefix))
        return text;
    return text.mid(prefix.size());
}

QString ReplaceAllOccurrences(const QString& text, const QString& find, const QString& replacement)
{
    if (text.isNull() || find.isNull() || replacement.isNull()) {
        qWarning("Passing nil to ReplaceAllOccurrences");
        return text.isNull() ? QStringLiteral("") : text;
    }
    return StringByReplacingLITERALOccurrencesOfString(text, find, replacement);
}

QString StringByReplacingLITERALOccurrencesOfString(const QString& text, const QString& find, const QString& replacement)
{
    // QString::replace with an empty search text would insert the replacement around every
    // character.
    if (find.isEmpty())
        return text;
    QString replaced = text;
    return replaced.replace(find, replacement, Qt::CaseSensitive);
}

QString ReplacePlaceholders(const QString& text, const QStringList& values)
{
    QString result;
    result.reserve(text.size());
    // Everything before copiedUpTo is already in result or was a placeholder. For "%2 of %1" with
    // values "x" and "y", i = 0 appends "y" and sets it to 2; i = 6 appends " of " and "x", giving
    // "y of x".
    qsizetype copiedUpTo = 0;
    for (qsizetype i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != QLatin1Char('%'))
            continue;
        // One digit is read, so "%12" is "%1" followed by a 2. A character that is no digit gives
        // -1 and fails the range test.
        const int number = text[i + 1].digitValue();
        if (number < 1 || number > values.size())
            continue;
        result += QStringView(text).sliced(copiedUpTo, i - copiedUpTo);
        result += values[number - 1];
        copiedUpTo = i + 2;
        // Skips the digit; the loop's own step then moves past it.
        ++i;
    }
    result += QStringView(text).sliced(copiedUpTo);
    return result;
}

QString IntToString(int value)
{
    return QString::number(value);
}

QStringList ReadSpaceAndQuoteDelimitedStringIntoArray(const QString& text)
{
    const QStringList chunks = quoteSeparatedChunks(text);
    QStringList words;
    for (qsizetype i = 0; i < chunks.size(); ++i) {
        const QString& chunk = chunks[i];
        if (chunk.isEmpty())
            continue;
        if (!chunk.contains(kQuote)) {
            words.append(TrimWhiteStuff(chunk));
            continue;
        }
        // An opening quote: the phrase runs up to and including the next chunk with a quote. Each
        // chunk is followed by one blank, so runs of blanks inside the phrase survive.
        QString phrase = chunk;
        // The inner loop advances the outer index, so reading resumes after the closing quote. For
        // "a  b" in quotes the chunks a, empty, b and the quote add "a ", " ", "b " and a quote
        // with a blank, which trims to a, two blanks, b.
        while (++i < chunks.size()) {
            phrase += chunks[i] + kBlank;
            if (chunks[i].contains(kQuote))
                break;
        }
        phrase.remove(kQuote);
        words.append(TrimWhiteStuff(phrase));
    }
    // Joining comes last so that a quoted phrase can follow a colon: tag:"new york" becomes the
    // one word tag:new york.
    return joinedAtColons(words);
}
