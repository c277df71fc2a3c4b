#pragma once

// How the documents' attribute caches reach the master query of all images, which lives above
// them (it makes documents): the master registers itself here when it is set up, and the caches
// make their queries as subsets of it.

#include <functional>

class MetadataQuery;

namespace ZBMasterQueryLink {

struct Master {
    // The master's query, or null (no master, not made yet, failed to start). Never waits.
    std::function<MetadataQuery*()> masterQuery;
    // The master's query once its first pass is done; null without a master or when the wait
    // was given up.
    std::function<MetadataQuery*()> masterQueryWhenReady;
};

void setMaster(Master master);
Master master();

} // namespace ZBMasterQueryLink
