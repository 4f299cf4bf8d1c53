// The problem's style sheet: styles a document adds from a base and takes away at the next
// load (also when their base is missing), unique names for writing, and the styles and
// objects that steps imported from an exercise bring along.
#include "DisplayTestSupport.h"

#include "platform/richview/RVStyle.h"
#include "problem/RIRVariable.h"

using namespace rir;
using namespace rirtest;

namespace {

// The host's sheet of these tests: the default one with a paragraph that keeps with the next.
TRVStyle hostSheet()
{
    TRVStyle sheet = TTDXProblem::DefaultStyleSheet();
    RVParaStyle keep;
    keep.name = QStringLiteral("Keep");
    keep.keepWithNext = true;
    keep.alignment = RVAlignment::Right;
    sheet.paraStyles.push_back(keep);
    RVTextStyle ex;
    ex.name = QStringLiteral("EX_Host");
    sheet.textStyles.push_back(ex);
    return sheet;
}

const RVTextStyle* font(const TTDXProblem& p, const char* name)
{
    const int i = p.StyleSheet()->findTextStyle(QString::fromUtf8(name));
    return i < 0 ? nullptr : &p.StyleSheet()->textStyles[size_t(i)];
}

const RVParaStyle* para(const TTDXProblem& p, const char* name)
{
    const int i = p.StyleSheet()->findParaStyle(QString::fromUtf8(name));
    return i < 0 ? nullptr : &p.StyleSheet()->paraStyles[size_t(i)];
}

} // namespace

TEST(StyleSheet, StylesSectionAddsStylesFromTheirBase)
{
    TTDXProblem p;
    p.SetStyleSheet(hostSheet());
    const int hostTexts = p.StyleSheet()->textStyleCount();
    p.LoadFromBytes(QByteArrayLiteral(R"(<rir><styles>
        <font base="normal" name="Big" size="20" bold="yes" color="clRed" charset="SYMBOL_CHARSET"/>
        <font base="Bold" name="NotBold" bold="no"/><font base="Bold" name="StillBold" italic="1"/>
        <font base="nonesuch" name="Orphan" underline="1"/><other/>
        <para base="Keep" name="Tabs"><tab position="10"/><tab position="20" align="right"/>
          <tab position="30" align="CENTER" leader="."/></para>
        <para base="Keep" name="Centred" align="center" borderstyle="double" nowrap="1"/>
      </styles></rir>)"));
    // The host's "EX_" style went at the load; four styles came.
    EXPECT_FALSE(font(p, "EX_Host"));
    EXPECT_EQ(p.StyleSheet()->textStyleCount(), hostTexts - 1 + 4);

    const RVTextStyle* big = font(p, "Big");
    ASSERT_TRUE(big);
    EXPECT_EQ(big->size, 20);
    EXPECT_TRUE(big->bold);
    EXPECT_EQ(big->color, clRed);
    EXPECT_EQ(big->charset, rvcharset::Symbol);
    EXPECT_EQ(big->fontName, font(p, "Normal")->fontName);
    EXPECT_FALSE(big->standard);
    EXPECT_FALSE(font(p, "NotBold")->bold);
    EXPECT_TRUE(font(p, "StillBold")->bold && font(p, "StillBold")->italic);
    // A style whose base is missing keeps the platform's defaults, and is still the document's.
    const RVTextStyle* orphan = font(p, "Orphan");
    ASSERT_TRUE(orphan);
    EXPECT_TRUE(orphan->underline);
    EXPECT_EQ(orphan->size, RVTextStyle().size);
    EXPECT_FALSE(orphan->standard);

    const RVParaStyle* tabs = para(p, "Tabs");
    ASSERT_TRUE(tabs);
    EXPECT_EQ(tabs->alignment, RVAlignment::Right);
    EXPECT_FALSE(tabs->keepWithNext); // absent switches it off, whatever the base had
    ASSERT_EQ(tabs->tabs.size(), 3u);
    EXPECT_EQ(tabs->tabs[1].position, 20);
    EXPECT_EQ(tabs->tabs[1].align, RVAlignment::Right);
    EXPECT_EQ(tabs->tabs[2].align, RVAlignment::Center);
    EXPECT_EQ(tabs->tabs[2].leader, QStringLiteral("."));
    const RVParaStyle* centred = para(p, "Centred");
    EXPECT_EQ(centred->alignment, RVAlignment::Center);
    EXPECT_EQ(centred->borderStyle, RVBorderStyle::Double);
    EXPECT_TRUE(centred->noWrap);

    // The next load takes every document style away, the one without a base too.
    p.LoadFromBytes(QByteArrayLiteral("<rir/>"));
    EXPECT_FALSE(font(p, "Big"));
    EXPECT_FALSE(font(p, "Orphan"));
    EXPECT_FALSE(para(p, "Tabs"));
    EXPECT_TRUE(para(p, "Keep"));
    EXPECT_EQ(p.StyleSheet()->textStyleCount(), hostTexts - 1);

    // A second styles section replaces the first; a tab position that is not a number fails
    // the load.
    p.LoadFromBytes(QByteArrayLiteral(R"(<rir><styles><font name="A"/></styles><styles><font name="B"/></styles></rir>)"));
    EXPECT_FALSE(font(p, "A"));
    EXPECT_TRUE(font(p, "B"));
    EXPECT_THROW(p.LoadFromBytes(QByteArrayLiteral(R"(<rir><styles><para><tab position="x"/></para></styles></rir>)")),
                 Exception);
}

TEST(StyleSheet, NonStandardNamesAreMadeUnique)
{
    TTDXProblem p;
    p.LoadFromBytes(QByteArrayLiteral(R"(<rir><styles>
        <font base="Normal" name="Normal"/><font base="Normal" name="Normal"/><font base="Normal" name="Normal.7"/>
        <font base="Bold" name="Heading"/><para name="Normal"/><para name="Other"/></styles></rir>)"));
    p.MakeStyleNamesUnique(nullptr);
    QStringList names;
    for (const RVTextStyle& s : p.StyleSheet()->textStyles)
        if (!s.standard)
            names << s.name;
    // Named after the first text style: the first free "Normal.n" (style 0 holds "Normal").
    EXPECT_EQ(names, (QStringList{QStringLiteral("Normal.1"), QStringLiteral("Normal.2"), QStringLiteral("Normal.7"),
                                  QStringLiteral("Normal.3")}));
    QStringList paras;
    for (const RVParaStyle& s : p.StyleSheet()->paraStyles)
        if (!s.standard)
            paras << s.name;
    EXPECT_EQ(paras, (QStringList{QStringLiteral("Normal.1"), QStringLiteral("Normal.2")}));
}

TEST(StyleSheet, ImportedStepsBringTheirStylesAndObjects)
{
    TTDXProblem exercise;
    exercise.LoadFromBytes(QByteArrayLiteral(R"(<rir><styles><font base="Normal" name="Fancy" italic="1"/></styles>
        <objects><var name="v" type="int"><constraint><limits><limit type="ge">4</limit><limit type="le">4</limit></limits></constraint></var></objects>
        <windows><window name="w"><step name="s1"><rvxml><document><text textstyle="Fancy">hi</text><control br="0">v</control>
        </document></rvxml></step></window></windows></rir>)"));
    TTDXProblem guided;
    guided.LoadFromBytes(QByteArrayLiteral(R"(<rir><meta name="problemtype" value="guided"/>
        <windows><window name="w"><step name="s1" import="1"/><step name="s2" import="1"/><step name="own"/></window></windows></rir>)"));
    guided.Import(&exercise);

    const QString text = guided.FindStep(QStringLiteral("s1"))->Text();
    EXPECT_TRUE(text.contains(QStringLiteral("textstyle=\"EX_Fancy\""))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral(">v_EX_1</control>"))) << text.toStdString();
    TTDXNamedObject* copy = guided.FindObject(QStringLiteral("v_EX_1"));
    ASSERT_TRUE(copy);
    EXPECT_TRUE(copy->Common);
    EXPECT_EQ(copy->SourceName, QStringLiteral("v"));
    const RVTextStyle* fancy = font(guided, "EX_Fancy");
    ASSERT_TRUE(fancy);
    EXPECT_TRUE(fancy->italic);
    ASSERT_EQ(guided.Log().size(), 1);
    EXPECT_TRUE(guided.Log()[0].endsWith(QStringLiteral("\tCould not find step <s2> in exercise to import into GS")));
    EXPECT_EQ(guided.ObjectManager()->Exercise, nullptr);

    // The imported text shows in the guided problem with its style; the next load takes the
    // imported styles away.
    ui::ScriptedUiService boxes;
    ui::ScopedUiService scope(boxes);
    TCustomRichView view;
    view.setStyle(guided.StyleSheet());
    guided.XMLToRichView(&view, text);
    ASSERT_GE(view.itemCount(), 1);
    EXPECT_EQ(view.RVData().item(0)->styleNo, guided.StyleSheet()->findTextStyle(u"EX_Fancy"));
    guided.LoadFromBytes(QByteArrayLiteral("<rir/>"));
    EXPECT_FALSE(font(guided, "EX_Fancy"));
}

TEST(StyleSheet, NamesMatchByAsciiCaseOnly)
{
    // Full Unicode case folding would take "émphasis" for "Émphasis" and the Kelvin sign for
    // "k"; the system's names fold ASCII letters only.
    TTDXProblem p;
    p.LoadFromBytes(QString::fromUtf8(R"(<rir><styles>
        <font base="Normal" name="Émphasis" italic="1"/><font base="émphasis" name="Plain"/>
        <font base="Normal" name="Kind" bold="1"/><font base="&#x212A;IND" name="Other"/>
        <font base="KIND" name="Bolder"/></styles></rir>)").toUtf8());
    ASSERT_TRUE(font(p, "Plain"));
    EXPECT_FALSE(font(p, "Plain")->italic);
    EXPECT_FALSE(font(p, "Other")->bold);
    EXPECT_TRUE(font(p, "Bolder")->bold);
    EXPECT_FALSE(font(p, "émphasis"));
    EXPECT_TRUE(font(p, "ÉMPHASIS"));
}
