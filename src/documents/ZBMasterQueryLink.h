#pragma once

// How the documents' attribute caches reach the master query of all images, which lives above
// them (it makes documents): the start-up wiring registers the master here, and the caches make
// their queries as subsets of it once it is made.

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

// A master with both functions set wires the link; an empty one leaves it unwired again.
void setMaster(Master master);
// The registered master; an empty one, reported as unwired (foundation/UnwiredLink.h), before then.
Master master();

} // namespace ZBMasterQueryLink
