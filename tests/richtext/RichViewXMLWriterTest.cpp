#include "RichTextSupport.h"
#include "common/RunLengthBmp.h"
#include "platform/imaging/PictureBudget.h"

#include "platform/imaging/Graphic.h"
#include "platform/imaging/ImageList.h"
#include "platform/richview/RVControlItemInfo.h"
#include "platform/richview/RVPrint.h"
#include "platform/richview/RVTableItemInfo.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QTemporaryDir>

using namespace rir;
using rttest::ViewFixture;

namespace {

QString lines(const QByteArray& b) { return QString::fromUtf8(b); }

// The document's element lines without the declaration, joined by "|".
QString body(const QByteArray& bytes)
{
    QStringList l = QString::fromUtf8(bytes).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    l.removeFirst();
    return l.join(u'|');
}

std::unique_ptr<TCustomRVItemInfo> text(const QString& t, int style = 0)
{
    auto it = std::make_unique<TCustomRVItemInfo>(style);
    it->text = t;
    return it;
}

} // namespace

TEST(RichViewXMLWriter, EmptyViewsAndSystemSettings)
{
    ViewFixture f;
    EXPECT_EQ(body(f.save()), "<rvxml>|<document stringtags=\"0\" />|</rvxml>");
    // Changed writer defaults add a `default` element.
    EXPECT_EQ(body(f.save([](TRichViewXML& x) {
                  x.DefaultParaNo = 2;
                  x.DefaultVAlign = rvvaMiddle;
                  x.DefaultBreakWidth = 3;
              })),
              "<rvxml>|<document stringtags=\"0\">|<default parastyleno=\"2\" valign=\"middle\" breakwidth=\"3\" />|"
              "</document>|</rvxml>");
    // Reading such a document adds nothing.
    f.load(lines(f.save()));
    EXPECT_EQ(f.data().itemCount(), 0);

    // With every section: the style sheet and the view settings, no items.
    const QString full = lines(f.save([](TRichViewXML& x) {
        x.SaveStyles = true;
        x.SaveBackground = true;
    }));
    EXPECT_TRUE(full.contains(QStringLiteral("<style inactiveselcolor=\"clHighlight\" inactiveseltextcolor=\"clHighlightText\">")));
    EXPECT_TRUE(full.contains(QStringLiteral("<font size=\"14\" bold=\"1\" name=\"Bold\" />")));
    EXPECT_TRUE(full.contains(QStringLiteral("<font color=\"clBlue\" jump=\"1\" underline=\"1\" name=\"Link\" />")));
    EXPECT_TRUE(full.contains(QStringLiteral("backstyle=\"color\"")));
    EXPECT_TRUE(full.contains(QStringLiteral("leftmargin=\"5\"")));
    EXPECT_FALSE(full.contains(QStringLiteral("<text")));

    // One run in the default styles gives one `text` element without attributes.
    f.data().appendItem(text(QStringLiteral("Hello")));
    EXPECT_EQ(body(f.save()), "<rvxml>|<document stringtags=\"0\">|<text>Hello</text>|</document>|</rvxml>");
}

TEST(RichViewXMLWriter, ItemsAndCommonAttributes)
{
    ViewFixture f;
    auto a = text(QStringLiteral("a < & \u00E9\u03B1"), 1);
    a->hint = QStringLiteral("say \"x>y\" & more\t");
    a->tagNumber = 9;
    a->paraNo = 2;
    a->checkpoint = RVCheckpoint{QStringLiteral("cp"), QString(), 4, false};
    f.data().appendItem(std::move(a));
    auto b = text(QStringLiteral("b"), 2);
    b->continuesLine = true;
    b->paraNo = 2;
    f.data().appendItem(std::move(b));
    auto c = text(QStringLiteral("c"), 3);
    c->lineBreakInPara = true;
    c->pageBreakBefore = true;
    f.data().appendItem(std::move(c));
    auto br = std::make_unique<TRVBreakItemInfo>();
    br->width = 2;
    br->deleteProtect = true;
    f.data().appendItem(std::move(br));
    const QString out = body(f.save());
    EXPECT_EQ(out,
              "<rvxml>|<document stringtags=\"0\">"
              "|<text textstyle=\"Bold\" tagnumber=\"9\" hint=\"say &quot;x&gt;y&quot; &amp; more&#9;\" parastyle=\"Para2\">"
              "a &lt; &amp; &#233;&#945;</text>"
              "|<check tagnumber=\"4\" vis=\"0\">cp</check>"
              "|<text textstyle=\"Link\" br=\"0\">b</text>"
              "|<pagebreak />"
              "|<utext textstyle=\"Uni\" newpara=\"0\">c</utext>"
              "|<break deleteprotect=\"1\" width=\"2\" />"
              "|</document>|</rvxml>");
    // Numbers in place of names without UseStyleNames.
    const QString nums = body(f.save([](TRichViewXML& x) { x.UseStyleNames = false; }));
    EXPECT_TRUE(nums.contains(QStringLiteral("<text textstyleno=\"1\" tagnumber=\"9\"")));
    EXPECT_TRUE(nums.contains(QStringLiteral("parastyleno=\"2\"")));
}

TEST(RichViewXMLWriter, RoundTrip)
{
    ViewFixture f;
    f.view->setStringTags(true);
    f.loadBody(QStringLiteral(
        "<text textstyle=\"Bold\" tag=\"t1\" hint=\"x &gt; y &amp; &quot;q&quot;\" parastyle=\"Para1\">Intro &lt;b&gt; &#8364;</text>"
        "<check tag=\"ck\">point</check>"
        "<text textstyle=\"Link\" br=\"0\" hint=\"link\">click</text>"
        "<text newpara=\"0\">second line</text><pagebreak/><utext textstyle=\"Uni\">&#945;&#946;</utext>"
        "<control textstyle=\"Bold\" valign=\"middle\" vshift=\"30\" vshiftabs=\"1\" spacing=\"3\" data=\"width=80\">ans1</control>"
        "<break width=\"2\" color=\"clRed\"/>"
        "<table rows=\"2\" cols=\"3\" cellpadding=\"5\" color=\"clNone\" cellborderwidth=\"1\" cellborderstyle=\"color\""
        " backstyle=\"tile\" imagefilename=\"bg.png\">"
        "<row><cell colspan=\"2\" color=\"clAqua\" imagefilename=\"c.png\" backstyle=\"center\"><text>merged</text></cell><cell/><cell valign=\"bottom\"><text>c</text></cell></row>"
        "<row valign=\"middle\"><cell width=\"40\"><text>d</text></cell><cell/><cell><text>f</text><check>inner</check></cell></row>"
        "</table><tab textstyle=\"Bold\"/><text br=\"0\">tabbed</text>"),
        [](TRichViewXML& x) {
            x.OnLoadControl = [](TRichViewXML*, QString&, const QString& s) -> QWidget* {
                auto* l = new QLabel(QStringLiteral("ctl"));
                l->setProperty("params", s);
                return l;
            };
        });
    ASSERT_EQ(f.data().itemCount(), 9);
    auto withHandlers = [](TRichViewXML& x) {
        x.OnSaveControl = [](TRichViewXML*, const QString&, QWidget* w) { return w->property("params").toString(); };
        x.OnLoadControl = [](TRichViewXML*, QString&, const QString& s) -> QWidget* {
            auto* l = new QLabel(QStringLiteral("ctl"));
            l->setProperty("params", s);
            return l;
        };
    };
    const QByteArray first = f.save(withHandlers);
    EXPECT_TRUE(first.contains("data=\"width=80\""));
    EXPECT_FALSE(first.contains("class="));
    // A table names its background file before the placement, a cell after it.
    EXPECT_TRUE(first.contains("cellborderstyle=\"color\" cellborderwidth=\"1\" cellpadding=\"5\" color=\"clNone\" "
                               "imagefilename=\"bg.png\" backstyle=\"tile\">"));
    EXPECT_TRUE(first.contains("color=\"clAqua\" backstyle=\"center\" imagefilename=\"c.png\">"));

    ViewFixture g;
    g.view->setStringTags(true);
    g.load(QString::fromUtf8(first), withHandlers);
    ASSERT_EQ(g.data().itemCount(), f.data().itemCount());
    rttest::expectSameItems(f.data(), g.data());
    EXPECT_EQ(g.item(0).hint, "x > y & \"q\"");
    EXPECT_EQ(g.item(0).text, QString::fromUtf16(u"Intro <b> \u20AC"));
    EXPECT_EQ(g.item(3).text, QString::fromUtf16(u"\u03B1\u03B2"));
    auto& ci = static_cast<TRVControlItemInfo&>(g.item(4));
    EXPECT_EQ(ci.vAlign, rvvaMiddle);
    EXPECT_EQ(ci.vShift, 30);
    EXPECT_TRUE(ci.vShiftAbs);
    EXPECT_EQ(ci.spacing, 3);
    EXPECT_EQ(ci.textStyleNo(), 1);
    auto& t = static_cast<TRVTableItemInfo&>(g.item(6));
    EXPECT_EQ(t.cell(0, 0)->colSpan, 2);
    EXPECT_EQ(t.cell(0, 1), nullptr);
    EXPECT_EQ(t.cell(0, 0)->color, clAqua);
    EXPECT_EQ(t.cell(0, 2)->vAlign, RVCellVAlign::Bottom);
    EXPECT_EQ(t.row(1).vAlign, RVCellVAlign::Middle);
    EXPECT_EQ(t.cell(1, 0)->bestWidth, 40);
    EXPECT_EQ(t.cell(1, 2)->item(0)->checkpoint->name, "inner");
    EXPECT_EQ(t.cellPadding, 5);
    EXPECT_EQ(t.color, clNone);
    EXPECT_EQ(t.cellBorderStyle, RVTableBorderStyle::Color);
    // Written again, the text is the same.
    EXPECT_EQ(g.save(withHandlers), first);
}

TEST(RichViewXMLWriter, StyleSheetRoundTrip)
{
    ViewFixture f;
    f.sheet.textStyles[1].charSpacing = 128;
    f.sheet.textStyles[1].vShift = 33;
    f.sheet.textStyles[1].backColor = TColor(0x123456);
    f.sheet.textStyles[2].hoverColor = clRed;
    f.sheet.paraStyles[1].alignment = RVAlignment::Center;
    f.sheet.paraStyles[1].tabs = {{100, RVAlignment::Right, QStringLiteral(".")}, {200, RVAlignment::Left, QString()}};
    f.sheet.paraStyles[2].noWrap = true;
    f.sheet.paraStyles[2].borderStyle = RVBorderStyle::Double;
    RVListStyle ls;
    ls.name = QStringLiteral("Numbers");
    RVListLevel lv;
    lv.type = RVListType::UpperRoman;
    lv.formatStringW = QString::fromUtf16(u"%0:s\u2192");
    lv.fontBold = true;
    ls.levels.push_back(lv);
    f.sheet.listStyles.push_back(ls);
    f.view->settings().leftMargin = 12;
    f.view->settings().rtfDefaultImageFormat = RVRtfImageFormat::Metafile;
    auto withSheet = [](TRichViewXML& x) {
        x.SaveStyles = true;
        x.SaveBackground = true;
    };
    const QByteArray out = f.save(withSheet);
    EXPECT_TRUE(out.contains("charspacing=\"128\""));
    EXPECT_TRUE(out.contains("rtfdefaultimgformat=\"wmf\""));

    ViewFixture g;
    g.load(QString::fromUtf8(out));
    ASSERT_EQ(g.sheet.textStyleCount(), f.sheet.textStyleCount());
    for (int i = 0; i < f.sheet.textStyleCount(); ++i)
        EXPECT_EQ(g.sheet.textStyles[std::size_t(i)], f.sheet.textStyles[std::size_t(i)]) << i;
    ASSERT_EQ(g.sheet.paraStyleCount(), f.sheet.paraStyleCount());
    for (int i = 0; i < f.sheet.paraStyleCount(); ++i)
        EXPECT_EQ(g.sheet.paraStyles[std::size_t(i)], f.sheet.paraStyles[std::size_t(i)]) << i;
    ASSERT_EQ(g.sheet.listStyleCount(), 1);
    EXPECT_TRUE(g.sheet.listStyles[0].sameLook(ls));
    EXPECT_EQ(g.view->settings().leftMargin, 12);
    EXPECT_EQ(g.view->settings().rtfDefaultImageFormat, RVRtfImageFormat::Metafile);

    // Without style names every style reads back with its default name.
    ViewFixture h;
    h.load(QString::fromUtf8(f.save([](TRichViewXML& x) {
        x.SaveStyles = true;
        x.SaveStyleNames = false;
        x.UseStyleNames = false;
    })));
    EXPECT_EQ(h.sheet.textStyles[1].name, "Font Style");
    EXPECT_EQ(h.sheet.paraStyles[1].name, "Paragraph Style");
    EXPECT_EQ(h.sheet.listStyles[0].name, "List Style");

    // A `font` without attributes is a new style.
    ViewFixture k;
    k.load(QStringLiteral("<rvxml><style><font/><para/></style></rvxml>"));
    EXPECT_EQ(k.sheet.textStyles[0], RVTextStyle());
    EXPECT_EQ(k.sheet.textStyles[0].fontName, "Arial");
    EXPECT_EQ(k.sheet.textStyles[0].size, 10);
    EXPECT_EQ(k.sheet.textStyles[0].color, clWindowText);

    // Ignore mode keeps the sheet; merge shares equal styles and adds the others.
    ViewFixture m;
    m.load(QString::fromUtf8(out), [](TRichViewXML& x) { x.StyleLoadingMode = slmIgnore; });
    EXPECT_EQ(m.sheet.textStyles[1].charSpacing, 0);
    m.load(QStringLiteral("<rvxml><style><font name=\"Normal\"/><font name=\"New\" size=\"20\"/><para name=\"Para0\"/></style>"
                          "<document><text textstyleno=\"1\">n</text></document></rvxml>"),
           [](TRichViewXML& x) { x.StyleLoadingMode = slmMerge; });
    EXPECT_EQ(m.sheet.textStyleCount(), 5);
    EXPECT_EQ(m.item(0).styleNo, 4);
    m.load(QStringLiteral("<rvxml><style><font name=\"Other\" size=\"14\" bold=\"1\"/><para/></style>"
                          "<document><text>n</text></document></rvxml>"),
           [](TRichViewXML& x) { x.StyleLoadingMode = slmMap; });
    EXPECT_EQ(m.sheet.textStyleCount(), 5);
    EXPECT_EQ(m.item(1).styleNo, 1);  // closest: the bold 14-point style
}

TEST(RichViewXMLWriter, PrintAndMeta)
{
    ViewFixture f;
    TRVPrint print;
    print.leftMarginMM = 11;
    print.mirrorMargins = true;
    const QByteArray out = f.save([&](TRichViewXML& x) {
        x.RVPrint = &print;
        x.SavePrint = true;
        x.WantTabs = true;
    });
    EXPECT_TRUE(out.contains("\r\n\t<print leftmargin=\"11\" rightmargin=\"20\" topmargin=\"20\" bottommargin=\"20\" "
                             "headermarginy=\"10\" footermarginy=\"10\" mirrormargins=\"1\" previewcorrect=\"1\" printback=\"1\" />"));
    TRVPrint back;
    PictureBudget pictures{25'000'000};
    TRichViewXML x(pictures);
    x.RichView = f.view.get();
    x.RVPrint = &back;
    x.LoadPrint = true;
    x.LoadFromBytes(QByteArray("<rvxml><meta><title>T</title></meta>") + out.mid(out.indexOf("<print")) );
    EXPECT_EQ(back.leftMarginMM, 11);
    EXPECT_TRUE(back.mirrorMargins);
    ASSERT_EQ(x.Meta()->Children.Count(), 1);
    EXPECT_EQ(x.Meta()->Children.Get(0)->Text, "T");
    const QByteArray again = x.SaveToBytes();
    EXPECT_TRUE(again.contains("<rvxml>\r\n<meta>\r\n<title>T</title>\r\n</meta>"));
    // Without a view: the root is checked, the meta element is kept, nothing else is read.
    TRichViewXML none(pictures);
    none.LoadFromBytes("<rvxml><meta><a/></meta></rvxml>");
    EXPECT_EQ(none.Meta()->Children.Count(), 0);
    EXPECT_EQ(body(none.SaveToBytes()), "<rvxml />");
}

TEST(RichViewXMLWriter, BulletsAndHotspots)
{
    ViewFixture f;
    QImage img(8, 6, QImage::Format_RGB32);
    img.fill(Qt::white);
    img.setPixel(3, 3, qRgb(255, 0, 0));
    auto list = std::make_shared<ImageList>(8, 6);
    list->add(img);
    list->add(img.mirrored());
    for (int i = 0; i < 3; ++i) {
        auto b = std::make_unique<TRVBulletItemInfo>();
        b->imageList = list;
        b->imageIndex = 0;
        b->noHtmlImageSize = i == 0;
        f.data().appendItem(std::move(b));
    }
    auto h = std::make_unique<TRVHotspotItemInfo>();
    h->imageList = list;
    h->imageIndex = 0;
    h->hotImageIndex = 1;
    f.data().appendItem(std::move(h));
    const QByteArray out = f.save();
    EXPECT_EQ(out.count("<img>"), 1);  // one `bullets` child for one picture
    EXPECT_EQ(out.count("img=\"0\""), 3);
    EXPECT_TRUE(out.contains("hotimg=\""));
    EXPECT_TRUE(out.contains("<bullet spacing=\"0\" htmlimagesize=\"0\" img=\"0\" />")) << out.constData();

    ViewFixture g;
    g.load(QString::fromUtf8(out));
    ASSERT_EQ(g.data().itemCount(), 4);
    auto& b = static_cast<TRVBulletItemInfo&>(g.item(0));
    ASSERT_TRUE(b.imageList);
    EXPECT_EQ(b.imageList->size(), QSize(8, 6));
    EXPECT_EQ(b.imageList->image(0).pixel(3, 3), qRgb(255, 0, 0));
    EXPECT_EQ(static_cast<TRVBulletItemInfo&>(g.item(2)).imageList, b.imageList);
    EXPECT_FALSE(b.noHtmlImageSize);  // a bullet's `htmlimagesize` is not read back
    auto& hs = static_cast<TRVHotspotItemInfo&>(g.item(3));
    EXPECT_EQ(hs.hotImageIndex, 1);
    EXPECT_EQ(hs.imageList->count(), 2);
}

TEST(RichViewXMLWriter, FileReferencesStayInTheirFolder)
{
    QTemporaryDir dir;
    QTemporaryDir outside;
    QImage img(4, 4, QImage::Format_RGB32);
    img.fill(Qt::green);
    ASSERT_TRUE(img.save(dir.filePath(QStringLiteral("pic.bmp")), "BMP"));
    ASSERT_TRUE(img.save(outside.filePath(QStringLiteral("secret.bmp")), "BMP"));
    ASSERT_TRUE(QFile::link(outside.filePath(QStringLiteral("secret.bmp")), dir.filePath(QStringLiteral("link.bmp"))));
    ASSERT_TRUE(QFile(dir.filePath(QStringLiteral("garbage.png"))).open(QIODevice::WriteOnly));
    const QString base = dir.path() + u'/';
    const QString secret = outside.filePath(QStringLiteral("secret.bmp"));
    const QString up = QStringLiteral("../") + QDir(outside.path()).dirName() + QStringLiteral("/secret.bmp");
    struct Row {
        QString base;
        QString ref;
        QString reason;   // empty: the picture loads
    };
    const Row rows[] = {
        {base, QStringLiteral("pic.bmp"), QString()},
        {QString(), QStringLiteral("pic.bmp"), QStringLiteral("no folder is given to read files from.")},
        {base, secret,
         QStringLiteral("\"%1\" is a path that may leave the folder (only bare file names of the folder are read).").arg(secret)},
        {base, up, QStringLiteral("\"%1\" is a path that may leave the folder (only bare file names of the folder are read).").arg(up)},
        {base, QStringLiteral("link.bmp"), QStringLiteral("\"link.bmp\" is a link that leads out of the folder.")},
        {base, QStringLiteral(".."),
         QStringLiteral("\"..\" is a path that may leave the folder (only bare file names of the folder are read).")},
        {base, QStringLiteral("missing.bmp"),
         QStringLiteral("the file \"%1\" does not exist or cannot be reached.").arg(dir.filePath(QStringLiteral("missing.bmp")))},
        {base, QStringLiteral("garbage.png"), QStringLiteral("TPngImage picture data is not valid.")},
    };
    for (const Row& r : rows) {
        ViewFixture f;
        QStringList lines;
        f.loadBody(QStringLiteral("<image imgsource=\"") + r.ref + QStringLiteral("\">p</image><text>after</text>"), [&](TRichViewXML& x) {
            x.BaseFilePath = r.base;
            x.OnPictureNotShown = [&](const QString& line) { lines << line; };
        });
        // Refused or not, the picture keeps its place and the text after it is read.
        ASSERT_EQ(f.data().itemCount(), 2) << r.ref.toStdString();
        const auto& g = static_cast<TRVGraphicItemInfo&>(f.item(0));
        EXPECT_EQ(g.picture->overBudget(), !r.reason.isEmpty()) << r.ref.toStdString();
        EXPECT_EQ(g.picture->size(), r.reason.isEmpty() ? QSize(4, 4) : Graphic::PlaceholderSize) << r.ref.toStdString();
        EXPECT_EQ(lines, r.reason.isEmpty() ? QStringList()
                                            : QStringList{QStringLiteral("<image imgsource=\"%1\">: the picture is not shown: %2")
                                                              .arg(r.ref, r.reason)})
            << r.ref.toStdString();
    }

    // Writing to files: names come from the item text, cleaned so they stay in the folder.
    ViewFixture w;
    auto pic = std::make_unique<TRVGraphicItemInfo>(rvkind::Picture, Graphic::fromImage(img));
    pic->text = QStringLiteral("../../evil");
    w.data().appendItem(std::move(pic));
    const QByteArray out = w.save([&](TRichViewXML& x) {
        x.BaseFilePath = base;
        x.SaveImgToFiles = true;
    });
    EXPECT_TRUE(out.contains("imgsource=\"evil1.bmp\"")) << out.constData();
    EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("evil1.bmp"))));
    ViewFixture back;
    back.load(QString::fromUtf8(out), [&](TRichViewXML& x) { x.BaseFilePath = base; });
    ASSERT_EQ(back.data().itemCount(), 1);
    EXPECT_EQ(static_cast<TRVGraphicItemInfo&>(back.item(0)).picture->size(), QSize(4, 4));
}

TEST(RichViewXMLWriter, UnknownItemsThroughTheHandler)
{
    ViewFixture f;
    f.data().appendItem(text(QStringLiteral("x = ")));
    auto sym = std::make_unique<TRVRectItemInfo>(rvkind::Symbol);
    sym->text = QStringLiteral("a<b");
    sym->continuesLine = true;
    sym->hint = QStringLiteral("eq");
    f.data().appendItem(std::move(sym));
    // Without a handler the item is not written.
    EXPECT_FALSE(f.save().contains("a&lt;b"));
    const QByteArray out = f.save([](TRichViewXML& x) {
        x.OnUnknownItem = [](TRichViewXML*, TCustomRVData*, int, TCustomRVItemInfo* item, TXMLTag* node) {
            node->Name = QStringLiteral("tdxsym");
            node->Attrs.Add(QStringLiteral("textstyle"), QStringLiteral("Normal"));
            node->Text = item->text;
        };
    });
    EXPECT_TRUE(out.contains("<tdxsym hint=\"eq\" br=\"0\" textstyle=\"Normal\">a&lt;b</tdxsym>")) << out.constData();
}

// A list's picture (a hotspot's, its hot picture, a bullet's) is written back as the bytes it
// was read from: a kilobyte that decodes to millions of pixels stays a kilobyte, and a picture
// the document's budget refused keeps its bytes. Before, each was encoded again from its
// decoded pixels (tens of megabytes for the essay that holds it, at each save) or, refused,
// written as no picture at all.
TEST(RichViewXMLWriter, AListsPictureIsWrittenAsTheBytesItWasReadFrom)
{
    const QString large = QString::fromLatin1(rirtest::runLengthBmp(2000, 2000).toHex().toUpper());
    const QString other = QString::fromLatin1(rirtest::runLengthBmp(2000, 1999).toHex().toUpper());
    const QString refused = QString::fromLatin1(rirtest::runLengthBmp(6000, 6000).toHex().toUpper());
    const struct {
        const char* what;
        QString document;
        QStringList pictures;   // what the written document must hold, byte for byte
    } rows[] = {
        {"a hotspot", QStringLiteral("<rvxml><document><hotspot img=\"%1\"/></document></rvxml>").arg(large), {large}},
        {"a hotspot and its hot picture",
         QStringLiteral("<rvxml><document><hotspot img=\"%1\" hotimg=\"%2\"/></document></rvxml>").arg(large, other),
         {large, other}},
        {"a bullet",
         QStringLiteral("<rvxml><bullets><img>%1</img></bullets><document><bullet img=\"0\"/></document></rvxml>").arg(large),
         {large}},
        {"a hotspot past the document's budget",
         QStringLiteral("<rvxml><document><hotspot img=\"%1\"/></document></rvxml>").arg(refused), {refused}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        ViewFixture f;
        f.load(row.document);
        const QByteArray out = f.save();
        qsizetype held = 0;
        for (const QString& picture : row.pictures) {
            EXPECT_TRUE(out.contains(picture.toLatin1()));
            held += picture.size();
        }
        EXPECT_LT(out.size(), held + 2000);
    }
}
