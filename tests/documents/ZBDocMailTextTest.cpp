/*
 * Checks how mail is turned into short readable text. The first tests hand header lines and whole
 * messages, as lists of lines, to static functions of ZBDoc and need no files. The last one lays
 * out a mail library in the home folder and goes through ZBDocCache, to see which message an
 * attachment belongs to and which text a message file yields.
 */
#include "DocumentsFixture.h"

#include "documents/ZBDoc.h"
#include "documents/ZBDocCache.h"

#include "support/TestSupport.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace DocumentsTest;

TEST(ZBDocMailText, HeaderLinesAreCleanedUp)
{
    // Bracketed addresses go, but the space before them stays, which gives "Ann Lee ," with a gap.
    // After the second of three addressees the list is cut and ends in dots.
    EXPECT_EQ(ZBDoc::cleanUpEmailAddressString(
                  QStringLiteral("To: Ann Lee <ann@x.org>, Bob <bob@x.org>, Cy Young <cy@x.org>")),
              "To: Ann Lee , Bob ...");
    EXPECT_EQ(ZBDoc::cleanUpEmailAddressString(QStringLiteral("From: Ann <ann@x.org>")), "From: Ann ");
    // Two addressees are not cut, and addresses without brackets are kept. A bracket that never
    // closes leaves its line unchanged.
    EXPECT_EQ(ZBDoc::cleanUpEmailAddressString(QStringLiteral("To: a@x.org, b@x.org")), "To: a@x.org, b@x.org");
    EXPECT_EQ(ZBDoc::cleanUpEmailAddressString(QStringLiteral("To: <a@x.org")), "To: <a@x.org");

    // The cut falls before the hour, so the seconds and the zone go with it. A date without a time
    // stays whole.
    EXPECT_EQ(ZBDoc::cleanUpDateString(QStringLiteral("Date: Mon, 3 Mar 2008 10:22:33 +0100")), "Date: Mon, 3 Mar 2008");
    EXPECT_EQ(ZBDoc::cleanUpDateString(QStringLiteral("Date: 1:2")), "Date: 1:2");   // the colon stands too early
    EXPECT_EQ(ZBDoc::cleanUpDateString(QStringLiteral("Date: today")), "Date: today");
}

TEST(ZBDocMailText, TheTextHasTheHeaderThenTheFirstReadablePart)
{
    // The leading number is no header and leaves no trace, and of the two From lines the later one
    // is shown. Everything from the multi-part notice to the blank line after the first part's own
    // header is skipped, and the next boundary ends the body, so the image data never appears. In
    // the body =92 turns into an apostrophe, while =3D, =20 and the break after "soft=" vanish.
    const QStringList message = QStringLiteral(
        "1234\n"
        "From: Old <old@x.org>\n"
        "Subject: Holiday pictures\n"
        "From: Ann Lee <ann@x.org>\n"
        "Date: Tue, 4 Mar 2008 09:15:00 +0000\n"
        "To: Bob <bob@x.org>, Cy <cy@x.org>, Di <di@x.org>\n"
        "Content-Type: multipart/mixed\n"
        "\n"
        "This is a multi-part message in MIME format.\n"
        "dropped one\n"
        "dropped two\n"
        "--Apple-Mail-1\n"
        "Content-Type: text/plain\n"
        "\n"
        "Hi Bob,\n"
        "it=92s sunny, 3=3D3, soft=\n"
        "wrapped=20line\n"
        "ok\n"
        "See you\n"
        "--Apple-Mail-1\n"
        "Content-Type: image/jpeg\n"
        "\n"
        "/9j/4AAQSkZJRg\n").split(u'\n');
    EXPECT_EQ(ZBDoc::getPlainText(message),
              "From: Ann Lee \n"
              "Subject: Holiday pictures\n"
              "Date: Tue, 4 Mar 2008\n"
              "To: Bob , Cy ...\n\n"
              "Hi Bob,\n"
              "it's sunny, 33, softwrappedline\n"
              "ok\n"
              "See you\n");
}

TEST(ZBDocMailText, BodiesEndAtXMLOrAfter150LinesOrWithTheLines)
{
    // The XML line ends the body and is itself left out, so "b" is missing.
    QStringList message{"Subject: s", "", "a", "<?xml version=\"1.0\"?>", "b"};
    EXPECT_EQ(ZBDoc::getPlainText(message), "Subject: s\na\n");
    message = QStringList{"", "-----boundary", "Content-Type: x"};   // the block never ends
    EXPECT_EQ(ZBDoc::getPlainText(message), "");
    message = QStringList{""};
    for (int i = 0; i < 200; ++i)
        message.append(QString::number(i));
    const QString text = ZBDoc::getPlainText(message);
    EXPECT_EQ(text.count(u'\n'), 151);
    EXPECT_TRUE(text.endsWith(u"\n150\n"));
}

TEST(ZBDocMailText, MessagesOfTheMailLibrary)
{
    const QString mailbox = homePath(QStringLiteral("Library/Mail/V2/IMAP-a/INBOX.mbox"));
    makeFile(mailbox + "/Messages/123.emlx", "Subject: Hello\n\nBody line\n");
    makeFile(mailbox + "/Messages/77.partial.emlx", "Subject: Part\n\n");
    // The folder below Attachments carries the number of the message: 123 leads to 123.emlx, 77 to
    // the partial file, and 55 has no message, which gives a null path.
    makeImage(mailbox + "/Attachments/123/2/photo.jpg");
    makeImage(mailbox + "/Attachments/77/2/p.jpg");
    makeImage(mailbox + "/Attachments/55/2/none.jpg");
    EXPECT_EQ(ZBDocCache::docAtPath(mailbox + "/Attachments/123/2/photo.jpg")->containingDocPath(),
              mailbox + "/Messages/123.emlx");
    EXPECT_EQ(ZBDocCache::docAtPath(mailbox + "/Attachments/77/2/p.jpg")->containingDocPath(),
              mailbox + "/Messages/77.partial.emlx");
    EXPECT_TRUE(ZBDocCache::docAtPath(mailbox + "/Attachments/55/2/none.jpg")->containingDocPath().isNull());
    // The same layout outside the user's mail library is no mail program's.
    const QString elsewhere = homePath(QStringLiteral("Backup/Library/Mail/V2/IMAP-a/INBOX.mbox"));
    makeFile(elsewhere + "/Messages/123.emlx", "Subject: Hello\n\n");
    makeImage(elsewhere + "/Attachments/123/2/photo.jpg");
    EXPECT_TRUE(ZBDocCache::docAtPath(elsewhere + "/Attachments/123/2/photo.jpg")->containingDocPath().isNull());

    const ZBDocRef message = ZBDocCache::docAtPath(mailbox + "/Messages/123.emlx");
    // The file's closing line break leaves an empty last line, which the body keeps.
    EXPECT_EQ(message->emailText(), QStringLiteral("Subject: Hello\nBody line\n\n"));
    EXPECT_EQ(message->getAttributedString(), message->emailText());
    EXPECT_FALSE(message->moveFileToTrash()) << "the mail library's messages stay";
    EXPECT_TRUE(QFile::exists(mailbox + "/Messages/123.emlx"));

    // The mailbox's name decides here: the message's own subject and body are replaced by a fixed
    // line.
    const QString junk = homePath(QStringLiteral("Library/Mail/V2/IMAP-a/Junk E-mail.mbox/Messages/9.emlx"));
    makeFile(junk, "Subject: Buy\n\nNow\n");
    EXPECT_EQ(ZBDocCache::docAtPath(junk)->emailText(), QStringLiteral("\t\tJunk Mail\n"));

    // A Library/Mail folder outside the home folder does not count, and the answer is no text at
    // all rather than an empty one.
    QTemporaryDir dir;
    makeImage(dir.path() + "/Library/Mail/x.jpg");
    EXPECT_FALSE(ZBDocCache::docAtPath(dir.path() + "/Library/Mail/x.jpg")->emailText().has_value());
}
