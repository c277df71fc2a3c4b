#pragma once

// The four forms of one text that queries compare against, made once when a value is indexed so
// that the c (ignore case) and d (ignore diacritics) modifiers cost nothing while a query runs.
//
// Every form is canonically decomposed (NFD): queries compare decomposed needles with decomposed
// values, so "é" typed composed matches "é" stored decomposed. Forms that come out equal share
// one copy of their characters. Immutable value type; safe to read from any thread.

#include <QString>
#include <QStringView>

#include <array>

enum class MDTextForm : quint8 {
    Original,        // NFD of the text as stored
    Folded,          // case-folded
    Stripped,        // combining marks removed
    FoldedStripped,  // both
};

class MDTextForms {
public:
    MDTextForms() = default;
    // A copy always owns its characters, even of forms placed in storage of their owner's.
    MDTextForms(const MDTextForms& other);
    MDTextForms& operator=(const MDTextForms& other);
    MDTextForms(MDTextForms&&) noexcept = default;
    MDTextForms& operator=(MDTextForms&&) noexcept = default;
    ~MDTextForms() = default;

    // The text in the form a comparison asks for.
    QStringView form(MDTextForm which) const
    {
        const auto i = size_t(which);
        return QStringView(_data).sliced(_start[i], _length[i]);
    }
    QStringView original() const { return form(MDTextForm::Original); }

    // How many characters the distinct forms take together.
    qsizetype storageSize() const { return _data.size(); }
    // The characters of every form (see characterSetOf).
    quint64 characterSet() const;
    // The same forms with their characters copied to storage (room for storageSize()), which
    // the caller keeps, unchanged, for as long as the result and its moves live.
    MDTextForms placedIn(char16_t* storage) const;

private:
    friend MDTextForms makeTextForms(const QString& text);

    QString _data;   // the distinct forms back to back
    std::array<quint32, 4> _start{};
    std::array<quint32, 4> _length{};
};

// The forms of a text; the one function both the index (for values) and the query compiler (for
// needles) use, so the two sides are always folded alike.
MDTextForms makeTextForms(const QString& text);

// Which characters a text holds, one bit per class: each ASCII letter whatever its case, each
// digit, the rest hashed into a few bits. A needle holding a class the text lacks cannot occur in
// it, so a scan rules a value out from the set it keeps beside the value, without reading the
// characters themselves. Uses the low kCharacterSetBits bits.
quint64 characterSetOf(QStringView text);
inline constexpr int kCharacterSetBits = 48;

// The form a comparison with these modifiers reads.
constexpr MDTextForm textFormFor(bool ignoreCase, bool ignoreDiacritics)
{
    if (ignoreCase)
        return ignoreDiacritics ? MDTextForm::FoldedStripped : MDTextForm::Folded;
    return ignoreDiacritics ? MDTextForm::Stripped : MDTextForm::Original;
}

// The text reduced to one form: NFD, then case-folded and/or stripped of combining marks.
QString textInForm(const QString& text, MDTextForm which);
