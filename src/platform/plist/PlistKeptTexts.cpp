#include "platform/plist/PlistKeptTexts.h"

#include <QByteArrayView>
#include <QHash>
#include <QtEndian>

#include <atomic>
#include <cstring>
#include <mutex>

namespace PropertyList::detail {

namespace {

constexpr qsizetype kLongestText = 64;   // characters
constexpr quint32 kMostTexts = 2048;
constexpr quint32 kMostSharedValues = kMostTexts / 2;
// A power of two, and at most half the places are taken, so a text is found in a short walk.
constexpr size_t kPlaces = 2 * size_t(kMostTexts);
constexpr size_t kMostUnits = size_t(1) << 16;   // the characters of all kept texts

struct Kept {
    const char16_t* units = nullptr;
    quint32 hash = 0;
    quint16 length = 0;
    bool ascii = false;
};

// Never freed, since the texts handed out point into it, and kept off the heap: made there, it and
// its characters sat among the blocks a client's replies take and give back page after page, and
// broke the run of freed blocks the next reply would have reused as they were. Static storage
// costs only the pages the kept texts touch. A text is written whole before its place is
// published, so finding one needs no lock; keeping one takes sLock.
struct KeptStore {
    std::atomic<quint32> places[kPlaces] = {};   // the number of the text there, from 1; 0 when free
    Kept texts[kMostTexts];
    char16_t units[kMostUnits] = {};
    quint32 count = 0;
    quint32 sharedValues = 0;
    size_t unitsUsed = 0;
};

constinit KeptStore sStore;
constinit std::mutex sLock;

// Keyed by Qt's per-process seed: the texts come from files, and texts crafted to share a place
// would make every lookup walk all of them.
quint32 hashOf(const uchar* bytes, qsizetype length, bool ascii)
{
    return quint32(qHash(QByteArrayView(bytes, length * (ascii ? 1 : 2)), QHashSeed::globalSeed()));
}

bool holds(const Kept& kept, const uchar* bytes, qsizetype length, bool ascii)
{
    if (kept.length != length || kept.ascii != ascii)
        return false;
    for (qsizetype i = 0; i < length; ++i) {
        const char16_t unit = ascii ? char16_t(bytes[i]) : char16_t(qFromBigEndian<quint16>(bytes + 2 * i));
        if (kept.units[i] != unit)
            return false;
    }
    return true;
}

// The kept text of those bytes, or null with place where it would go.
const Kept* find(const KeptStore& store, quint32 hash, const uchar* bytes, qsizetype length, bool ascii, size_t& place)
{
    for (place = hash & (kPlaces - 1);; place = (place + 1) & (kPlaces - 1)) {
        const quint32 number = store.places[place].load(std::memory_order_acquire);
        if (number == 0)
            return nullptr;
        const Kept& kept = store.texts[number - 1];
        if (kept.hash == hash && holds(kept, bytes, length, ascii))
            return &kept;
    }
}

QString textOf(const Kept& kept)
{
    return QString::fromRawData(reinterpret_cast<const QChar*>(kept.units), kept.length);
}

bool isKeepable(qsizetype length)
{
    return length > 0 && length <= kLongestText;
}

} // namespace

QString keptText(const uchar* bytes, qsizetype length, bool ascii)
{
    if (!isKeepable(length))
        return {};
    size_t place = 0;
    const Kept* kept = find(sStore, hashOf(bytes, length, ascii), bytes, length, ascii, place);
    return kept ? textOf(*kept) : QString();
}

QString keepText(const uchar* bytes, qsizetype length, bool ascii, QString text, TextUse use)
{
    if (!isKeepable(length) || text.size() != length)
        return text;
    const quint32 hash = hashOf(bytes, length, ascii);
    const std::lock_guard locker(sLock);
    KeptStore& store = sStore;
    size_t place = 0;
    // Another thread may have kept it since it was looked for.
    if (const Kept* kept = find(store, hash, bytes, length, ascii, place))
        return textOf(*kept);
    if (store.count == kMostTexts || kMostUnits - store.unitsUsed < size_t(length)
        || (use == TextUse::SharedValue && store.sharedValues == kMostSharedValues))
        return text;
    char16_t* units = store.units + store.unitsUsed;
    store.unitsUsed += size_t(length);
    std::memcpy(units, text.constData(), size_t(length) * sizeof(char16_t));
    if (use == TextUse::SharedValue)
        ++store.sharedValues;
    Kept& kept = store.texts[store.count];
    kept = Kept{units, hash, quint16(length), ascii};
    store.places[place].store(++store.count, std::memory_order_release);
    return textOf(kept);
}

} // namespace PropertyList::detail
