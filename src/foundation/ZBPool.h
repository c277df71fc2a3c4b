#pragma once

#include <QString>

// The process-wide string intern pool: one shared copy of each distinct string. Pooled strings
// are never removed. Thread-safe.
class ZBPool {
public:
    // Sets the pool up once (table prepared for 80000 strings, its lock); a second call changes
    // nothing. Pooled strings live until the process ends, so collect asks for nothing.
    static void intializeGlobals(bool collect);

    // The pool's one copy of a string equal to s (case-sensitive, literal). The result shares its
    // character data with every other pooled copy of that text, so identity can be tested with
    // ZBPool::isSameObject. Sets the pool up on first use when start-up has not done so yet.
    static QString pooledString(const QString& s);

    // Doubles the capacity the pool is prepared for. Interning calls it ahead of need, when more
    // than 0.6 of the capacity is in use.
    static void makeDictionaryBigger();

    // The number of pooled strings and the capacity the table is prepared for.
    static qsizetype count();
    static int capacity();

    // True when a and b are the same string object: they share one character buffer.
    static bool isSameObject(const QString& a, const QString& b) { return a.constData() == b.constData(); }
};
