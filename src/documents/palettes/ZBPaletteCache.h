#pragma once

// The palette cache: fills documents' palettes from the values a search's query already carries
// (kNembicPalette among its value-list attributes); keeps, in a store file of its own, the palettes
// of files whose attribute cannot be written (read-only volumes, file systems without user
// attributes); and runs the background palette passes that bring every document's palette up to
// date with its file, write the colour statistics and report progress to the browser windows
// through the change log.
//
// Store: StandardFolders' "~/Library/Caches/com.nembic.palettes.plist", a property list mapping
// paths to palette texts, read once when the cache is made and written whole, atomically, at
// shut-down. An entry is dropped once the file itself takes its palette, so a palette stored
// after a failed write never hides a later good one.
//
// Threads: the class members may be called from any thread; the store map takes its own lock
// (held for the whole file operation by load and save). The passes run on one detached thread
// (not counted in gThreadCount), their items on a pass runner's threads.

#include "documents/ZBDoc.h"
#include "images/ZBDocPalette.h"

#include <QString>

#include <chrono>
#include <functional>

class MetadataQuery;
class ZBPaletteAccumulator;

class ZBPaletteCache {
public:
    // Loads the store; with startPasses, first starts the palette passes (updatePalettes) on a
    // detached thread.
    explicit ZBPaletteCache(bool startPasses = true);

    // Nothing when the document already has a palette. Else the result's kNembicPalette value,
    // or the stored palette of the document's path, parsed and given to the document.
    void setValueForDoc(ZBDoc& doc, const MetadataQuery& query, qsizetype index);
    // The same with the result's item (the query's own thread need not ask for it): any thread.
    void setValueForDoc(ZBDoc& doc, const MDItem& item);
    // The document's palette; when it has none (a change to its file dropped it, or no query
    // carrying palettes offered it one), the same as above from the document's own index item,
    // reading no file. Null when neither the item nor the store has one.
    static std::shared_ptr<const ZBDocPalette> paletteFromIndexForDoc(ZBDoc& doc);

    // The stored palette text of the path, or null.
    static ZBPaletteString paletteForPath(const QString& path);
    // Nothing when either is empty.
    static void setPalette(const ZBPaletteString& palette, const QString& path);
    // Drops the path's entry (its file took its palette after all, or palettes are cleared).
    static void removePaletteForPath(const QString& path);

    // Adds every entry of the store file (nothing when missing or unreadable; entries that are
    // not text, entries of files that are gone and colourless entries of documents that are not
    // images are left out).
    static void loadReadOnlyPalettes();
    // Writes the whole map to the store file atomically (server shut-down); false on failure.
    static bool writeOutReadOnlyPalettes();
    static QString readOnlyStoredPath();

    // Logs "paletteProgress" "<done>_<total>" to the global change log, then posts
    // "server_palettesCalculated".
    static void sendProgressMessageToServer(int done, int numToDo);
    // The colour statistics of the query's results, written atomically to the statistics file and
    // read back; nothing is written when the process is terminating.
    static void writePaletteStats(const MetadataQuery& query);

    // The palette passes: eight, each after a wait that starts at 30 s and doubles. sleep waits
    // the given time and answers false when the passes should end instead (the process is ending).
    using Sleep = std::function<bool(std::chrono::milliseconds)>;
    static void updatePalettes(const Sleep& sleep);
    // One pass over every registered document: recomputes the palettes whose stamp no longer
    // matches the file, reports progress, writes the statistics. The count of palettes computed.
    static qsizetype runPalettePass();
    // The count done a pass reports when its done count moved from previousDone to done (0:
    // nothing to report): the last hundredth document passed meanwhile, once more than 400
    // palettes were computed. Quiet passes report only their end.
    static qsizetype progressToReport(qsizetype previousDone, qsizetype done, qsizetype worked, qsizetype total);

private:
    static void startPalettePasses();
    // Writes the statistics file atomically, then reads it into the shared statistics.
    static void writeStats(const ZBPaletteAccumulator& accumulator);
};

// Made by the document class's initialisation once the palette layer is installed
// (ZBPaletteLayer.h); never destroyed.
inline ZBPaletteCache* sMDXVPalettes = nullptr;
