#pragma once

// The one place the program sets the process-wide links through which a lower library calls a
// higher one it cannot link: the prompts the libraries ask the user through, the palette layer
// under the documents, the master query under the attribute caches, and the index under the file
// locator and the rebuild of a volume. Tests wire the same links through their fixture
// (tests/support/WiredLibraries.h); a call through a link nobody wired is reported
// (foundation/UnwiredLink.h). Main thread, once, at launch, before the index, the server or any
// document is started.

class UserPrompts;

namespace LibraryWiring {

// prompts: the dialogs the user answers; not owned, it lives for the life of the process.
void wireLibraries(UserPrompts* prompts);

} // namespace LibraryWiring
