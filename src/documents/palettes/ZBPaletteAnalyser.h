#pragma once

// The palette analyser: reads a file's stored palette, computes one from the file's 128-pixel
// thumbnail and stores it on the file (the tag store's kNembicPalette), or in the palette cache
// when the file cannot take the attribute; clears stored palettes; and runs the passes on threads
// of their own: the pass that gives every image a palette of the current version, the pass that
// clears every palette, and the one-time removal of the older palette attribute.
//
// A full pass is resumable: "PaletteVersionNumberBuildStarted" names the version it was building
// and "PaletteVersionLastDone" where it got to, counted over the images sorted by path (saved
// every 1000 images); "PaletteVersionNumber" marks the version complete. Only one pass (building
// or clearing) runs at a time: starting another while one runs is refused. The clearing pass
// keeps no resume point: when it starts it marks the version incomplete and sends the next build
// back to the first image, since the palettes it removes may lie before any earlier resume point.
//
// Threads: the single-file members run on any thread (documents call them on the server's and
// the engines' threads); a render there is waited for only so long (PaletteRenders.h). The passes
// run on detached threads not counted in gThreadCount, their images on several threads at once,
// and stop at their next image once gIsTerminating is set or the passes are stopped.

#include "images/ZBDocPalette.h"
#include "platform/mdindex/index/MDItem.h"
#include "platform/threads/StoppableWait.h"
#include "xelvar/XelvarError.h"

#include <QImage>
#include <QString>

#include <atomic>
#include <chrono>
#include <functional>

// Set once a full pass of the current version has completed or is found completed; never cleared.
inline std::atomic<bool> gPalettesUpToDate{false};
// Set when a pass starts; a pass stops at its next image once it is clear.
inline std::atomic<bool> gKeepGoing{false};

// The older key whose index copy the one-time removal deletes.
inline const QString kXVPalette = QStringLiteral("kXVPalette");

class ZBPaletteAnalyser {
public:
    // --- One file (any thread) ---
    // The stored palette text: null for an empty path; the palette cache's entry when its stamp
    // is the file's; else the file's attribute; else the cache's entry (null when none).
    static ZBPaletteString getXelvarPalleteInformationForPath(const QString& path);
    // Computes the file's palette now, stores it and returns its text; null when the render did
    // not end in time (it goes on and stores its palette when done). A file that cannot be
    // thumbnailed gets the empty palette "xs."+stamp in the palette cache, so it is not analysed
    // again until it changes. An empty path gives "xs." and the stamp of time 0, stored nowhere.
    static ZBPaletteString setXelvarPalleteInformationForPath(const QString& path);
    // The stored text, else setXelvarPalleteInformationForPath's.
    static ZBPaletteString calculateXelvarPalleteInformationForPath(const QString& path);
    // The image's palette with the file's stamp, stored on the file; kept in the palette cache
    // when the write fails, and the cache's entry dropped when it succeeds.
    static ZBPaletteString figureOutPalletteAndSetXVTags(const QImage& image, const QString& path);
    // The file's thumbnail of at most 128 by 128 pixels; null when none (no icon stands in).
    static QImage createThumbForPath(const QString& path);
    static QString iPhotoSpeedHack(const QString& path);

    // --- The passes' steps for one image ---
    // Computes the palette unless alwaysRebuild is off and a palette of the current version is
    // stored; true when it computed one.
    static bool setXelvarPalleteInformation(const MDItemRef& item, bool alwaysRebuild);
    // Removes the file's palette attribute and its palette-cache entry.
    static void clearXelvarPalleteInformation(const MDItemRef& item);

    // --- Passes (any thread; they run on their own) ---
    // Starts the full pass when the palettes are not of the current version, or when doAll is
    // asked. False when no pass was started (up to date, or a pass is running).
    static bool startNewThreadAnalysingPalettes(bool doAll);
    static bool startNewThreadClearingPalettes();
    // The one-time removal of the older attribute, unless "VKDoneRemovingOldPalettes" is set.
    static bool clearOutOldPalettes();
    static void stopALLAnalysingPalletes()
    {
        gKeepGoing.store(false);
        wakeStoppableWaits();
    }
    static bool palettesUpToDate() { return gPalettesUpToDate.load(); }
    // Whether a building or clearing pass is running.
    static bool passRunning();

    // --- Set-up (before the passes and renders run) ---
    // The waits before a pass (20 s) and before the one-time removal (35 s) begin their work.
    static void setPassDelays(std::chrono::milliseconds pass, std::chrono::milliseconds removal);
    // What makes thumbnails (default: the thumbnailer at 128, no icon) and what writes a palette
    // onto a file (default: the tag store); null restores the default. For tests.
    using ThumbnailMaker = std::function<QImage(const QString& path)>;
    using PaletteWriter = std::function<XelvarResult(const ZBPaletteString& palette, const QString& path)>;
    static void setThumbnailMaker(ThumbnailMaker maker);
    static void setPaletteWriter(PaletteWriter writer);

    // --- The pass object ---
    explicit ZBPaletteAnalyser(bool doAll) : _doAll(doAll) {}
    bool doAll() const { return _doAll; }
    void setDoAll(bool doAll) { _doAll = doAll; }
    // The pass thread's body; clearing: the clearing pass.
    void crunchThroughMakingXelvarPalleteInformation(bool clearing);
    // Tells the user on the main thread, without waiting, that the pass with this message key
    // ("Done clearing palettes") is done.
    static void doneWithClearingOrSettingPaletteInfo(const QString& messageKey);
    // The one-time removal thread's body.
    static void crunchThroughRemovingOldPaletteInfo();

private:
    static ZBPaletteString computeAndStore(const QString& path);
    // Starts body as the one pass, unless one runs.
    static bool startPass(bool doAll, bool clearing);

    bool _doAll = false;
};
