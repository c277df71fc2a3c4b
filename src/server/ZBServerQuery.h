#pragma once

// The query text after "q?": pairs of a name, "=" and a percent-escaped UTF-8 value, joined by "&".
// Pieces without exactly one "=" are no arguments and are skipped. Pure functions; any thread.

#include <QString>

#include <optional>

class ZBServerQuery {
public:
    // Longer query texts are refused whole: no client writes one, and a command handed megabytes
    // would hold the server thread for every other pane.
    static constexpr qsizetype kMaxQueryBytes = 256 * 1024;
    // A search text ("search") longer than the index compiles could never run: refused here, with
    // the index's own bound, rather than made into an engine that fails.
    static qsizetype maxSearchTextBytes();

    // The unescaped value of the first argument called name; null when there is none or when its
    // escapes cannot be undone.
    static QString valueForArg(const QString& name, const QString& query);

    // Why the query must not reach a command (too long; an argument whose escapes are broken or
    // whose bytes are not UTF-8); empty when nothing is wrong.
    static QString problem(const QString& query);

    // The placeholder of the argument, left unfilled by the client: "xxxNumDxxx" for "NumD",
    // "xxxStartxxx" for "Start", "xxxFilterxxx" in any letter case for "filter"; nothing else,
    // whatever its shape, and no other argument has one.
    static bool isUnfilledPlaceholder(const QString& name, const QString& value);

    // A numeric argument. Absent, or an unfilled placeholder: neither value nor error. Otherwise
    // either the value, within [min, max], or an error saying what is wrong with the text.
    template <typename T>
    struct Number {
        std::optional<T> value;
        QString error;
    };
    // Decimal digits with an optional sign.
    static Number<qint64> integerArg(const QString& name, const QString& query, qint64 min, qint64 max);
    // A finite decimal number.
    static Number<double> realArg(const QString& name, const QString& query, double min, double max);
};
