#pragma once

// exiv2's process-wide setup, shared by every layer that reads image metadata with it. Call
// before any other exiv2 call, from any thread; only the first call does the work.

namespace Exiv2Setup {

// Mutes exiv2's warnings about odd files (they would reach stderr once per such file) and starts
// its XMP toolkit with a lock, so that threads reading XMP at once do not corrupt its shared
// namespace registry.
void ensureReady();

} // namespace Exiv2Setup
