/*
 * Provides string helpers, some forwarding to shared text routines, others doing their own URL
 * escaping, size texts, colon-separated paths and height measuring. Escaping and unescaping are
 * counterparts that both work on UTF-8 bytes: one looks each byte up in a table built at compile
 * time, the other checks every percent sign before it decodes anything. The path conversion cuts
 * the mount point off a path and puts the name found by volumeName in its place.
 */
#include "foundation/NSStringRusksAdditions.h"

#include "foundation/QWSimpleUtils.h"
#include "foundation/TextUtils.h"
#include "platform/strings/TextFromBytes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>
#include <QTextLayout>

#include <array>
#include <cctype>
#include <cmath>

namespace {

// The bytes an escaped argument keeps as they are: letters, digits and "-_.!~*'();/?:@+$".
constexpr std::array<bool, 256> kUnescapedInURLArgument = [] {
    // Indexed by byte value. Entries from 0x80 up stay false, so every byte of a non-ASCII
    // character gets escaped.
    std::array<bool, 256> kept{};
    for (int c = 'a'; c <= 'z'; ++c)
        kept[size_t(c)] = kept[size_t(c - 'a' + 'A')] = true;
    for (int c = '0'; c <= '9'; ++c)
        kept[size_t(c)] = true;
    for (const char* mark = "-_.!~*'();/?:@+$"; *mark; ++mark)
        kept[size_t(static_cast<unsigned char>(*mark))] = true;
    return kept;
}();

bool isValidUtf16(const QString& text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        // The size check keeps a high surrogate at the very end from reading past the text; it
        // then fails the test below.
        if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            ++i;
            continue;
        }
        if (c.isSurrogate())
            return false;
    }
    return true;
}

// The whole number of value, the fraction cut off.
QString wholeNumber(double value)
{
    // Formatting with no decimals rounds, so without trunc 1.9 would come out as "2" instead of
    // "1".
    return QString::number(std::trunc(value), 'f', 0);
}

// The name under which the volume holding path is shown: its label, else the folder it is mounted
// on, else (an unlabelled root) its device; in a chroot or container whose root is no mount of its
// own, that of the implicit root mount.
QString volumeName(const QString& path)
{
    QStorageInfo volume(path);
    if (!volume.isValid())
        volume = QStorageInfo::root();
    if (!volume.name().isEmpty())
        return volume.name();
    // A mount at /mnt/photos gives "photos"; the root "/" has no last component and goes on to the
    // device, where /dev/sda1 gives "sda1".
    const QString folder = QFileInfo(volume.rootPath()).fileName();
    if (!folder.isEmpty())
        return folder;
    const QString device = QFileInfo(QString::fromLocal8Bit(volume.device())).fileName();
    if (!device.isEmpty())
        return device;
    // The name the kernel gives a root that no mount of its own holds, as the mount table does.
    return QStringLiteral("rootfs");
}

} // namespace

QStringList componentsSeparatedByBlanksAndQuotes(const QString& receiver)
{
    return ReadSpaceAndQuoteDelimitedStringIntoArray(receiver);
}

QString stringByReplacingLITERALOccurrencesOfString(const QString& receiver, const QString& find, const QString& replacement)
{
    return StringByReplacingLITERALOccurrencesOfString(receiver, find, replacement);
}

bool containsLiteralString(const QString& receiver, const QString& s)
{
    return receiver.contains(s, Qt::CaseSensitive);
}

QString stringByAddingPercentEscapesURLArgument(const QString& receiver)
{
    // Checked first because the conversion to UTF-8 cannot carry a lone surrogate, and the escaped
    // text would not read back as the original.
    if (!isValidUtf16(receiver))
        return QString();
    static constexpr char kHex[] = "0123456789ABCDEF";
    // Measured, then written in place: every image a window shows asks for its path escaped, and
    // appending character by character cost more than the rest of the item's reading.
    const QByteArray utf8 = receiver.toUtf8();
    // A kept byte takes one unit and an escaped one three, so "a b" measures 1 + 3 + 1 = 5.
    qsizetype length = 0;
    for (const char byte : utf8)
        length += kUnescapedInURLArgument[static_cast<unsigned char>(byte)] ? 1 : 3;
    // The buffer starts uninitialized, so the second loop must write exactly length units; both
    // loops have to apply the same table test.
    QString escaped(length, Qt::Uninitialized);
    char16_t* out = reinterpret_cast<char16_t*>(escaped.data());
    for (const char byte : utf8) {
        // A plain char may be negative and would index outside the tables. As unsigned, 0xC3
        // splits into 12 and 3 and is written "%C3".
        const auto c = static_cast<unsigned char>(byte);
        if (kUnescapedInURLArgument[c]) {
            *out++ = c;
            continue;
        }
        *out++ = u'%';
        *out++ = char16_t(kHex[c >> 4]);
        *out++ = char16_t(kHex[c & 0xF]);
    }
    return escaped;
}

std::optional<QString> stringByReplacingPercentEscapesURLArgument(QStringView receiver)
{
    // Without a percent sign the text skips the UTF-8 round trip and its validity check.
    if (!receiver.contains(u'%'))
        return receiver.toString();
    const QByteArray in = receiver.toUtf8();
    const auto isHex = [&in](qsizetype i) { return i < in.size() && std::isxdigit(static_cast<unsigned char>(in[i])); };
    // fromPercentEncoding does not report malformed escapes, so all are checked beforehand. An
    // escape cut off by the end, such as "%4", fails the bound in isHex.
    for (qsizetype i = in.indexOf('%'); i >= 0; i = in.indexOf('%', i + 1)) {
        if (!isHex(i + 1) || !isHex(i + 2))
            return std::nullopt;
    }
    // Decoding happens once: "%2541" becomes "%41", not "A".
    return TextFromBytes::fromUtf8IfValid(QByteArray::fromPercentEncoding(in));
}

QString stringWithInt(int value)
{
    return IntToString(value);
}

QString stringWithCharacter(unsigned int unit)
{
    // The cast below would keep only the low 16 bits, turning 65,601 into "A".
    if (unit >= 65536)
        return QStringLiteral("");
    return QString(QChar(char16_t(unit)));
}

QString stringFromByteCount(double bytes)
{
    // Adding half a unit before the cut rounds to the nearest: 12,600,000 gives 13.1 and so "13
    // MB". Exactly 10,000,000 falls through and reads "10.0 MB".
    if (bytes > 10000000.0)
        return wholeNumber((bytes + 500000.0) / 1000000.0) + QStringLiteral(" MB");
    if (bytes > 1000000.0)
        return DoubleToString(bytes / 1000000.0, 2) + QStringLiteral(" MB");
    // Up to 1,000,000 bytes stay in kilobytes, so 999,999 rounds to "1000 KB".
    const double kilobytes = std::trunc((bytes + 500.0) / 1000.0);
    if (kilobytes >= 1.0)
        return wholeNumber(kilobytes) + QStringLiteral(" KB");
    // Only counts below 500 get here, so the digit is at most 4; it is cut, not rounded, and 499
    // gives "0.4 KB".
    if (bytes > 0.0)
        return QStringLiteral("0.") + wholeNumber(bytes * 10.0 / 1000.0) + QStringLiteral(" KB");
    return QStringLiteral("0");
}

QString HFSPathFromPOSIXPath(const QString& receiver)
{
    if (receiver.isEmpty() || !receiver.startsWith(QLatin1Char('/')))
        return QString();
    // Must be read before cleanPath, which strips the trailing slash.
    const bool isFolder = receiver.endsWith(QLatin1Char('/'));
    const QString path = QDir::cleanPath(receiver);
    QStorageInfo volume(path);
    const QString root = volume.isValid() ? volume.rootPath() : QStringLiteral("/");
    QString relative = path.mid(root.size());
    if (relative.startsWith(QLatin1Char('/')))
        relative.remove(0, 1);
    QStringList names = relative.isEmpty() ? QStringList() : relative.split(QLatin1Char('/'));
    // Swapped only after the split; done earlier, the new slashes would be taken for separators.
    for (QString& name : names)
        name.replace(QLatin1Char(':'), QLatin1Char('/'));
    names.prepend(volumeName(path));
    QString hfs = names.join(QLatin1Char(':'));
    // A volume's own root gets the colon even without a trailing slash, as in "Data:".
    if (isFolder || names.size() == 1)
        hfs += QLatin1Char(':');
    return hfs;
}

QByteArray mallocedFileSystemRepresentation(const QString& receiver)
{
    if (receiver.isEmpty())
        return QByteArray();
    return QFile::encodeName(receiver);
}

float stringHeightWithFont(const QString& receiver, const QFont& font, float width)
{
    if (receiver.isEmpty())
        return 0.0f;
    QString text = receiver;
    // QTextLayout breaks lines at the line separator character, not at "\n".
    text.replace(QLatin1Char('\n'), QChar::LineSeparator);
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    qreal height = 0;
    layout.beginLayout();
    // The width decides how much text a line takes, so it must be set before the height is read.
    // createLine returns an invalid line once the text is used up.
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        line.setPosition(QPointF(0, height));
        height += line.height();
    }
    layout.endLayout();
    return float(height);
}
