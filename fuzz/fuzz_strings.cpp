// ".strings" tables (the program's own texts; a translator's file is outside input).
// Contract: reading never faults; every skipped line it reports is a line of the text, in
// ascending order; no key or value holds more characters than the text.

#include "FuzzSupport.h"

#include "platform/strings/StringsFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const StringTables::ParsedStrings parsed = StringTables::parseStrings(bytes);
    const int lines = int(bytes.count('\n')) + 1;
    int previous = 0;
    for (int line : parsed.badLines) {
        FUZZ_CHECK(line >= 1 && line <= lines, "a skipped line is a line of the text");
        FUZZ_CHECK(line >= previous, "skipped lines come in order");
        previous = line;
    }
    for (auto it = parsed.entries.cbegin(); it != parsed.entries.cend(); ++it)
        FUZZ_CHECK(it.key().size() <= bytes.size() && it.value().size() <= bytes.size(), "entries come from the text");
    return 0;
}
