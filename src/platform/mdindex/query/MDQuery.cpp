/*
 * Compiles query text into a tree of comparisons and evaluates it, either for one item (matches)
 * or for 64 places at a time from bitmaps the caller has prepared (decideWords). Both ways first
 * find a positive answer per comparison and negate it afterwards for !=. The bitmaps hold such
 * positive answers, which holdsForValue gives for a single value. The remaining methods tell the
 * caller what a comparison reads and needs. The tree is not changed once compile() has returned,
 * and the current time is passed in with each call.
 */
#include "platform/mdindex/query/MDQuery.h"

#include "platform/files/ReferenceDate.h"
#include "platform/mdindex/query/MDQueryParser.h"

#include <algorithm>

using namespace MDQueryTree;

struct MDQuery::Compiled {
    Tree tree;
};

namespace {

// != gives the same answer as == here. The negation belongs to the attribute as a whole and is
// applied by evaluateComparison.
bool holds(Op op, int order)
{
    switch (op) {
    case Op::Equal:
    case Op::NotEqual:
        return order == 0;
    case Op::Less:
        return order < 0;
    case Op::Greater:
        return order > 0;
    case Op::LessEqual:
        return order <= 0;
    case Op::GreaterEqual:
        return order >= 0;
    }
    return false;
}

int orderOf(double a, double b)
{
    return a < b ? -1 : (a > b ? 1 : 0);
}

bool isNumeric(MDValue::Type type)
{
    return type == MDValue::Type::Integer || type == MDValue::Type::Real || type == MDValue::Type::Boolean
        || type == MDValue::Type::Date;
}

// An empty text list counts as no value, so an existence test fails on it.
bool isPresent(const MDValue& value)
{
    return value.type() != MDValue::Type::TextList || !value.texts().empty();
}

// The comparison without the negation of !=: for == and != whether some element equals, for
// the ordering operators whether some element satisfies the operator.
bool positiveMatch(const Comparison& c, const MDValue& value, double now)
{
    switch (c.kind) {
    case NeedleKind::Exists:
        return isPresent(value);
    case NeedleKind::Text: {
        if (!value.isText())
            return false;
        // Only equality can use the character test below: a text may sort before or after the
        // needle without sharing a character with it.
        const bool equality = c.op == Op::Equal || c.op == Op::NotEqual;
        // Most texts a search meets lack some character of the needle: they are ruled out
        // without reading their characters, which lie elsewhere in memory.
        if (equality && (value.characterSet() & c.text.characters) != c.text.characters)
            return false;
        for (const MDTextForms& forms : value.texts()) {
            const QStringView text = forms.form(c.text.form);
            if (equality ? matchesPattern(text, c.text) : holds(c.op, text.compare(c.text.literal)))
                return true;
        }
        return false;
    }
    case NeedleKind::Number: {
        if (!isNumeric(value.type()))
            return false;
        // A plain number meets a date as seconds since the reference date, as stored dates count.
        const double needle = value.type() == MDValue::Type::Date ? c.number + kCFAbsoluteTimeIntervalSince1970 : c.number;
        // A needle of 0 is thus compared with a stored date as 978307200 seconds since 1970, while
        // against an integer it stays 0.
        return holds(c.op, orderOf(value.number(), needle));
    }
    case NeedleKind::Time:
        // The needle is an offset in seconds from now: with now at 1000 and an offset of -60, the
        // date is compared with 940. Values that are not dates do not match.
        return value.type() == MDValue::Type::Date && holds(c.op, orderOf(value.number(), now + c.number));
    }
    return false;
}

bool isIn(const std::vector<bool>* set, MDAttributeId attribute)
{
    // Ids past the end count as not in the set, which covers attributes registered after the set
    // was copied.
    return set && attribute < set->size() && (*set)[attribute];
}

// skipped: attributes whose answer the caller already has (null: none).
bool matchesAnyTextAttribute(const Comparison& c, const Tree& tree, const MDValuesView& item, double now,
                             const std::vector<bool>* skipped)
{
    const std::span<const MDAttributeId> attributes = item.attributes();
    // A name and a display name are most often one shared text: it is tested once.
    const void* tested = nullptr;
    for (size_t i = 0; i < attributes.size(); ++i) {
        const MDValue& value = item.at(i);
        if (!value.isText())
            continue;
        if (!isIn(&tree.searchedByAny, attributes[i]) || isIn(skipped, attributes[i]))
            continue;
        if (value.sharedBlock() == tested)
            continue;
        if (positiveMatch(c, value, now))
            return true;
        // Reached only after a failed test, so passing over the same block next time cannot lose a
        // match. Just the last block is remembered; a repeat further on is tested again, with the
        // same result.
        tested = value.sharedBlock();
    }
    return false;
}

// Position 70 is bit 6 of word 1. A comparison without a bitmap reads as false, so callers that
// must tell unknown from false check the pointer themselves.
bool knownBit(const MDQueryKnown& known, int comparison)
{
    const quint64* bits = known.bits[comparison];
    return bits && (bits[known.position / 64] >> (known.position % 64) & 1) != 0;
}

// For a named attribute a bitmap is the full answer and the item is not read. For "*" a set bit
// settles the comparison, while a clear one still leaves the attributes outside the index to be
// searched in the item.
bool evaluateComparison(const Tree& tree, int index, const MDValuesView& item, double now, const MDQueryKnown* known)
{
    const Comparison& c = tree.comparisons[size_t(index)];
    const quint64* bits = known ? known->bits[index] : nullptr;
    bool positive = bits && knownBit(*known, index);
    if (c.anyTextAttribute) {
        positive = positive || matchesAnyTextAttribute(c, tree, item, now, known ? known->indexedAttributes : nullptr);
    } else if (!bits) {
        if (const MDValue* value = item.value(c.attribute))
            positive = positiveMatch(c, *value, now);
    }
    // Negated once, after all elements were looked at: tags {a, b} != a is false because one
    // element equals a. An item without the attribute satisfies !=.
    return c.op == Op::NotEqual ? !positive : positive;
}

// Children are tried in order and the walk stops at the first that decides. With no children, All
// holds and Any does not; decideWord starts from the same values.
bool evaluateNode(const Tree& tree, int index, const MDValuesView& item, double now, const MDQueryKnown* known)
{
    const Node& node = tree.nodes[size_t(index)];
    switch (node.kind) {
    case Node::Kind::Compare:
        return evaluateComparison(tree, node.comparison, item, now, known);
    case Node::Kind::All:
        for (const int child : node.children) {
            if (!evaluateNode(tree, child, item, now, known))
                return false;
        }
        return true;
    case Node::Kind::Any:
        for (const int child : node.children) {
            if (evaluateNode(tree, child, item, now, known))
                return true;
        }
        return false;
    }
    return false;
}

// The query's outcome for 64 places of a block from what the caller knows alone, the rest
// unknown: the places where it holds whatever else their items hold, and those where it cannot.
struct Outcomes {
    // No place is set in both words. A place set in neither is undecided and needs its item.
    quint64 yes;
    quint64 no;
};

Outcomes decideWord(const Tree& tree, int index, const MDQueryKnown& known, size_t word)
{
    const Node& node = tree.nodes[size_t(index)];
    if (node.kind == Node::Kind::Compare) {
        const Comparison& c = tree.comparisons[size_t(node.comparison)];
        const quint64* bits = known.bits[node.comparison];
        // Without a bitmap nothing is known about any of the 64 places, whichever operator is
        // used.
        if (!bits)
            return {0, 0};
        const quint64 positive = bits[word];
        // For `*` a clear bit only says the indexed attributes do not match.
        if (c.anyTextAttribute)
            return c.op == Op::NotEqual ? Outcomes{0, positive} : Outcomes{positive, 0};
        // For a named attribute the bitmap decides both ways, so no place stays open; != just
        // swaps the two words.
        return c.op == Op::NotEqual ? Outcomes{~positive, positive} : Outcomes{positive, ~positive};
    }
    // All is No where a child is No and Yes where every child is; Any the other way round.
    const bool all = node.kind == Node::Kind::All;
    Outcomes outcomes = all ? Outcomes{~quint64(0), 0} : Outcomes{0, ~quint64(0)};
    for (const int child : node.children) {
        const Outcomes c = decideWord(tree, child, known, word);
        if (all) {
            // With four places, a child of yes 1100 and no 0011 beside an undecided child gives
            // yes 0000 and no 0011: one No is enough, but a Yes needs all children.
            outcomes = {outcomes.yes & c.yes, outcomes.no | c.no};
            // Once all 64 places are No, further children cannot change them, so their subtrees
            // are skipped. Any stops likewise when all are Yes.
            if (outcomes.no == ~quint64(0))
                break;
        } else {
            outcomes = {outcomes.yes | c.yes, outcomes.no & c.no};
            if (outcomes.yes == ~quint64(0))
                break;
        }
    }
    return outcomes;
}

// Counted without converting: the text may be megabytes long.
qsizetype utf8Length(const QString& text)
{
    qsizetype bytes = 0;
    for (const QChar c : text) {
        const char16_t unit = c.unicode();
        // A surrogate pair is one 4-byte character: 2 bytes for each half.
        bytes += unit < 0x80 ? 1 : (unit < 0x800 || c.isSurrogate() ? 2 : 3);
    }
    return bytes;
}

} // namespace

MDQuery::MDQuery(QString text, std::unique_ptr<Compiled> compiled)
    : _text(std::move(text)), _compiled(std::move(compiled))
{
}

MDQuery::~MDQuery() = default;

// On failure the result has no query and its error is filled in. The length is checked before
// parsing, so an overlong text never reaches the parser; a text of exactly maxTextBytes is
// accepted.
MDQuery::CompileResult MDQuery::compile(const QString& text, MDAttributeRegistry& registry)
{
    CompileResult result;
    if (utf8Length(text) > maxTextBytes) {
        result.error = MDQueryError{QStringLiteral("the query is longer than 64 KB"), 0};
        return result;
    }
    auto compiled = std::make_unique<Compiled>();
    if (!parseQuery(text, registry, compiled->tree, result.error))
        return result;
    // The query keeps its own copy, so later changes in the registry do not alter what "*"
    // searches in a query already compiled.
    compiled->tree.searchedByAny = registry.attributesSearchedByAnyAttribute();
    // A matching text must contain all segments, so their characters are joined into one set:
    // ab*cd needs those of both ab and cd. positiveMatch rules texts out by this set.
    for (Comparison& c : compiled->tree.comparisons) {
        for (const QString& segment : c.text.segments)
            c.text.characters |= characterSetOf(segment);
    }
    result.query.reset(new MDQuery(text, std::move(compiled)));
    return result;
}

bool MDQuery::dependsOnTime() const
{
    return _compiled->tree.dependsOnTime;
}

bool MDQuery::matches(const MDValuesView& item, double nowSecondsSinceEpoch) const
{
    return evaluateNode(_compiled->tree, _compiled->tree.root, item, nowSecondsSinceEpoch, nullptr);
}

// known.position must be the place of this very item in the bitmaps, or the answers of another
// item are used.
bool MDQuery::matches(const MDValuesView& item, double nowSecondsSinceEpoch, const MDQueryKnown& known) const
{
    return evaluateNode(_compiled->tree, _compiled->tree.root, item, nowSecondsSinceEpoch, &known);
}

// A place set in yes matches, and one clear in maybe is ruled out. With yes 0001 and no 1100,
// maybe is 0011, so only the second place from the right still needs its item read.
void MDQuery::decideWords(const MDQueryKnown& known, size_t words, quint64* yes, quint64* maybe) const
{
    for (size_t word = 0; word < words; ++word) {
        const Outcomes outcomes = decideWord(_compiled->tree, _compiled->tree.root, known, word);
        yes[word] = outcomes.yes;
        maybe[word] = ~outcomes.no;
    }
}

int MDQuery::comparisonCount() const
{
    return int(_compiled->tree.comparisons.size());
}

bool MDQuery::comparesText(int comparison) const
{
    return _compiled->tree.comparisons[size_t(comparison)].kind == NeedleKind::Text;
}

MDTextForm MDQuery::textForm(int comparison) const
{
    return _compiled->tree.comparisons[size_t(comparison)].text.form;
}

std::optional<MDAttributeId> MDQuery::comparisonAttribute(int comparison) const
{
    const Comparison& c = _compiled->tree.comparisons[size_t(comparison)];
    if (c.anyTextAttribute)
        return std::nullopt;
    return c.attribute;
}

// 0 means that characters cannot rule any value out, as with ordering operators and needles that
// are not text.
quint64 MDQuery::charactersNeeded(int comparison) const
{
    const Comparison& c = _compiled->tree.comparisons[size_t(comparison)];
    const bool equality = c.op == Op::Equal || c.op == Op::NotEqual;
    return c.kind == NeedleKind::Text && equality ? c.text.characters : 0;
}

bool MDQuery::searchesWithAnyAttribute(MDAttributeId attribute) const
{
    return isIn(&_compiled->tree.searchedByAny, attribute);
}

// The answer is the positive one even for !=: it is true when the value equals the needle.
// Negating it here would make the evaluation negate twice.
bool MDQuery::holdsForValue(int comparison, const MDValue& value, double nowSecondsSinceEpoch) const
{
    const Comparison& c = _compiled->tree.comparisons[size_t(comparison)];
    if (c.anyTextAttribute && !value.isText())
        return false;
    return positiveMatch(c, value, nowSecondsSinceEpoch);
}

bool MDQuery::readsOnly(const std::vector<bool>& indexed) const
{
    const Tree& tree = _compiled->tree;
    for (const Comparison& c : tree.comparisons) {
        if (!c.anyTextAttribute && !isIn(&indexed, c.attribute))
            return false;
        if (!c.anyTextAttribute)
            continue;
        // "*" is covered only if all the attributes it searches are indexed; a single one outside
        // would still need the item's values.
        for (size_t id = 0; id < tree.searchedByAny.size(); ++id) {
            if (tree.searchedByAny[id] && !isIn(&indexed, MDAttributeId(id)))
                return false;
        }
    }
    return true;
}

std::vector<MDAttributeId> MDQuery::attributesRead() const
{
    const Tree& tree = _compiled->tree;
    std::vector<MDAttributeId> read;
    for (const Comparison& c : tree.comparisons) {
        if (!c.anyTextAttribute) {
            read.push_back(c.attribute);
            continue;
        }
        for (size_t id = 0; id < tree.searchedByAny.size(); ++id) {
            if (tree.searchedByAny[id])
                read.push_back(MDAttributeId(id));
        }
    }
    // Several comparisons may read the same attribute, and "*" may add it again. Sorting puts
    // repeats side by side, which unique() needs, and leaves the ids ascending.
    std::sort(read.begin(), read.end());
    read.erase(std::unique(read.begin(), read.end()), read.end());
    return read;
}
