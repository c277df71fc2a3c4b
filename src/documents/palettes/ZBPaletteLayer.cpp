/*
 * Connects the documents to the palette analyser through a source that forwards both calls to it.
 * The palette cache is not made here: install() only hands over a maker, which builds it when
 * called.
 */
#include "documents/palettes/ZBPaletteLayer.h"

#include "documents/ZBDocFactSources.h"
#include "documents/palettes/ZBPaletteAnalyser.h"
#include "documents/palettes/ZBPaletteCache.h"

namespace {

class AnalyserSource : public ZBDocPaletteSource {
public:
    QString getXelvarPalleteInformationForPath(const QString& path) override
    {
        return ZBPaletteAnalyser::getXelvarPalleteInformationForPath(path);
    }
    QString setXelvarPalleteInformationForPath(const QString& path) override
    {
        return ZBPaletteAnalyser::setXelvarPalleteInformationForPath(path);
    }
};

} // namespace

namespace ZBPaletteLayer {

void install(bool backgroundPasses)
{
    static auto* source = new AnalyserSource;   // lives for the life of the process
    ZBDocFactSources::setPaletteSource(source);
    ZBDocFactSources::setLaterCachesMaker([backgroundPasses] {
        // Running the maker again keeps the first cache, so its passes are not started twice.
        if (!sMDXVPalettes)
            sMDXVPalettes = new ZBPaletteCache(backgroundPasses);
    });
}

} // namespace ZBPaletteLayer
