#pragma once

// Shared helpers of the test executables.

#include <QString>

namespace VoskTest {

// The temporary folder that HOME points at for the whole test run. XDG_DATA_HOME, XDG_CACHE_HOME
// and XDG_CONFIG_HOME lie inside it (".local/share", ".cache", ".config").
QString homeFolder();

} // namespace VoskTest
