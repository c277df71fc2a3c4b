/*
 * Turns query text into a flat tree by recursive descent. A single cursor moves forward through
 * the text as || chains call && chains, these call primaries, and a primary is either a
 * parenthesised || chain or one comparison. Each level returns the index of its node in the tree,
 * or -1 once something has failed, and callers pass -1 straight up. The first failure recorded is
 * the one reported, and the root is set only when the whole text has been consumed, so a tree left
 * by a failed parse is partial.
 */
#include "platform/mdindex/query/MDQueryParser.h"

namespace MDQueryTree {
namespace {

bool isAttributeStart(QChar c)
{
    return c.isLetter() || c == u'_';
}

// Since '-', ':' and '.' continue a name, "a-1==2" reads the attribute "a-1"; the name stops at
// the '=', so no space is needed before an operator.
bool isAttributeChar(QChar c)
{
    return c.isLetterOrNumber() || c == u'_' || c == u'.' || c == u':' || c == u'-';
}

// Characters that end a bare word: they begin the syntax around a value.
bool endsBareWord(QChar c)
{
    return c.isSpace() || QStringView(u"()\"&|=!<>").contains(c);
}

// Decimal numbers only: "inf", "nan" and hexadecimal stay words.
bool looksNumeric(QStringView s)
{
    // Walks an optional sign, digits with at most one point, then an optional exponent. The bound
    // of 128 matters because isDigit() also accepts the digits of other scripts.
    qsizetype i = 0;
    if (i < s.size() && (s[i] == u'+' || s[i] == u'-'))
        ++i;
    qsizetype digits = 0;
    while (i < s.size() && s[i].isDigit() && s[i].unicode() < 128) {
        ++i;
        ++digits;
    }
    if (i < s.size() && s[i] == u'.') {
        ++i;
        while (i < s.size() && s[i].isDigit() && s[i].unicode() < 128) {
            ++i;
            ++digits;
        }
    }
    // At least one digit must stand before or after the point: ".5" passes, while "-" and "." stay
    // words.
    if (digits == 0)
        return false;
    if (i < s.size() && (s[i] == u'e' || s[i] == u'E')) {
        ++i;
        if (i < s.size() && (s[i] == u'+' || s[i] == u'-'))
            ++i;
        qsizetype exponent = 0;
        while (i < s.size() && s[i].isDigit() && s[i].unicode() < 128) {
            ++i;
            ++exponent;
        }
        if (exponent == 0)
            return false;
    }
    // Anything left over makes the value a word: "1.2.3" stops at index 3 of 5, so it is compared
    // as text.
    return i == s.size();
}

class Parser {
public:
    Parser(const QString& text, MDAttributeRegistry& registry, Tree& tree)
        : _text(text), _registry(registry), _tree(tree)
    {
    }

    // Trailing text is recorded as a failure rather than returned at once, so the one check of
    // _failed below covers both it and errors from deeper levels.
    bool run(MDQueryError& error)
    {
        skipSpace();
        if (atEnd())
            return fail(error, QStringLiteral("empty query"), 0);
        const int root = parseAny();
        if (root >= 0) {
            skipSpace();
            if (!atEnd())
                fail(peek() == u')' ? QStringLiteral("unexpected ')'") : QStringLiteral("expected && or ||"), _pos);
        }
        if (_failed) {
            error = _error;
            return false;
        }
        _tree.root = root;
        return true;
    }

private:
    bool atEnd() const { return _pos >= _text.size(); }
    // Past the end this gives a null character, which the text itself could also contain, so loops
    // test atEnd() instead of relying on the value.
    QChar peek(qsizetype ahead = 0) const
    {
        return _pos + ahead < _text.size() ? _text.at(_pos + ahead) : QChar();
    }
    // Slicing needs _pos to be at most the text's size; this holds because the cursor only steps
    // over characters already seen to be there.
    bool lookingAt(QStringView s) const { return QStringView(_text).sliced(_pos).startsWith(s); }
    void skipSpace()
    {
        while (!atEnd() && peek().isSpace())
            ++_pos;
    }

    bool fail(MDQueryError& error, const QString& message, qsizetype at)
    {
        fail(message, at);
        error = _error;
        return false;
    }
    // Returns -1 so that a function yielding a node index can fail in one statement. Later reports
    // leave the first message and position untouched.
    int fail(const QString& message, qsizetype at)
    {
        if (!_failed)
            _error = MDQueryError{message, at};
        _failed = true;
        return -1;
    }

    // For functions that return bool: the -1 of fail() would convert to true there and read as
    // success.
    bool reject(const QString& message, qsizetype at)
    {
        fail(message, at);
        return false;
    }

    int addNode(Node node)
    {
        _tree.nodes.push_back(std::move(node));
        return int(_tree.nodes.size()) - 1;
    }

    // One operator's chain of operands as one node, so long chains never nest. A parenthesised
    // chain of the same operator joins it in its place, "(a && b) && c" as "a && b && c": a
    // subset's text wraps its own and its parent's in parentheses, and the evaluator, which
    // decides each item from the root down, would take a step more for every item.
    template<typename Operand>
    int parseChain(QStringView op, Node::Kind kind, Operand operand)
    {
        const int first = operand();
        if (first < 0)
            return -1;
        Node chain{kind, -1, {}};
        // The reference into _tree.nodes stays valid because only the local chain grows here. For
        // "(a && b) && c", a and b are nodes 0 and 1, their chain is 2 and c is 3; the new node
        // gets children 0, 1, 3, and node 2 stays in the vector with no parent.
        const auto join = [&](int operandNode) {
            const Node& node = _tree.nodes[size_t(operandNode)];
            if (node.kind == kind)
                chain.children.insert(chain.children.end(), node.children.begin(), node.children.end());
            else
                chain.children.push_back(operandNode);
        };
        join(first);
        bool chained = false;
        for (;;) {
            skipSpace();
            if (!lookingAt(op))
                break;
            _pos += op.size();
            const int next = operand();
            if (next < 0)
                return -1;
            join(next);
            chained = true;
        }
        // A lone operand is passed through without a wrapper, so a single comparison, or one in
        // parentheses, costs no extra node.
        return chained ? addNode(std::move(chain)) : first;
    }

    // Taking whole && chains as operands is what makes && bind tighter: "a || b && c" becomes
    // Any(a, All(b, c)).
    int parseAny()
    {
        return parseChain(u"||", Node::Kind::Any, [this] { return parseAll(); });
    }

    int parseAll()
    {
        return parseChain(u"&&", Node::Kind::All, [this] { return parsePrimary(); });
    }

    int parsePrimary()
    {
        skipSpace();
        if (atEnd())
            return fail(QStringLiteral("expected a comparison"), _pos);
        if (peek() != u'(')
            return parseComparison();
        const qsizetype open = _pos;
        // Counts parentheses open at this moment, not in total: siblings such as "(a) && (b)"
        // reach a depth of 1. Depth 100 is accepted and the 101st open one fails before recursing.
        // Error paths leave the count raised, which is harmless since parsing ends there.
        if (++_depth > MDQuery::maxNesting)
            return fail(QStringLiteral("parentheses nested too deeply"), open);
        ++_pos;
        const int inner = parseAny();
        if (inner < 0)
            return -1;
        skipSpace();
        if (atEnd())
            return fail(QStringLiteral("missing ')' for the '(' at %1").arg(open), _pos);
        if (peek() != u')')
            return fail(QStringLiteral("expected ')', && or ||"), _pos);
        ++_pos;
        --_depth;
        return inner;
    }

    int parseComparison()
    {
        Comparison c;
        if (peek() == u'*') {
            // The attribute id keeps its default of 0 in this case, so readers must test
            // anyTextAttribute before using it.
            c.anyTextAttribute = true;
            ++_pos;
        } else if (isAttributeStart(peek())) {
            const qsizetype start = _pos;
            while (!atEnd() && isAttributeChar(peek()))
                ++_pos;
            c.attribute = _registry.idFor(QStringView(_text).sliced(start, _pos - start));
        } else {
            return fail(peek() == u')' ? QStringLiteral("unexpected ')'") : QStringLiteral("expected an attribute name"), _pos);
        }

        skipSpace();
        // The operator has to be known before the value is parsed, because a bare * is accepted
        // only after == or !=.
        if (!parseOperator(c.op))
            return fail(QStringLiteral("expected a comparison operator (==, !=, <, >, <=, >=)"), _pos);
        skipSpace();
        if (!parseValue(c))
            return -1;
        // Added only once complete, and in text order, which gives comparisons the numbering
        // MDQuery exposes. The node below takes its index from the new size, so the push must come
        // first.
        _tree.comparisons.push_back(std::move(c));
        return addNode(Node{Node::Kind::Compare, int(_tree.comparisons.size()) - 1, {}});
    }

    bool parseOperator(Op& op)
    {
        static constexpr struct {
            char16_t text[3];
            Op op;
        } operators[] = {{u"==", Op::Equal}, {u"!=", Op::NotEqual}, {u"<=", Op::LessEqual},
                         {u">=", Op::GreaterEqual}, {u"<", Op::Less}, {u">", Op::Greater}};
        // Two-character operators are tried first. Were "<" tested before "<=", it would match "<=
        // 5" and leave "= 5", whose '=' cannot begin a value.
        for (const auto& candidate : operators) {
            if (lookingAt(candidate.text)) {
                op = candidate.op;
                _pos += QStringView(candidate.text).size();
                return true;
            }
        }
        return false;
    }

    bool parseValue(Comparison& c)
    {
        if (atEnd() || peek() == u')' || lookingAt(u"&&") || lookingAt(u"||"))
            return reject(QStringLiteral("expected a value"), _pos);
        if (peek() == u'"')
            return parseQuoted(c);
        if (peek() == u'$')
            return parseTime(c);

        const qsizetype start = _pos;
        while (!atEnd() && !endsBareWord(peek()))
            ++_pos;
        const QStringView word = QStringView(_text).sliced(start, _pos - start);
        // A character that ends bare words, such as a single '&' or '=', leaves nothing to read
        // here.
        if (word.isEmpty())
            return reject(QStringLiteral("expected a value"), start);
        // Only a word that is exactly * tests presence; a longer one such as *.txt falls through
        // to literal text.
        if (word == u"*") {
            if (c.op != Op::Equal && c.op != Op::NotEqual)
                return reject(QStringLiteral("'*' can only follow == or !="), start);
            c.kind = NeedleKind::Exists;
            return true;
        }
        if (looksNumeric(word)) {
            c.kind = NeedleKind::Number;
            c.number = word.toDouble();
            return true;
        }
        c.kind = NeedleKind::Text;
        // One segment means no wildcard, so any * inside the word is compared as itself. It takes
        // the Original form because bare words carry no modifiers.
        c.text.segments = {textInForm(word.toString(), MDTextForm::Original)};
        c.text.literal = c.text.segments.front();
        return true;
    }

    bool parseQuoted(Comparison& c)
    {
        const qsizetype open = _pos++;
        // Holds the text between wildcards, always one more piece than there are wildcards. "a*b"
        // gives "a" and "b"; "*.txt" gives an empty piece and ".txt", the empty one recording that
        // the pattern opens with a wildcard.
        std::vector<QString> raw(1);
        QString literal;
        for (;;) {
            if (atEnd())
                return reject(QStringLiteral("unterminated string"), open);
            const QChar ch = peek();
            ++_pos;
            if (ch == u'"')
                break;
            if (ch == u'*') {
                raw.emplace_back();
                literal.append(ch);
                continue;
            }
            if (ch == u'\\') {
                if (atEnd())
                    return reject(QStringLiteral("unterminated string"), open);
                const QChar escaped = peek();
                ++_pos;
                // An escaped star joins the current piece instead of starting a new one, so "a\*b"
                // is the single piece "a*b".
                raw.back().append(escaped);
                literal.append(escaped);
                continue;
            }
            raw.back().append(ch);
            literal.append(ch);
        }

        bool ignoreCase = false;
        bool ignoreDiacritics = false;
        // Modifiers must touch the closing quote, may come in any order and may repeat. They are
        // read before the pieces are converted because they decide the form.
        while (!atEnd() && peek().isLetterOrNumber()) {
            switch (peek().unicode()) {
            case u'c': ignoreCase = true; break;
            case u'd': ignoreDiacritics = true; break;
            case u'w': c.text.words = true; break;
            default:
                return reject(QStringLiteral("unknown modifier '%1'").arg(peek()), _pos);
            }
            ++_pos;
        }

        c.kind = NeedleKind::Text;
        c.text.form = textFormFor(ignoreCase, ignoreDiacritics);
        // Converts each piece separately, so the wildcard boundaries survive normalising and
        // folding, which can change lengths.
        for (const QString& part : raw)
            c.text.segments.push_back(textInForm(part, c.text.form));
        c.text.literal = textInForm(literal, c.text.form);
        return true;
    }

    bool parseTime(Comparison& c)
    {
        const qsizetype start = _pos;
        if (!lookingAt(u"$time.now"))
            return reject(QStringLiteral("unknown value function"), start);
        _pos += QStringView(u"$time.now").size();
        // Rejects a longer name that merely begins the same way, such as $time.nowhere.
        if (!atEnd() && isAttributeChar(peek()))
            return reject(QStringLiteral("unknown value function"), start);
        c.kind = NeedleKind::Time;
        // Zero stands when no offset follows; "$time.now(-60)" replaces it with -60.
        c.number = 0;
        _tree.dependsOnTime = true;

        // "$time.now (" could only be the start of an offset: there is no operator there.
        const qsizetype afterName = _pos;
        skipSpace();
        if (peek() != u'(') {
            _pos = afterName;
            return true;
        }
        ++_pos;
        skipSpace();
        const qsizetype numberStart = _pos;
        while (!atEnd() && !endsBareWord(peek()))
            ++_pos;
        const QStringView offset = QStringView(_text).sliced(numberStart, _pos - numberStart);
        // The parentheses may not be empty: "$time.now()" yields an empty offset, which has no
        // digits and is refused.
        if (!looksNumeric(offset))
            return reject(QStringLiteral("expected a number of seconds"), numberStart);
        c.number = offset.toDouble();
        skipSpace();
        if (peek() != u')')
            return reject(QStringLiteral("missing ')' after the seconds"), _pos);
        ++_pos;
        return true;
    }

    const QString& _text;
    MDAttributeRegistry& _registry;
    Tree& _tree;
    qsizetype _pos = 0;
    int _depth = 0;
    bool _failed = false;
    MDQueryError _error;
};

} // namespace

bool parseQuery(const QString& text, MDAttributeRegistry& registry, Tree& tree, MDQueryError& error)
{
    Parser parser(text, registry, tree);
    return parser.run(error);
}

} // namespace MDQueryTree
