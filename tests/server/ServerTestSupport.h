#pragma once

// The running server over the test home, asked as a transport asks it: files on disk, the index,
// the engines, the command table and a binary property list read back.

#include "search/ZBSearchState.h"

#include <QString>
#include <QVariantMap>

#include <functional>

namespace ServerTest {

// Starts the lower subsystems and the server thread once per process and waits until the master
// query is ready and the path is indexed. False when either takes too long.
bool startServer(const QString& lastIndexedPath);
// The URL argument constraining a search to a folder below the test home, "&" included.
QString folderArg(const QString& relative);
// The decoded reply of a query text (the part after "q?"), asked on the server thread by the client
// the prefix names ("/vq" this program, "/ip" a phone).
QVariantMap ask(const QString& query, const QString& clientPrefix = QStringLiteral("/vq"));
// Asks until the reply says the search has finished, as a section does while "searchdone" is false.
QVariantMap finishedReply(const QString& query, const QString& clientPrefix = QStringLiteral("/vq"));

// The finished results list of a state (its arguments, "&" included) once check holds for it. A
// search that ran before the index took a change keeps its results until refreshed, as a window
// refreshes it when told of the change: so is each try that fails. The last reply either way.
QVariantMap resultsOnceSeen(const QString& stateArgs, const std::function<bool(const QVariantMap&)>& check);

// The items of a reply's category (after the categories were ordered); empty when it has none.
QVariantList itemsOf(const QVariantMap& reply, const QString& categoryID);
QStringList titlesOf(const QVariantMap& reply, const QString& categoryID);
// The first item of that title in the category; empty when there is none.
QVariantMap itemTitled(const QVariantMap& reply, const QString& categoryID, const QString& title);
// The state an item's url (or any state URL of a reply) stands for.
ZBSearchStateRef stateOf(const QVariant& url);
// A state as the arguments of a query, "&" included.
QString stateArg(const ZBSearchStateRef& state);

} // namespace ServerTest
