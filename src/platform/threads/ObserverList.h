#pragma once

// Observers called in the order they were added, by whichever thread notifies. Every member may
// be called from any thread, observers included.
//
// No lock is held while an observer runs: an observer may notify, add or remove observers (itself
// included), take its own locks and wait for other threads. remove() returns once the observer
// will not be called again and no call of it is running on another thread, so the observer may
// use what its remover owns until then. A call running on the removing thread itself (removal
// from inside an observer) is not waited for; it ends after remove() returns. The one wait that
// could never end is therefore the observer's own: an observer must not wait for the thread that
// is removing that same observer. Removing one observer never waits for another.

#include <QtGlobal>

#include <algorithm>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

template <typename... Args>
class ObserverList {
public:
    using Observer = std::function<void(Args...)>;
    using Id = quint64;   // never 0

    ObserverList() = default;
    ObserverList(const ObserverList&) = delete;
    ObserverList& operator=(const ObserverList&) = delete;

    Id add(Observer observer)
    {
        auto entry = std::make_shared<Entry>();
        entry->observer = std::move(observer);
        std::lock_guard lock(m_lock);
        entry->id = m_nextId++;
        m_entries.push_back(entry);
        return entry->id;
    }

    // Unknown ids (and 0) are ignored.
    void remove(Id id)
    {
        Observer released;
        std::unique_lock lock(m_lock);
        const auto it = std::find_if(m_entries.begin(), m_entries.end(), [id](const auto& e) { return e->id == id; });
        if (it == m_entries.end())
            return;
        const std::shared_ptr<Entry> entry = *it;
        m_entries.erase(it);
        entry->removed = true;
        const std::thread::id self = std::this_thread::get_id();
        const auto onlyHere = [&] {
            return std::all_of(entry->runningOn.begin(), entry->runningOn.end(), [self](auto t) { return t == self; });
        };
        m_callEnded.wait(lock, onlyHere);
        // What the observer holds goes now, unless it is running further up this very thread.
        if (entry->runningOn.empty())
            released = std::move(entry->observer);
    }

    // Calls the observers added before the call began that are still there when their turn comes.
    void notify(Args... args)
    {
        std::vector<std::shared_ptr<Entry>> current;
        {
            std::lock_guard lock(m_lock);
            current = m_entries;
        }
        for (const std::shared_ptr<Entry>& entry : current) {
            if (!begin(*entry))
                continue;
            const CallGuard guard{this, entry.get()};
            entry->observer(args...);
        }
    }

    bool isEmpty() const
    {
        std::lock_guard lock(m_lock);
        return m_entries.empty();
    }

private:
    struct Entry {
        Id id = 0;
        Observer observer;
        bool removed = false;
        std::vector<std::thread::id> runningOn;   // one element per call under way
    };

    bool begin(Entry& entry)
    {
        std::lock_guard lock(m_lock);
        if (entry.removed)
            return false;
        entry.runningOn.push_back(std::this_thread::get_id());
        return true;
    }

    // Ends a call however the observer leaves (an exception too), waking a remover waiting for it.
    struct CallGuard {
        ObserverList* list;
        Entry* entry;
        ~CallGuard()
        {
            // Woken under the lock: a remover cannot return, and end the list, before this is done.
            std::lock_guard lock(list->m_lock);
            auto& running = entry->runningOn;
            running.erase(std::find(running.begin(), running.end(), std::this_thread::get_id()));
            list->m_callEnded.notify_all();
        }
    };

    mutable std::mutex m_lock;   // guards m_entries, m_nextId and every entry's removed and runningOn
    std::condition_variable m_callEnded;
    std::vector<std::shared_ptr<Entry>> m_entries;
    Id m_nextId = 1;
};
