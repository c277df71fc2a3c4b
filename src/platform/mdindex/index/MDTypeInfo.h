#pragma once

// The type attributes of a file (type, type tree, kind), interned once per type and cached by
// extension so that typing a file costs a hash lookup. Internal to the index; any thread.

#include "platform/mdindex/index/MDFileStat.h"
#include "platform/mdindex/query/MDValue.h"

#include <QString>

#include <optional>

struct MDTypeInfo {
    QString type;
    MDValue typeValue = MDValue::integer(0);
    MDValue treeValue = MDValue::integer(0);
    std::optional<MDValue> kindValue;   // nothing when no description is known
    bool isImage = false;
    QByteArray readerFormat;   // the image reader's name for the format; empty when unknown
    bool isPlainText = false;
    bool isPdf = false;
};

namespace MDTypeInfos {

// The type of the file at path whose last component is name. A file with an extension is typed
// by it alone (a dynamic type when no declared type claims it); files without one and folders
// are typed by the type layer, which may read the content. The info lasts as long as the process.
const MDTypeInfo& forFile(const QString& path, const QString& name, MDFileKind kind);

// The identifier and the identifiers it conforms to, most specific first.
QStringList typeTree(const QString& type);

} // namespace MDTypeInfos
