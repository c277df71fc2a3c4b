#pragma once

// A map that any thread may read and write, each operation under the map's own recursive lock.
// It is the map behind every cache of the server side.
//
// Keys are QString by default; while interning is on (the default for QString keys) every stored
// key is replaced by its ZBPool copy. Maps whose keys are not strings, or must be stored exactly
// as passed, call keysAreReadOnly() right after construction. A value equal to V{} (a null
// shared_ptr, a null QString, an invalid QVariant) is "nil": setObject ignores it and lookups
// return it for absent keys.

#include "foundation/ZBPool.h"

#include <QHash>
#include <QList>

#include <atomic>
#include <memory>
#include <mutex>
#include <type_traits>

template <typename V, typename K = QString>
class ZBDictionary {
public:
    // Hints of 11 or more pre-size the table; smaller ones leave it at its default size.
    explicit ZBDictionary(int capacityHint = 0)
    {
        if constexpr (std::is_same_v<K, QString>)
            _usePoolStringsAsKeys = true;
        setCapacity(_dict, capacityHint);
    }

    ZBDictionary(const ZBDictionary&) = delete;
    ZBDictionary& operator=(const ZBDictionary&) = delete;

    // A new map made with capacity hint 5.
    static std::shared_ptr<ZBDictionary> dictionary() { return std::make_shared<ZBDictionary>(5); }

    // Prepares table for capacity entries when capacity is 11 or more.
    static void setCapacity(QHash<K, V>& table, qsizetype capacity)
    {
        if (capacity >= 11)
            table.reserve(capacity);
    }

    quint32 count() const
    {
        std::lock_guard lock(_lock);
        return quint32(_dict.size());
    }

    QList<V> allValues() const
    {
        std::lock_guard lock(_lock);
        return _dict.values();
    }

    QList<K> allKeys() const
    {
        std::lock_guard lock(_lock);
        return _dict.keys();
    }

    void removeAllObjects()
    {
        std::lock_guard lock(_lock);
        _dict.clear();
    }

    void removeObjectForKey(const K& key)
    {
        if (isNil(key))
            return;
        std::lock_guard lock(_lock);
        _dict.remove(key);
    }

    // The value without taking the lock: the caller holds syncObject().
    V objectForKey_NoLock(const K& key) const
    {
        if (isNil(key))
            return V{};
        return _dict.value(key);
    }

    // The lock of every locked operation, for callers that need several steps as one.
    std::recursive_mutex& syncObject() const { return _lock; }

    bool objectExistsForKey(const K& key) const
    {
        if (isNil(key))
            return false;
        std::lock_guard lock(_lock);
        return _dict.contains(key);
    }

    // The value, as a reference of the caller's own that outlives a removal by another thread.
    V objectForKey(const K& key) const
    {
        if (isNil(key))
            return V{};
        std::lock_guard lock(_lock);
        return _dict.value(key);
    }

    V objectForKeyRetained(const K& key) const { return objectForKey(key); }

    void setObject(const V& value, const K& key)
    {
        if (isNil(value) || isNil(key))
            return;
        std::lock_guard lock(_lock);
        if constexpr (std::is_same_v<K, QString>) {
            if (_usePoolStringsAsKeys.load(std::memory_order_relaxed)) {
                _dict.insert(ZBPool::pooledString(key), value);
                return;
            }
        }
        _dict.insert(key, value);
    }

    // Turns interning off; owners call it right after construction, before the map is shared.
    void keysAreReadOnly() { _usePoolStringsAsKeys.store(false, std::memory_order_relaxed); }

    void makeDictionaryBigger()
    {
        std::lock_guard lock(_lock);
        setCapacity(_dict, _dict.size() * 2);
    }

    // The table itself, for callers that hold syncObject() or copy it first.
    const QHash<K, V>& dict() const { return _dict; }

    // The stored key equal to key (the pooled copy while interning is on); a default K when absent.
    K storedKey(const K& key) const
    {
        std::lock_guard lock(_lock);
        auto it = _dict.constFind(key);
        return it == _dict.constEnd() ? K{} : it.key();
    }

private:
    template <typename T>
    static bool isNil(const T& v)
    {
        if constexpr (std::is_same_v<T, QString>)
            return v.isNull();
        else if constexpr (std::is_arithmetic_v<T>)
            return false;
        else if constexpr (std::is_constructible_v<bool, T>)
            return !bool(v);
        else if constexpr (requires { v.isValid(); })
            return !v.isValid();
        else if constexpr (requires { v.isNull(); })
            return v.isNull();
        else
            return false;
    }

    QHash<K, V> _dict;
    // Atomic because keysAreReadOnly takes no lock while setObject reads it under the map's lock.
    std::atomic<bool> _usePoolStringsAsKeys{false};
    mutable std::recursive_mutex _lock;
};
