#include "foundation/ZBPool.h"

#include "foundation/QWSimpleUtils.h"

#include <QSet>

#include <mutex>

namespace {

constexpr double kFractionOfPoolDictToUse = 0.6;

// The pool's state. Made once and never destroyed, so a worker still interning while the process
// exits never meets a destroyed table.
struct PoolState {
    QSet<QString> sPooledStrings;
    std::shared_ptr<std::recursive_mutex> sPoolSyncObject = QWSimpleUtils::uniqueObject();
    int sPoolDictionaryCapacity = 80000;
};

std::once_flag gPoolOnce;
PoolState* gPool = nullptr;

PoolState& pool()
{
    std::call_once(gPoolOnce, [] {
        auto* state = new PoolState;
        state->sPooledStrings.reserve(state->sPoolDictionaryCapacity);
        gPool = state;
    });
    return *gPool;
}

} // namespace

void ZBPool::intializeGlobals(bool /*collect*/)
{
    pool();
}

QString ZBPool::pooledString(const QString& s)
{
    if (s.isNull())
        return QString();
    PoolState& state = pool();
    std::lock_guard lock(*state.sPoolSyncObject);
    auto it = state.sPooledStrings.constFind(s);
    if (it != state.sPooledStrings.constEnd())
        return *it;
    // A copy with its own characters: the caller's string may wrap a buffer it frees later.
    const QString copy(s.constData(), s.size());
    if (double(state.sPooledStrings.size()) > kFractionOfPoolDictToUse * double(state.sPoolDictionaryCapacity))
        makeDictionaryBigger();
    return *state.sPooledStrings.insert(copy);
}

void ZBPool::makeDictionaryBigger()
{
    PoolState& state = pool();
    std::lock_guard lock(*state.sPoolSyncObject);
    state.sPoolDictionaryCapacity *= 2;
    state.sPooledStrings.reserve(state.sPoolDictionaryCapacity);
}

qsizetype ZBPool::count()
{
    PoolState& state = pool();
    std::lock_guard lock(*state.sPoolSyncObject);
    return state.sPooledStrings.size();
}

int ZBPool::capacity()
{
    PoolState& state = pool();
    std::lock_guard lock(*state.sPoolSyncObject);
    return state.sPoolDictionaryCapacity;
}
