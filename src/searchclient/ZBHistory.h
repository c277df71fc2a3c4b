#pragma once

// A back and forward list of search states with a cursor, as a browser keeps its pages: going
// back leaves the later states for going forward until a new state is added, which drops them.
// Main thread (owned by one window's search controller).

#include <QString>
#include <QStringList>

class ZBHistory {
public:
    // "Current Position: <n>" and the list, for logs.
    QString description() const;

    // Moves one item forward when one follows the cursor.
    void goForward();
    // The item after the cursor; null when there is none.
    QString forwardItem() const;
    int forwardListCount() const;

    // Moves one item back when the cursor is past the first item.
    void goBack();
    // The item before the cursor; null when there is none.
    QString backItem() const;
    int backListCount() const { return currentPosition; }

    // The item at the cursor; null for an empty list.
    QString currentItem() const;

    // Drops every item after the cursor, then appends item and moves onto it; an item equal to the
    // current one is appended all the same.
    void addItem(const QString& item);
    void clearList();

    int count() const { return int(history.size()); }

private:
    int currentPosition = -1;
    QStringList history;
};
