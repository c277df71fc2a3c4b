/*
 * Walks QVariant trees for the fuzz targets by recursing through lists and maps: one walk compares
 * two values, one floors their dates, one looks for text that has to be refused. The exact type id
 * picks the branch at every node, so a value's kind counts as much as its content. The application
 * object and the silent message handler are set up on the first initialise() call and stay for the
 * life of the process.
 */
#include "FuzzSupport.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QVariantList>
#include <QVariantMap>

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace Fuzz {

namespace {

void quiet(QtMsgType, const QMessageLogContext&, const QString&) {}

bool isUnwritable(const QString& text)
{
    // Both tests are needed: U+0000 is valid UTF-16, so the validity check alone would let it
    // through.
    return text.contains(QChar(0)) || !text.isValidUtf16();
}

} // namespace

void initialise()
{
    // QCoreApplication keeps referring to argc and argv after its constructor returns, so they are
    // static and outlive this call.
    static int argc = 1;
    static char name[] = "fuzz";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* app = nullptr;
    if (!app) {
        qInstallMessageHandler(quiet);
        app = new QCoreApplication(argc, argv);
    }
}

bool sameValue(const QVariant& a, const QVariant& b)
{
    // QVariant's own == converts between number types, so without this test the integer 1 would
    // equal the real 1.0.
    if (a.typeId() != b.typeId())
        return false;
    switch (a.typeId()) {
    case QMetaType::Double: {
        const double x = a.toDouble();
        const double y = b.toDouble();
        return (std::isnan(x) && std::isnan(y)) || x == y;
    }
    case QMetaType::QVariantList: {
        const QVariantList x = a.toList();
        const QVariantList y = b.toList();
        if (x.size() != y.size())
            return false;
        for (qsizetype i = 0; i < x.size(); ++i)
            if (!sameValue(x[i], y[i]))
                return false;
        return true;
    }
    case QMetaType::QVariantMap: {
        const QVariantMap x = a.toMap();
        const QVariantMap y = b.toMap();
        // QMap keys come sorted, so equal key lists mean the same keys on both sides, and
        // y.value() below cannot stand in an invalid value for a missing one.
        if (x.keys() != y.keys())
            return false;
        for (auto it = x.cbegin(); it != x.cend(); ++it)
            if (!sameValue(it.value(), y.value(it.key())))
                return false;
        return true;
    }
    default:
        return a == b;
    }
}

QVariant toWholeSeconds(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::QDateTime: {
        const qint64 msecs = value.toDateTime().toMSecsSinceEpoch();
        // The doubled remainder rounds down before 1970 too. For -1 ms the remainder is -1, then
        // 999, and -1 - 999 gives -1000; cutting towards zero would give 0, a later second.
        const qint64 floored = msecs - ((msecs % 1000) + 1000) % 1000;
        return QDateTime::fromMSecsSinceEpoch(floored, Qt::UTC);
    }
    case QMetaType::QVariantList: {
        QVariantList list;
        for (const QVariant& item : value.toList())
            list.append(toWholeSeconds(item));
        return list;
    }
    case QMetaType::QVariantMap: {
        QVariantMap map;
        const QVariantMap in = value.toMap();
        for (auto it = in.cbegin(); it != in.cend(); ++it)
            map.insert(it.key(), toWholeSeconds(it.value()));
        return map;
    }
    default:
        return value;
    }
}

bool holdsUnwritableText(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::QString:
        return isUnwritable(value.toString());
    case QMetaType::QVariantList:
        for (const QVariant& item : value.toList())
            if (holdsUnwritableText(item))
                return true;
        return false;
    case QMetaType::QVariantMap: {
        const QVariantMap map = value.toMap();
        for (auto it = map.cbegin(); it != map.cend(); ++it)
            if (isUnwritable(it.key()) || holdsUnwritableText(it.value()))
                return true;
        return false;
    }
    default:
        return false;
    }
}

void fail(const char* contract, const QString& detail)
{
    std::fprintf(stderr, "contract broken: %s %s\n", contract, qPrintable(detail));
    std::abort();
}

} // namespace Fuzz
