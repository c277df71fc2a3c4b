#pragma once

// The receiver of a FileSystemEventStream's events. Called on the stream's worker thread, one
// event at a time in report order; the receiver takes its own locks.

class FileSystemEvent;
class FileSystemEventStream;

class FileSystemEventProtocol {
public:
    virtual ~FileSystemEventProtocol() = default;
    virtual void fileSystemEvent(const FileSystemEvent& event, FileSystemEventStream* stream) = 0;
};
