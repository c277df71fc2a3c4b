#include "platform/mdindex/index/MDExtractor.h"

#include "platform/mdindex/index/MDAttributeIds.h"
#include "platform/mdindex/index/MDImageHeader.h"
#include "platform/mdindex/index/MDTextContent.h"
#include "platform/mdindex/index/MDTextInterner.h"
#include "platform/mdindex/index/MDTypeInfo.h"
#include "platform/plist/PropertyList.h"
#include "platform/xattr/ExtendedAttributes.h"

#include <QDebug>

#include <atomic>
#include <cerrno>

namespace {

// The folders whose files the index marks as system files.
bool isSystemPath(const QString& path)
{
    static const QStringList systemFolders = {
        u"/bin"_qs, u"/boot"_qs, u"/dev"_qs, u"/etc"_qs, u"/lib"_qs, u"/lib32"_qs, u"/lib64"_qs, u"/libx32"_qs,
        u"/lost+found"_qs, u"/proc"_qs, u"/run"_qs, u"/sbin"_qs, u"/snap"_qs, u"/sys"_qs, u"/usr"_qs, u"/var"_qs,
    };
    for (const QString& folder : systemFolders) {
        if (path.startsWith(folder) && (path.size() == folder.size() || path.at(folder.size()) == u'/'))
            return !path.startsWith(u"/run/media/");
    }
    return false;
}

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

void addStoredAttributes(const QString& path, MDItemValues& values)
{
    const ExtendedAttributes::ListResult listed = ExtendedAttributes::list(path);
    if (!listed.ok()) {
        noteAttributeError(path, listed.error);
        return;
    }
    const QLatin1String prefix(MDExtractor::kMetadataAttributePrefix);
    for (const QString& name : listed.names) {
        if (!name.startsWith(prefix) || name.size() == prefix.size())
            continue;
        const ExtendedAttributes::ReadResult read = ExtendedAttributes::get(path, name);
        if (!read.ok())
            continue;
        const PropertyList::DecodeResult decoded = PropertyList::decode(read.value);
        if (!decoded.ok())
            continue;
        const std::optional<MDValue> value = MDValue::fromVariant(decoded.value);
        if (!value)
            continue;
        values.set(MDAttributeRegistry::shared().idFor(QStringView(name).sliced(prefix.size())),
                   storedValue(decoded.value, *value));
    }
}

void addContentAttributes(const QString& path, const MDTypeInfo& type, MDItemValues& values)
{
    const MDAttributeIds& ids = MDAttributeIds::get();
    if (type.isImage) {
        const MDImageHeader header = MDImageHeader::read(path, type.readerFormat);
        if (header.pixelSize.isValid() && !header.pixelSize.isEmpty()) {
            values.set(ids.pixelWidth, MDValue::integer(header.pixelSize.width()));
            values.set(ids.pixelHeight, MDValue::integer(header.pixelSize.height()));
        }
        if (!header.keywords.isEmpty())
            values.set(ids.keywords, MDTextInterner::textList(header.keywords));
        return;
    }
    QString text;
    if (type.isPlainText)
        text = MDTextContent::ofTextFile(path, MDExtractor::kTextContentLimit);
    else if (type.isPdf)
        text = MDTextContent::ofPdf(path, MDExtractor::kTextContentLimit);
    if (!text.isEmpty())
        values.set(ids.textContent, MDValue::text(text));
}

} // namespace

namespace MDExtractor {

MDExtraction extract(const QString& path, const QString& name, const MDFileStat& stat)
{
    const MDAttributeIds& ids = MDAttributeIds::get();
    MDExtraction result;
    result.stamp = stat.stamp;
    MDItemValues& values = result.values;
    values.reserve(16);

    const MDValue nameValue = MDValue::text(name);
    values.set(ids.fsName, nameValue);
    values.set(ids.displayName, nameValue);
    values.set(ids.contentModificationDate, MDValue::date(stat.modified));
    values.set(ids.fsCreationDate, MDValue::date(stat.created));
    if (stat.kind == MDFileKind::File)
        values.set(ids.fsSize, MDValue::integer(stat.stamp.size));
    if (isSystemPath(path))
        values.set(ids.supportFileType, MDTextInterner::text(u"MDSystemFile"_qs));

    const std::shared_ptr<const MDTypeInfo> type = MDTypeInfos::forFile(path, name, stat.kind);
    values.set(ids.contentType, type->typeValue);
    values.set(ids.contentTypeTree, type->treeValue);
    if (type->kindValue)
        values.set(ids.kind, *type->kindValue);
    if (stat.kind == MDFileKind::File)
        addContentAttributes(path, *type, values);
    if (stat.kind != MDFileKind::Link)
        addStoredAttributes(path, values);
    // The item keeps these values for as long as it lives: a copy holds them without the room
    // the vector was made with.
    result.values = MDItemValues(values);
    return result;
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
