#pragma once

// Shared by the fuzz targets: a Qt application object for the parsers that want one, value
// comparison that tells kinds apart, and the contract check that stops the run.

#include <QString>
#include <QVariant>

#include <cstdint>

namespace Fuzz {

// Makes a QCoreApplication once (some parsers ask for one) and silences Qt's warnings.
void initialise();

// Equal in kind and value, NaN equal to NaN; lists and dictionaries element by element.
bool sameValue(const QVariant& a, const QVariant& b);

// The value with every date cut to the whole second towards the past, as XML keeps it.
QVariant toWholeSeconds(const QVariant& value);

// True when any text inside the value (dictionary keys included) holds a NUL character or an
// unpaired surrogate, which no writer can hold.
bool holdsUnwritableText(const QVariant& value);

// Prints the contract that failed and aborts, so libFuzzer records the input.
[[noreturn]] void fail(const char* contract, const QString& detail = {});

} // namespace Fuzz

#define FUZZ_CHECK(condition, contract)                                                            \
    do {                                                                                           \
        if (!(condition))                                                                          \
            ::Fuzz::fail(contract);                                                                \
    } while (false)
