#pragma once

// One reported change: a folder whose contents changed, with the stream's flag bits
// (FileSystemEventFlags.h) and the event's identifier. A value; any thread.

#include <QString>
#include <QVariantMap>

class FileSystemEvent {
public:
    FileSystemEvent() = default;
    FileSystemEvent(quint64 eventId, const QString& eventPath, quint32 eventFlag);
    // From the dictionary form ("evFlag", "evId", "evPath"); missing keys give 0 or "".
    explicit FileSystemEvent(const QVariantMap& dict);

    QVariantMap asDict() const;
    QString description() const;

    quint32 evFlag() const { return _evFlag; }
    quint64 evId() const { return _evId; }
    const QString& evPath() const { return _evPath; }
    void setEvFlag(quint32 flag) { _evFlag = flag; }
    void setEvId(quint64 id) { _evId = id; }
    void setEvPath(const QString& path) { _evPath = path; }

private:
    quint32 _evFlag = 0;
    quint64 _evId = 0;
    QString _evPath;
};
