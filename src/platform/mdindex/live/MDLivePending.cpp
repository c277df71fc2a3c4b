/*
 * Keeps the changes in a list with a hash from path to slot, so a repeated path updates its entry
 * in place.
 */
#include "platform/mdindex/live/MDLivePending.h"

MDLivePending::MDLivePending(std::chrono::milliseconds delay)
    : _delay(delay)
{
}

void MDLivePending::add(const QString& path, MDLiveAction action, TimePoint now)
{
    if (_entries.empty())
        _opened = now;
    const auto it = _indexOf.constFind(path);
    if (it == _indexOf.constEnd()) {
        _indexOf.insert(path, _entries.size());
        _entries.emplace_back(path, action);
        return;
    }
    MDLiveAction& pending = _entries[*it].second;
    if (pending == MDLiveAction::FolderTree && action == MDLiveAction::Changed)
        return;
    pending = action;
}

std::optional<MDLivePending::TimePoint> MDLivePending::dueTime() const
{
    if (_entries.empty())
        return std::nullopt;
    // Counted from the first add: with a 50 ms delay, adds at 0 and 40 ms are both due at 50.
    return _opened + _delay;
}

std::vector<MDLivePending::Entry> MDLivePending::takeAll()
{
    // The slots refer to the list being given away.
    _indexOf.clear();
    return std::exchange(_entries, {});
}
