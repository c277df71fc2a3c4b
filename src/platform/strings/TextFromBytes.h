#pragma once

// Text from bytes with every character kept. Qt's QString::fromUtf8, fromUtf16, fromUcs4,
// fromLocal8Bit and QFile::decodeName take a leading U+FEFF for a byte-order mark and drop it, yet
// a tag, comment or file name may begin with that character, typed by the user or written by
// another program. Bytes read from attributes, directories, the index or the keyring go through
// here; a whole file read as a document keeps Qt's own reading, where a leading mark is a mark.
//
// File names on Linux are UTF-8 bytes (Qt 6 decodes them as such in every locale), so fromUtf8
// also stands in for QFile::decodeName. Bytes that are not UTF-8 become U+FFFD, as in Qt's own.
//
// Header only: a library that uses it declares the strings library but pulls no code from it.
// Callable from any thread.

#include <QByteArrayView>
#include <QString>
#include <QStringDecoder>

#include <optional>

namespace TextFromBytes {

inline QString fromUtf8(QByteArrayView utf8)
{
    // ConvertInitialBom hands a leading U+FEFF through as a character instead of skipping it.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    return decoder.decode(utf8);
}

// The same, or nothing when the bytes are not UTF-8 throughout, for text that must be whole.
inline std::optional<QString> fromUtf8IfValid(QByteArrayView utf8)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    QString text = decoder.decode(utf8);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

// UTF-16 in this machine's byte order, as a library hands it over: taken unit for unit, so neither
// a leading U+FEFF nor a U+FFFE (which QString::fromUtf16 would take as a swapped order) is read as a mark.
inline QString fromUtf16(const char16_t* units, qsizetype count)
{
    return units ? QString(reinterpret_cast<const QChar*>(units), count) : QString();
}

// One character of code point code; code must be a scalar value (not a surrogate, at most U+10FFFF).
inline QString fromUcs4(char32_t code)
{
    return QStringView(QChar::fromUcs4(code)).toString();
}

} // namespace TextFromBytes
