#include "platform/mdindex/index/MDExtractor.h"

#include "platform/mdindex/index/MDAttributeIds.h"
#include "platform/mdindex/index/MDImageHeader.h"
#include "platform/mdindex/index/MDTextContent.h"
#include "platform/mdindex/index/MDTextInterner.h"
#include "platform/mdindex/index/MDTypeInfo.h"
#include "platform/paths/PathNames.h"
#include "platform/plist/PropertyList.h"
#include "platform/strings/TextFromBytes.h"
#include "platform/xattr/ExtendedAttributes.h"

#include <QDebug>

#include <atomic>
#include <cerrno>

namespace {

// Says once per process that a file system keeps no user attributes, then stays quiet.
void noteAttributeError(const QString& path, int error)
{
    if (error != ENOTSUP && error != EOPNOTSUPP)
        return;
    static std::atomic<bool> said{false};
    if (!said.exchange(true))
        qWarning("MDIndex: the file system of %s keeps no user attributes; their metadata is not indexed",
                 qUtf8Printable(path));
}

MDValue storedValue(const QVariant& decoded, const MDValue& value)
{
    // Tag lists repeat across thousands of files; share their forms.
    if (value.type() == MDValue::Type::TextList)
        return MDTextInterner::textList(decoded.toStringList());
    return value;
}

// The tags the desktop's other programs keep ("xdg.tags", comma-separated) count as the file's
// keywords, beside those its image header holds. A file tagged by the tag store carries the same
// tags as its own user tags: there the copy is not read again.
void addDesktopTags(const QByteArray& commaSeparated, MDItemValues& values)
{
    const MDAttributeIds& ids = MDAttributeIds::get();
    QStringList keywords;
    if (const MDValue* header = values.value(ids.keywords)) {
        for (const MDTextForms& forms : header->texts())
            keywords.append(forms.original().toString());
    }
    for (const QString& tag : TextFromBytes::fromUtf8(commaSeparated).split(u',')) {
        const QString trimmed = tag.trimmed();
        if (!trimmed.isEmpty() && !keywords.contains(trimmed))
            keywords.append(trimmed);
    }
    if (!keywords.isEmpty())
        values.set(ids.keywords, MDTextInterner::textList(keywords));
}

void addStoredAttributes(const QString& path, MDEntryAt at, MDItemValues& values)
{
    // Most files have no attributes: listing them by folder spares the kernel a walk of the path.
    const ExtendedAttributes::ListResult listed = at.folder >= 0 ? ExtendedAttributes::listAt(at.folder, at.name, path)
                                                                 : ExtendedAttributes::list(path);
    if (!listed.ok()) {
        noteAttributeError(path, listed.error);
        return;
    }
    const QLatin1String prefix(MDExtractor::kMetadataAttributePrefix);
    const QLatin1String desktopTags(MDExtractor::kDesktopTagsAttribute);
    const QLatin1String desktopComment(MDExtractor::kDesktopCommentAttribute);
    const bool ownTags = listed.names.contains(prefix + QLatin1String(MDExtractor::kOwnTagsKey));
    for (const QString& name : listed.names) {
        if (name == desktopTags && !ownTags) {
            const ExtendedAttributes::ReadResult read = ExtendedAttributes::get(path, name);
            if (read.ok())
                addDesktopTags(read.value, values);
            continue;
        }
        if (name == desktopComment) {
            const ExtendedAttributes::ReadResult read = ExtendedAttributes::get(path, name);
            const QString comment = read.ok() ? TextFromBytes::fromUtf8(read.value) : QString();
            if (!comment.isEmpty())
                values.set(MDAttributeRegistry::shared().idFor(QString::fromLatin1(MDExtractor::kCommentKey)), MDValue::text(comment));
            continue;
        }
        if (!name.startsWith(prefix) || name.size() == prefix.size())
            continue;
        const ExtendedAttributes::ReadResult read = ExtendedAttributes::get(path, name);
        if (!read.ok())
            continue;
        const PropertyList::DecodeResult decoded = PropertyList::decodeAttributeValue(read.value);
        if (!decoded.ok())
            continue;
        const std::optional<MDValue> value = MDValue::fromVariant(decoded.value);
        if (!value)
            continue;
        values.set(MDAttributeRegistry::shared().idFor(QStringView(name).sliced(prefix.size())),
                   storedValue(decoded.value, *value));
    }
}

void addContentAttributes(const QString& path, MDEntryAt at, const MDTypeInfo& type, qint64 size, MDItemValues& values)
{
    const MDAttributeIds& ids = MDAttributeIds::get();
    if (type.isImage) {
        const MDImageHeader header = MDImageHeader::read(path, type.readerFormat, at, size);
        if (header.pixelSize.isValid() && !header.pixelSize.isEmpty()) {
            values.set(ids.pixelWidth, MDValue::integer(header.pixelSize.width()));
            values.set(ids.pixelHeight, MDValue::integer(header.pixelSize.height()));
        }
        if (!header.keywords.isEmpty())
            values.set(ids.keywords, MDTextInterner::textList(header.keywords));
        return;
    }
    QString text;
    // A text file is read up to the size it had when stat'ed: otherwise every small text file
    // costs a buffer of the whole bound, and an empty one is not opened at all. Growth since
    // then changes its stamp, and it is read again.
    if (type.isPlainText && size > 0)
        text = MDTextContent::ofTextFile(path, std::min<qint64>(size, MDExtractor::kTextContentLimit));
    else if (type.isPdf)
        text = MDTextContent::ofPdf(path, MDExtractor::kTextContentLimit);
    if (!text.isEmpty())
        values.set(ids.textContent, MDValue::text(text));
}

} // namespace

namespace MDExtractor {

MDExtraction extract(const QString& path, const QString& name, const MDFileStat& stat, Contents contents, MDEntryAt at,
                     std::optional<bool> inSystemFolder)
{
    const MDAttributeIds& ids = MDAttributeIds::get();
    MDExtraction result;
    result.stamp = stat.stamp;
    // Built in room each thread keeps, then moved to a block of the values' own size: one
    // allocation per file, not one for the room and one for what the item keeps.
    thread_local MDItemValues values;
    values.reserve(32);

    const MDValue nameValue = MDValue::text(name);
    values.set(ids.fsName, nameValue);
    values.set(ids.displayName, nameValue);
    values.set(ids.contentModificationDate, MDValue::date(stat.modified));
    values.set(ids.fsCreationDate, MDValue::date(stat.created));
    if (stat.kind == MDFileKind::File)
        values.set(ids.fsSize, MDValue::integer(stat.stamp.size));
    if (inSystemFolder ? *inSystemFolder : PathNames::isInSystemFolder(path))
        values.set(ids.supportFileType, MDTextInterner::text(u"MDSystemFile"_qs));

    const MDTypeInfo& type = MDTypeInfos::forFile(path, name, stat.kind);
    values.set(ids.contentType, type.typeValue);
    values.set(ids.contentTypeTree, type.treeValue);
    if (type.kindValue)
        values.set(ids.kind, *type.kindValue);
    if (stat.kind == MDFileKind::File && contents == Contents::Read)
        addContentAttributes(path, at, type, stat.stamp.size, values);
    if (stat.kind != MDFileKind::Link)
        addStoredAttributes(path, at, values);
    result.values = values.takeValues();
    return result;
}

QStringList imageKeywords(const QString& path)
{
    const qsizetype slash = path.lastIndexOf(u'/');
    const MDTypeInfo& type = MDTypeInfos::forFile(path, path.mid(slash + 1), MDFileKind::File);
    if (!type.isImage)
        return {};
    return MDImageHeader::read(path, type.readerFormat).keywords;
}

std::optional<MDExtraction> extract(const QString& path)
{
    const std::optional<MDFileStat> stat = statPath(path);
    if (!stat)
        return std::nullopt;
    const qsizetype slash = path.lastIndexOf(u'/');
    const QString name = slash < 0 ? path : path.mid(slash + 1);
    return extract(path, name.isEmpty() ? u"/"_qs : name, *stat);
}

} // namespace MDExtractor
