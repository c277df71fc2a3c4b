/*
 * Checks that text from UTF-8, UTF-16 or a single code point reaches QString with every character
 * kept, above all U+FEFF, which Qt's own decoders take for a byte-order mark at the start and
 * drop.
 */
#include "platform/strings/TextFromBytes.h"

#include <gtest/gtest.h>

namespace {

// Each row's text as the bytes and units another program would hand over.
struct TextRow {
    const char* label;
    QString text;
};

const QList<TextRow>& feffRows()
{
    static const QList<TextRow> rows = {
        {"a lone U+FEFF", QString(QChar(0xFEFF))},
        {"starts with it", u"\uFEFFRed"_qs},
        {"two at the start", u"\uFEFF\uFEFFRed"_qs},
        {"holds it inside", u"Re\uFEFFd"_qs},
        {"ends with it", u"Red\uFEFF"_qs},
        {"beyond the first plane", u"\uFEFF\U0001F4F7 camera"_qs},
    };
    return rows;
}

} // namespace

TEST(TextFromBytes, EveryCharacterOfUtf8AndUtf16IsKept)
{
    for (const TextRow& row : feffRows()) {
        const QByteArray utf8 = row.text.toUtf8();
        EXPECT_EQ(TextFromBytes::fromUtf8(utf8), row.text) << row.label;
        // The size counts UTF-16 units, not characters: the camera in the last row takes two.
        EXPECT_EQ(TextFromBytes::fromUtf16(reinterpret_cast<const char16_t*>(row.text.utf16()), row.text.size()), row.text)
            << row.label;
    }
}

TEST(TextFromBytes, OtherBytesReadAsQtReadsThem)
{
    // No row starts with U+FEFF, where the two readings differ. The last row gives its length, 3 +
    // 1 + 6 = 10, because without it the array would end at the NUL.
    const QByteArray rows[] = {QByteArray(), "plain", "caf\xc3\xa9", "bad\xff", "cut \xe2\x82", QByteArray("nul\0inside", 10)};
    for (const QByteArray& bytes : rows)
        EXPECT_EQ(TextFromBytes::fromUtf8(bytes), QString::fromUtf8(bytes)) << bytes.toHex().constData();
    EXPECT_TRUE(TextFromBytes::fromUtf16(nullptr, 0).isNull());
}

TEST(TextFromBytes, AReversedMarkIsACharacterNotAByteOrder)
{
    // QString::fromUtf16 would take U+FFFE for a byte-swapped mark and swap every unit after it.
    const char16_t units[] = {0xFFFE, u'R', u'e', u'd'};
    EXPECT_EQ(TextFromBytes::fromUtf16(units, 4), u"\uFFFERed"_qs);
}

TEST(TextFromBytes, OneCodePointIsOneCharacter)
{
    // Codes above 0xFFFF become two UTF-16 units: 0x1F4F7 is stored as 0xD83D 0xDCF7. 0x10FFFF is
    // the highest code point there is.
    const struct {
        char32_t code;
        QString text;
    } rows[] = {
        {0xFEFF, QString(QChar(0xFEFF))},
        {0xFFFE, QString(QChar(0xFFFE))},
        {U'a', u"a"_qs},
        {0x1F4F7, u"\U0001F4F7"_qs},
        {0x10FFFF, QString::fromUcs4(U"\U0010FFFF", 1)},
    };
    for (const auto& row : rows)
        EXPECT_EQ(TextFromBytes::fromUcs4(row.code), row.text) << std::hex << uint(row.code);
}
