#include "platform/mdindex/query/MDQueryTree.h"

#include <string>

namespace MDQueryTree {
namespace {

// Words are runs of letters and digits; combining marks belong to the letter before them, and
// characters outside the basic plane are taken as letters rather than split in halves.
bool isWordChar(QChar c)
{
    return c.isLetterOrNumber() || c.isMark() || c.isSurrogate();
}

bool isWordStart(QStringView s, qsizetype at)
{
    return at == 0 || !isWordChar(s[at - 1]);
}

bool isWordEnd(QStringView s, qsizetype at)
{
    return at >= s.size() || !isWordChar(s[at]);
}

// A piece of the value matched by a piece of the needle must not end on a letter whose
// combining mark comes next: without d, "Cafe*" must not match "Café" (NFD "Cafe" + U+0301).
// Forms stripped of marks never have one.
bool endsWhole(QStringView s, qsizetype at)
{
    return at >= s.size() || !s[at].isMark();
}

// Needles are short (a tag, a word): a first-character scan beats the general search's set-up,
// which used to dominate queries on "*" that search a dozen texts per item.
qsizetype indexIn(QStringView text, QStringView needle, qsizetype from)
{
    const qsizetype n = needle.size();
    if (n == 0)
        return from <= text.size() ? from : -1;
    const char16_t* t = text.utf16();
    const char16_t* rest = needle.utf16() + 1;
    const char16_t first = needle.utf16()[0];
    for (qsizetype i = from, last = text.size() - n; i <= last; ++i) {
        if (t[i] == first && std::char_traits<char16_t>::compare(t + i + 1, rest, size_t(n - 1)) == 0)
            return i;
    }
    return -1;
}

// The leftmost occurrence of needle at or after from that ends on a whole character and begins
// and/or ends a word as asked; -1 when there is none.
qsizetype findAt(QStringView text, QStringView needle, qsizetype from, bool wordStart, bool wordEnd)
{
    while (from <= text.size()) {
        const qsizetype i = indexIn(text, needle, from);
        if (i < 0)
            return -1;
        const qsizetype end = i + needle.size();
        if ((needle.isEmpty() || endsWhole(text, end)) && (!wordStart || isWordStart(text, i))
            && (!wordEnd || isWordEnd(text, end)))
            return i;
        from = i + 1;
    }
    return -1;
}

} // namespace

bool matchesPattern(QStringView text, const TextPattern& pattern)
{
    const std::vector<QString>& segments = pattern.segments;
    if (segments.size() == 1) {
        if (!pattern.words)
            return text == segments.front();
        return findAt(text, segments.front(), 0, true, true) >= 0;
    }

    // Wildcards: each segment is placed at its leftmost possible place, which leaves the most
    // room for the ones after it, so no backtracking is needed.
    const QStringView first = segments.front();
    qsizetype pos = 0;
    if (pattern.words && !first.isEmpty()) {
        const qsizetype at = findAt(text, first, 0, true, false);
        if (at < 0)
            return false;
        pos = at + first.size();
    } else {
        if (!text.startsWith(first) || (!first.isEmpty() && !endsWhole(text, first.size())))
            return false;
        pos = first.size();
    }

    for (size_t k = 1; k + 1 < segments.size(); ++k) {
        const qsizetype at = findAt(text, segments[k], pos, false, false);
        if (at < 0)
            return false;
        pos = at + segments[k].size();
    }

    const QStringView last = segments.back();
    if (last.isEmpty())
        return true;
    if (pattern.words)
        return findAt(text, last, pos, false, true) >= 0;
    return text.size() - last.size() >= pos && text.endsWith(last);
}

} // namespace MDQueryTree
