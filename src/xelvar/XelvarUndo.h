#pragma once

// Makes a write of several attributes of one file all-or-nothing: the attributes are read before
// the write, and on a failure each is given back the bytes it had (or removed again). Searches
// read one copy of a value and the tag editor another, so a write that stopped half-way would
// have them disagree. Private to the tagging library.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <vector>

class XelvarUndo {
public:
    XelvarUndo(const QString& path, const QStringList& names);

    // Puts every attribute back; those that shrink go first, so the file's attribute space holds
    // the old values again whatever order the write filled it in.
    void putBack() const;

private:
    struct Snapshot {
        QString name;
        QByteArray bytes;
        bool present = false;
    };
    bool restore(const Snapshot& snapshot) const;

    QString _path;
    std::vector<Snapshot> _snapshots;
};
