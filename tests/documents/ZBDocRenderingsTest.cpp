/*
 * Checks the two renderings a document gives of its file, an HTML page and plain text. docWith()
 * writes a file and returns its document, and numberedText() supplies text of an exact length in
 * which each position can be recognised, so the tests can see where a page begins to exist and
 * where it is cut. An optional without a value means the document has no such rendering, as for
 * images.
 */
#include "DocumentsFixture.h"

#include "documents/ZBDoc.h"
#include "documents/ZBDocCache.h"

#include "support/TestSupport.h"

#include <QFile>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace DocumentsTest;

namespace {

// The file is written before the document is asked for. Callers use a new path each time, so no
// document made for earlier contents can answer.
ZBDocRef docWith(const QString& path, const QByteArray& contents)
{
    makeFile(path, contents);
    return ZBDocCache::docAtPath(path);
}

// A text whose characters say where they stand: "<n>" markers every ten characters.
QByteArray numberedText(int characters)
{
    // Each round adds nine padded characters and a space, starting with the current length:
    // "0........ ", then "10....... ". The last marker may overshoot, so left() trims it; for 499
    // the loop reaches 500 and one character is dropped.
    QByteArray text;
    while (text.size() < characters)
        text += QByteArray::number(text.size()).leftJustified(9, '.') + ' ';
    return text.left(characters);
}

} // namespace

TEST(ZBDocRenderings, OnlyHTMLFilesAndLongTextsHaveAPage)
{
    QTemporaryDir dir;
    const QByteArray html = "<html><body><p>Tom &amp; Jerry</p></body></html>\n";
    const std::optional<QByteArray> page = docWith(dir.path() + "/page.html", html)->getHTML();
    ASSERT_TRUE(page.has_value());
    EXPECT_EQ(*page, html) << "an HTML file is sent as it is";

    EXPECT_FALSE(docWith(dir.path() + "/short.txt", numberedText(400))->getHTML().has_value());
    // The limit lies between these two: 499 characters give no page, 500 do.
    EXPECT_FALSE(docWith(dir.path() + "/499.txt", numberedText(499))->getHTML().has_value());
    EXPECT_TRUE(docWith(dir.path() + "/500.txt", numberedText(500))->getHTML().has_value());

    const std::optional<QByteArray> longPage = docWith(dir.path() + "/long.txt", numberedText(30000))->getHTML();
    ASSERT_TRUE(longPage.has_value());
    EXPECT_TRUE(longPage->contains("19990.... ")) << "the last marker of the first 20000 characters";
    EXPECT_FALSE(longPage->contains("20000")) << "nothing after the first 20000 characters";

    // Text is text, even when it looks like markup.
    const std::optional<QByteArray> escaped =
        docWith(dir.path() + "/code.txt", "<script>alert(1)</script> & " + numberedText(600))->getHTML();
    // The 600 characters after the markup bring the file over the length from which a text has a
    // page; their first marker is the 0 expected right behind the escaped part.
    ASSERT_TRUE(escaped.has_value());
    EXPECT_TRUE(escaped->contains("&lt;script&gt;alert(1)&lt;/script&gt; &amp; 0"));
    EXPECT_FALSE(escaped->contains("<script>"));

    makeImage(dir.path() + "/a.png");
    EXPECT_FALSE(ZBDocCache::docAtPath(dir.path() + "/a.png")->getHTML().has_value());
}

TEST(ZBDocRenderings, TextIsReadFromPlainTextHTMLAndPDF)
{
    QTemporaryDir dir;
    EXPECT_EQ(docWith(dir.path() + "/a.txt", "plain\ntext é")->getAttributedString(), QStringLiteral("plain\ntext é"));
    // Style and script contents are dropped, even the <p> inside the script's string. The heading
    // and the paragraph each end with a line break, and named, decimal and hexadecimal entities
    // are all decoded: &#33; is the exclamation mark.
    EXPECT_EQ(docWith(dir.path() + "/b.html", "<html><head><style>p{}</style><script>var x = '<p>';</script></head>"
                                              "<body><h1>Title</h1><p>Tom &amp; Jerry&#33; &#x263A;</p></body></html>")
                  ->getAttributedString(),
              QStringLiteral("Title\nTom & Jerry! \u263A\n"));

    // A U+FEFF written as an entity is a character of the text wherever it stands.
    const struct {
        // 65279 is 0xFEFF in decimal. The rows put the character alone, first and in the middle,
        // because at the start of a text it also serves as a byte order mark and could be
        // swallowed there.
        const char* body;
        QString text;
    } feffRows[] = {
        {"<p>&#xFEFF;</p>", QString(QChar(0xFEFF)) + u'\n'},
        {"<p>&#65279;Red</p>", u"\uFEFFRed\n"_qs},
        {"<p>Re&#xfeff;d</p>", u"Re\uFEFFd\n"_qs},
    };
    for (const auto& row : feffRows) {
        // The row's index in the array gives each case a file of its own.
        const QString name = dir.path() + "/feff" + QString::number(&row - feffRows) + ".html";
        EXPECT_EQ(docWith(name, QByteArray("<html><body>") + row.body + "</body></html>")->getAttributedString(), row.text)
            << row.body;
    }

    const QString pdfPath = dir.path() + "/c.pdf";
    {
        // Leaving the block ends the painter and then the writer, so the PDF is complete before
        // its text is read.
        QPdfWriter writer(pdfPath);
        QPainter painter(&writer);
        QFont font = painter.font();
        font.setPointSize(24);
        painter.setFont(font);
        painter.drawText(QPointF(200, 600), QStringLiteral("Hello PDF"));
    }
    const std::optional<QString> pdfText = ZBDocCache::docAtPath(pdfPath)->getAttributedString();
    ASSERT_TRUE(pdfText.has_value());
    // Only containment is checked, since text taken from a PDF may carry extra spacing or line
    // breaks.
    EXPECT_TRUE(pdfText->contains(QStringLiteral("Hello PDF"))) << pdfText->toStdString();

    makeImage(dir.path() + "/d.png");
    EXPECT_FALSE(ZBDocCache::docAtPath(dir.path() + "/d.png")->getAttributedString().has_value());
}
