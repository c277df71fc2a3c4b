// A document as one row of an HTML table whose columns name its properties.

#include "documents/ZBDoc.h"

#include <QLocale>
#include <QVariant>

#include <atomic>
#include <functional>

namespace {

// The row classes alternate across every table of the process, as the first row's does.
std::atomic<quint64> sRows{0};

// Header and rows both filter with this test, which keeps their cells lined up. A change made in
// only one of them would shift values under the wrong headings.
bool columnCounts(const ZBDocTableColumn& column)
{
    return column.identifier != u"flag" && !column.valueKeyPath.isEmpty();
}

// Header texts and values both pass through here, so a file name or note containing markup
// characters shows as plain text and cannot break the table.
QString cell(const QString& text)
{
    return QStringLiteral("<td>") + text.toHtmlEscaped() + QStringLiteral("</td>");
}

// A missing value gives an empty string rather than dropping the cell, so later values stay under
// their own headers.
QString cellText(const QVariant& value)
{
    if (!value.isValid() || value.isNull())
        return QString();
    // Only the day is shown; the time of day is dropped.
    if (value.typeId() == QMetaType::QDateTime)
        return QLocale().toString(value.toDateTime().date(), QLocale::ShortFormat);   // the user's locale
    return value.toString();
}

} // namespace

QString ZBDoc::htmlTableHeaderLineForTable(const ZBDocTableColumns& columns)
{
    QString line = QStringLiteral("<tr class=\"dh\">");
    for (const ZBDocTableColumn& column : columns) {
        if (columnCounts(column))
            line += cell(column.headerText);
    }
    return line + QStringLiteral("</tr>");
}

QString ZBDoc::htmlTableLineDescriptionForTable(const ZBDocTableColumns& columns)
{
    // fetch_add() returns the count before adding, so the first row gets 0 and class d0, the
    // second 1 and class d1. Being atomic, it gives rows written on different threads different
    // numbers.
    QString line = sRows.fetch_add(1) % 2 ? QStringLiteral("<tr class=\"d1\">") : QStringLiteral("<tr class=\"d0\">");
    for (const ZBDocTableColumn& column : columns) {
        // Takes the part after the last dot: a path such as "document.rating" asks for rating, and
        // a path without a dot is used whole.
        if (columnCounts(column))
            line += cell(cellText(valueForKey(column.valueKeyPath.section(u'.', -1))));
    }
    return line + QStringLiteral("</tr>");
}

QVariant ZBDoc::valueForKey(const QString& key)
{
    using Getter = std::function<QVariant(ZBDoc&)>;
    // Built once, on first use, and never freed, so it can still be read while other statics are
    // destroyed at exit. A property has to be listed here before a column can show it.
    static const auto* kProperties = new QHash<QString, Getter>{
        {QStringLiteral("filePath"), [](ZBDoc& doc) { return QVariant(doc.filePath()); }},
        {QStringLiteral("path"), [](ZBDoc& doc) { return QVariant(doc.filePath()); }},
        {QStringLiteral("fileSize"), [](ZBDoc& doc) { return QVariant(doc.fileSize()); }},
        {QStringLiteral("fileSizeString"), [](ZBDoc& doc) { return QVariant(doc.fileSizeString()); }},
        {QStringLiteral("fileSizeGroup"), [](ZBDoc& doc) { return QVariant(doc.fileSizeGroup()); }},
        {QStringLiteral("modificationDateOfFile"), [](ZBDoc& doc) { return QVariant(doc.modificationDateOfFile()); }},
        {QStringLiteral("creationDateOfOriginal"), [](ZBDoc& doc) { return QVariant(doc.creationDateOfOriginal()); }},
        {QStringLiteral("lastOpenedDate"), [](ZBDoc& doc) { return QVariant(doc.lastOpenedDate()); }},
        {QStringLiteral("parentFolderFoDisplay"), [](ZBDoc& doc) { return QVariant(doc.parentFolderFoDisplay()); }},
        {QStringLiteral("rating"), [](ZBDoc& doc) { return QVariant(doc.rating()); }},
        {QStringLiteral("note"), [](ZBDoc& doc) { return QVariant(doc.note()); }},
        {QStringLiteral("author"), [](ZBDoc& doc) { return QVariant(doc.author()); }},
        {QStringLiteral("numberOfOpenings"), [](ZBDoc& doc) { return QVariant(doc.numberOfOpenings()); }},
        {QStringLiteral("tagsOfTypeUserEnteredAsString"),
         [](ZBDoc& doc) { return QVariant(doc.tagsOfTypeUserEnteredAsString()); }},
        {QStringLiteral("descriptionForUser"), [](ZBDoc& doc) { return QVariant(doc.descriptionForUser()); }},
    };
    // An unlisted key gives an invalid value, which cellText() turns into an empty cell.
    const auto found = kProperties->constFind(key);
    return found == kProperties->cend() ? QVariant() : (*found)(*this);
}
