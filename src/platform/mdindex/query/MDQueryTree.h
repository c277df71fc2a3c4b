#pragma once

// The compiled form of a query: the parser writes it, MDQuery evaluates it. Private to this
// folder; callers use MDQuery.

#include "platform/mdindex/query/MDAttributeRegistry.h"
#include "platform/mdindex/query/MDTextForms.h"

#include <QString>

#include <vector>

namespace MDQueryTree {

enum class Op : quint8 { Equal, NotEqual, Less, Greater, LessEqual, GreaterEqual };

enum class NeedleKind : quint8 {
    Exists,  // the value "*"
    Text,    // a quoted string or a bare word
    Number,  // a bare number
    Time,    // $time.now with an offset in seconds
};

// A text needle already in the form its modifiers compare, so nothing is folded per item.
struct TextPattern {
    MDTextForm form = MDTextForm::Original;
    bool words = false;              // the w modifier
    std::vector<QString> segments;   // the text between wildcards; one element when there is none
    QString literal;                 // the whole text, wildcards as "*": ordering comparisons use it
    quint64 characters = 0;          // characterSetOf() the segments: a text lacking one cannot match
};

struct Comparison {
    MDAttributeId attribute = 0;
    bool anyTextAttribute = false;   // the attribute "*"
    Op op = Op::Equal;
    NeedleKind kind = NeedleKind::Exists;
    TextPattern text;
    double number = 0;               // Number: the value; Time: the offset from now
};

struct Node {
    enum class Kind : quint8 { All, Any, Compare };
    Kind kind = Kind::Compare;
    int comparison = -1;             // Compare
    std::vector<int> children;       // All (&&) and Any (||)
};

struct Tree {
    std::vector<Node> nodes;
    std::vector<Comparison> comparisons;
    int root = -1;
    std::vector<bool> searchedByAny; // by attribute id, taken from the registry at compile time
    bool dependsOnTime = false;
};

// True when the text (already in the pattern's form) matches: wildcards match any run of
// characters; with words, the match starts at the start of a word of the text (unless the
// pattern begins with a wildcard) and ends at the end of one (unless it ends with a wildcard).
bool matchesPattern(QStringView text, const TextPattern& pattern);

} // namespace MDQueryTree
