#pragma once

// Helpers of the document tests: the shared index over the test's temporary home, started once
// with its live updater and the path tree's event stream, and files made in the home folder.

#include <QSize>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>

namespace DocumentsTest {

// Begins the start of the index, its live updater and the tree's stream (latency 50 ms) once per
// process, and returns at once.
void beginStartingDocuments();
// Begins that start when it has not begun and waits for the first crawl. False when the crawl did
// not end in time.
bool startDocuments();

// A path below the test home; folders made as needed.
QString homePath(const QString& relative);
// A folder of the test home that no earlier call of this process named: the index, the documents
// and their caches live as long as the process, so a test run again in it (--gtest_repeat) would
// find the files, facts and tags its first run left. The first call for a name gives its
// homePath; later ones add "-2", "-3" and so on.
QString freshHomeFolder(const QString& relative);
// An image (PNG, or JPEG for a .jpg name) of the size at the path; its folder is made.
void makeImage(const QString& path, QSize size = QSize(8, 6));
void makeFile(const QString& path, const QByteArray& contents);
// Writes IPTC keywords into the image at the path.
void writeKeywords(const QString& path, const QStringList& keywords);
// Moves the file's modification time by seconds.
void touchBy(const QString& path, int seconds);

// Runs the calling thread's events until pred holds or the timeout passes; pred's last answer.
bool waitFor(const std::function<bool()>& pred, std::chrono::milliseconds timeout = std::chrono::seconds(20));

// Waits until the shared index holds (or no longer holds) the path.
bool waitUntilIndexed(const QString& path);
bool waitUntilNotIndexed(const QString& path);

// Waits until the shared index has read the file as last written (its change time) and the
// user-tag cache holds the file's count of tags, as the orderings and facets read them: cached,
// not read from the file on demand. A wait for the tags alone may end on a read made before a
// later write to the file, whose own read then comes while the test runs.
bool waitUntilUserTagsCached(const QString& path, int count);

// Messages of the global change log with this key, logged since the start of the process.
QStringList loggedPaths(const char* key);

} // namespace DocumentsTest
