// The layout section and its frames: reading and writing, the seven arrangements with the
// top frame growing with its text, scroll bars, print widths, the frame highlight, nonsense
// sizes, and the text helpers of rich-text XML.
#include "DisplayTestSupport.h"
#include "platform/imaging/PictureBudget.h"

#include "platform/xmldom/XmlDocument.h"
#include "richtext/RichViewXML.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QScrollBar>

using namespace rir;
using namespace rirtest;

namespace {

QString lines(int n)
{
    QString body;
    for (int i = 0; i < n; ++i)
        body += QStringLiteral("<text>line %1</text>").arg(i);
    return body;
}

// A problem of three windows, each with one step of the given number of lines.
QString threeWindows(const QString& type, int topLines, const QString& frameAttrs = QString(), int frames = 3)
{
    QString doc = QStringLiteral("<rir><windows>");
    const int n[3] = {topLines, 2, 2};
    for (int w = 0; w < 3; ++w)
        doc += QStringLiteral("<window name=\"w%1\">%2</window>").arg(w).arg(step(QStringLiteral("s%1").arg(w), lines(n[w])));
    doc += QStringLiteral("</windows><layout type=\"%1\">").arg(type);
    for (int f = 0; f < frames; ++f)
        doc += QStringLiteral("<frame window=\"w%1\"%2/>").arg(f).arg(f == 2 ? frameAttrs : QString());
    doc += QStringLiteral("</layout><controller><display step=\"s0\"/><display step=\"s1\"/><display step=\"s2\"/></controller></rir>");
    return doc;
}

} // namespace

TEST(LayoutManager, ReadsAndWritesTheLayoutSection)
{
    Shown s;
    s.load(QStringLiteral(R"(<rir><layout type="SplitBottom"><frame window="a" x="5" y="6" height="7" width="150%" minlines="3"/>
        <frame window="b"/><other/></layout><windows><window name="a"/><window name="b"/></windows></rir>)"));
    TTDXLayoutManager* lm = s.p.LayoutManager();
    EXPECT_EQ(lm->LayoutType, ltSplitBottom);
    ASSERT_EQ(lm->FrameCount(), 2);
    const TTDXFrame* f = lm->GetFrame(0);
    EXPECT_EQ(f->X, 5);
    EXPECT_EQ(f->Y, 6);
    EXPECT_EQ(f->Height, 7);
    EXPECT_EQ(f->Width, 150);
    EXPECT_EQ(f->MinLines, 3);
    // A layout section before the windows section finds its windows.
    EXPECT_TRUE(lm->GetFrame(0)->GetWindow());
    EXPECT_TRUE(s.p.LoadLog().isEmpty()) << s.p.LoadLog().join(u'\n').toStdString();

    xml::XmlDocument doc(QStringLiteral("layout"));
    lm->WriteXML(*doc.documentElement());
    EXPECT_EQ(doc.documentElement()->toXml(),
              QStringLiteral(R"(<layout type="splitbottom"><frame window="a" minlines="3" width="150"/><frame window="b"/></layout>)"));

    // No type, or an unknown one, is topbottom; names are matched in any case.
    for (const char* type : {"", "nonsense", "TopBottom"}) {
        Shown t;
        t.load(QStringLiteral("<rir><layout type=\"%1\"/></rir>").arg(QString::fromUtf8(type)));
        EXPECT_EQ(t.p.LayoutManager()->LayoutType, ltTopBottom) << type;
    }
    // A frame naming no window, or an element that is not a window, is reported once.
    Shown m;
    m.load(QStringLiteral(R"(<rir><windows><window name="w"><step name="s"><rvxml/></step></window></windows>
        <layout><frame window="s"/><frame window="none"/></layout><controller><display step="s"/></controller></rir>)"));
    EXPECT_EQ(m.p.LoadLog(), (QStringList{QStringLiteral("[Warning] Window <s> referenced in layout section does not exist."),
                                          QStringLiteral("[Warning] Window <none> referenced in layout section does not exist.")}));
}

TEST(LayoutManager, ArrangementsPlaceTheFrames)
{
    // Display panel 600 x 400: CW = CCW = 600, CH = 400, w = (600 - 30) div 2 = 285.
    struct Row {
        const char* type;
        int frames;
        // expected bounds per frame; a height of -1 means "content height of frame 0 (+4)"
        QList<QRect> bounds;
    };
    const QList<Row> rows = {
        {"full", 3, {QRect(10, 0, 580, 400)}},
        {"leftright", 2, {QRect(10, 0, 285, 400), QRect(305, 0, 285, 400)}},
        {"topbottom", 1, {QRect(10, 0, 580, 400)}},
        {"leftright", 1, {QRect(10, 0, 580, 400)}},
    };
    for (const Row& r : rows) {
        Shown s;
        s.load(threeWindows(QString::fromUtf8(r.type), 2, QString(), r.frames));
        s.display();
        for (int i = 0; i < r.bounds.size(); ++i)
            EXPECT_EQ(s.frame(i)->geometry(), r.bounds[i]) << r.type << " frame " << i;
    }

    // Arrangements with a top frame sized to its text.
    const auto check = [](const char* type, const QString& attrs, auto expect) {
        Shown s;
        s.load(threeWindows(QString::fromUtf8(type), 2, attrs));
        s.display();
        expect(s);
    };
    check("topbottom", QString(), [](Shown& s) {
        const int h = s.frame(0)->GetContentHeight();
        EXPECT_EQ(s.frame(0)->geometry(), QRect(10, 0, 580, h));
        EXPECT_EQ(s.frame(1)->geometry(), QRect(10, h + 10, 580, 400 - h - 10));
    });
    check("splittop", QString(), [](Shown& s) {
        const int h = std::max(s.frame(0)->GetContentHeight(), s.frame(1)->GetContentHeight());
        EXPECT_EQ(s.frame(0)->geometry(), QRect(10, 0, 285, h));
        EXPECT_EQ(s.frame(1)->geometry(), QRect(305, 0, 285, h));
        EXPECT_EQ(s.frame(2)->geometry(), QRect(10, h + 10, 580, 400 - h - 10));
    });
    check("splitleft", QString(), [](Shown& s) {
        const int h = s.frame(0)->GetContentHeight();
        EXPECT_EQ(s.frame(0)->geometry(), QRect(10, 0, 285, h));
        EXPECT_EQ(s.frame(2)->geometry(), QRect(10, h + 10, 285, 400 - h - 10));
        EXPECT_EQ(s.frame(1)->geometry(), QRect(305, 0, 285, 400));
    });
    check("splitright", QString(), [](Shown& s) {
        const int h = s.frame(1)->GetContentHeight();
        EXPECT_EQ(s.frame(0)->geometry(), QRect(10, 0, 285, 400));
        EXPECT_EQ(s.frame(1)->geometry(), QRect(305, 0, 285, h));
        EXPECT_EQ(s.frame(2)->geometry(), QRect(305, h + 10, 285, 400 - h - 10));
    });
    // A frame width of 150% in splitbottom: frame 2 is 150 pixels wide.
    check("splitbottom", QStringLiteral(" width=\"150%\""), [](Shown& s) {
        const int h = s.frame(0)->GetContentHeight();
        EXPECT_EQ(s.frame(0)->geometry(), QRect(10, 0, 580, h));
        EXPECT_EQ(s.frame(1)->geometry(), QRect(10, h + 10, 420, 400 - h - 10));
        EXPECT_EQ(s.frame(2)->geometry(), QRect(440, h + 10, 150, 400 - h - 10));
    });

    // splittop with two frames is topbottom.
    Shown a, b;
    a.load(threeWindows(QStringLiteral("splittop"), 2, QString(), 2));
    b.load(threeWindows(QStringLiteral("topbottom"), 2, QString(), 2));
    a.display();
    b.display();
    EXPECT_EQ(a.frame(0)->geometry(), b.frame(0)->geometry());
    EXPECT_EQ(a.frame(1)->geometry(), b.frame(1)->geometry());
}

TEST(LayoutManager, TheTopFrameStopsWhereTheFrameBelowKeepsItsLines)
{
    Shown s;
    s.load(threeWindows(QStringLiteral("topbottom"), 60, QString(), 2));
    s.display();
    TTDXLayoutManager* lm = s.p.LayoutManager();
    const int h = 400 - 20 - lm->GetFrame(1)->MinHeight(lm->LineHeight);
    EXPECT_EQ(lm->GetFrame(1)->MinHeight(lm->LineHeight), 6 * lm->LineHeight - 2);
    EXPECT_EQ(s.frame(0)->height(), h);
    EXPECT_EQ(s.frame(1)->geometry(), QRect(10, h + 10, 580, 400 - h - 10));
    // The long text scrolls; the short one does not.
    EXPECT_TRUE(s.frame(0)->VScrollBarShown());
    EXPECT_FALSE(s.frame(1)->VScrollBarShown());
    EXPECT_EQ(s.view(0)->verticalScrollBar()->singleStep(), 10);
    EXPECT_EQ(s.view(1)->verticalScrollBar()->singleStep(), 1);

    // A resize hides every scroll bar, and they come back where the text does not fit.
    s.panel.resize(600, 1600);
    s.p.UpdateLayout();
    EXPECT_FALSE(s.frame(0)->VScrollBarShown());
    s.panel.resize(600, 300);
    s.p.UpdateLayout();
    EXPECT_TRUE(s.frame(0)->VScrollBarShown());
}

TEST(LayoutManager, TheTopFramesFollowTheirTextAtEachLayout)
{
    // Lines long enough to wrap, so that the text's height depends on the frame's width.
    QString wrapping;
    for (int i = 0; i < 4; ++i)
        wrapping += QStringLiteral("<text>%1 words of a line that wraps in a narrow frame</text>").arg(i);
    const QString more = QStringLiteral("<rvxml><document>") + wrapping + QStringLiteral("</document></rvxml>");
    for (const char* type : {"topbottom", "splittop", "splitleft", "splitbottom"}) {
        SCOPED_TRACE(type);
        Shown s;
        s.load(threeWindows(QString::fromUtf8(type), 2));
        s.display();
        // The top frame of each arrangement, and the frame below it.
        const int below = QByteArray(type) == "topbottom" ? 1 : 2;
        const auto topHeight = [&] {
            const int h = s.frame(0)->GetContentHeight();
            return QByteArray(type) == "splittop" ? std::max(h, s.frame(1)->GetContentHeight()) : h;
        };
        const auto follows = [&](const char* when) {
            SCOPED_TRACE(when);
            const int h = topHeight();
            EXPECT_EQ(s.frame(0)->height(), h);
            EXPECT_EQ(s.frame(below)->y(), h + 10);
            EXPECT_EQ(s.frame(below)->height(), s.panel.height() - h - 10);
        };
        follows("shown");
        const int shown = s.frame(0)->height();
        // Text added at the same width: the frame grows to it, and shrinks when it goes.
        s.frame(0)->Mark = s.view(0)->itemCount();
        s.frame(0)->AppendText(more, nlNextLine);
        s.p.UpdateLayout();
        follows("grown");
        EXPECT_GT(s.frame(0)->height(), shown);
        s.frame(0)->DeleteFromMark();
        s.p.UpdateLayout();
        follows("shrunk");
        EXPECT_EQ(s.frame(0)->height(), shown);
        // A narrower panel: the text is measured again at the frame's new width.
        s.frame(0)->AppendText(more, nlNextLine);
        s.p.UpdateLayout();
        const int wide = s.frame(0)->height();
        s.panel.resize(300, 400);
        s.p.UpdateLayout();
        follows("narrowed");
        EXPECT_GT(s.frame(0)->height(), wide);
    }
}

TEST(LayoutManager, AppendingScrollsToTheNewTextExceptInTestMode)
{
    for (bool testMode : {false, true}) {
        Shown s(QSize(600, 200));
        s.load(problemDoc({{QStringLiteral("w"), step(QStringLiteral("a"), lines(40))
                                                     + step(QStringLiteral("b"), QStringLiteral("<text>last</text>"))}},
                          {QStringLiteral("w")}, {QStringLiteral("a"), QStringLiteral("b")}, QString(),
                          QStringLiteral("full")));
        s.p.TestMode = testMode;
        s.display(); // while initialising nothing scrolls
        EXPECT_EQ(s.view(0)->vScrollPos(), 0);
        // Two pieces in one go: the view scrolls once the queued events are handled, to the last.
        const QString more = QStringLiteral("<rvxml><document><text>more</text></document></rvxml>");
        s.frame(0)->AppendText(more, nlNextLine);
        const int mark = s.frame(0)->AppendText(more, nlNextLine);
        QCoreApplication::processEvents();
        if (testMode)
            EXPECT_EQ(s.view(0)->vScrollPos(), 0);
        else
            EXPECT_EQ(s.view(0)->vScrollPos(), std::min(s.view(0)->itemTop(mark), s.view(0)->verticalScrollBar()->maximum()));
        EXPECT_GT(s.view(0)->itemTop(mark), 0);
    }
    // A text whose view settings ask to scroll to the end shows its end, not its top.
    Shown s(QSize(600, 200));
    s.load(problemDoc({{QStringLiteral("w"), step(QStringLiteral("a"), lines(40))}}, {QStringLiteral("w")},
                      {QStringLiteral("a")}, QString(), QStringLiteral("full")));
    s.display();
    const int mark = s.frame(0)->AppendText(
        QStringLiteral("<rvxml><document scrolltoend=\"1\">") + lines(20) + QStringLiteral("</document></rvxml>"),
        nlNextLine);
    QCoreApplication::processEvents();
    QScrollBar* bar = s.view(0)->verticalScrollBar();
    EXPECT_LT(s.view(0)->itemTop(mark), bar->maximum());
    EXPECT_EQ(s.view(0)->vScrollPos(), bar->maximum());
}

TEST(LayoutManager, NonsenseSizesDoNotBreakTheLayout)
{
    const char* frames[] = {
        R"(<frame window="w0" minlines="2147483647"/><frame window="w1" minlines="-5"/><frame window="w2" width="-40"/>)",
        R"(<frame window="w0"/><frame window="w1" minlines="99999999"/><frame window="w2" width="2147483647"/>)",
        R"(<frame window="w0" width="$7FFFFFFF%"/><frame window="w1"/><frame window="w2" minlines="x" width="nonsense"/>)",
    };
    for (const QString& type : TTDXLayoutManager::LayoutNames())
        for (const char* f : frames)
            for (QSize size : {QSize(600, 400), QSize(0, 0), QSize(15, 7)}) {
                Shown s(size);
                QString doc = threeWindows(type, 3);
                doc.replace(QRegularExpression(QStringLiteral("<layout type=\"[a-z]+\">.*</layout>")),
                            QStringLiteral("<layout type=\"%1\">%2</layout>").arg(type, QString::fromUtf8(f)));
                s.load(doc);
                s.display();
                EXPECT_EQ(s.p.State(), psComplete);
                for (int i = 0; i < 3; ++i) {
                    const QRect g = s.frame(i)->geometry();
                    EXPECT_GE(g.width(), 0);
                    EXPECT_GE(g.height(), 0);
                    EXPECT_LE(g.height(), std::max(size.height(), 400));
                }
            }
}

TEST(LayoutManager, PrintWidthsAndHighlight)
{
    struct Row {
        const char* type;
        int frames;
        const char* widthAttr;
        std::vector<int> widths; // of w0, w1, w2, and of a window in no frame
    };
    const Row rows[] = {
        {"full", 3, "", {538, 0, 0, 0}},
        {"topbottom", 2, "", {538, 538, 0, 0}},
        {"leftright", 2, "", {264, 264, 0, 0}},
        {"splittop", 3, "", {264, 264, 538, 0}},
        // Fewer frames than the type arranges: the widths of the arrangement the screen falls
        // back to, so no frame is left off the paper.
        {"topbottom", 1, "", {538, 0, 0, 0}},
        {"leftright", 1, "", {538, 0, 0, 0}},
        {"splittop", 2, "", {538, 538, 0, 0}},
        {"splitbottom", 2, " width=\"200\"", {538, 538, 0, 0}},
        {"splitleft", 1, "", {538, 0, 0, 0}},
        {"splitleft", 3, "", {264, 264, 264, 0}},
        {"splitright", 3, "", {264, 264, 264, 0}},
        {"splitbottom", 3, "", {538, 264, 264, 0}},
        {"splitbottom", 3, " width=\"200\"", {538, 328, 200, 0}},
    };
    for (const Row& r : rows) {
        Shown s;
        s.load(threeWindows(QString::fromUtf8(r.type), 2, QString::fromUtf8(r.widthAttr), r.frames));
        for (int w = 0; w < 4; ++w)
            EXPECT_EQ(s.p.LayoutManager()->GetPrintWidth(QStringLiteral("W%1").arg(w)), r.widths[size_t(w)])
                << r.type << r.widthAttr << " window " << w;
    }

    Shown s;
    s.load(threeWindows(QStringLiteral("splittop"), 2));
    s.display();
    QWidget* inFrame1 = new QWidget(s.view(1)->viewport());
    TTDXLayoutManager* lm = s.p.LayoutManager();
    lm->HighlightFrames(inFrame1);
    EXPECT_EQ(s.frame(0)->BorderColor(), s.p.InActiveBorderColor);
    EXPECT_EQ(s.frame(1)->BorderColor(), s.p.ActiveBorderColor);
    EXPECT_EQ(lm->FindFrameHolding(inFrame1), lm->GetFrame(1));
    s.p.ShowInactiveBorder = false;
    lm->HighlightFrames(nullptr);
    EXPECT_EQ(s.frame(1)->BorderColor(), s.frame(1)->PanelColor());
}

TEST(LayoutManager, TextHelpersEscapeForRichTextXML)
{
    EXPECT_EQ(TextToRVXML(QStringLiteral("a\r\nb")), QStringLiteral("a</text><text>b"));
    EXPECT_EQ(TextToRVXML(QStringLiteral("x < 3 & y > 2")), QStringLiteral("x &lt; 3 &amp; y &gt; 2"));
    EXPECT_EQ(TextToRVXML(QString::fromUtf8("\xCE\xB1\t")), QStringLiteral("&#945;&#9;"));
    EXPECT_EQ(RVXMLAttr(QStringLiteral("say \"<hi>\" & go")), QStringLiteral("say &quot;&lt;hi&gt;&quot; &amp; go"));

    // Texts made into elements read back as they were, whatever they hold.
    const QString nasty = QStringLiteral("x < 3 & \"A & B\" </text><break/>");
    TCustomRichView view;
    PictureBudget pictures{25'000'000};
    TRichViewXML rvxml(pictures);
    rvxml.RichView = &view;
    rvxml.LoadFromBytes((QStringLiteral("<rvxml><document>") + RVXMLTextElement(nasty, QStringLiteral("Bold"))
                         + RVXMLTextElement(QStringLiteral("one\r\ntwo")) + QStringLiteral("</document></rvxml>"))
                            .toUtf8());
    ASSERT_EQ(view.itemCount(), 3);
    EXPECT_EQ(view.RVData().item(0)->text, nasty);
    EXPECT_EQ(view.RVData().item(1)->text, QStringLiteral("one"));
    EXPECT_EQ(view.RVData().item(2)->text, QStringLiteral("two"));
    EXPECT_TRUE(view.RVData().item(2)->lineBreakInPara);

    TRVStyle sheet;
    sheet.textStyles.push_back(RVTextStyle());
    sheet.textStyles.back().name = QStringLiteral("Second");
    EXPECT_EQ(FindTextStyle(sheet, QStringLiteral("SECOND")), 1);
    EXPECT_EQ(FindTextStyle(sheet, QStringLiteral("none")), -1);
}
