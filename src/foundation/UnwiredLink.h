#pragma once

// The process-wide links through which a lower library calls a higher one are set at start-up by
// the program's wiring (app/LibraryWiring.h) or a test's fixture. A call through a link nobody
// wired reports it here, as an error in the log naming the link and what the caller gets instead
// (a null or failed result), so a missed wiring shows rather than passing for "nothing there".
// Any thread.

void reportUnwiredLink(const char* link, const char* instead);
