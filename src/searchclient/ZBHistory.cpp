/*
 * Keeps a list of strings and a cursor into it. The moves shift the cursor by one within the list,
 * the item getters read at or beside it, and adding an item cuts the tail first. An empty list
 * goes with a cursor of -1.
 */
#include "searchclient/ZBHistory.h"

QString ZBHistory::description() const
{
    return QStringLiteral("Current Position: %1\n(%2)").arg(currentPosition).arg(history.join(QStringLiteral(", ")));
}

void ZBHistory::goForward()
{
    if (forwardListCount() > 0)
        ++currentPosition;
}

QString ZBHistory::forwardItem() const
{
    return forwardListCount() > 0 ? history.at(currentPosition + 1) : QString();
}

int ZBHistory::forwardListCount() const
{
    // With three items and the cursor at 0 this gives 3 - 0 - 1 = 2; for an empty list 0 + 1 - 1 =
    // 0, so goForward stays put.
    return int(history.size()) - currentPosition - 1;
}

void ZBHistory::goBack()
{
    if (currentPosition >= 1)
        --currentPosition;
}

QString ZBHistory::backItem() const
{
    return currentPosition >= 1 && !history.isEmpty() ? history.at(currentPosition - 1) : QString();
}

QString ZBHistory::currentItem() const
{
    return currentPosition >= 0 && currentPosition < history.size() ? history.at(currentPosition) : QString();
}

void ZBHistory::addItem(const QString& item)
{
    if (currentPosition + 1 < history.size())
        history.erase(history.begin() + currentPosition + 1, history.end());
    history.append(item);
    currentPosition = int(history.size()) - 1;
}

void ZBHistory::clearList()
{
    history.clear();
    currentPosition = -1;
}
