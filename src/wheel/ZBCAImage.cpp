/*
 * Supplies the fallback answers an item gives where a subclass leaves an operation alone:
 * placeholder text, an empty value or zero, with a logged warning in all but filePath and
 * theItemDict.
 */
#include "wheel/ZBCAImage.h"

#include <QtGlobal>

QString ZBCAImage::description() const
{
    // name() is virtual, so a subclass's own name appears here. Both values go in with one arg
    // call, so a "%2" inside a name is not expanded.
    return QStringLiteral("<ZBCAImage: %1; %2>")
        .arg(QStringLiteral("0x") + QString::number(reinterpret_cast<quintptr>(this), 16), name());
}

QImage ZBCAImage::imageOfSize(QSizeF) const
{
    qWarning("This needs to be overridden");
    return QImage();
}

float ZBCAImage::rating() const
{
    qWarning("ZBCAImage rating needs to be overridden");
    return 0.0f;
}

QString ZBCAImage::filePath() const
{
    // Without an override, items share this one path and so count as the same result.
    return QStringLiteral("filePath needed");
}

QStringList ZBCAImage::userTags() const
{
    qWarning("ZBCAImage userTags needs to be overridden");
    return {};
}

QString ZBCAImage::userTagsAsString() const
{
    qWarning("ZBCAImage other info needs to be overridden");
    return QStringLiteral("tag1, tag2");
}

QString ZBCAImage::widthString() const
{
    qWarning("ZBCAImage widthString needs to be overridden");
    return QStringLiteral("?");
}

QString ZBCAImage::heightString() const
{
    qWarning("ZBCAImage heightString needs to be overridden");
    return QStringLiteral("?");
}

QString ZBCAImage::name() const
{
    qWarning("ZBCAImage name needs to be overridden");
    return QStringLiteral("name needed");
}

QVariantMap ZBCAImage::theItemDict() const
{
    return {};
}
