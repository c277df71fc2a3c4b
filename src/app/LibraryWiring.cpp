#include "app/LibraryWiring.h"

#include "documents/DocumentIndex.h"
#include "documents/ZBMasterQueryLink.h"
#include "documents/palettes/ZBPaletteLayer.h"
#include "fileurls/zibUtils.h"
#include "foundation/UserPrompts.h"
#include "search/ZBMasterQuery.h"
#include "volumes/FileLocator.h"

namespace LibraryWiring {

void wireLibraries(UserPrompts* prompts)
{
    UserPrompts::install(prompts);
    // Documents take their palettes from the palette layer, so it goes in before the first one.
    ZBPaletteLayer::install();
    // The master is made later, by the server's start-up; until then the caches find none.
    ZBMasterQueryLink::setMaster({&ZBMasterQuery::masterQuery, &ZBMasterQuery::masterQueryWhenReady});
    // Alias records of moved files are found again wherever the index saw them last.
    FileLocator::setIndexLookup(&DocumentIndex::indexedPathForFile);
    zibUtils::setIndexRebuilder(&DocumentIndex::rebuildVolume);
}

} // namespace LibraryWiring
