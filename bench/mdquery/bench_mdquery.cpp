// Query latency over 100,000 synthetic images held in the index's own table (values with their
// text forms made as indexing makes them, tags under both keys, keywords, ratings, palettes): every
// query shape the browser writes, each compiled once, run on one thread two ways over the same
// items: the index's evaluation (what the browser runs) and the plain scan that tests every item's
// own values (the answer the evaluation must give). Every shape has hits among the items: some are
// folders, some carry tags under the old key only, some have no palette. The first run of each
// query (the very first after the table is made is the cold one of a start) is printed beside the
// median of the runs after it; goal under 20 ms for both. Prints wall time beside CPU time for
// both ways, whether their results agree, and the process's resident and peak memory.

#include "support/BenchOptions.h"
#include "support/BenchUsage.h"
#include "support/BrowserQueries.h"

#include "platform/mdindex/index/MDIndexEvaluate.h"
#include "platform/mdindex/query/MDQuery.h"

#include <QHash>
#include <QStringList>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double millisecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The first run's wall and CPU time, then the medians of the runs after it: a mean would let one
// run that met cold memory speak for the rest, and the first run is the one a user meets.
struct Medians {
    double firstWallMs = 0;
    double firstCpuMs = 0;
    double wallMs = 0;
    double cpuMs = 0;
};

template <typename Work>
Medians medians(int runs, Work work)
{
    const WallCpu first = measureWallCpu(work);
    std::vector<double> walls, cpus;
    for (int run = 1; run < runs; ++run) {
        const WallCpu t = measureWallCpu(work);
        walls.push_back(t.wallS * 1000.0);
        cpus.push_back(t.cpuS * 1000.0);
    }
    std::sort(walls.begin(), walls.end());
    std::sort(cpus.begin(), cpus.end());
    return {first.wallS * 1000.0, first.cpuS * 1000.0, walls[walls.size() / 2], cpus[cpus.size() / 2]};
}

constexpr double kNow = 1'800'000'000.0;   // seconds since 1970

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
    const MDValue folderType = MDValue::text(pool.forms("public.folder"));
    const MDValue folderTree = MDValue::textListOfForms(pool.list({"public.folder", "public.directory", "public.item"}));
    const MDValue jpegKind = MDValue::text(pool.forms("JPEG image"));
    const MDValue systemFile = MDValue::text(pool.forms("MDSystemFile"));
    std::vector<MDItemValues> items(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        MDItemValues& item = items[size_t(i)];
        const QString name = (i % 3 == 0) ? QStringLiteral("IMG_%1.JPG").arg(i, 5, 10, QChar(u'0'))
                                          : QStringLiteral("%1 %2 %3.jpg").arg(word(random), word(random)).arg(i);
        const QString uti = types[i % types.size()];
        // One item in 97 is a folder (a few named for pictures), so the folder search and the
        // excluded type tree find something.
        if (i % 97 == 13) {
            const MDValue folderName = MDValue::text(QStringLiteral("%1 %2").arg(i % 3 ? u"Pictures"_qs : word(random)).arg(i));
            item.set(fsName, folderName);
            item.set(displayName, folderName);
            item.set(type, folderType);
            item.set(tree, folderTree);
            item.set(modified, MDValue::date(kNow - i * 30.0));
            continue;
        }
        // As the extractor makes them: the display name is the name's own value, unless a stored
        // attribute gives another.
        const MDValue nameValue = MDValue::text(name);
        item.set(fsName, nameValue);
        item.set(displayName, i % 20 == 7 ? MDValue::text(QStringLiteral("%1 %2").arg(word(random), word(random))) : nameValue);
        item.set(type, MDValue::text(pool.forms(uti)));
        item.set(tree, *trees.constFind(uti));
        item.set(kind, jpegKind);
        if (i % 2 == 0) {
            const MDValue userTags = MDValue::textListOfForms(pool.list({word(random), word(random)}));
            item.set(tags, userTags);
            // Tags written by an older version sit under the old key alone until the upgrade.
            if (i % 14 != 0)
                item.set(newTags, userTags);
        }
        if (i % 5 == 0)
            item.set(keywords, MDValue::textListOfForms(pool.list({word(random), word(random), word(random)})));
        if (i % 4 == 0)
            item.set(rating, MDValue::real(double(i % 5 + 1)));
        if (i % 50 == 0)
            item.set(support, systemFile);
        // Half a minute apart, back from the benchmark's now, so the date window holds some of them.
        item.set(modified, MDValue::date(kNow - i * 30.0));
        item.set(size, MDValue::integer(100'000 + i));
        item.set(width, MDValue::integer(4000));
        item.set(height, MDValue::integer(3000));
        if (i % 9 != 4)   // not yet through the palette pass
            item.set(palette, MDValue::text(QStringLiteral("xs.%1.%2.t1700000000b").arg(i % 83).arg((i * 7) % 83)));
    }
    return items;
}

std::shared_ptr<const MDItemTable::Snapshot> makeTable(MDItemTable& table, std::vector<MDItemValues> items)
{
    const MDAttributeId fsName = MDAttributeRegistry::shared().idFor(u"kMDItemFSName");
    std::mt19937 random(7);
    MDIndexChanges changes;
    for (size_t i = 0; i < items.size(); ++i) {
        const QString name = items[i].value(fsName)->texts().front().original().toString();
        // The same few folders for every item, as a photo library holds them.
        MDExtraction extraction{MDFileStamp{qint64(i), 0, 0, 1, quint64(i + 1)}, std::move(items[i])};
        table.put(u"/home/u/Pictures/"_qs + word(random), name, std::move(extraction), changes);
    }
    table.publish(changes);
    return table.snapshot();
}

constexpr int kRuns = 15;

void run(const BrowserQuery& query, const MDItemTable::Snapshot& table, double now)
{
    const MDQuery::CompileResult compiled = MDQuery::compile(QString::fromUtf8(query.text));
    if (!compiled.ok()) {
        std::printf("%-26s does not compile: %s\n", query.label, qPrintable(compiled.error.message));
        return;
    }
    const MDQuery& q = *compiled.query;
    std::vector<const MDItem*> evaluated, scanned;
    const Medians index = medians(kRuns, [&] {
        evaluated.clear();
        for (const MDItemRef& item : MDEvaluateTable(table, q, {}, 0, now).items)
            evaluated.push_back(item.get());
    });
    const Medians scan = medians(kRuns, [&] {
        scanned.clear();
        for (const auto& chunk : table.chunks) {
            for (const MDItemTable::Slot& slot : chunk->entries) {
                if (slot.item && q.matches(*slot.values, now))
                    scanned.push_back(slot.item.get());
            }
        }
    });
    std::printf("%-26s index first %7.2f ms wall %7.2f ms cpu, then %7.2f ms wall %7.2f ms cpu | scan %7.2f ms wall "
                "%7.2f ms cpu | %6zu hits%s%s\n",
                query.label, index.firstWallMs, index.firstCpuMs, index.wallMs, index.cpuMs, scan.wallMs, scan.cpuMs,
                evaluated.size(), evaluated == scanned ? "" : "  RESULTS DIFFER FROM THE SCAN",
                evaluated.empty() ? "  NO HITS: the shape is not measured" : "");
}

} // namespace

// --query LABEL runs only the query of that label (to profile one).
int main(int argc, char** argv)
{
    const QByteArray only = benchOption(argc, argv, "--query");
    constexpr int kItems = 100'000;
    const long baselineKb = residentKb();
    const auto buildStart = Clock::now();
    MDItemTable table;
    const auto snapshot = makeTable(table, makeItems(MDAttributeRegistry::shared(), kItems));
    std::printf("%d items made and indexed in %.0f ms; resident %ld kB over the start, peak %ld kB\n", kItems,
                millisecondsSince(buildStart), residentKb() - baselineKb, procStatusKb("VmHWM"));
    std::printf("each query on one thread: its first run, then the median wall and CPU time of %d more; "
                "goal under 20 ms for both\n", kRuns - 1);

    for (const BrowserQuery& query : kBrowserQueries) {
        if (only.isEmpty() || only == query.label)
            run(query, *snapshot, kNow);
    }
    std::printf("peak resident %ld kB\n", procStatusKb("VmHWM"));
    return 0;
}
