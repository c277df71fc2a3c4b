// The query compiler (query texts from the query server's clients and saved searches).
// Contract: a text either compiles or is refused with a message and a position inside it; a
// compiled query evaluates over an item without fault, and its own text compiles again to a
// query that gives the same answers.

#include "FuzzSupport.h"

#include "platform/mdindex/query/MDQuery.h"

namespace {

MDItemValues sampleItem(MDAttributeRegistry& registry)
{
    MDItemValues values;
    values.set(registry.idFor(u"kMDItemFSName"), MDValue::text(QStringLiteral("Beach café 2024.jpg")));
    values.set(registry.idFor(u"kMDItemFSSize"), MDValue::integer(123456));
    values.set(registry.idFor(u"kMDItemStarRating"), MDValue::real(3.5));
    values.set(registry.idFor(u"kMDItemContentModificationDate"), MDValue::date(1.7e9));
    values.set(registry.idFor(u"kMDItemXVUserTags"),
               MDValue::textList({QStringLiteral("Sea"), QStringLiteral("Sun"), QString()}));
    values.set(registry.idFor(u"kMDItemXVManaged"), MDValue::boolean(true));
    return values;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // A registry per input: attribute names seen by one input must not pile up in memory.
    MDAttributeRegistry registry;
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    const MDQuery::CompileResult compiled = MDQuery::compile(text, registry);
    if (!compiled.ok()) {
        FUZZ_CHECK(!compiled.error.message.isEmpty(), "a refused query says why");
        FUZZ_CHECK(compiled.error.position >= -1 && compiled.error.position <= text.size(),
                   "the error position lies within the text");
        return 0;
    }
    const MDItemValues item = sampleItem(registry);
    const MDItemValues empty;
    const bool matchesItem = compiled.query->matches(item, 1.7e9);
    const bool matchesEmpty = compiled.query->matches(empty, 1.7e9);
    const MDQuery::CompileResult again = MDQuery::compile(compiled.query->text(), registry);
    FUZZ_CHECK(again.ok(), "a query's own text compiles again");
    FUZZ_CHECK(again.query->matches(item, 1.7e9) == matchesItem && again.query->matches(empty, 1.7e9) == matchesEmpty,
               "compiling is deterministic");
    return 0;
}
