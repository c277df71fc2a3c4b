#pragma once

// The parallel walk of folders that both the first index and every reconcile use: worker
// threads take folders from a shared queue, list them (the listing's file kinds decide what to
// descend into before anything is stat'ed), stat every entry, and read again only the entries
// whose stamp differs from what the index holds. Results go out one folder at a time.
//
// crawl() blocks its caller until the walk ends or stop is set; the hooks are called on the
// worker threads and must be thread-safe.

#include "platform/mdindex/index/MDExclusions.h"
#include "platform/mdindex/index/MDExtractor.h"
#include "platform/mdindex/index/MDKnownStamps.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <utility>
#include <vector>

struct MDFolderListing {
    QString folder;
    bool complete = true;    // false when the folder could not be read: learn nothing from it
    QStringList unchanged;   // the indexed entries found that were not read again
    std::vector<std::pair<QString, MDExtraction>> changed;   // entries read again, by name
    // Every indexed entry found is in one of the two: a first walk, which reads every entry
    // again, lists no name twice.
    qsizetype presentCount() const { return unchanged.size() + qsizetype(changed.size()); }
};

// A folder as one step of a walk leaves it: the listing to deliver and the subfolders to enter.
struct MDFolderVisit {
    MDFolderListing listing;
    QStringList subfolders;
};

class MDCrawler {
public:
    struct Hooks {
        // The stamps the index holds for a folder's entries, by name.
        std::function<MDKnownStamps(const QString& folder)> knownStamps;
        std::function<void(MDFolderListing listing)> deliver;
        // The walk reads what the index will hold for as long as it runs (its first reading of
        // the tree): the values it makes come from MDArena (see there).
        bool lasting = false;
        // The walk reads every file (a first index, or one after a rebuild): each walker makes
        // room in its heap ahead (ThreadHeap), which a walk that finds most folders read already
        // would never use.
        bool readsEverything = false;
    };

    enum class Depth { Folder, Tree };

    // Lists one folder and reads again the entries whose stamp differs from known, as a walk does
    // at each step; any thread.
    static MDFolderVisit visit(const QString& folder, Depth depth, const MDExclusions& exclusions,
                               const MDKnownStamps& known, std::atomic<quint64>& extractions);

    // Walks the folders. With Depth::Folder only the given folders are listed, plus the
    // subfolders the index does not know yet (a folder new to it must be read whole).
    static void crawl(const QStringList& folders, Depth depth, const MDExclusions& exclusions, int threads,
                      const Hooks& hooks, const std::atomic<bool>& stop, std::atomic<quint64>& extractions);
};
