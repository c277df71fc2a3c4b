/*
 * Hands the libraries the function pointers they call one another through, and for the server also
 * installs the prompts and the palette layer. Each group is set inside the initialiser of a
 * function-local static, so later calls in the same process change nothing.
 */
#include "support/WiredLibraries.h"

#include "documents/DocumentIndex.h"
#include "documents/ZBMasterQueryLink.h"
#include "documents/palettes/ZBPaletteLayer.h"
#include "fileurls/zibUtils.h"
#include "foundation/UserPrompts.h"
#include "search/ZBMasterQuery.h"
#include "volumes/FileLocator.h"

namespace WiredLibraries {

void wireIndex()
{
    static const bool wired = [] {
        FileLocator::setIndexLookup(&DocumentIndex::indexedPathForFile);
        zibUtils::setIndexRebuilder(&DocumentIndex::rebuildVolume);
        return true;
    }();
    Q_UNUSED(wired);
}

void wireMasterQuery()
{
    static const bool wired = [] {
        ZBMasterQueryLink::setMaster({&ZBMasterQuery::masterQuery, &ZBMasterQuery::masterQueryWhenReady});
        return true;
    }();
    Q_UNUSED(wired);
}

void wireServer()
{
    static const bool wired = [] {
        UserPrompts::install(&UserPrompts::log());
        ZBPaletteLayer::install();
        // These two keep their own statics, so links a test has already wired separately are not
        // set a second time.
        wireMasterQuery();
        wireIndex();
        return true;
    }();
    Q_UNUSED(wired);
}

} // namespace WiredLibraries
