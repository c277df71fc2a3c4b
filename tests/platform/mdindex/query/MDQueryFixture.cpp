/*
 * Holds a fixed set of items as attribute values in memory, with no files or index, and tells
 * which of them a query text matches. The constructor fills the items through text(), list() and
 * value(), which turn attribute names into ids by the registry. matching() compiles against that
 * same registry, so the ids in the query and in the items agree.
 */
#include "MDQueryFixture.h"

namespace MDQueryFixture {

namespace {

// Both lists leave out the item's own type, which tree() puts in front; JPEG, PNG and GIF items
// can thus share one.
const QStringList kImageTree{"public.image", "public.data", "public.item", "public.content"};
const QStringList kTextTree{"public.plain-text", "public.text", "public.data", "public.item", "public.content"};

QStringList tree(const QString& type, const QStringList& parents)
{
    return QStringList{type} + parents;
}

} // namespace

// Items differ on purpose in which attributes they have, so that a query can pick out one and miss
// its neighbours. Modification dates are seconds before kNow: system 100, beach 3600, notes
// 172800, cafe 864000 and story 2592000. A window of one day (86400) thus holds just system and
// beach. The other items have no date at all.
Items::Items(MDAttributeRegistry& registry)
    : _registry(registry)
{
    // A tagged JPEG with a rating and a palette, modified an hour ago.
    text("beach", "kMDItemFSName", "Beach Day.JPG");
    text("beach", "kMDItemDisplayName", "Beach Day.JPG");
    text("beach", "kMDItemPath", "/home/u/Pictures/Beach Day.JPG");
    text("beach", "kMDItemContentType", "public.jpeg");
    list("beach", "kMDItemContentTypeTree", tree("public.jpeg", kImageTree));
    text("beach", "kMDItemKind", "JPEG image");
    // The same tags stand under both keys here; other items have just one of the two, so a query
    // that reads a single key misses some.
    list("beach", "kXVUserTags", {"Beach", "Family"});
    list("beach", "kMDItemXVUserTags", {"Beach", "Family"});
    // A real number here and an integer on cafe, so rating comparisons meet both number types.
    value("beach", "kMDItemStarRating", MDValue::real(4.0));
    value("beach", "kMDItemContentModificationDate", MDValue::date(kNow - 3600));
    text("beach", "kNembicPalette", "xs.12.7.3.t1700000000b");

    // Composed accents in its name, keywords only (one with an accent), an integer rating.
    text("cafe", "kMDItemFSName", QString::fromUtf8("Caf\u00e9 cr\u00e8me.png"));
    text("cafe", "kMDItemDisplayName", QString::fromUtf8("Caf\u00e9 cr\u00e8me.png"));
    text("cafe", "kMDItemContentType", "public.png");
    list("cafe", "kMDItemContentTypeTree", tree("public.png", kImageTree));
    // Bèach equals the tag Beach on the first item once case and accents are ignored, but it is a
    // keyword: a query on tags alone must not find cafe.
    list("cafe", "kMDItemKeywords", {"Plage", QString::fromUtf8("B\u00e8ach")});
    value("cafe", "kMDItemStarRating", MDValue::integer(2));
    text("cafe", "kMDItemComment", "Dark roast");
    value("cafe", "kMDItemContentModificationDate", MDValue::date(kNow - 10 * 86400));
    text("cafe", "kNembicPalette", "as.5.12.txxxb");

    // An image in a system folder.
    text("system", "kMDItemFSName", "cat.png");
    text("system", "kMDItemDisplayName", "cat.png");
    text("system", "kMDItemPath", "/usr/share/pixmaps/cat.png");
    // Has no kMDItemContentType, so the item is known as an image by its type tree alone.
    list("system", "kMDItemContentTypeTree", tree("public.png", kImageTree));
    text("system", "kMDItemSupportFileType", "MDSystemFile");
    value("system", "kMDItemContentModificationDate", MDValue::date(kNow - 100));

    // Text files, each with a comment or a tag: "cat" only inside words here (and in its folder's name), as a word in story.
    text("notes", "kMDItemFSName", "notes.txt");
    text("notes", "kMDItemDisplayName", "notes.txt");
    text("notes", "kMDItemPath", "/home/u/Documents/cats/notes.txt");
    text("notes", "kMDItemContentType", "public.plain-text");
    list("notes", "kMDItemContentTypeTree", kTextTree);
    text("notes", "kMDItemKind", "Plain Text Document");
    // Each "cat" here sits inside a longer word (Concatenated, bobcats, scatter), so a search for
    // substrings finds it and one for whole words does not.
    text("notes", "kMDItemTextContent", "Concatenated lists, bobcats and a scatter plot");
    text("notes", "kMDItemFinderComment", "Meeting minutes");
    value("notes", "kMDItemContentModificationDate", MDValue::date(kNow - 2 * 86400));

    text("story", "kMDItemFSName", "story.md");
    text("story", "kMDItemDisplayName", "story.md");
    text("story", "kMDItemContentType", "public.plain-text");
    list("story", "kMDItemContentTypeTree", kTextTree);
    // The word stands alone but with a capital, so a lower-case "cat" matches it only when case is
    // ignored.
    text("story", "kMDItemTextContent", "The Cat sat.");
    list("story", "kMDItemXVUserTags", {"Fiction"});
    value("story", "kMDItemContentModificationDate", MDValue::date(kNow - 30 * 86400));

    // A type the system does not know, tags under the old key only, the extension hidden.
    text("bobcat", "kMDItemFSName", "Bobcat photo.tiff");
    text("bobcat", "kMDItemDisplayName", "Bobcat photo");
    text("bobcat", "kMDItemContentType", "dyn.ah62d4rv4gec6dmqk12");
    // Neither public.image nor public.content is in this tree, so a query by type does not take
    // the item for an image, whatever its file name suggests.
    list("bobcat", "kMDItemContentTypeTree", {"dyn.ah62d4rv4gec6dmqk12", "public.data", "public.item"});
    list("bobcat", "kXVUserTags", {"wild cats"});
    value("bobcat", "kMDItemStarRating", MDValue::real(5.0));
    text("bobcat", "kNembicPalette", "xs.3.40.t1b");

    // Tags holding the characters the query builder escapes, and wildcards.
    text("quotes", "kMDItemFSName", "odd.gif");
    list("quotes", "kMDItemContentTypeTree", tree("public.gif", kImageTree));
    // As C++ escapes these, the stored tags hold plain double quotes, a single backslash, and
    // asterisks that are ordinary characters of the value.
    list("quotes", "kXVUserTags", {"say \"cheese\"", "C:\\temp", "50% *off*"});

    // An empty tag list, which counts as no tags.
    text("empty", "kMDItemFSName", "x.bin");
    text("empty", "kMDItemContentType", "public.data");
    // The attribute is set to a list without entries, which is a different state from not being
    // set, as on folder.
    list("empty", "kXVUserTags", {});

    text("folder", "kMDItemFSName", "Pictures");
    text("folder", "kMDItemDisplayName", "Pictures");
    text("folder", "kMDItemContentType", "public.folder");
}

void Items::text(const QString& name, const QString& attribute, const QString& value)
{
    item(name).set(_registry.idFor(attribute), MDValue::text(value));
}

void Items::list(const QString& name, const QString& attribute, const QStringList& values)
{
    item(name).set(_registry.idFor(attribute), MDValue::textList(values));
}

void Items::value(const QString& name, const QString& attribute, MDValue value)
{
    item(name).set(_registry.idFor(attribute), std::move(value));
}

std::set<QString> Items::matching(const QString& query, double now) const
{
    const MDQuery::CompileResult compiled = MDQuery::compile(query, _registry);
    // A text that does not compile gives a set with the error message as its one entry, so a
    // failed comparison shows the reason and cannot pass for a query that matched nothing.
    if (!compiled.ok())
        return {QStringLiteral("<error: %1>").arg(compiled.error.message)};
    std::set<QString> names;
    for (const auto& [name, values] : _items) {
        // The time is passed in and not read from the clock, so relative dates in a query give the
        // same answer on each run.
        if (compiled.query->matches(values, now))
            names.insert(name);
    }
    return names;
}

} // namespace MDQueryFixture
