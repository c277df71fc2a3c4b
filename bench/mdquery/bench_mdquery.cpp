// Query latency of the metadata index's evaluator: 100,000 synthetic images held as the index
// keeps them (MDItemValues with their text forms made at indexing), every query shape the browser
// writes, each compiled once and evaluated over every item. Prints milliseconds per query; the
// index's goal is under 20 ms each.

#include "support/BrowserQueries.h"

#include "platform/mdindex/query/MDQuery.h"

#include <QHash>
#include <QStringList>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <random>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double millisecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// CPU time of this thread: on a busy machine wall time also counts the time other processes
// held the core, which says nothing about the evaluator.
double threadCpuMilliseconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1000.0 + double(t.tv_nsec) / 1e6;
}

const QStringList kWords{"beach", "Sunset", "family", "Caf\u00e9", "mountain", "cat", "dog", "Z\u00fcrich", "party",
                         "holiday", "snow", "forest", "river", "city", "night", "portrait", "garden", "wedding",
                         "birthday", "concert", "bobcat", "catalogue", "Trip", "\u00e9t\u00e9", "harbour", "bridge"};

QString word(std::mt19937& random)
{
    return kWords[int(random() % kWords.size())];
}

// Repeated texts are interned as the index interns them: forms made once, characters shared.
class FormsPool {
public:
    const MDTextForms& forms(const QString& text)
    {
        auto it = _pool.find(text);
        if (it == _pool.end())
            it = _pool.insert(text, makeTextForms(text));
        return it.value();
    }
    QList<MDTextForms> list(const QStringList& texts)
    {
        QList<MDTextForms> out;
        for (const QString& t : texts)
            out.append(forms(t));
        return out;
    }

private:
    QHash<QString, MDTextForms> _pool;
};

std::vector<MDItemValues> makeItems(MDAttributeRegistry& registry, int count)
{
    const MDAttributeId fsName = registry.idFor(u"kMDItemFSName");
    const MDAttributeId displayName = registry.idFor(u"kMDItemDisplayName");
    const MDAttributeId path = registry.idFor(u"kMDItemPath");
    const MDAttributeId type = registry.idFor(u"kMDItemContentType");
    const MDAttributeId tree = registry.idFor(u"kMDItemContentTypeTree");
    const MDAttributeId kind = registry.idFor(u"kMDItemKind");
    const MDAttributeId tags = registry.idFor(u"kXVUserTags");
    const MDAttributeId newTags = registry.idFor(u"kMDItemXVUserTags");
    const MDAttributeId keywords = registry.idFor(u"kMDItemKeywords");
    const MDAttributeId rating = registry.idFor(u"kMDItemStarRating");
    const MDAttributeId modified = registry.idFor(u"kMDItemContentModificationDate");
    const MDAttributeId size = registry.idFor(u"kMDItemFSSize");
    const MDAttributeId width = registry.idFor(u"kMDItemPixelWidth");
    const MDAttributeId height = registry.idFor(u"kMDItemPixelHeight");
    const MDAttributeId palette = registry.idFor(u"kNembicPalette");
    const MDAttributeId support = registry.idFor(u"kMDItemSupportFileType");

    const QStringList types{"public.jpeg", "public.png", "public.heic", "com.adobe.raw-image"};
    std::mt19937 random(42);
    FormsPool pool;
    QHash<QString, MDValue> trees;
    for (const QString& uti : types)
        trees.insert(uti, MDValue::textListOfForms(pool.list({uti, "public.image", "public.data", "public.item", "public.content"})));
    const MDValue jpegKind = MDValue::text(pool.forms("JPEG image"));
    const MDValue systemFile = MDValue::text(pool.forms("MDSystemFile"));
    std::vector<MDItemValues> items(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        MDItemValues& item = items[size_t(i)];
        const QString name = (i % 3 == 0) ? QStringLiteral("IMG_%1.JPG").arg(i, 5, 10, QChar(u'0'))
                                          : QStringLiteral("%1 %2 %3.jpg").arg(word(random), word(random)).arg(i);
        const QString uti = types[i % types.size()];
        item.set(fsName, MDValue::text(name));
        item.set(displayName, MDValue::text(name));
        item.set(path, MDValue::text(QStringLiteral("/home/u/Pictures/%1/%2").arg(word(random), name)));
        item.set(type, MDValue::text(pool.forms(uti)));
        item.set(tree, *trees.constFind(uti));
        item.set(kind, jpegKind);
        if (i % 2 == 0) {
            const MDValue userTags = MDValue::textListOfForms(pool.list({word(random), word(random)}));
            item.set(tags, userTags);
            item.set(newTags, userTags);
        }
        if (i % 5 == 0)
            item.set(keywords, MDValue::textListOfForms(pool.list({word(random), word(random), word(random)})));
        if (i % 4 == 0)
            item.set(rating, MDValue::real(double(i % 5 + 1)));
        if (i % 50 == 0)
            item.set(support, systemFile);
        item.set(modified, MDValue::date(1'700'000'000.0 + i * 60.0));
        item.set(size, MDValue::integer(100'000 + i));
        item.set(width, MDValue::integer(4000));
        item.set(height, MDValue::integer(3000));
        item.set(palette, MDValue::text(QStringLiteral("xs.%1.%2.t1700000000b").arg(i % 83).arg((i * 7) % 83)));
    }
    return items;
}

void run(const char* label, const QString& text, MDAttributeRegistry& registry, const std::vector<MDItemValues>& items)
{
    const auto compileStart = Clock::now();
    const MDQuery::CompileResult compiled = MDQuery::compile(text, registry);
    const double compileMs = millisecondsSince(compileStart);
    if (!compiled.ok()) {
        std::printf("%-26s does not compile: %s\n", label, qPrintable(compiled.error.message));
        return;
    }

    constexpr int kRounds = 15;
    std::vector<double> times;
    std::vector<double> cpuTimes;
    size_t matches = 0;
    for (int round = 0; round < kRounds; ++round) {
        const auto start = Clock::now();
        const double cpuStart = threadCpuMilliseconds();
        matches = 0;
        for (const MDItemValues& item : items)
            matches += compiled.query->matches(item, 1'800'000'000.0) ? 1 : 0;
        cpuTimes.push_back(threadCpuMilliseconds() - cpuStart);
        times.push_back(millisecondsSince(start));
    }
    std::sort(times.begin(), times.end());
    std::sort(cpuTimes.begin(), cpuTimes.end());
    std::printf("%-26s wall median %7.2f ms, best %7.2f ms; cpu median %7.2f ms  (%zu matches, compiled in %.3f ms)\n",
                label, times[times.size() / 2], times.front(), cpuTimes[cpuTimes.size() / 2], matches, compileMs);
}

} // namespace

int main()
{
    constexpr int kItems = 100'000;
    MDAttributeRegistry registry;

    const auto buildStart = Clock::now();
    const std::vector<MDItemValues> items = makeItems(registry, kItems);
    std::printf("%d items made in %.0f ms (%.2f us per item, text forms included)\n", kItems,
                millisecondsSince(buildStart), millisecondsSince(buildStart) * 1000.0 / kItems);

    for (const BrowserQuery& query : kBrowserQueries)
        run(query.label, QString::fromUtf8(query.text), registry, items);
    return 0;
}
