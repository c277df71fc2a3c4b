#pragma once

// The codes that tell the query server who is asking.

#include <cstdint>

// Client-type codes carried by every query. A missing or 0 type is taken as kVoskClient by the
// query server.
constexpr int32_t kBreloClient = 0;
constexpr int32_t kWebClient = 1;
constexpr int32_t kVoskClient = 2;
constexpr int32_t kIPhoneClient = 3;
