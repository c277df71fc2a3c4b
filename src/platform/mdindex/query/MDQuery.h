#pragma once

// A compiled query of the metadata index, and its evaluation over one item.
//
// The language: comparisons `attribute op value` joined by `&&` and `||` (`&&` binds tighter)
// and grouped by parentheses, with free white space. Operators: == != < > <= >=. Attributes: a
// name (kMDItemFSName) or `*`: names, display names, keywords, user tags and comments (the
// registry says which). Values:
//   "text"cdw   quoted; \" and \\ escape (any escaped character stands for itself, so \* is a
//               literal star); unescaped * matches any run of characters; modifiers c (ignore
//               case), d (ignore diacritics), w (the match begins at the start of a word of the
//               value and ends at the end of one, words being runs of letters and digits)
//   *           with == the attribute exists, with != it is absent
//   12, -1.5    numbers
//   $time.now, $time.now(-N), $time.now(N)   the evaluation's "now" plus N seconds
//   MDSystemFile, public.image   any other bare word: literal text, no wildcards or modifiers
//
// Meaning:
// - Texts compare in NFD on both sides; == matches a pattern, the ordering operators compare the
//   chosen forms by code unit with "*" taken literally.
// - A list matches == when any element does; `a != v` is always the negation of `a == v`, so it
//   holds when no element equals, and when the item lacks the attribute. The ordering operators
//   hold when any element satisfies them and never for a missing attribute.
// - Integers, reals and booleans (0, 1) compare numerically with numbers. Dates compare with
//   $time.now and with numbers (seconds since 2001-01-01 UTC). Any other pairing (a text with a
//   number, a number with a text, a non-date with $time.now) does not match: == is false and
//   != true.
// - An empty text list counts as absent for `== *`.
//
// A compiled query is immutable: any number of threads may evaluate it at once.

#include "platform/mdindex/query/MDAttributeRegistry.h"
#include "platform/mdindex/query/MDValue.h"

#include <QString>

#include <memory>
#include <optional>
#include <vector>

// What an evaluator that indexes some attributes already knows of the item it asks about, so
// those attributes are not read from the item: for each comparison that reads them, one bit per
// item of a block telling whether it holds on them (for `!=`, whether `==` holds).
struct MDQueryKnown {
    const std::vector<bool>* indexedAttributes = nullptr;   // by attribute id
    // By comparison: null for one that reads no indexed attribute. Never null for `*`, whose
    // bits cover the indexed attributes it searches; the item's others are still read.
    const quint64* const* bits = nullptr;
    size_t position = 0;   // the item's place in the block
};

struct MDQueryError {
    QString message;
    qsizetype position = -1;   // index into the query text where parsing stopped
};

class MDQuery {
public:
    struct CompileResult {
        std::shared_ptr<const MDQuery> query;   // null when the text does not parse
        MDQueryError error;
        bool ok() const { return query != nullptr; }
    };

    // Parses the text and resolves its attribute names to ids in the registry. Never throws;
    // a text that does not parse, nests parentheses more than maxNesting deep or is longer than
    // maxTextBytes in UTF-8 gives an error.
    static CompileResult compile(const QString& text, MDAttributeRegistry& registry = MDAttributeRegistry::shared());
    static constexpr int maxNesting = 100;
    // A query the browser writes is a few hundred bytes; a huge one would cost memory many
    // times its size in the compiled tree.
    static constexpr qsizetype maxTextBytes = 64 * 1024;

    ~MDQuery();

    const QString& text() const { return _text; }
    // True when the query holds $time.now, so its results age and live queries must re-run it.
    bool dependsOnTime() const;

    // Whether the item matches, with $time.now read as nowSecondsSinceEpoch. Allocates nothing.
    bool matches(const MDValuesView& item, double nowSecondsSinceEpoch) const;
    // The same, with what the evaluator knows taken from known instead of the item.
    bool matches(const MDValuesView& item, double nowSecondsSinceEpoch, const MDQueryKnown& known) const;
    // For the first words * 64 places of a block (known's position unused), for the item at place
    // w * 64 + p: bit p of maybe[w] is clear when what known says rules it out, and bit p of
    // yes[w] set when what known says makes it match, whatever its other attributes hold; an
    // evaluator need read neither.
    void decideWords(const MDQueryKnown& known, size_t words, quint64* yes, quint64* maybe) const;

    // For an evaluator that answers some comparisons from an index of its own. Comparisons are
    // numbered in the order of the text.
    int comparisonCount() const;
    // The attribute the comparison reads; nothing for `*`.
    std::optional<MDAttributeId> comparisonAttribute(int comparison) const;
    // Whether the comparison matches the attribute's text against a text (not a number, a
    // date or mere presence).
    bool comparesText(int comparison) const;
    // The form of the item's texts such a comparison reads.
    MDTextForm textForm(int comparison) const;
    // The characterSetOf() a text must hold for the comparison to match it (for `!=`, for `==`
    // to); 0 when it rules no text out.
    quint64 charactersNeeded(int comparison) const;
    // Whether `*` reads the attribute.
    bool searchesWithAnyAttribute(MDAttributeId attribute) const;
    // Whether the comparison, `!=` taken as `==`, holds for one value of the attribute it reads
    // (for a list: for some element). The same answer for equal values, so an index may ask once
    // per distinct value.
    bool holdsForValue(int comparison, const MDValue& value, double nowSecondsSinceEpoch) const;
    // True when no comparison is answered by reading an attribute outside indexed (by id): an
    // evaluator that knows those need not read the items at all.
    bool readsOnly(const std::vector<bool>& indexed) const;
    // Every attribute a comparison reads, `*` giving those it searches: ascending, no repeats.
    std::vector<MDAttributeId> attributesRead() const;

private:
    struct Compiled;
    MDQuery(QString text, std::unique_ptr<Compiled> compiled);

    QString _text;
    std::unique_ptr<Compiled> _compiled;
};
