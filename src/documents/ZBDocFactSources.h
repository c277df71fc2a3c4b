#pragma once

// Where a document's palette texts come from. The palette layer (its analyser and cache,
// documents/palettes) sits above the documents; the start-up wiring plugs it in here. Until then
// a call is reported as unwired (foundation/UnwiredLink.h), a document's palette is the empty
// palette stamped 0 and is never recomputed.
//
// Threads: set once at start-up, before documents are used; read from any thread.

#include <QString>

#include <functional>

class ZBDocPaletteSource {
public:
    virtual ~ZBDocPaletteSource() = default;
    // The palette text stored on the file, or null when it has none.
    virtual QString getXelvarPalleteInformationForPath(const QString& path) = 0;
    // Computes the file's palette, stores it on the file and returns its text; null on failure.
    virtual QString setXelvarPalleteInformationForPath(const QString& path) = 0;
};

namespace ZBDocFactSources {

// Not owned; must live for the life of the process. Null leaves the link unwired again.
void setPaletteSource(ZBDocPaletteSource* source);
ZBDocPaletteSource* paletteSource();

// Run once by the document class's initialisation, after the keyword, user-tag, rating and
// image-size caches are made: the place where the palette cache is made.
void setLaterCachesMaker(std::function<void()> maker);
void makeLaterCaches();

} // namespace ZBDocFactSources
