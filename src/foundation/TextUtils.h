#pragma once

// The text conventions the whole program shares: trimming sets, literal replacement, the cleaning
// of a typed tag and the blank-and-quote word list of a search text or tag list. Pure functions;
// any thread. A null QString stands for "no text" and comes back null where noted.

#include <QString>
#include <QStringList>

// text without Unicode white space and line separators at either end; null for null.
QString TrimWhiteStuff(const QString& text);

// text without Unicode white space (blanks, tabs; not line separators) at either end; null for null.
QString TrimWhiteSpace(const QString& text);

// text without blank, newline, tab, return, comma, full stop, apostrophe, double quote, slash and
// backslash at either end; null for null.
QString TrimWhiteStuffAndSomePunctuation(const QString& text);

// tag with blanks (U+0020 only) trimmed at both ends, then every "\n" and "\r" removed, then every
// "%20" made a blank, in that order, so a blank made from "%20" at an end stays.
QString CleanAndTrimTag(const QString& tag);

// text without prefix when it begins with it (once), else text.
QString RemoveLeading(const QString& text, const QString& prefix);

// text with every literal, case-sensitive occurrence of find replaced. A null argument is logged
// ("Passing nil to ReplaceAllOccurrences") and text comes back, or "" for a null text. An empty
// find replaces nothing.
QString ReplaceAllOccurrences(const QString& text, const QString& find, const QString& replacement);

// text with every literal occurrence of find replaced; an empty find replaces nothing.
QString StringByReplacingLITERALOccurrencesOfString(const QString& text, const QString& find, const QString& replacement);

// text with "%1" to "%9" replaced literally by values[0] to values[8] in one left-to-right pass:
// an inserted value is never read again, so a name holding "%2" stays as it is. A "%n" without a
// value, and every other "%", stay as they are.
QString ReplacePlaceholders(const QString& text, const QStringList& values);

// The decimal text of value ("-" for negatives, no grouping).
QString IntToString(int value);

// The words of text: split at single blanks (never at tabs or newlines), double quotes grouping
// everything up to the next quote into one word (an empty pair gives an empty word, a missing
// closing quote runs to the end), each word trimmed with TrimWhiteStuff; then a word ending in ":"
// is joined with the word after it ("tag:" "holiday" gives "tag:holiday").
QStringList ReadSpaceAndQuoteDelimitedStringIntoArray(const QString& text);
