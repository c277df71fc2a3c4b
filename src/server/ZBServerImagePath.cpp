// Reading an image path: the format, the two sides and the kind with its key, taken off the end
// the way path extensions are, so that a key holding dots of its own ("b.jpg") keeps them.

#include "server/ZBServerImages.h"

#include "foundation/NSStringRusksAdditions.h"

#include <climits>

namespace {

struct ImagePathSplit {
    QStringView stem;       // the text without its extension and the dot before it
    QStringView extension;  // empty when there is none
};

// The text after the last "." of the last component, unless that dot begins the component (a
// hidden name has no extension); trailing "/" go first, as they do from a path. With slashes
// ordinary the whole text is one component, so "folder/.64" gives "64".
ImagePathSplit splitImagePathExtension(QStringView text, bool slashesOrdinary)
{
    if (!slashesOrdinary) {
        while (text.size() > 1 && text.endsWith(u'/'))
            text.chop(1);
    }
    const qsizetype componentStart = slashesOrdinary ? 0 : text.lastIndexOf(u'/') + 1;
    const qsizetype dot = text.lastIndexOf(u'.');
    if (dot <= componentStart)
        return {text, QStringView()};
    return {text.left(dot), text.sliced(dot + 1)};
}

// The whole number the text begins with (after white space, with an optional sign), as a
// C-family "integer value" reads it: 0 when it begins with none, pinned to int's range.
int leadingIntValue(QStringView text)
{
    qsizetype at = 0;
    while (at < text.size() && text[at].isSpace())
        ++at;
    bool negative = false;
    if (at < text.size() && (text[at] == u'-' || text[at] == u'+'))
        negative = text[at++] == u'-';
    qint64 value = 0;
    for (; at < text.size() && text[at] >= u'0' && text[at] <= u'9'; ++at)
        value = qMin<qint64>(value * 10 + (text[at].unicode() - u'0'), qint64(INT_MAX) + 1);
    // Pinned to INT_MAX + 1 above, so the negative always fits.
    return int(negative ? -value : qMin<qint64>(value, INT_MAX));
}

// A side as asked for: 0, unreadable or negative asks for the default; larger than any client
// draws asks for the largest.
double imageSide(int asked)
{
    if (asked <= 0)
        return ZBServerImages::kDefaultSide;
    return qMin(asked, ZBServerImages::kMaxSide);
}

struct ImageKind {
    const char16_t* prefix;
    ZBServerImages::ImagePathParts::Kind kind;
    qsizetype keptOfPrefix;  // the document's path keeps its leading "/"
};

constexpr ImageKind kImageKinds[] = {
    {u"doc/", ZBServerImages::ImagePathParts::Kind::Document, 1},
    {u"icon/ft/", ZBServerImages::ImagePathParts::Kind::TypeIcon, 0},
    {u"namedImage/", ZBServerImages::ImagePathParts::Kind::NamedImage, 0},
    {u"extension/", ZBServerImages::ImagePathParts::Kind::Extension, 0},
};

} // namespace

namespace ZBServerImages {

ImagePathParts parseImagePath(const ZBImagePath& path)
{
    ImagePathParts parts;
    const ImagePathSplit format = splitImagePathExtension(path, false);
    parts.makeJPEG = format.extension != u"png";
    const ImagePathSplit height = splitImagePathExtension(format.stem, false);
    const ImagePathSplit width = splitImagePathExtension(height.stem, false);
    QStringView key = width.stem;
    int askedWidth = leadingIntValue(width.extension);
    if (askedWidth == 0) {
        // A folder's path ends in "/" and its width then begins a hidden name: read the same text
        // (the width still in it) as one component.
        const ImagePathSplit whole = splitImagePathExtension(height.stem, true);
        askedWidth = leadingIntValue(whole.extension);
        key = whole.stem;
    }
    parts.size = QSizeF(imageSide(askedWidth), imageSide(leadingIntValue(height.extension)));

    const std::optional<QString> unescaped = stringByReplacingPercentEscapesURLArgument(key);
    if (!unescaped)
        return parts;
    for (const ImageKind& kind : kImageKinds) {
        const QStringView prefix(kind.prefix);
        if (!unescaped->startsWith(prefix))
            continue;
        parts.kind = kind.kind;
        parts.key = unescaped->mid(prefix.size() - kind.keptOfPrefix);
        break;
    }
    return parts;
}

} // namespace ZBServerImages
