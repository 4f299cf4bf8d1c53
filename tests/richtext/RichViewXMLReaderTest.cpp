#include "RichTextSupport.h"

#include "platform/imaging/PictureBudget.h"
#include "platform/richview/RVControlItemInfo.h"
#include "platform/richview/RVTableItemInfo.h"

#include <gtest/gtest.h>

#include <QLabel>

using namespace rir;
using rttest::ViewFixture;

TEST(RichViewXMLReader, RootAndEmptyDocuments)
{
    ViewFixture f;
    f.data().addText(QStringLiteral("a"), 0);
    f.data().addText(QStringLiteral("b"), 0);
    f.data().addText(QStringLiteral("c"), 0);
    f.load(QStringLiteral("<RVXML><Document/></RVXML>"));
    EXPECT_EQ(f.data().itemCount(), 3);
    EXPECT_TRUE(f.view->isFormatted());

    // Names match in any case; without the root element the load fails.
    f.load(QStringLiteral("<RvXmL><DOCUMENT><TEXT>d</TEXT></DOCUMENT></RvXmL>"));
    EXPECT_EQ(f.data().itemCount(), 4);
    try {
        f.load(QStringLiteral("<document><text>x</text></document>"));
        FAIL() << "no error";
    } catch (const ERichViewXMLError& e) {
        EXPECT_EQ(e.message(), "No root element");
    }
    EXPECT_THROW(f.load(QString()), ERichViewXMLError);
    // A root without `document` reads nothing; styles still apply.
    f.load(QStringLiteral("<rvxml><style><font name=\"Only\"/><para/></style></rvxml>"));
    EXPECT_EQ(f.data().itemCount(), 4);
    EXPECT_EQ(f.sheet.textStyleCount(), 1);
    EXPECT_EQ(f.sheet.textStyles[0].name, "Only");
}

TEST(RichViewXMLReader, ParagraphStructureAndAppending)
{
    ViewFixture f;
    f.loadBody(QStringLiteral("<text br=\"0\" parastyleno=\"2\">a</text><text br=\"0\">b</text>"
                              "<text newpara=\"0\">c</text><text parastyle=\"para3\">d</text>"
                              "<text br=\"0\" newpara=\"0\">e</text><break newpara=\"0\"/>"
                              "<text br=\"0\" parastyleno=\"1\">f</text>"));
    ASSERT_EQ(f.data().itemCount(), 7);
    struct Row { bool continues, lineBreak; int para; };
    const Row rows[] = {
        {false, false, 2},  // the first item of a view never continues a line
        {true, false, 2},   // a continuing item takes the paragraph style before it
        {false, true, 0},
        {false, false, 3},  // by name, in any case
        {false, true, 0},   // the later of br and newpara wins
        {false, false, 0},  // a break is never a line break inside a paragraph
        {false, false, 1},  // nor does the item after it continue a line
    };
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(f.item(i).continuesLine, rows[i].continues) << i;
        EXPECT_EQ(f.item(i).lineBreakInPara, rows[i].lineBreak) << i;
        EXPECT_EQ(f.item(i).paraNo, rows[i].para) << i;
    }
    // Appending: a first item with br="0" continues the last line and its paragraph style.
    f.loadBody(QStringLiteral("<text br=\"0\">g</text><text>h</text>"));
    ASSERT_EQ(f.data().itemCount(), 9);
    EXPECT_TRUE(f.item(7).continuesLine);
    EXPECT_EQ(f.item(7).paraNo, 1);
    EXPECT_EQ(f.item(7).text, "g");
    EXPECT_FALSE(f.item(8).continuesLine);
}

TEST(RichViewXMLReader, DefaultsCheckpointsPageBreaksAndTags)
{
    ViewFixture f;
    f.loadBody(QStringLiteral(
        "<default textstyleno=\"1\" valign=\"MIDDLE\" breakwidth=\"3\" breakcolor=\"clRed\"/>"
        "<text tag=\"s\" tagnumber=\"7\" hint=\"h\">a</text><check tagnumber=\"5\" vis=\"0\">cp</check>"
        "<pagebreak/><text textstyle=\"link\">b</text><break/>"
        "<table rows=\"1\" cols=\"1\"><row><cell><default parastyleno=\"3\"/><text>in</text></cell></row></table>"
        "<utext hint=\"uh\">&#945;x</utext><text textstyle=\"nosuch\">c</text><tab textstyle=\"nosuch\"/>"));
    ASSERT_EQ(f.data().itemCount(), 7);
    EXPECT_EQ(f.item(0).styleNo, 1);
    EXPECT_EQ(f.item(0).tagNumber, 7);  // integer tags: `tag` is not read
    EXPECT_TRUE(f.item(0).tag.isEmpty());
    EXPECT_EQ(f.item(0).hint, "h");
    ASSERT_TRUE(f.item(0).checkpoint.has_value());
    EXPECT_EQ(f.item(0).checkpoint->name, "cp");
    EXPECT_EQ(f.item(0).checkpoint->tagNumber, 5);
    EXPECT_FALSE(f.item(0).checkpoint->raiseEvent);
    EXPECT_FALSE(f.item(0).pageBreakBefore);
    EXPECT_TRUE(f.item(1).pageBreakBefore);
    EXPECT_EQ(f.item(1).styleNo, 2);
    auto& br = static_cast<TRVBreakItemInfo&>(f.item(2));
    EXPECT_EQ(br.width, 3);
    EXPECT_EQ(br.color, clRed);
    // The `default` inside the cell changes the defaults of the rest of the document.
    auto& t = static_cast<TRVTableItemInfo&>(f.item(3));
    EXPECT_EQ(t.cell(0, 0)->item(0)->paraNo, 3);
    EXPECT_EQ(t.cell(0, 0)->item(0)->styleNo, 1);
    EXPECT_EQ(f.item(4).paraNo, 3);
    EXPECT_EQ(f.item(4).hint, "uh");
    EXPECT_TRUE(f.item(4).unicode);
    EXPECT_EQ(f.item(4).text, QString::fromUtf16(u"\u03B1x"));
    // A text style name that matches nothing falls back to the default, for tabs too.
    EXPECT_EQ(f.item(5).styleNo, 1);
    EXPECT_EQ(static_cast<TRVTabItemInfo&>(f.item(6)).textStyleNo, 1);

    // String tags: the document switches the view's tag mode.
    ViewFixture g;
    g.load(QStringLiteral("<rvxml><document stringtags=\"1\"><text tag=\"s\" tagnumber=\"7\">a</text>"
                          "<check tag=\"ct\">n</check></document></rvxml>"));
    EXPECT_TRUE(g.view->stringTags());
    EXPECT_EQ(g.item(0).tag, "s");
    EXPECT_EQ(g.item(0).tagNumber, 0);
    EXPECT_EQ(g.item(0).checkpoint->tag, "ct");
    EXPECT_TRUE(g.item(0).checkpoint->raiseEvent);
}

TEST(RichViewXMLReader, Tables)
{
    ViewFixture f;
    f.loadBody(QStringLiteral(
        "<table rows=\"2\" cols=\"2\" color=\"$00BBFFFF\" cellpadding=\"4\" borderstyle=\"COLOR\" editing=\"0\" backstyle=\"Tile\">"
        "<row><cell backstyle=\"center\"><text>only</text></cell><cell backstyle=\"STRETCH\"/></row></table>"
        "<table rows=\"0\" cols=\"2\"><row><cell><text>gone</text></cell></row></table>"
        "<table rows=\"-5\" cols=\"2\"/><table rows=\"100000\" cols=\"100000\"/><table cols=\"3\"/>"
        "<table rows=\"3\" cols=\"3\"><row valign=\"bottom\"><cell colspan=\"2\" rowspan=\"2\" color=\"clYellow\">"
        "<text>big</text></cell><cell>covered</cell><cell><text>r</text></cell></row>"
        "<row><cell/><cell/><cell width=\"50\" valign=\"middle\"/></row><x/></table>"));
    ASSERT_EQ(f.data().itemCount(), 2);
    auto& t = static_cast<TRVTableItemInfo&>(f.item(0));
    EXPECT_EQ(t.rowCount(), 2);
    EXPECT_EQ(t.colCount(), 2);
    EXPECT_EQ(t.cell(0, 0)->itemText(0), "only");
    EXPECT_EQ(t.cell(1, 1)->itemCount(), 0);
    EXPECT_EQ(t.color, TColor(0x00BBFFFF));
    EXPECT_EQ(t.cellPadding, 4);
    EXPECT_EQ(t.borderStyle, RVTableBorderStyle::Color);
    EXPECT_FALSE(t.allowEditing);
    // Background placements are words compared exactly, unlike border styles.
    EXPECT_EQ(t.background.style, RVBackgroundStyle::Color);
    EXPECT_EQ(t.cell(0, 0)->background.style, RVBackgroundStyle::Center);
    EXPECT_EQ(t.cell(0, 1)->background.style, RVBackgroundStyle::Color);

    auto& m = static_cast<TRVTableItemInfo&>(f.item(1));
    TRVTableCellData* big = m.cell(0, 0);
    EXPECT_EQ(big->rowSpan, 2);
    EXPECT_EQ(big->colSpan, 2);
    EXPECT_EQ(big->color, clYellow);
    EXPECT_EQ(m.cell(0, 1), nullptr);  // covered: its content is skipped
    EXPECT_EQ(m.cell(1, 0), nullptr);
    EXPECT_EQ(m.cell(1, 1), nullptr);
    EXPECT_EQ(m.coveringCell(1, 1), big);
    EXPECT_EQ(m.cell(0, 2)->itemText(0), "r");  // cells are numbered by position
    EXPECT_EQ(m.row(0).vAlign, RVCellVAlign::Bottom);
    EXPECT_EQ(m.cell(1, 2)->bestWidth, 50);
    EXPECT_EQ(m.cell(1, 2)->vAlign, RVCellVAlign::Middle);
}

// The cells of a document's tables count together, whichever text holds them: a text read
// again (a step shown again, a printout) takes nothing more, another text adds its own, and
// a table past what is left, or larger than a table may be, is left out with its reason told
// once for its place.
TEST(RichViewXMLReader, TheTablesOfADocumentShareOneAccountOfCells)
{
    ViewFixture f;
    f.pictures = PictureBudget(25'000'000, 1000);
    QStringList told;
    f.pictures.OnRefused = [&](const QString& reason) { told << reason; };
    const auto tables = [&] {
        int n = 0;
        for (int i = 0; i < f.data().itemCount(); ++i)
            n += f.item(i).styleNo == rvkind::Table;
        return n;
    };
    const QString twoTables = QStringLiteral("<table rows=\"20\" cols=\"20\"/><table rows=\"10\" cols=\"30\"/><text>a</text>");
    struct Read {
        QString body;
        int tablesAfter;     // in the view, all reads together
        qint64 cellsAfter;   // in the document's account
        int toldAfter;
    };
    const std::vector<Read> reads = {
        {twoTables, 2, 700, 0},
        // The same text again: nothing more is counted.
        {twoTables, 4, 700, 0},
        // Another text: its first table fits, its second does not.
        {QStringLiteral("<table rows=\"10\" cols=\"20\"/><table rows=\"10\" cols=\"20\"/>"), 5, 900, 1},
        // Read again, the refused table is refused again but told once.
        {QStringLiteral("<table rows=\"10\" cols=\"20\"/><table rows=\"10\" cols=\"20\"/>"), 6, 900, 1},
        // Larger than a table may be: left out, with its reason.
        {QStringLiteral("<table rows=\"400\" cols=\"400\"/><table rows=\"2\" cols=\"2\"/>"), 7, 904, 2},
    };
    for (const Read& read : reads) {
        SCOPED_TRACE(read.body.toStdString());
        f.loadBody(read.body);
        EXPECT_EQ(tables(), read.tablesAfter);
        EXPECT_EQ(f.pictures.usedCells(), read.cellsAfter);
        EXPECT_EQ(told.size(), read.toldAfter) << told.join(u'\n').toStdString();
    }
    ASSERT_EQ(told.size(), 2);
    EXPECT_EQ(told[0], QStringLiteral("A table (10 x 20 cells) is not shown: the tables of a document may have 1000 cells "
                                      "together, and 900 are taken."));
    EXPECT_EQ(told[1], QStringLiteral("A table (400 x 400 cells) is not shown: a table may have at most 1000 rows, 1000 "
                                      "columns and 100000 cells."));
    // A document loaded afresh starts its account again.
    f.pictures.clear();
    f.loadBody(QStringLiteral("<table rows=\"10\" cols=\"20\"/><table rows=\"10\" cols=\"20\"/>"));
    EXPECT_EQ(f.pictures.usedCells(), 400);
}

TEST(RichViewXMLReader, ControlsAndUnknownTags)
{
    ViewFixture f;
    QStringList asked;
    f.loadBody(QStringLiteral("<control textstyle=\"Bold\" valign=\"middle\" vshift=\"-20\" data=\"w=1\">a1</control>"
                              "<control>none</control><text>after</text><control textstyle=\"nosuch\">fb</control>"
                              "<tdxsym hint=\"sh\" br=\"0\">x^2</tdxsym><unknown>skipped</unknown>"),
               [&](TRichViewXML& x) {
                   x.OnLoadControl = [&](TRichViewXML*, QString& name, const QString& s) -> QWidget* {
                       asked << name + u'|' + s;
                       if (name == u"none")
                           return nullptr;
                       name = QStringLiteral("renamed");
                       return new QLabel(QStringLiteral("ctl"));
                   };
                   x.OnUnknownTag = [](TRichViewXML*, TXMLTag* node, TCustomRVData*, int, QString& text,
                                       std::unique_ptr<TCustomRVItemInfo>& item) {
                       if (node->Name != u"tdxsym")
                           return;
                       item = std::make_unique<TRVRectItemInfo>(rvkind::Symbol);
                       text = node->Text;
                   };
               });
    EXPECT_EQ(asked, QStringList({"a1|w=1", "none|", "fb|"}));
    ASSERT_EQ(f.data().itemCount(), 4);
    auto* ci = dynamic_cast<TRVControlItemInfo*>(&f.item(0));
    ASSERT_NE(ci, nullptr);
    EXPECT_EQ(ci->styleNo, rvkind::ProblemControl);
    EXPECT_EQ(ci->text, "renamed");
    EXPECT_EQ(ci->textStyleNo(), 1);
    EXPECT_EQ(ci->vAlign, rvvaMiddle);
    EXPECT_EQ(ci->vShift, -20);
    // The control takes the font of its text style.
    EXPECT_TRUE(ci->control()->font().bold());
    EXPECT_EQ(f.item(1).text, "after");
    // A style name that matches nothing gives -1, and the control the sheet's fallback font.
    auto* fb = dynamic_cast<TRVControlItemInfo*>(&f.item(2));
    ASSERT_NE(fb, nullptr);
    EXPECT_EQ(fb->textStyleNo(), -1);
    EXPECT_EQ(fb->control()->font(), f.sheet.textStyle(0).font());
    EXPECT_EQ(f.item(3).styleNo, rvkind::Symbol);
    EXPECT_EQ(f.item(3).text, "x^2");
    EXPECT_EQ(f.item(3).hint, "sh");
    EXPECT_TRUE(f.item(3).continuesLine);

    // Without a load handler a control needs a registered class.
    ViewFixture g;
    EXPECT_THROW(g.loadBody(QStringLiteral("<control class=\"TNoSuch\" data=\"x\">c</control>")), EClassNotFound);
    rvcontrolclasses::registerClass(QStringLiteral("TTestLabel"), [] { return new QLabel; });
    g.loadBody(QStringLiteral("<control class=\"TTestLabel\" data=\"object c1: TTestLabel&#13;&#10;  Width = 77&#13;&#10;"
                              "  Caption = 'hi'&#13;&#10;end\">c1</control>"
                              "<control class=\"TTestLabel\" data=\"garbage\">c2</control>"));
    ASSERT_EQ(g.data().itemCount(), 1);  // object text that does not convert drops the item
    auto* made = dynamic_cast<TRVControlItemInfo*>(&g.item(0));
    ASSERT_NE(made->control(), nullptr);
    EXPECT_EQ(made->control()->width(), 77);
    EXPECT_EQ(made->control()->property("text").toString(), "hi");
}

TEST(RichViewXMLReader, FailuresKeepWhatWasRead)
{
    struct Row {
        const char* body;
        const char* kind;
    };
    const Row rows[] = {
        {"<text>ok</text><break color=\"notacolor\"/>", "convert"},
        {"<text>ok</text><break width=\"256\"/>", "range"},
        {"<text>ok</text><text parastyleno=\"4\">x</text>", "list"},
        {"<text>ok</text><text textstyleno=\"9\">x</text>", "list"},
        {"<text>ok</text><bullet img=\"abc\"/>", "convert"},
        {"<text>ok</text><bullet img=\"0\"/>", "list"},
        {"<text>ok</text><table rows=\"1\" cols=\"1\"><row/><row/></table>", "list"},
        {"<text>ok</text><table rows=\"1\" cols=\"1\"><row><cell/><cell/></row></table>", "list"},
        {"<text>ok</text><break width=\"-1\"/>", "range"},
    };
    for (const Row& r : rows) {
        ViewFixture f;
        const QString body = QString::fromLatin1(r.body);
        try {
            f.loadBody(body);
            ADD_FAILURE() << "no error for " << r.body;
        } catch (const EConvertError&) {
            EXPECT_STREQ(r.kind, "convert") << r.body;
        } catch (const ERangeError&) {
            EXPECT_STREQ(r.kind, "range") << r.body;
        } catch (const EListError&) {
            EXPECT_STREQ(r.kind, "list") << r.body;
        }
        ASSERT_GE(f.data().itemCount(), 1) << r.body;
        EXPECT_EQ(f.item(0).text, "ok");
    }
    // A check or a pending page break with nothing before it.
    ViewFixture g;
    EXPECT_THROW(g.loadBody(QStringLiteral("<check>c</check>")), EListError);
    EXPECT_THROW(g.loadBody(QStringLiteral("<pagebreak/><unknown/>")), EListError);
    // A break with a paragraph style outside the sheet gets the default; text fails instead.
    g.loadBody(QStringLiteral("<break parastyleno=\"4\"/>"));
    EXPECT_EQ(g.item(0).paraNo, 0);
    // A tab position that is not a number fails in the style section.
    EXPECT_THROW(g.load(QStringLiteral("<rvxml><style><para><tab position=\"x\"/></para></style></rvxml>")),
                 EConvertError);
}

TEST(RichViewXMLReader, BoundsOnHostileInput)
{
    // 100,000 items load and lay out.
    ViewFixture f;
    QString body;
    body.reserve(2'000'000);
    for (int i = 0; i < 100000; ++i)
        body += QStringLiteral("<text br=\"0\">w </text>");
    f.loadBody(body);
    EXPECT_EQ(f.data().itemCount(), 100000);
    EXPECT_GT(f.view->documentHeight(), 1000);

    // A 100,000-deep nesting is a clear error.
    ViewFixture g;
    QString deep = QStringLiteral("<rvxml><document>");
    for (int i = 0; i < 100000; ++i)
        deep += QStringLiteral("<table rows=\"1\" cols=\"1\"><row><cell>");
    EXPECT_THROW(g.load(deep), EXMLTreeError);

    // Many large tables stop at the cell budget.
    ViewFixture h;
    QString many;
    for (int i = 0; i < 12; ++i)
        many += QStringLiteral("<table rows=\"1000\" cols=\"100\"/>");
    EXPECT_THROW(h.loadBody(many), ERichViewXMLError);

    // Nested tables deeper than the layout handles are laid out empty, not recursed into.
    ViewFixture k;
    QString nest;
    for (int i = 0; i < 60; ++i)
        nest += QStringLiteral("<table rows=\"1\" cols=\"1\"><row><cell><text>x</text>");
    for (int i = 0; i < 60; ++i)
        nest += QStringLiteral("</cell></row></table>");
    k.loadBody(nest);
    EXPECT_EQ(k.data().itemCount(), 1);
    EXPECT_GT(k.view->documentHeight(), 0);

    // Huge attribute values.
    ViewFixture m;
    m.loadBody(QStringLiteral("<text hint=\"") + QString(1 << 20, u'h') + QStringLiteral("\">t</text>"));
    EXPECT_EQ(m.item(0).hint.size(), 1 << 20);
}
