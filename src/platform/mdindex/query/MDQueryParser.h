#pragma once

// Text to MDQueryTree::Tree. Private to this folder; callers use MDQuery::compile.

#include "platform/mdindex/query/MDQuery.h"
#include "platform/mdindex/query/MDQueryTree.h"

namespace MDQueryTree {

// Fills tree and returns true, or fills error and returns false. Never throws; recursion is
// bounded by MDQuery::maxNesting.
bool parseQuery(const QString& text, MDAttributeRegistry& registry, Tree& tree, MDQueryError& error);

} // namespace MDQueryTree
