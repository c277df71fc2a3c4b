#pragma once

// The test fixture of the process-wide links the program's start-up wiring sets
// (app/LibraryWiring.h), for the tests and benchmarks that start the index, the master query or
// the server without the application. Each function wires its links once per process, as the
// program does, so a test that rewires one for itself (a palette layer without background passes,
// a recording rebuilder) keeps it. Main thread.

namespace WiredLibraries {

// The file locator and the rebuild of a volume over the shared index. Before DocumentIndex::start.
void wireIndex();
// The attribute caches' link to the master query (ZBMasterQuery::setupMasterQuery makes it).
void wireMasterQuery();
// What the server's start-up stands on, as the program wires it: wireIndex, wireMasterQuery, the
// palette layer with its background passes, and the prompts that write to the log. Before
// ZBServer::initialzeServerState.
void wireServer();

} // namespace WiredLibraries
