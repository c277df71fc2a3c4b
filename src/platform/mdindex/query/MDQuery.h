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
    bool matches(const MDItemValues& item, double nowSecondsSinceEpoch) const;

private:
    struct Compiled;
    MDQuery(QString text, std::unique_ptr<Compiled> compiled);

    QString _text;
    std::unique_ptr<Compiled> _compiled;
};
