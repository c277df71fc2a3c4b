#pragma once

// Limits every reader and writer of property lists applies alike. Private to the codec.

namespace PropertyList::detail {

// Containers nested deeper than this (the top value at depth 0) are refused: the readers recurse,
// and nothing we store comes near it.
inline constexpr int kMaxDepth = 512;

} // namespace PropertyList::detail
