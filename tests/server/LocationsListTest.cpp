/*
 * Builds small folder trees under the test home once per suite, starts a server on them, and
 * checks its answers to the locationsList and fileTypesList commands. A search state is turned
 * into query text, sent as one request, and the finished reply is taken apart by category and item
 * title. Item urls are parsed back into states and compared by folder, tag and type, so the text
 * form of a url hardly matters. Files and tags have to exist before the server starts, and the
 * waits after that let the index catch up. The tests share this tree and add no files of their
 * own.
 */
#include "ServerTestSupport.h"

#include "documents/DocumentsFixture.h"
#include "filetypes/ZBFileTypeGroupManager.h"
#include "foundation/ClientCodes.h"
#include "locations/ZBSearchFolders.h"
#include "search/SearchStateFixture.h"
#include "server/ZBServer.h"
#include "server/ZBServerLists.h"
#include "xelvar/Xelvar.h"

#include <QDir>
#include <QUrl>

#include <gtest/gtest.h>

// The locations and file-type lists through the running server: folders on disk found by the index's
// folder search, results counted per folder, file types gathered for this program (one item per
// type) and for a phone (under the file-type groups), each item's url read back as a state.

namespace {

using namespace DocumentsTest;
using namespace ServerTest;

QString percent(const QString& text)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(text));
}

// Walks the phone's file-type groups and returns the first with this display name, or null when
// there is none, so a caller has to check the result before using it.
ZBFileTypeGroupRef builtInGroup(const char* name)
{
    for (const ZBFileTypeGroupRef& group : ZBFileTypeGroupManager::instance().fileTypeGroupsArrayForType(kIPhoneClient)) {
        if (group->displayName() == QLatin1String(name))
            return group;
    }
    return nullptr;
}

// Places/: a.png {sea}, b.jpg {sea}, Sub/d.png {sea}, Sub/Deeper/e.png; folders Alpine, Map/Lapland,
// Écluse, Quote"d, Tools.app. Types/: shore1.png, shore2.jpg, shore3.txt, shore4.pdf.
class LocationsListTest : public SearchStateTest {
protected:
    // Runs once for all tests of the suite. The steps depend on their order: preferences, files
    // and tags first, then the server, then the waits for what the index has to know.
    static void SetUpTestSuite()
    {
        UserDefaults::standardUserDefaults().registerDefaults(ZBServer::defaultServerPrefs());
        makeImage(homePath("Places/a.png"));
        makeImage(homePath("Places/b.jpg"));
        makeImage(homePath("Places/Sub/d.png"));
        makeImage(homePath("Places/Sub/Deeper/e.png"));
        // mkpath also makes the missing parents, so Map appears as a folder although only
        // Map/Lapland is named. The names go through UTF-8 because of the accented É.
        for (const char* folder : {"Alpine", "Map/Lapland", "Écluse", "Quote\"d", "Tools.app"})
            ASSERT_TRUE(QDir().mkpath(homePath(QString("Places/") + QString::fromUtf8(folder))));
        // An empty result means the tags were set. Places/Sub/Deeper/e.png gets no tag, which is
        // why a search for sea finds three files in Places but only one below Sub.
        for (const char* file : {"Places/a.png", "Places/b.jpg", "Places/Sub/d.png"})
            ASSERT_FALSE(Xelvar::setUserTags(QStringList{"sea"}, homePath(file)).has_value());
        makeImage(homePath("Types/shore1.png"));
        makeImage(homePath("Types/shore2.jpg"));
        makeFile(homePath("Types/shore3.txt"), "words");
        makeFile(homePath("Types/shore4.pdf"), "%PDF-1.4 not really");
        ASSERT_TRUE(startServer(homePath("Types/shore4.pdf")));
        // Every folder the filter looks for: a server started earlier takes them in any order.
        for (const char* folder : {"Alpine", "Map/Lapland", "Écluse", "Quote\"d"})
            ASSERT_TRUE(waitUntilIndexed(homePath(QString("Places/") + QString::fromUtf8(folder))));
        // The tags too, when the server ran before these files were made.
        const QVariantMap sea = resultsOnceSeen(stateArg(places()->searchStateByAddingTag("sea")),
                                                [](const QVariantMap& reply) { return reply.value("numberOfResults").toLongLong() == 3; });
        // The wait hands back a reply and not whether its condition was met, so the count is
        // checked again before any test relies on it.
        ASSERT_EQ(sea.value("numberOfResults").toLongLong(), 3);
    }

    // Sends one list command and returns the finished reply. The parts are joined without
    // separators, so extra arguments in more must end with their own "&", as in "filter=a&". The
    // client prefix decides the form of the reply: the default is this program, "/ip" a phone.
    static QVariantMap list(const char* command, const ZBSearchStateRef& search, const QString& more = QString(),
                            const QString& client = "/vq")
    {
        return finishedReply(QString("cmd=%1&").arg(command) + stateArg(search) + more, client);
    }
    static ZBSearchStateRef places() { return state(folderArg("Places")); }
    // Index searches find images only; a list of files holds any type.
    static ZBSearchStateRef shoreSearch()
    {
        QStringList files;
        for (const char* name : {"shore1.png", "shore2.jpg", "shore3.txt", "shore4.pdf"})
            files.append(homePath(QString("Types/") + name));
        // Starting from a blank state, no folder or tag narrows the four files, so the counts in
        // an unfiltered reply add up to four: for a phone two images, one PDF and one other.
        return blank()->searchStateWithNewFileList(files);
    }
};

TEST_F(LocationsListTest, AFolderListsItsSubFoldersAndTheWayUp)
{
    const QVariantMap reply = list("locationsList", places()->searchStateByAddingTag("sea"));
    EXPECT_EQ(reply.value("tabName").toString(), "locationsList");
    EXPECT_EQ(reply.value("mainCategoryID").toString(), "s_tag_nav");
    EXPECT_EQ(reply.value("locationPath").toString(), homePath("Places"));
    EXPECT_EQ(reply.value("sectionSummary").toString(), "Folders");
    // For an ordinary folder the key is absent; it is not sent with a "no" value.
    EXPECT_FALSE(reply.contains("isHomeLocation"));
    EXPECT_TRUE(itemsOf(reply, "s_nav_Other").isEmpty()) << "only the home location offers other places";
    EXPECT_EQ(stateOf(reply.value("computerURL"))->constraintFolders(), QStringList{"kMDQueryScopeComputer"});
    const QString templateURL = reply.value("templateURL").toString();
    // Checked on the raw text, because a state read back would hide a placeholder that had been
    // percent-encoded. The tag has to survive in the template as well, so that filling in a path
    // keeps the rest of the search.
    EXPECT_TRUE(templateURL.contains("xxx_path_xxx")) << "the client replaces the placeholder literally";
    EXPECT_EQ(stateOf(templateURL)->constraintFolders(), QStringList{"xxx_path_xxx"});
    EXPECT_EQ(stateOf(templateURL)->searchTags(), QStringList{"sea"});

    // Kept in the given order: the way up first, then the folders as listed.
    const QVariantList items = itemsOf(reply, "s_tag_nav");
    ASSERT_FALSE(items.isEmpty());
    // The first item stands for the current folder and counts all its results: a.png, b.jpg and
    // Sub/d.png make 3. Its url leads to the parent folder, here the home folder, which is why it
    // is marked as removing.
    const QVariantMap up = items.first().toMap();
    EXPECT_EQ(up.value("title").toString(), "Places");
    EXPECT_EQ(up.value("filePath").toString(), homePath("Places"));
    EXPECT_EQ(up.value("count").toString(), "3");
    EXPECT_EQ(up.value("clickRemoves").toString(), "yes");
    EXPECT_EQ(up.value("url"), reply.value("upURL"));
    EXPECT_EQ(stateOf(up.value("url"))->constraintFolders(), QStringList{QDir::homePath()});

    // Skips the way up and sorts the rest, so the server's own folder order is not tested. The
    // sort goes by character code, which puts É after S. Map is listed but Lapland is not, since
    // only direct subfolders appear without a filter.
    QStringList folders = titlesOf(reply, "s_tag_nav").mid(1);
    folders.sort();
    EXPECT_EQ(folders, (QStringList{"Alpine", "Map", "Quote\"d", "Sub", "Écluse"})) << "no application folder";
    const QVariantMap sub = itemTitled(reply, "s_tag_nav", "Sub");
    EXPECT_EQ(sub.value("filePath").toString(), homePath("Places/Sub"));
    EXPECT_EQ(sub.value("count").toString(), "1") << "Sub/d.png of the three results";
    EXPECT_FALSE(sub.contains("clickRemoves"));
    // Going into a subfolder replaces the folder and keeps the tag.
    const ZBSearchStateRef inSub = stateOf(sub.value("url"));
    EXPECT_EQ(inSub->constraintFolders(), QStringList{homePath("Places/Sub")});
    EXPECT_EQ(inSub->searchTags(), QStringList{"sea"});
    // A folder without results is still listed, with the text "0" and not an empty count.
    EXPECT_EQ(itemTitled(reply, "s_tag_nav", "Alpine").value("count").toString(), "0");
}

TEST_F(LocationsListTest, TheHomeLocationOffersOtherPlaces)
{
    // The added "&" closes the last argument of the home folder's url before it is parsed as a
    // state.
    const QVariantMap reply = list("locationsList", state(ZBSearchFolders::instance().homeFolderURL() + "&"));
    EXPECT_EQ(reply.value("isHomeLocation").toString(), "YES");
    EXPECT_EQ(titlesOf(reply, "s_nav_Other"), (QStringList{"Computer", "Network"}));
    const QVariantMap computer = itemTitled(reply, "s_nav_Other", "Computer");
    EXPECT_EQ(computer.value("iURL").toString(), "/bq/di/namedImage/NSComputer");
    // Other places carry no count. A missing key also reads as an empty string, so this accepts
    // either form.
    EXPECT_EQ(computer.value("count").toString(), "");
    EXPECT_EQ(stateOf(computer.value("url"))->constraintFolders(), QStringList{"kMDQueryScopeComputer"});
    EXPECT_EQ(stateOf(itemTitled(reply, "s_nav_Other", "Network").value("url"))->constraintFolders(),
              QStringList{"kMDQueryScopeNetwork"});
    EXPECT_TRUE(titlesOf(reply, "s_tag_nav").contains("Places"));
}

TEST_F(LocationsListTest, TheFilterSearchesFolderNamesBelowTheLocation)
{
    struct Case {
        const char* what;
        QString filter;
        QStringList folders;
    };
    // The first two cases differ in how the filter matches: "a" finds Alpine but not Map or
    // Lapland, which merely contain the letter, while "apl" finds Lapland from its second letter
    // on, two levels below Places. The quote and backslash cases would break or widen the index
    // query if the filter were put into it unescaped.
    const Case cases[] = {
        {"one letter begins the name", "a", {"Alpine"}},
        {"a longer filter occurs in the name, at any depth", "apl", {"Lapland"}},
        {"case and accents are ignored", "ECL", {"Écluse"}},
        {"a quote is part of the name, not of the query", "e\"d", {"Quote\"d"}},
        {"a backslash cannot end the quoted value", "e\\", {}},
        {"nothing matches", "zzz", {}},
    };
    for (const Case& c : cases) {
        const QVariantMap reply = list("locationsList", places(), "filter=" + percent(c.filter) + "&");
        // A filtered reply still starts with the way up, so that item is cut off before the found
        // folders are compared.
        QStringList folders = titlesOf(reply, "s_tag_nav").mid(1);
        folders.sort();
        EXPECT_EQ(folders, c.folders) << c.what;
    }

    // Called directly, the search returns full paths where the reply shows titles. The optional is
    // asserted first because the next line dereferences it.
    const std::optional<QStringList> found = ZBServerLists::foldersMatching("lap", {homePath("Places")});
    ASSERT_TRUE(found);
    EXPECT_EQ(*found, QStringList{homePath("Places/Map/Lapland")});
    // This comparison holds only if the optional contains an empty list. A search that gave no
    // value at all would fail here, so finding nothing and having no answer stay distinct.
    EXPECT_EQ(ZBServerLists::foldersMatching("alpine", {homePath("Types")}), QStringList{}) << "only within the scope";
}

TEST_F(LocationsListTest, FileTypesOneByOneForThisProgram)
{
    const QVariantMap reply = list("fileTypesList", shoreSearch());
    EXPECT_EQ(reply.value("tabName").toString(), "fileTypesList");
    EXPECT_EQ(reply.value("mainCategoryID").toString(), "s_tag_ft");
    EXPECT_EQ(reply.value("sectionSummary").toString(), "");
    // One file of each type gives four items, in title order.
    EXPECT_EQ(titlesOf(reply, "s_tag_ft"), (QStringList{"JPEG", "PDF", "PNG", "Text"}));
    const QVariantMap png = itemTitled(reply, "s_tag_ft", "PNG");
    EXPECT_EQ(png.value("count").toString(), "1");
    EXPECT_EQ(png.value("iURL").toString(), "di/icon/ft/public.png");
    EXPECT_FALSE(png.contains("clickRemoves"));
    // Choosing a type adds it to the search and leaves the file list in place.
    const ZBSearchStateRef pngOnly = stateOf(png.value("url"));
    EXPECT_EQ(pngOnly->fileUTIs(), QStringList{"public.png"});
    EXPECT_TRUE(pngOnly->isFileListSearch());

    // Sends the state from the PNG item's url back, as a click would. The chosen type then appears
    // twice, under the selected items and still in the type list, and both urls take it away
    // again.
    const QVariantMap chosen = list("fileTypesList", pngOnly);
    EXPECT_EQ(chosen.value("sectionSummary").toString(), "PNG");
    EXPECT_TRUE(stateOf(chosen.value("clearSection"))->fileUTIs().isEmpty());
    const QVariantMap selected = itemTitled(chosen, "s_selected", "PNG");
    EXPECT_EQ(selected.value("count").toString(), "x");
    EXPECT_EQ(selected.value("clickRemoves").toString(), "yes");
    EXPECT_TRUE(stateOf(selected.value("url"))->fileUTIs().isEmpty());
    const QVariantMap listed = itemTitled(chosen, "s_tag_ft", "PNG");
    EXPECT_EQ(listed.value("clickRemoves").toString(), "yes");
    EXPECT_TRUE(stateOf(listed.value("url"))->fileUTIs().isEmpty());

    // A folder listing offers no type of its own to this program, only the types chosen.
    const QVariantMap listing = list("fileTypesList", places()->searchStateWithNewFinderListing(true, false)
                                                          ->searchStateWithNewUTIs(
                                                              ZBTagName::arrayOfUTIsToZBTagNames({"public.png"})));
    // Places holds PNG and JPEG files, yet none is offered as a type. PNG shows up as selected
    // because it is part of the state that was sent, so it can still be removed.
    EXPECT_TRUE(itemsOf(listing, "s_tag_ft").isEmpty());
    EXPECT_EQ(titlesOf(listing, "s_selected"), QStringList{"PNG"});
}

TEST_F(LocationsListTest, FileTypesUnderGroupsForAPhone)
{
    const ZBFileTypeGroupRef images = builtInGroup("Images");
    const ZBFileTypeGroupRef pdfs = builtInGroup("PDF");
    ASSERT_TRUE(images && pdfs);
    // The state keeps a group's condition as metadata under this key: "x" for expanded, "c" for
    // collapsed.
    const QString imagesKey = images->expansionKeyForGroup();

    const QVariantMap reply = list("fileTypesList", shoreSearch(), QString(), "/ip");
    // The PNG and the JPEG are gathered into Images, the PDF has its own group, and the text file
    // belongs to no group here and falls under Other Types.
    EXPECT_EQ(titlesOf(reply, "s_tag_ft"), (QStringList{"Images", "Other Types", "PDF"}));
    const QVariantMap group = itemTitled(reply, "s_tag_ft", "Images");
    EXPECT_EQ(group.value("count").toString(), "2");
    EXPECT_EQ(group.value("iURL").toString(), "di/icon/ft/tree_public.image");
    EXPECT_FALSE(group.contains("clickRemoves"));
    // One click on the group does two things: it chooses the whole group through its tree type and
    // marks it as expanded.
    const ZBSearchStateRef expanded = stateOf(group.value("url"));
    EXPECT_EQ(expanded->fileUTIs(), QStringList{"tree_public.image"});
    EXPECT_EQ(expanded->metaDataItem(imagesKey), "x");
    const QVariantMap other = itemTitled(reply, "s_tag_ft", "Other Types");
    EXPECT_EQ(other.value("count").toString(), "1") << "the text file";
    EXPECT_TRUE(stateOf(other.value("url"))->fileUTIs().isEmpty());

    // Expanded: the group's types one by one.
    const QVariantMap oneByOne =
        list("fileTypesList", shoreSearch()->searchStateWithNewMetaData("x", imagesKey), QString(), "/ip");
    // Images gives way to JPEG and PNG, which are sorted in among the other titles instead of
    // standing together.
    EXPECT_EQ(titlesOf(oneByOne, "s_tag_ft"), (QStringList{"JPEG", "Other Types", "PDF", "PNG"}));
    EXPECT_EQ(stateOf(itemTitled(oneByOne, "s_tag_ft", "JPEG").value("url"))->fileUTIs(), QStringList{"public.jpeg"});

    // Collapsed, a group of one plain type removes it; a tree group opens instead.
    const ZBSearchStateRef pdfOnly = shoreSearch()
                                         ->searchStateWithNewUTIs(ZBTagName::arrayOfUTIsToZBTagNames({"com.adobe.pdf"}))
                                         ->searchStateWithNewMetaData("c", pdfs->expansionKeyForGroup());
    const QVariantMap collapsed = list("fileTypesList", pdfOnly, QString(), "/ip");
    const QVariantMap pdf = itemTitled(collapsed, "s_tag_ft", "PDF");
    EXPECT_EQ(pdf.value("count").toString(), "1");
    EXPECT_EQ(pdf.value("clickRemoves").toString(), "yes");
    EXPECT_TRUE(stateOf(pdf.value("url"))->fileUTIs().isEmpty());
    const QVariantMap tree = list("fileTypesList", shoreSearch()->searchStateWithNewMetaData("c", imagesKey), QString(), "/ip");
    // Images was sent as "c" and its url turns that into "x", while the collapsed PDF group above
    // had its chosen type removed.
    EXPECT_EQ(stateOf(itemTitled(tree, "s_tag_ft", "Images").value("url"))->metaDataItem(imagesKey), "x");

    // A whole group chosen is one selected item that takes the group away.
    const QVariantMap chosen = list("fileTypesList", expanded, QString(), "/ip");
    EXPECT_EQ(chosen.value("sectionSummary").toString(), "Images");
    const QVariantMap selected = itemTitled(chosen, "s_selected", "Images");
    EXPECT_EQ(selected.value("clickRemoves").toString(), "yes");
    EXPECT_TRUE(stateOf(selected.value("url"))->fileUTIs().isEmpty());

    // A folder listing offers every switched-on group, collapsed.
    const QVariantMap listing =
        list("fileTypesList", places()->searchStateWithNewFinderListing(true, false), QString(), "/ip");
    const QStringList groups = titlesOf(listing, "s_tag_ft");
    EXPECT_TRUE(groups.contains("Images") && groups.contains("PDF"));
    EXPECT_FALSE(groups.contains("JPEG")) << "a switched-off group";
    // Picking a group from a folder listing stores "c", whereas the same group among search
    // results stores "x".
    const ZBSearchStateRef pick = stateOf(itemTitled(listing, "s_tag_ft", "Images").value("url"));
    EXPECT_EQ(pick->fileUTIs(), QStringList{"tree_public.image"});
    EXPECT_EQ(pick->metaDataItem(imagesKey), "c");
}

// A folder of 250 folders.
class WideFolderTest : public SearchStateTest {
protected:
    // Makes f000 to f249, the number padded with zeros to three digits. 250 folders exceed both
    // limits tested below, the 199 listed and the 200 found.
    static void SetUpTestSuite()
    {
        for (int i = 0; i < 250; ++i)
            ASSERT_TRUE(QDir().mkpath(homePath(QString("Wide/f%1").arg(i, 3, 10, QChar('0')))));
        ASSERT_TRUE(startServer(homePath("Wide/f249")));
    }
};

TEST_F(WideFolderTest, ListsOneFewerThanTwoHundredFolders)
{
    const QVariantMap reply = finishedReply("cmd=locationsList&" + folderArg("Wide"));
    EXPECT_EQ(titlesOf(reply, "s_tag_nav").size(), 1 + 199) << "the way up and 199 folders";
    // Every name begins with "f", so the one-letter filter matches all 250 and only the limit
    // decides how many come back. The filtered list then shows 199 of them after the way up, just
    // like the unfiltered one.
    const std::optional<QStringList> found = ZBServerLists::foldersMatching("f", {homePath("Wide")});
    ASSERT_TRUE(found);
    EXPECT_EQ(found->size(), 200) << "the folder search stops at 200";
    const QVariantMap filtered = finishedReply("cmd=locationsList&" + folderArg("Wide") + "filter=f&");
    EXPECT_EQ(titlesOf(filtered, "s_tag_nav").size(), 1 + 199);
}

} // namespace
