#pragma once

// Small binary property lists that name one object from many places, as a hostile file attribute
// would: each level of a chain names the level below twice, so a list of a few hundred bytes
// stands for 2^levels objects. Pure functions; any thread.

#include <QByteArray>
#include <QList>

#include <initializer_list>

namespace CraftedPlists {

// Each level an array holding the level below twice, over one integer.
QByteArray arrayChain(int levels);
// Each level a dictionary whose two keys both name the level below.
QByteArray dictionaryChain(int levels);
// Each level an array holding the level below `ways` times (at most 14).
QByteArray fan(int ways, int levels);
// A date in the leaf, which sends a list past our own reader to the frame check and libplist.
QByteArray arrayChainOverDate(int levels);

// levels arrays, each holding the next one, over one integer (references two bytes wide).
QByteArray nestedArrays(int levels);
// A binary list of the objects given (each its encoded bytes), the first on top: references one
// byte wide, offsets two.
QByteArray topFirstList(const QList<QByteArray>& objects);
// Bytes written as numbers, for objects' markers and references.
QByteArray objectBytes(std::initializer_list<int> values);

} // namespace CraftedPlists
