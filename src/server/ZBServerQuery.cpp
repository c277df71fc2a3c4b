/*
 * Reads single arguments out of a query text and judges whether the text may be run at all.
 * problem goes through the whole text, the size first, and answers with the first fault it meets.
 * integerArg and realArg share numberText, which settles absent, badly escaped and placeholder
 * arguments before anything is parsed; each then checks the form before the range. Their result
 * therefore holds a value, an error, or neither.
 */
#include "server/ZBServerQuery.h"

#include "foundation/NSStringRusksAdditions.h"
#include "foundation/URLArguments.h"
#include "platform/mdindex/query/MDQuery.h"

#include <cmath>

namespace {

QString quoted(QStringView name)
{
    return u'"' + name.toString() + u'"';
}

// Stricter than toLongLong, which also accepts blanks around the digits: " 12" is refused here. An
// empty text (0 == 0) and a lone "-" (1 == 1) fail the size test. Digits too many for 64 bits pass
// and are left to the caller's range check.
bool isDecimalInteger(const QString& text)
{
    qsizetype i = text.startsWith(u'-') || text.startsWith(u'+') ? 1 : 0;
    if (i == text.size())
        return false;
    for (; i < text.size(); ++i) {
        if (text[i] < u'0' || text[i] > u'9')
            return false;
    }
    return true;
}

// The unescaped text of a numeric argument, or the verdict when there is nothing to read.
template <typename T>
std::optional<QString> numberText(const QString& name, const QString& query, ZBServerQuery::Number<T>& result)
{
    const std::optional<QStringView> raw = rawURLArgument(name, query);
    // Leaves result untouched, so the caller returns neither value nor error.
    if (!raw)
        return std::nullopt;
    const std::optional<QString> text = stringByReplacingPercentEscapesURLArgument(*raw);
    if (!text) {
        result.error = QStringLiteral("the argument %1 has broken escapes").arg(quoted(name));
        return std::nullopt;
    }
    // Tested on the unescaped text, so a placeholder with escaped letters counts as well.
    if (ZBServerQuery::isUnfilledPlaceholder(name, *text))
        return std::nullopt;
    return text;
}

QString notANumber(const QString& name, const QString& text)
{
    // At most 40 units of the text are quoted, which keeps the message short however long the
    // argument is.
    return QStringLiteral("the argument %1 is not a number: %2").arg(quoted(name), quoted(text.left(40)));
}

QString outOfRange(const QString& name, const QString& text)
{
    return QStringLiteral("the argument %1 is out of range: %2").arg(quoted(name), quoted(text.left(40)));
}

} // namespace

QString ZBServerQuery::valueForArg(const QString& name, const QString& query)
{
    return urlArgumentValue(name, query);
}

QString ZBServerQuery::problem(const QString& query)
{
    // Counted in UTF-16 units first, so a huge text is refused before it is converted.
    if (query.size() > kMaxQueryBytes || query.toUtf8().size() > kMaxQueryBytes)
        return QStringLiteral("the query is longer than %1 KB").arg(kMaxQueryBytes / 1024);
    // No reply can hold a NUL, and a command or path would end at one: refused alike wherever it
    // stands, raw or escaped, in a name or a value.
    const QString holdsNul = QStringLiteral("the query holds a NUL character");
    // The walk below skips pieces that are no arguments, so a raw NUL inside one of those is found
    // only here.
    if (query.contains(QChar(0)))
        return holdsNul;
    QString problem;
    forEachURLArgument(query, [&](QStringView name, QStringView raw) {
        const std::optional<QString> value = stringByReplacingPercentEscapesURLArgument(raw);
        const std::optional<QString> unescapedName = stringByReplacingPercentEscapesURLArgument(name);
        if (!value || !unescapedName) {
            problem = QStringLiteral("the argument %1 has broken escapes or is not UTF-8").arg(quoted(name));
            return false;
        }
        // An escaped NUL (%00) shows up only in the unescaped texts.
        if (value->contains(QChar(0)) || unescapedName->contains(QChar(0))) {
            problem = holdsNul;
            return false;
        }
        // The unescaped name is compared, so "se%61rch" is held to the bound too. The size is
        // counted in UTF-8 bytes: one "é" is a single unit but takes two.
        if (*unescapedName == u"search" && value->toUtf8().size() > maxSearchTextBytes()) {
            problem = QStringLiteral("the search text is longer than %1 KB").arg(maxSearchTextBytes() / 1024);
            return false;
        }
        return true;
    });
    return problem;
}

qsizetype ZBServerQuery::maxSearchTextBytes()
{
    return MDQuery::maxTextBytes;
}

// The comparison is exact except for "filter": "xxxnumdxxx" for "NumD" is no placeholder, and
// integerArg reports it as not a number.
bool ZBServerQuery::isUnfilledPlaceholder(const QString& name, const QString& value)
{
    if (name == u"NumD")
        return value == u"xxxNumDxxx";
    if (name == u"Start")
        return value == u"xxxStartxxx";
    if (name == u"filter")
        return value.compare(u"xxxFilterxxx", Qt::CaseInsensitive) == 0;
    return false;
}

ZBServerQuery::Number<qint64> ZBServerQuery::integerArg(const QString& name, const QString& query, qint64 min,
                                                        qint64 max)
{
    Number<qint64> result;
    const std::optional<QString> text = numberText(name, query, result);
    if (!text)
        return result;
    // Checked before converting, so a failed conversion below can only be an overflow: "12a" is
    // not a number, while twenty nines are out of range.
    if (!isDecimalInteger(*text)) {
        result.error = notANumber(name, *text);
        return result;
    }
    bool ok = false;
    const qint64 value = text->toLongLong(&ok);
    if (!ok || value < min || value > max) {
        result.error = outOfRange(name, *text);
        return result;
    }
    result.value = value;
    return result;
}

ZBServerQuery::Number<double> ZBServerQuery::realArg(const QString& name, const QString& query, double min, double max)
{
    Number<double> result;
    const std::optional<QString> text = numberText(name, query, result);
    if (!text)
        return result;
    bool ok = false;
    const double value = text->toDouble(&ok);
    // An overflow comes back as an infinity that is not ok.
    if ((!ok && !std::isinf(value)) || std::isnan(value)) {
        // "abc" ends here (not ok, zero), and so does "nan", which converts without failing.
        result.error = notANumber(name, *text);
        return result;
    }
    // "1e999" (infinite, not ok) and "inf" (infinite, ok) both arrive here. Finiteness is tested
    // apart from the bounds, since a max of infinity would let them through.
    if (!std::isfinite(value) || value < min || value > max) {
        result.error = outOfRange(name, *text);
        return result;
    }
    result.value = value;
    return result;
}
