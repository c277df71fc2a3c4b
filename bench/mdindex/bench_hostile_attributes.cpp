// Crafted property lists in file attributes against plain ones: each value read as the index reads
// an attribute (bounded by its own size) and as any list is read (the 64 MB floor attributes had
// before), time per read (wall beside CPU) and the peak resident memory the read adds, each value
// in a process of its own; then the first index of 120 files, 20 of them with a crafted attribute,
// against the same 120 files with 20 plain attributes of the same places, each index a process of
// its own, as a ratio. Prints figures; never fails.
//
//   bench_hostile_attributes [--runs N]

#include "support/BenchUsage.h"
#include "support/CraftedPlists.h"

#include "platform/mdindex/index/MDExtractor.h"
#include "platform/mdindex/index/MDIndex.h"
#include "platform/plist/PropertyList.h"
#include "platform/xattr/ExtendedAttributes.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace {

struct Value {
    const char* name;
    std::function<QByteArray()> bytes;
};

const std::vector<Value>& values()
{
    static const std::vector<Value> table{
        {"array chain, 20 levels", [] { return CraftedPlists::arrayChain(20); }},
        {"array chain, 24 levels", [] { return CraftedPlists::arrayChain(24); }},
        {"array chain, 40 levels", [] { return CraftedPlists::arrayChain(40); }},
        {"dictionary chain, 20 levels", [] { return CraftedPlists::dictionaryChain(20); }},
        {"dictionary chain, 40 levels", [] { return CraftedPlists::dictionaryChain(40); }},
        {"14-way fan, 6 levels", [] { return CraftedPlists::fan(14, 6); }},
        {"array chain over a date, 24", [] { return CraftedPlists::arrayChainOverDate(24); }},
        {"plain: 4 KB of tags", [] {
             QVariantList tags;
             while (PropertyList::encode(tags, PropertyList::Format::Binary).size() < 4000)
                 tags << QStringLiteral("Tag number %1").arg(tags.size());
             return PropertyList::encode(tags, PropertyList::Format::Binary);
         }},
    };
    return table;
}

constexpr int kReads = 5;

// The child's side: one value read kReads times one way; prints wall and CPU per read and the
// peak the reads added to what the process held before.
void readValue(int which, bool attributeBound)
{
    const QByteArray bytes = values()[size_t(which)].bytes();
    const long baselineKb = residentKb();
    const double wallStart = wallSeconds(), cpuStart = cpuSeconds();
    bool ok = false;
    for (int i = 0; i < kReads; ++i) {
        const auto read = attributeBound ? PropertyList::decodeAttributeValue(bytes) : PropertyList::decode(bytes);
        ok = read.ok();
    }
    const double wall = (wallSeconds() - wallStart) / kReads, cpu = (cpuSeconds() - cpuStart) / kReads;
    std::printf("  %-28s %4lld B  %-9s %9.3f ms wall %9.3f ms cpu  peak +%7ld kB  %s\n", values()[size_t(which)].name,
                qlonglong(bytes.size()), attributeBound ? "attribute" : "any list", wall * 1e3, cpu * 1e3,
                procStatusKb("VmHWM") - baselineKb, ok ? "read" : "refused");
}

// The child's side: a first index of root, ready and stopped.
void runIndex(const QString& root, const QString& store)
{
    MDIndex::Options options;
    options.roots = {root};
    options.storeFolder = store;
    MDIndex index(options);
    index.start();
    index.waitUntilReady(std::chrono::hours(1));
    index.stop();
}

// 120 small files; every sixth carries the attribute value made by valueFor.
void makeTree(const QString& root, const std::function<QByteArray(int)>& valueFor)
{
    QDir().mkpath(root);
    const QString attribute = QLatin1String(MDExtractor::kMetadataAttributePrefix) + u"kMDItemKeywords"_qs;
    for (int i = 0; i < 120; ++i) {
        const QString path = root + u"/file%1.txt"_qs.arg(i, 3, 10, QLatin1Char('0'));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write("some text\n") != 10)
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        file.close();
        if (i % 6 == 0 && ExtendedAttributes::set(path, attribute, valueFor(i / 6)) != 0)
            std::fprintf(stderr, "cannot set the attribute of %s\n", qPrintable(path));
    }
}

ProcessFigures runSelf(const std::vector<std::string>& arguments)
{
    std::vector<std::string> all{QCoreApplication::applicationFilePath().toStdString()};
    all.insert(all.end(), arguments.begin(), arguments.end());
    return runProcess(all, false);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 4 && args[1] == u"--value")
        return readValue(args[2].toInt(), args[3] == u"attribute"), 0;
    if (args.size() == 4 && args[1] == u"--index")
        return runIndex(args[2], args[3]), 0;
    const int runs = args.size() == 3 && args[1] == u"--runs" ? std::max(1, args[2].toInt()) : 3;

    std::printf("bench_hostile_attributes: one value per process, %d reads each (load %.2f)\n", kReads, loadAverage());
    std::printf("goal: any attribute value of at most 4 KB read or refused in under 10 ms and 1 MB\n");
    for (int which = 0; which < int(values().size()); ++which) {
        for (const char* bound : {"attribute", "any"})
            runSelf({"--value", std::to_string(which), bound});
    }

    QTemporaryDir base(QDir::tempPath() + u"/bench_hostile-XXXXXX"_qs);
    const QString crafted = base.path() + u"/crafted"_qs, plain = base.path() + u"/plain"_qs;
    const std::vector<QByteArray> craftedValues{CraftedPlists::arrayChain(20), CraftedPlists::arrayChain(24),
                                                CraftedPlists::arrayChain(40), CraftedPlists::dictionaryChain(40),
                                                CraftedPlists::fan(14, 6)};
    makeTree(crafted, [&](int i) { return craftedValues[size_t(i) % craftedValues.size()]; });
    makeTree(plain, [&](int i) {
        return PropertyList::encode(QVariantList{u"Sea"_qs, u"Sun"_qs, u"Keyword %1"_qs.arg(i)}, PropertyList::Format::Binary);
    });

    std::printf("\nfirst index of 120 files, 20 with an attribute (each a process of its own; Qt's start included)\n");
    for (int run = 1; run <= runs; ++run) {
        const double load = loadAverage();
        QDir(base.path() + u"/store"_qs).removeRecursively();
        const ProcessFigures p = runSelf({"--index", plain.toStdString(), (base.path() + u"/store"_qs).toStdString()});
        QDir(base.path() + u"/store"_qs).removeRecursively();
        const ProcessFigures c = runSelf({"--index", crafted.toStdString(), (base.path() + u"/store"_qs).toStdString()});
        std::printf("  run %d (load %.2f)\n", run, load);
        std::printf("    plain attributes    %8.3f s wall %8.3f s cpu  peak %7ld kB%s\n", p.wall, p.cpu, p.peakRssKb,
                    p.ok ? "" : "  (failed!)");
        std::printf("    crafted attributes  %8.3f s wall %8.3f s cpu  peak %7ld kB%s\n", c.wall, c.cpu, c.peakRssKb,
                    c.ok ? "" : "  (failed!)");
        std::printf("    crafted / plain     %8.2f x wall %8.2f x cpu  %.2f x peak\n", c.wall / p.wall, c.cpu / p.cpu,
                    double(c.peakRssKb) / double(std::max(1L, p.peakRssKb)));
    }
    std::printf("goal: crafted / plain near 1.0 (the index of a home full of crafted files as fast as a plain one); "
                "load now %.2f\n", loadAverage());
    return 0;
}
