// Writes the starting corpus of every fuzz target from our own writers:
//   fuzz_seeds <corpus folder> <source folder>
// Each target's seeds go to <corpus folder>/<target>/.

#include "volumes/AliasRecord.h"
#include "images/ZBPaletteAccumulator.h"
#include "platform/mdindex/index/MDValueCodec.h"
#include "platform/plist/PropertyList.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <cstdio>
#include <limits>

namespace {

// Root of the corpus. main() sets it before the first writer runs, and write() puts each target's
// folder under it.
QString gCorpus;

// Makes the target's folder when it is not there and replaces a seed of the same name. A file that
// cannot be opened or filled is reported on stderr and the run goes on, with the exit status
// unchanged.
void write(const char* target, const QString& name, const QByteArray& bytes)
{
    const QString folder = gCorpus + QLatin1Char('/') + QLatin1String(target);
    QDir().mkpath(folder);
    QFile file(folder + QLatin1Char('/') + name);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        std::fprintf(stderr, "cannot write %s\n", qPrintable(file.fileName()));
}

QList<QVariant> propertyListValues()
{
    // The 250 ms give the XML form something to drop: 07:30:01.250 has to come back from it as
    // 07:30:01.000, and from binary unchanged.
    const QDateTime date(QDate(2026, 12, 16), QTime(7, 30, 1, 250), Qt::UTC);
    const QVariantMap backup{
        {u"bu_path"_qs, u"/home/user/Pictures/beach.jpg"_qs},
        {u"bu_date"_qs, date},
        {u"bu_alias"_qs, QByteArray("VKal\x01\x01", 6)},
        {u"xvDict"_qs, QVariantMap{{u"org.xelvarinfo:kMDItemXVUserTags"_qs, QVariantList{u"Sea"_qs, u"Sun"_qs}},
                                   {u"org.xelvarinfo.time:kMDItemXVUserTags"_qs, date}}}};
    // The largest qint64 has no exact double, so a path that turned integers into reals would
    // show. The byte string starts with a zero byte, so its length 3 is given; read as a C string
    // it would be empty. "cafe" with U+0301 keeps the accent as a character of its own, and a
    // reader that composed the two would break the round trip.
    return {
        QVariantList{u"Sea"_qs, u"Sun"_qs, u"cafe\u0301"_qs},
        4.5,
        qint64(-7),
        std::numeric_limits<qint64>::max(),
        true,
        date,
        QByteArray("\x00\x01\xff", 3),
        u"a <b> & \"c\" \r\n\t 漢字 😀"_qs,
        // A U+FEFF that is a character, not a byte-order mark, at the end and alone as a key.
        QVariantList{u"\u722F\u5088\u6374\u7572\uFEFF"_qs, QVariantMap{{u"\uFEFF"_qs, date}}},
        backup,
        QVariantList{backup, backup, QVariantList{QVariantMap{}, QVariantList{}}},
        QVariantMap{{u"ZBCacheDaysOld"_qs, 360.0}, {u"colour"_qs, QVariantMap{{u"r"_qs, 1.0}, {u"g"_qs, 0.5}}}},
    };
}

// Encodes every value in both formats, because the binary target drops input that does not start
// with "bplist" and the XML target drops input that does. The view target gets the binary form.
void propertyLists()
{
    int n = 0;
    for (const QVariant& value : propertyListValues()) {
        // One number names the same value in all three folders: writer-5 is the boolean true in
        // each.
        ++n;
        write("fuzz_plist_binary", QStringLiteral("writer-%1").arg(n), PropertyList::encode(value, PropertyList::Format::Binary));
        write("fuzz_plist_xml", QStringLiteral("writer-%1").arg(n), PropertyList::encode(value, PropertyList::Format::Xml));
        write("fuzz_plist_view", QStringLiteral("writer-%1").arg(n), PropertyList::encode(value, PropertyList::Format::Binary));
    }
    // A page of results as the server writes one: items of the same keys, texts they share.
    QVariantList items;
    for (int i = 0; i < 12; ++i) {
        // Width is a real and height an integer, so a view that mixed up the two kinds would fail
        // sameValue().
        items.append(QVariantMap{{u"path"_qs, u"/home/user/Pictures/é/IMG_%1.jpg"_qs.arg(i)},
                                 {u"title"_qs, u"IMG_%1.jpg"_qs.arg(i)},
                                 {u"iURL"_qs, u"di/doc"_qs},
                                 {u"width"_qs, 4032.0},
                                 {u"height"_qs, qint64(3024)},
                                 {u"tags"_qs, QVariantList{u"Sea"_qs}}});
    }
    // From the page down to a tag's text the depth runs from 0 to 6, and there are 12 items, so
    // fuzz_plist_view walks this seed whole: it stops below depth 16 and after 64 entries.
    const QVariantMap page{{u"categoriesList"_qs, QVariantList{QVariantMap{{u"ID"_qs, u"zbdoc"_qs}, {u"items"_qs, items}}}},
                           {u"mainCategoryID"_qs, u"zbdoc"_qs},
                           {u"firstDoc"_qs, qint64(0)},
                           {u"searchdone"_qs, true}};
    write("fuzz_plist_view", QStringLiteral("page"), PropertyList::encode(page, PropertyList::Format::Binary));
}

void queries()
{
    // The escapes are doubled for C++. The fifth text reaches the file as * == "caf\"e\\*"d, with
    // a backslash before the inner quote and two before the star.
    const char* texts[] = {
        "kMDItemContentTypeTree == public.image",
        "kMDItemFSName == \"*beach*\"cdw && kMDItemFSSize > 1000",
        "(kMDItemXVUserTags == \"sea\"c || kMDItemXVUserTags == \"sun\"c) && kMDItemStarRating >= 3",
        "kMDItemContentModificationDate >= $time.now(-86400)",
        "* == \"caf\\\"e\\\\*\"d",
        "kMDItemXVManaged == * && kMDItemKind != \"Folder\"",
        "kMDItemStarRating < -1.5 || kMDItemFSSize <= 12",
        "kMDItemSupportFileType != MDSystemFile",
    };
    int n = 0;
    for (const char* text : texts)
        write("fuzz_query", QStringLiteral("writer-%1").arg(++n), QByteArray(text));
}

void palettes()
{
    const QList<QList<QColor>> images{{Qt::red}, {Qt::blue, Qt::yellow}, {Qt::transparent, Qt::green, Qt::black},
                                      {QColor(200, 150, 100), QColor(20, 40, 60), Qt::white, Qt::gray}};
    int n = 0;
    for (const QList<QColor>& colours : images) {
        QImage image(64, 64, QImage::Format_ARGB32);
        // A new QImage holds undefined pixels, and the bands below need not cover every row, so
        // the image is cleared first.
        image.fill(Qt::transparent);
        QPainter painter(&image);
        // Paints one horizontal band per colour, multiplying before dividing to keep the tops
        // even. Three colours give tops 0, 21 and 42 with height 21, which leaves row 63
        // transparent; four colours give 16 rows each and fill the image.
        for (int i = 0; i < colours.size(); ++i)
            painter.fillRect(0, i * 64 / int(colours.size()), 64, 64 / int(colours.size()), colours[i]);
        // Lets go of the image before it is read; the painter itself lives until the end of the
        // loop body.
        painter.end();
        const QString text = ZBPaletteAccumulator::figureOutPalette(image, u"t123456b"_qs);
        write("fuzz_palette", QStringLiteral("writer-%1").arg(++n), text.toUtf8());
    }
}

void aliases()
{
    // The two records take opposite values in both flags, and the second has zeros between them
    // and a path with a space and a non-ASCII letter. Both paths start with '/', as fuzz_alias
    // demands of any record it decodes.
    AliasRecord folder{FileIdentity{0x803, 1234567, true, 1700000000, 123456789, true}, "/home/user/Pictures"};
    AliasRecord file{FileIdentity{0x10302, 42, false, 0, 0, false}, "/media/disk/ä b.jpg"};
    write("fuzz_alias", u"writer-1"_qs, AliasRecords::encode(folder));
    write("fuzz_alias", u"writer-2"_qs, AliasRecords::encode(file));
}

void stringTables(const QString& sourceFolder)
{
    const QDir folder(sourceFolder + u"/resources/strings"_qs);
    // entryList() gives bare names, so each is joined to the folder again below. A folder that is
    // absent or has no .strings file gives an empty list, and no seed is written.
    for (const QString& name : folder.entryList({u"*.strings"_qs})) {
        QFile file(folder.filePath(name));
        if (file.open(QIODevice::ReadOnly))
            write("fuzz_strings", name, file.readAll());
    }
}

void mountTables()
{
    // This seed differs from machine to machine. Where the file cannot be opened, only the fixed
    // table below is written.
    QFile own(u"/proc/self/mountinfo"_qs);
    if (own.open(QIODevice::ReadOnly))
        write("fuzz_mounts", u"this-machine"_qs, own.readAll());
    // The doubled backslash leaves the four characters \040 in the seed, which is how mountinfo
    // writes a space in a path. The lines also differ in the optional field before the dash:
    // master:1, none, then shared:5.
    write("fuzz_mounts", u"escapes"_qs,
          "36 35 98:0 /mnt1 /mnt/with\\040space rw,noatime master:1 - ext3 /dev/root rw,errors=continue\n"
          "37 35 0:40 / /media/user/NAS rw - nfs4 server:/export rw\n"
          "38 35 0:41 / /home/user/remote rw shared:5 - fuse.sshfs user@host: rw\n");
}

void storeValues()
{
    MDAttributeRegistry& registry = MDAttributeRegistry::shared();
    // Keep this order the same as in names() of fuzz_store_values.cpp: an entry moved in one list
    // alone would make the seeds' numbers mean other attributes there. A name outside the list has
    // index -1 and so gets store number 0, which no listed attribute uses.
    const QStringList attributes{u"kMDItemFSName"_qs, u"kMDItemFSSize"_qs, u"kMDItemContentType"_qs,
                                 u"kMDItemContentTypeTree"_qs, u"kMDItemXVUserTags"_qs, u"kMDItemStarRating"_qs,
                                 u"kMDItemContentModificationDate"_qs, u"kMDItemXVManaged"_qs, u"kMDItemKind"_qs};
    // Store numbers 1 to 9 in this order, as fuzz_store_values maps them.
    const auto storeIdOf = [&](MDAttributeId id) { return quint32(attributes.indexOf(registry.name(id)) + 1); };
    MDItemValues values;
    // The same text as the file name fuzz_store_values hands to its decoder.
    values.set(registry.idFor(attributes[0]), MDValue::text(u"name.jpg"_qs));
    values.set(registry.idFor(attributes[1]), MDValue::integer(123456));
    values.set(registry.idFor(attributes[2]), MDValue::text(u"public.jpeg"_qs));
    values.set(registry.idFor(attributes[3]), MDValue::textList({u"public.jpeg"_qs, u"public.image"_qs, u"public.data"_qs}));
    values.set(registry.idFor(attributes[4]), MDValue::textList({u"Sea"_qs, u"cafe\u0301"_qs}));
    values.set(registry.idFor(attributes[5]), MDValue::real(3.5));
    values.set(registry.idFor(attributes[6]), MDValue::date(1.7e9));
    values.set(registry.idFor(attributes[7]), MDValue::boolean(true));
    write("fuzz_store_values", u"writer-1"_qs, MDValueCodec::encode(values, storeIdOf));
    MDItemValues small;
    // The one attribute the first seed leaves out, so the two together cover all nine.
    small.set(registry.idFor(attributes[8]), MDValue::text(u"JPEG image"_qs));
    write("fuzz_store_values", u"writer-2"_qs, MDValueCodec::encode(small, storeIdOf));
    // Distinct interned texts, which a store may hold without end, and a tag led by a U+FEFF.
    MDItemValues interned;
    interned.set(registry.idFor(attributes[2]), MDValue::text(QString(2000, u'x')));
    interned.set(registry.idFor(attributes[4]), MDValue::textList({u"\uFEFFSea"_qs, QString(1000, u'y')}));
    write("fuzz_store_values", u"writer-3"_qs, MDValueCodec::encode(interned, storeIdOf));
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: fuzz_seeds <corpus folder> <source folder>\n");
        return 2;
    }
    // Has to come before the application object, which picks its platform plugin while it is
    // constructed. The offscreen plugin needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    // Set before any writer runs, since write() builds every path from it. The seven writers below
    // do not depend on one another's order.
    gCorpus = QFile::decodeName(argv[1]);
    propertyLists();
    queries();
    palettes();
    aliases();
    stringTables(QFile::decodeName(argv[2]));
    mountTables();
    storeValues();
    return 0;
}
