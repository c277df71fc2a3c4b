#pragma once

// The evaluation behind MDIndex::evaluate, over one published table: callers that hold a table of
// their own (benchmarks, tests of the evaluator) run the very same walk.

#include "platform/mdindex/index/MDItemTable.h"

class MDQuery;

// The items of the table matching the query below any of the scope folders (all when scopes is
// empty), at most maxCount (0: no limit), in table order, with $time.now read as now. On the
// calling thread, with no lock held.
MDQueryResult MDEvaluateTable(const MDItemTable::Snapshot& table, const MDQuery& query, const QStringList& scopes,
                              qsizetype maxCount, double now);
