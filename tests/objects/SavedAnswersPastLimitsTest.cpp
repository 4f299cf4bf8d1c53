// Saved answers past a reader's limits: an equation nested deeper than the equation reader
// reads, an essay of tables nested deeper than the layout draws. Each is refused with its
// reason in the load log, and the saved answer is written back as it was read; tables nested
// too deeply in a step stand as a mark.
#include <gtest/gtest.h>

#include "objects/RIREssay.h"
#include "objects/RIRInputField.h"
#include "platform/richview/CustomRichView.h"
#include "platform/ui/ScriptedUiService.h"
#include "platform/xmldom/XmlDocument.h"
#include "platform/xmldom/XmlParser.h"
#include "problem/RIRLayoutManager.h"
#include "problem/RIRProblem.h"
#include "problem/TDXFramePanel.h"
#include "richtext/RichViewXML.h"

#include <QRegularExpression>
#include <QWidget>

using namespace rir;

namespace {

const char* const TwoAnswers = R"(<rir>
<objects>
 <field name="f" rule="numeric"><solution><expr>2</expr></solution></field>
 <essay name="e"/>
</objects>
<windows><window name="w">
 <step name="s"><rvxml><document><text>Answer </text><control br="0">f</control><control>e</control></document></rvxml></step>
</window></windows>
<layout type="full"><frame window="w"/></layout>
<controller><display step="s"/></controller>
</rir>)";

// `depth` nested 1 x 1 tables around a word, as rich text.
QString nestedTables(int depth)
{
    return QStringLiteral("<table rows=\"1\" cols=\"1\"><row><cell>").repeated(depth) + QStringLiteral("<text>word</text>")
        + QStringLiteral("</cell></row></table>").repeated(depth);
}

// What the `data` element of an object in review data holds: its value and its content.
QString dataOf(const QString& review, const QString& name)
{
    xml::XmlParser parser;
    const std::unique_ptr<xml::XmlDocument> doc = parser.parse(review.toUtf8());
    for (const auto& child : doc->documentElement()->children())
        if (child->isElement() && child->getAttribute(u"name") == name) {
            QString held = child->getAttribute(u"value");
            for (const auto& inner : child->children())
                held += inner->toXml();
            return held;
        }
    return QString();
}

struct Shown {
    ui::ScriptedUiService boxes;
    ui::ScopedUiService scope{boxes};
    QWidget panel;
    TTDXProblem p;

    explicit Shown(const QByteArray& document, const QByteArray& review = QByteArray())
    {
        panel.resize(640, 480);
        panel.show();
        p.HomeworkMode = true;
        p.LoadFromBytes(document);
        if (!review.isEmpty())
            p.LoadReviewDataFromBytes(review);
        p.Display(&panel);
    }
    QString review()
    {
        QString text;
        p.GetReviewDataText(text);
        return text;
    }
    QString frameText() { return p.LayoutManager()->GetFrame(0)->Panel()->View()->RVData().plainText(); }
};

} // namespace

TEST(SavedAnswersPastLimits, AreRefusedWithTheirReasonAndWrittenBackAsRead)
{
    QString nested = QStringLiteral("1");
    for (int i = 0; i < 201; ++i)
        nested = QStringLiteral("@DIV{1;%1}").arg(nested);
    struct Row {
        const char* what;
        const char* object;
        QString data;     // the object's saved data
        const char* said; // the load log's line (a pattern)
    };
    const Row rows[] = {
        {"an equation nested 201 deep", "f", QStringLiteral("<data name=\"f\" value=\"%1\"/>").arg(nested),
         "The saved answer of <f> is not shown \\(Error in expression: .* Expression nested too deeply near column "
         "\\d+\\); it is kept as it was saved\\.$"},
        {"an essay of tables nested 80 deep", "e",
         QStringLiteral("<data name=\"e\"><rvxml><document>%1</document></rvxml></data>").arg(nestedTables(80)),
         "A table \\(1 x 1 cells\\) nested in 32 tables is not shown: tables may be nested 32 deep\\.$"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        Shown s(TwoAnswers, (QStringLiteral("<kvxreviewdata state=\"waitinginput\" step=\"s\">") + r.data
                             + QStringLiteral("</kvxreviewdata>"))
                                .toUtf8());
        const QRegularExpression line(QString::fromUtf8(r.said));
        const QStringList said = s.p.LoadLog().filter(line);
        EXPECT_EQ(said.size(), 1) << s.p.LoadLog().join(u'\n').toStdString();
        const QString object = QString::fromLatin1(r.object);
        const QString saved = dataOf(QStringLiteral("<kvxreviewdata>") + r.data + QStringLiteral("</kvxreviewdata>"), object);
        // Kept when the answers are taken from their boxes (a post, leaving the problem) and
        // when the problem is checked.
        s.p.StoreResponses();
        EXPECT_EQ(dataOf(s.review(), object), saved);
        s.p.CheckAnswer();
        EXPECT_EQ(dataOf(s.review(), object), saved);
        // Shown again (a redisplay), the refusal is not told again.
        s.p.Redisplay(&s.panel);
        EXPECT_EQ(s.p.LoadLog().filter(line).size(), 1);
        EXPECT_EQ(dataOf(s.review(), object), saved);
    }

    // An answer the student writes replaces the saved one.
    Shown s(TwoAnswers, (QStringLiteral("<kvxreviewdata state=\"waitinginput\" step=\"s\"><data name=\"f\" value=\"%1\"/>"
                                        "</kvxreviewdata>")
                             .arg(nested))
                            .toUtf8());
    auto* f = qobject_cast<TTDXInputField*>(s.p.FindObject(QStringLiteral("f")));
    ASSERT_TRUE(f && f->Editor());
    f->Editor()->SetText(QStringLiteral("2"));
    s.p.StoreResponses();
    EXPECT_EQ(dataOf(s.review(), QStringLiteral("f")), QStringLiteral("2"));
}

TEST(SavedAnswersPastLimits, TablesNestedTooDeeplyStandAsAMark)
{
    for (int depth : {32, 33, 80}) {
        SCOPED_TRACE(depth);
        const QByteArray doc = (QStringLiteral("<rir><windows><window name=\"w\"><step name=\"s\"><rvxml><document>")
                                + nestedTables(depth)
                                + QStringLiteral("</document></rvxml></step></window></windows>"
                                                 "<layout type=\"full\"><frame window=\"w\"/></layout>"
                                                 "<controller><display step=\"s\"/></controller></rir>"))
                                   .toUtf8();
        Shown s(doc);
        const QStringList said = s.p.LoadLog().filter(QStringLiteral("tables may be nested 32 deep"));
        if (depth <= 32) {
            EXPECT_TRUE(s.frameText().contains(QStringLiteral("word")));
            EXPECT_TRUE(said.isEmpty());
            continue;
        }
        // The 33rd table and what it holds stand as the mark, once.
        EXPECT_TRUE(s.frameText().contains(TRichViewXML::DeepTableMark)) << s.frameText().toStdString();
        EXPECT_FALSE(s.frameText().contains(QStringLiteral("word")));
        EXPECT_EQ(said.size(), 1) << s.p.LoadLog().join(u'\n').toStdString();
        EXPECT_GT(s.p.LayoutManager()->GetFrame(0)->Panel()->View()->documentHeight(), 20);
    }
}
