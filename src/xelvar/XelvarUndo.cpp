/*
 * Copies the named attributes' bytes on construction and, when putBack() is called, compares them
 * with what the file holds now and rewrites only those that differ. Nothing is put back on
 * destruction, so the code doing the writes must ask for it on failure.
 */
#include "xelvar/XelvarUndo.h"

#include "platform/xattr/ExtendedAttributes.h"

#include <cerrno>

XelvarUndo::XelvarUndo(const QString& path, const QStringList& names)
    : _path(path)
{
    _snapshots.reserve(size_t(names.size()));
    for (const QString& name : names) {
        const ExtendedAttributes::ReadResult read = ExtendedAttributes::get(path, name);
        _snapshots.push_back(Snapshot{name, read.value, read.ok()});
    }
}

bool XelvarUndo::restore(const Snapshot& snapshot) const
{
    const int err = snapshot.present ? ExtendedAttributes::set(_path, snapshot.name, snapshot.bytes)
                                     : ExtendedAttributes::remove(_path, snapshot.name);
    // Removing an attribute that the failed write never got to create gives ENODATA, which is the
    // wanted state.
    return err == 0 || (!snapshot.present && err == ENODATA);
}

void XelvarUndo::putBack() const
{
    std::vector<const Snapshot*> growing;
    for (const Snapshot& snapshot : _snapshots) {
        const ExtendedAttributes::ReadResult now = ExtendedAttributes::get(_path, snapshot.name);
        if (now.ok() && now.value == snapshot.bytes && snapshot.present)
            continue;
        // Growing values wait: if one must go from 100 back to 400 bytes and another from 300 to
        // 50, the second frees its room first.
        if (snapshot.present && (!now.ok() || snapshot.bytes.size() > now.value.size())) {
            growing.push_back(&snapshot);
            continue;
        }
        if (!restore(snapshot))
            qWarning("Xelvar: could not put back %s of %s", qPrintable(snapshot.name), qPrintable(_path));
    }
    for (const Snapshot* snapshot : growing) {
        if (!restore(*snapshot))
            qWarning("Xelvar: could not put back %s of %s", qPrintable(snapshot->name), qPrintable(_path));
    }
}
