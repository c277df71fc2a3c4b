/*
 * Produces the forms in which texts are compared: decomposed, folded, without marks, and both
 * folded and without marks. A query's text is converted to the one form it needs, while an item's
 * text gets all four, packed into one buffer with a start and length per form and equal forms
 * sharing a range. Both routes must give the same result for the same form, or equal texts would
 * stop matching. The same buffer also yields a 64-bit character summary for ruling texts out.
 */
#include "platform/mdindex/query/MDTextForms.h"

#include <algorithm>

namespace {

// Needs decomposed input: a composed é is one letter and would keep its accent, whereas e followed
// by a combining accent loses it.
QString stripMarks(const QString& decomposed)
{
    QString out;
    out.reserve(decomposed.size());
    for (const QChar c : decomposed) {
        if (!c.isMark())
            out.append(c);
    }
    return out;
}

bool hasMarks(const QString& text)
{
    for (const QChar c : text) {
        if (c.isMark())
            return true;
    }
    return false;
}

QString fold(const QString& decomposed)
{
    // Folding composes nothing in practice, but normalising again keeps the NFD promise cheap:
    // Qt returns at once for text already in the form.
    return decomposed.toCaseFolded().normalized(QString::NormalizationForm_D);
}

bool isAscii(const QString& text)
{
    for (const QChar c : text) {
        if (c.unicode() >= 0x80)
            return false;
    }
    return true;
}

bool hasAsciiUpper(const QString& text)
{
    for (const QChar c : text) {
        if (c >= u'A' && c <= u'Z')
            return true;
    }
    return false;
}

} // namespace

MDTextForms::MDTextForms(const MDTextForms& other)
    : _data(other._data), _start(other._start), _length(other._length)
{
    // A string made by fromRawData has no data block of its own, and a plain copy would go on
    // pointing into the caller's storage. Copying the characters lets the new object outlive that
    // storage.
    if (!_data.data_ptr().d_ptr())
        _data = QString(other._data.constData(), other._data.size());
}

MDTextForms& MDTextForms::operator=(const MDTextForms& other)
{
    if (this != &other)
        *this = MDTextForms(other);
    return *this;
}

// Covers every form at once, so a character missing from the result is missing from whichever form
// a comparison reads.
quint64 MDTextForms::characterSet() const
{
    return characterSetOf(_data);
}

// A clear bit proves a character absent; a set bit proves little, since both cases of a letter
// share one and other characters share by remainder. "Ab1." sets bits 0, 1, 27 and 38 ('.' is 46,
// and 46 % 4 is 2).
quint64 characterSetOf(QStringView text)
{
    // Letters 0-25, digits 26-35; punctuation and the rest of the ASCII range share 36-39, what
    // lies beyond it 40-47. Names are mostly letters and digits: those get a bit each.
    constexpr int kDigits = 26, kPunctuation = 36, kBeyond = 40;
    quint64 set = 0;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        int bit;
        if ((u | 0x20) >= u'a' && (u | 0x20) <= u'z')
            bit = (u | 0x20) - u'a';
        else if (u >= u'0' && u <= u'9')
            bit = kDigits + (u - u'0');
        else if (u < 0x80)
            bit = kPunctuation + u % 4;
        else
            bit = kBeyond + u % 8;
        set |= quint64(1) << bit;
    }
    return set;
}

// The storage must have room for all of _data and outlive the result, which refers to it without
// owning it. Starts and lengths are offsets, so they hold unchanged in the new place.
MDTextForms MDTextForms::placedIn(char16_t* storage) const
{
    std::copy(_data.utf16(), _data.utf16() + _data.size(), storage);
    MDTextForms placed;
    placed._data = QString::fromRawData(reinterpret_cast<const QChar*>(storage), _data.size());
    placed._start = _start;
    placed._length = _length;
    return placed;
}

QString textInForm(const QString& text, MDTextForm which)
{
    const QString nfd = text.normalized(QString::NormalizationForm_D);
    switch (which) {
    case MDTextForm::Original:
        return nfd;
    case MDTextForm::Folded:
        return fold(nfd);
    case MDTextForm::Stripped:
        return stripMarks(nfd);
    case MDTextForm::FoldedStripped:
        // Folds before stripping, the same order makeTextForms uses.
        return stripMarks(fold(nfd));
    }
    return nfd;
}

MDTextForms makeTextForms(const QString& text)
{
    MDTextForms forms;

    // Most indexed texts (names, types, paths) are ASCII: already NFD, nothing to strip, folding
    // is lower-casing. This path keeps indexing to at most one allocation per text.
    if (isAscii(text)) {
        const auto n = quint32(text.size());
        forms._length.fill(n);
        if (!hasAsciiUpper(text)) {
            // All four forms are this one text, so the string is shared and every form has the
            // full length.
            forms._data = text;
            return forms;
        }
        forms._data.reserve(text.size() * 2);
        forms._data.append(text);
        for (const QChar c : text)
            forms._data.append(c >= u'A' && c <= u'Z' ? QChar(c.unicode() + 32) : c);
        // Original and Stripped use the first half, the folded forms the second: "Ab" is stored as
        // "Abab" with starts 0, 2, 0, 2.
        forms._start = {0, n, 0, n};
        return forms;
    }

    const QString original = text.normalized(QString::NormalizationForm_D);
    const QString folded = fold(original);
    // Without marks in the original, stripping is skipped for the folded text too, which relies on
    // folding adding none.
    const bool marked = hasMarks(original);
    const QString stripped = marked ? stripMarks(original) : original;
    const QString foldedStripped = marked ? stripMarks(folded) : folded;

    const std::array<const QString*, 4> parts{&original, &folded, &stripped, &foldedStripped};
    for (size_t i = 0; i < parts.size(); ++i) {
        const QString& part = *parts[i];
        size_t same = 0;
        // Looks only at forms already placed. For "é" the original is 2 units and the folded form
        // equals it; "e" is then added at 2 and shared by both stripped forms, giving starts 0, 0,
        // 2, 2 and 3 units in all.
        while (same < i && forms.form(MDTextForm(same)) != part)
            ++same;
        if (same < i) {
            forms._start[i] = forms._start[same];
            forms._length[i] = forms._length[same];
            continue;
        }
        forms._start[i] = quint32(forms._data.size());
        forms._length[i] = quint32(part.size());
        forms._data.append(part);
    }
    return forms;
}
