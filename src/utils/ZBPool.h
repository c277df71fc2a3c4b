#pragma once

#include <QString>

// The process-wide string intern pool: one shared copy of each distinct string. Pooled strings
// are never removed. Thread-safe.
class ZBPool {
public:
    // Sets the pool up once; a second call changes nothing. With collect YES the original also
    // scheduled a collection of unused strings; nothing here ever collects.
    static void intializeGlobals(bool collect);

    // The pool's one copy of a string equal to s (case-sensitive, literal). The result shares its
    // character data with every other pooled copy of that text, so identity can be tested with
    // ZBPool::isSameObject. Sets the pool up on first use when start-up has not done so yet.
    static QString pooledString(const QString& s);

    // Doubles the capacity the pool is prepared for.
    static void makeDictionaryBigger();

    // The number of pooled strings and the capacity the table is prepared for.
    static qsizetype count();
    static int capacity();

    // True when a and b are the same string object: they share one character buffer.
    static bool isSameObject(const QString& a, const QString& b) { return a.constData() == b.constData(); }
};
