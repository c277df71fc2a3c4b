// The schema register: for a moment after start-up, a file announcing the metadata keys the
// application uses, for indexers outside this program to pick up.

#include "xelvar/Xelvar.h"

#include "platform/paths/StandardFolders.h"
#include "platform/plist/PropertyList.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

// Writes a short-lived property list of metadata keys, named after the application, into a
// register folder and deletes it by timer. The usual set goes through the general registration,
// which makes the folder, writes the file and schedules the removal.
QString Xelvar::schemaRegisterFolder()
{
    return StandardFolders::applicationSupport() + QStringLiteral("/Xelvar/schemaregister");
}

void Xelvar::registerUsualXVAttributes()
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // The values are samples that show the type of each key: list, date or boolean.
    const QVariantMap attributes{
        {kMDItemXVUserTags, QStringList{QStringLiteral("xelVar1"), QStringLiteral("xelVar2")}},
        {kMDItemXVUserTagTime, now},
        {kMDItemXVDocumentDate, now},
        {kMDItemXVManaged, true},
        {kMDItemXVBookmarks, QStringList{QStringLiteral("bookmark1"), QStringLiteral("bookmark2")}},
    };
    registerXVAttributes(attributes, QFileInfo(QCoreApplication::applicationFilePath()).fileName());
}

bool Xelvar::registerXVAttributes(const QVariantMap& attributes, const QString& appName, int removeAfterMs)
{
    // The name becomes a file name, so a slash would lead to a different folder.
    if (appName.isEmpty() || appName.contains(QLatin1Char('/')))
        return false;
    const QString folder = schemaRegisterFolder();
    QDir().mkpath(folder);
    const QString path = folder + QLatin1Char('/') + appName + QStringLiteral(".xelvarschema");
    QString error;
    if (!PropertyList::writeFile(path, attributes, PropertyList::Format::Xml, &error)) {
        qWarning("Xelvar: schema register %s not written: %s", qPrintable(path), qPrintable(error));
        return false;
    }
    // The timer needs a running event loop in the calling thread; without one the file stays.
    QTimer::singleShot(removeAfterMs, [path] { removeSchemaFile(path); });
    return true;
}

void Xelvar::removeSchemaFile(const QString& path)
{
    // Refuses paths that don't mention the register folder, so a wrong argument does not delete
    // some other file.
    if (!path.contains(QLatin1String("/Xelvar/schemaregister")))
        return;
    QFile::remove(path);
}
