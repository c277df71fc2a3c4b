#pragma once

// The helper threads ParallelFor may use, set for a test's scope and restored after it (on every
// way out, a failed assertion included), since the limit is process-wide.

#include "platform/threads/ParallelFor.h"

class HelperLimit {
public:
    explicit HelperLimit(int helpers) : _before(ParallelFor::helperLimit()) { ParallelFor::setHelperLimit(helpers); }
    ~HelperLimit() { ParallelFor::setHelperLimit(_before); }
    HelperLimit(const HelperLimit&) = delete;
    HelperLimit& operator=(const HelperLimit&) = delete;

private:
    int _before;
};
