// The equation answer field: its element, its checks under the answer rules, its answer
// display, its properties, its review data and its editor's look and keys.
#include <gtest/gtest.h>

#include "equation/FormResponseHint.h"
#include "objects/RIRInputField.h"
#include "platform/richview/CustomRichView.h"
#include "platform/richview/RVControlItemInfo.h"
#include "platform/Exception.h"
#include "platform/xmldom/XmlDocument.h"
#include "platform/xmldom/XmlNode.h"
#include "platform/xmldom/XmlParser.h"
#include "AnswerObjectTestSupport.h"
#include "common/ShownControls.h"
#include "equation/LinearSyntaxSupport.h"
#include "problem/CheckingTestSupport.h"

#include <QAccessible>
#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QRegularExpression>
#include <QTest>
#include <functional>
#include <memory>
#include <ostream>

using namespace rir;

namespace {

class InputField : public rirtest::CheckingFixture {
protected:
    void SetUp() override
    {
        problem.LoadFromBytes(QByteArrayLiteral("<rir><objects>"
                                                "<var name=\"n\" type=\"int\" value=\"6\"><constraint><limits>"
                                                "<limit type=\"ge\">6</limit><limit type=\"le\">6</limit>"
                                                "</limits></constraint></var>"
                                                "<var name=\"cost\" type=\"int\" format=\"$#.00\"><constraint><limits>"
                                                "<limit type=\"ge\">5</limit><limit type=\"le\">5</limit>"
                                                "</limits></constraint></var>"
                                                "</objects><windows><window name=\"w\">"
                                                "<step name=\"s1\"><rvxml><document><text>one</text></document></rvxml></step>"
                                                "<step name=\"s2\"><rvxml><document><text>two</text></document></rvxml></step>"
                                                "</window></windows></rir>"));
        problem.Display(nullptr);
    }
    TTDXInputField* make(const QString& xml) { return rirtest::makeAnswerObject<TTDXInputField>(problem, QStringLiteral("f"), xml); }
    static QString written(TTDXInputField& o) { return rirtest::writtenElement(o, QStringLiteral("field")); }
    // Checks the typed answer in an editor of the field.
    TTDXCheckStatus check(TTDXInputField* f, const QString& typed, QString* message = nullptr)
    {
        auto* editor = qobject_cast<TTDXEqEditorField*>(f->CreateControlFor(nullptr, {}, QString()));
        int shift = 0;
        f->InitControl(nullptr, editor, shift);
        if (!typed.isEmpty())
            editor->SetText(typed);
        TTDXControlInfo info(editor, f, problem.CurrentStep(), QString(), 0, 0);
        const TTDXCheckStatus status = f->CheckAnswer(info);
        if (message)
            *message = info.CheckMessage;
        return status;
    }
    // The editor of a new field whose answer is 5, shown on `host`.
    TTDXEqEditorField* shownEditor(QWidget& host, TTDXInputField*& field)
    {
        host.resize(300, 100);
        host.show();
        field = make(QStringLiteral("<field><solution><expr>5</expr></solution></field>"));
        auto* editor = qobject_cast<TTDXEqEditorField*>(field->CreateControlFor(nullptr, {}, QString()));
        editor->setParent(&host);
        editor->show();
        return editor;
    }
};

} // namespace

TEST_F(InputField, ReadsAndWritesItsAttributesInOrder)
{
    struct Case {
        const char* in;
        const char* out;
    };
    const Case cases[] = {
        {R"(<field/>)", R"(<field format="" rule="anyform"/>)"},
        {R"(<field rule="NUMERIC" tol="0.1" enforceformatting="yes" format="#.0" maxtries="2" points="3"
                   commanumber="Required" allsolutions="1" orderedpairs="on" nofunc="true" ignorecase="no"
                   ignorespaces="0" dispans="  x+1 " extra="kept out"/>)",
         R"(<field points="3" format="#.0" maxtries="2" tol="0.1" enforceformatting="1" rule="numeric" )"
         R"(commanumber="required" allsolutions="1" orderedpairs="1" nofunc="1" ignorecase="no" ignorespaces="no" )"
         R"(dispans="x+1"/>)"},
        // Unknown names give the defaults; every msgwrong is kept, also an empty one.
        {R"(<field rule="bogus" commanumber="sometimes" maxtries="0"><msgwrong/><solution><expr>1</expr></solution>)"
         R"(<msgright/></field>)",
         R"(<field format="" rule="anyform"><solution><expr>1</expr></solution>)"
         R"(<msgwrong cw="70" ch="0"/></field>)"},
    };
    for (const Case& c : cases) {
        TTDXInputField* f = make(QString::fromUtf8(c.in));
        EXPECT_EQ(written(*f), QString::fromUtf8(c.out)) << c.in;
    }
    TTDXInputField* f = make(QStringLiteral("<field rule=\"text\"/>"));
    EXPECT_EQ(f->AnswerRuleIndex(), 3);
    EXPECT_TRUE(f->IgnoreCase && f->IgnoreSpaces);
}

TEST_F(InputField, ChecksTheTypedAnswer)
{
    struct Case {
        const char* field;
        const char* typed;
        TTDXCheckStatus status;
        bool message; // a check message is given
    };
    const Case cases[] = {
        {R"(<field><solution><expr>2*~n</expr></solution></field>)", "12", csCorrect, false},
        {R"(<field><solution><expr>2*~n</expr></solution></field>)", "6+6", csCorrect, false},
        {R"(<field><solution><expr>2*~n</expr></solution></field>)", "13", csWrong, false},
        {R"(<field><solution><expr>2*~n</expr></solution></field>)", "", csNoAnswer, false},
        {R"(<field><solution><expr>2*~n</expr></solution></field>)", "@DIV{1;}", csIncomplete, false},
        {R"(<field rule="exact"><solution><expr>12</expr></solution></field>)", "6+6", csWrongForm, true},
        {R"(<field rule="numeric"><solution><expr>~cost</expr></solution></field>)", "5", csCorrect, false},
        {R"(<field rule="numeric"><solution><expr>~cost</expr></solution></field>)", "$5.00", csCorrect, false},
        {R"(<field rule="numeric" tol="0.1"><solution><expr>3</expr></solution></field>)", "3.05", csCorrect, false},
        {R"(<field rule="numeric"><solution><expr>3</expr></solution></field>)", "3.05", csWrong, false},
        {R"(<field><solution><expr>x^2</expr></solution></field>)", "x*x", csCorrect, false},
        {R"(<field allsolutions="1"><solution><expr>1</expr></solution><solution><expr>2</expr></solution></field>)",
         "2,1", csCorrect, false},
        // A student's answer names no problem object: it is not expanded, it is wrong.
        {R"(<field><solution><expr>~n</expr></solution></field>)", "~n", csWrong, false},
        {R"(<field><solution><expr>~n</expr></solution></field>)", "n", csWrong, false},
    };
    for (const Case& c : cases) {
        TTDXInputField* f = make(QString::fromUtf8(c.field));
        f->Points = 4;
        QString message;
        EXPECT_EQ(check(f, QString::fromUtf8(c.typed), &message), c.status) << c.field << " / " << c.typed;
        EXPECT_EQ(!message.isEmpty(), c.message) << c.field << " / " << c.typed << ": " << message.toStdString();
        EXPECT_EQ(f->Correct, c.status == csCorrect);
        EXPECT_EQ(f->Score, c.status == csCorrect ? 4 : 0);
        EXPECT_TRUE(f->ResponseStored);
    }
}

// Under every rule, a check that needs a solution it cannot work out for the numbers drawn
// grades nothing: it ends as a failure said already (the object manager tells the student so),
// the field not graded correct. An answer another solution takes is correct all the same.
TEST_F(InputField, ACheckThatCannotWorkOutItsSolutionGradesNothingUnderEveryRule)
{
    const QString broken = QStringLiteral("<solution><expr>1/(~n-6)</expr></solution>");
    const QString five = QStringLiteral("<solution><expr>5</expr></solution>");
    for (const QString& rule : TTDXInputField::RuleNames()) {
        // Where the rule takes 5 for 5 (not as a fraction's numerator and denominator).
        const bool takesFive =
            check(make(QStringLiteral("<field rule=\"%1\">%2</field>").arg(rule, five)), QStringLiteral("5")) == csCorrect;
        for (const QString& solutions : {broken, broken + five, five + broken}) {
            TTDXInputField* f = make(QStringLiteral("<field rule=\"%1\">%2</field>").arg(rule, solutions));
            const std::string row = (rule + u' ' + solutions).toStdString();
            EXPECT_THROW(check(f, QStringLiteral("4")), ELoggedFailure) << row;
            EXPECT_FALSE(f->Correct) << row;
            if (solutions != broken && takesFive) {
                EXPECT_EQ(check(f, QStringLiteral("5")), csCorrect) << row;
            }
        }
    }
}

// The key a field shows (in its box, an output item, on paper) is one its check takes when
// typed: under the text rule the solution's value as text, as the check compares it; under the
// rules that ask for a number in a form of their own, the number in that form. A solution the
// rule cannot take as a key shows !!ERROR.
TEST_F(InputField, TheKeyShownIsTakenWhenTyped)
{
    struct Case {
        const char* field;
        const char* key;
    };
    const Case cases[] = {
        {R"(<field rule="text"><solution><expr>~n+4</expr></solution></field>)", "10"},
        {R"(<field rule="text"><solution><expr>~n/4</expr></solution></field>)", "1.5"},
        {R"(<field rule="text"><solution><expr>"blue"</expr></solution></field>)", "blue"},
        {R"(<field rule="text" allsolutions="1"><solution><expr>~n*2</expr></solution><solution><expr>'red'</expr>)"
         R"(</solution></field>)",
         "12,red"},
        {R"(<field rule="numeric"><solution><expr>~n/4</expr></solution></field>)", "1.5"},
        {R"(<field><solution><expr>2*~n</expr></solution></field>)", "2*6"},
        // The rules that ask for a number in their own form take the number, not the sum.
        {R"(<field rule="reducednum"><solution><expr>~n+4</expr></solution></field>)", "10"},
        {R"(<field rule="numericfrac"><solution><expr>~n+4</expr></solution></field>)", "@DIV{10;1}"},
        {R"(<field rule="numericmult"><solution><expr>~n+4</expr></solution></field>)", "10"},
        {R"(<field rule="numericfrac"><solution><expr>~n/4+1</expr></solution></field>)", "@DIV{5;2}"},
        {R"(<field rule="reducednum"><solution><expr>~n/4+1</expr></solution></field>)", "@DIV{5;2}"},
    };
    for (const Case& c : cases) {
        TTDXInputField* f = make(QString::fromUtf8(c.field));
        EXPECT_EQ(f->GetShownAnswerText(), QString::fromUtf8(c.key)) << c.field;
        EXPECT_EQ(check(f, QString::fromUtf8(c.key)), csCorrect) << c.field;
    }
    // A pair is no number: the numeric rule shows no key (its text would read as one).
    for (const char* pair : {"(~n,4)", "(3,4)"}) {
        TTDXInputField* f =
            make(QStringLiteral("<field rule=\"numeric\"><solution><expr>%1</expr></solution></field>").arg(QLatin1String(pair)));
        EXPECT_EQ(f->GetShownAnswerText(), QStringLiteral("!!ERROR")) << pair;
        EXPECT_THROW(check(f, QStringLiteral("(6,4)")), ELoggedFailure) << pair;
    }
}

TEST_F(InputField, AnUnclosedBracketIsMalformed)
{
    TTDXInputField* f = make(QStringLiteral("<field><solution><expr>x+1</expr></solution></field>"));
    auto* editor = qobject_cast<TTDXEqEditorField*>(f->CreateControlFor(nullptr, {}, QString()));
    int shift = 0;
    f->InitControl(nullptr, editor, shift);
    for (QChar c : QStringLiteral("(x+1"))
        editor->TypeChar(c);
    TTDXControlInfo info(editor, f, problem.CurrentStep(), QString(), 0, 0);
    EXPECT_EQ(f->CheckAnswer(info), csMalformed) << editor->Text().toStdString();
    EXPECT_FALSE(f->Correct);
}

TEST_F(InputField, TheTextRuleComparesWords)
{
    struct Case {
        const char* attrs;
        const char* solutions; // comma-separated quoted texts
        const char* response;
        TTDXCheckStatus status;
    };
    const Case cases[] = {
        {"", "'newyork'", "New York", csCorrect},
        {R"(ignorespaces="no")", "'newyork'", "New York", csWrong},
        {R"(ignorecase="no")", "'newyork'", "New York", csWrong},
        {R"(ignorecase="no" ignorespaces="no")", "'New York'", "New York", csCorrect},
        {"", "'paris','rome'", "Rome", csCorrect},
        {"", "'a<b'", "a<b", csCorrect},
        {R"(allsolutions="1")", "'a','b'", "b, a", csCorrect},
        {R"(allsolutions="1")", "'a','b'", "a, a", csWrong},
        {R"(allsolutions="1")", "'a','b'", "a,,b", csCorrect},
        {R"(allsolutions="1")", "'a','b'", "a", csWrong},
    };
    for (const Case& c : cases) {
        QString solutions;
        for (const QString& s : QString::fromUtf8(c.solutions).split(u','))
            solutions += QStringLiteral("<solution><expr>") + s.toHtmlEscaped() + QStringLiteral("</expr></solution>");
        TTDXInputField* f = make(QStringLiteral("<field rule=\"text\" %1>%2</field>").arg(QString::fromUtf8(c.attrs), solutions));
        f->Response = QString::fromUtf8(c.response);
        EXPECT_EQ(f->CheckText(), c.status) << c.attrs << " " << c.solutions << " / " << c.response;
    }
}

TEST_F(InputField, ShowsTheCorrectAnswer)
{
    struct Case {
        const char* field;
        const char* output;
    };
    const Case cases[] = {
        {R"(<field rule="reducednum"><solution><expr>6/4</expr></solution></field>)", "@DIV{3;2}"},
        {R"(<field rule="reducednum"><solution><expr>8/4</expr></solution></field>)", "2"},
        {R"(<field rule="reducednum"><solution><expr>-6/4</expr></solution></field>)", "-@DIV{3;2}"},
        {R"(<field rule="reducednum"><solution><expr>6/-4</expr></solution></field>)", "-@DIV{3;2}"},
        {R"(<field rule="reducednum"><solution><expr>1.5/0.5</expr></solution></field>)", "3"},
        {R"(<field rule="reducednum"><solution><expr>(4/6,3)</expr></solution></field>)", "(@DIV{2;3},3)"},
        {R"(<field rule="reducednum"><solution><expr>~n</expr></solution></field>)", "6"},
        {R"(<field rule="numeric"><solution><expr>~cost</expr></solution></field>)", "5"},
        {R"(<field rule="numeric"><solution><expr>~n/4</expr></solution></field>)", "1.5"},
        // A sum of decimals shows as the student writes it, not with the binary fraction's tail.
        {R"(<field rule="numeric"><solution><expr>12+65.77</expr></solution></field>)", "77.77"},
        {R"(<field rule="numeric"><solution><expr>0.1+0.2</expr></solution></field>)", "0.3"},
        {R"(<field rule="numeric"><solution><expr>1/3</expr></solution></field>)", "0.333333333333333"},
        {R"(<field rule="text"><solution><expr>'Paris'</expr></solution></field>)", "Paris"},
        {R"(<field dispans="~n cm"><solution><expr>1</expr></solution></field>)", "6 cm"},
        {R"(<field allsolutions="1"><solution><expr>1</expr></solution><solution><expr>~n</expr></solution></field>)",
         "1,6"},
        {R"(<field rule="numeric"><solution><expr>1+</expr></solution></field>)", "!!ERROR"},
    };
    for (const Case& c : cases) {
        TTDXInputField* f = make(QString::fromUtf8(c.field));
        EXPECT_EQ(f->GetOutputText(-1), QString::fromUtf8(c.output)) << c.field;
    }
    // A numeric rule with a format shows the solution through it.
    EXPECT_EQ(make(QStringLiteral("<field rule=\"numeric\" format=\"$#.00\"><solution><expr>~cost*2.5</expr></solution></field>"))
                  ->GetOutputText(-1),
              problem.FormatNumber(QStringLiteral("$#.00"), 12.5));
    // A numeric rule with a dollar format lets the editor take a dollar sign.
    TTDXInputField* dollars = make(QStringLiteral("<field rule=\"numeric\"><solution><expr>~cost</expr></solution></field>"));
    EXPECT_EQ(dollars->GetFormat(0), QStringLiteral("$#.00"));
    EXPECT_TRUE(make(QStringLiteral("<field rule=\"numeric\"><solution><expr>~n+1</expr></solution></field>"))->GetFormat(0).isEmpty());
    auto* editor = qobject_cast<TTDXEqEditorField*>(dollars->CreateControlFor(nullptr, {}, QString()));
    EXPECT_TRUE(editor->EqDocument()->AllowDollarNumbers);
    for (const char* xml : {R"(<field commanumber="notallowed"/>)", R"(<field orderedpairs="1"/>)"}) {
        auto* e = qobject_cast<TTDXEqEditorField*>(make(QString::fromUtf8(xml))->CreateControlFor(nullptr, {}, QString()));
        EXPECT_FALSE(e->EqDocument()->AllowCommaNumbers) << xml;
    }

    // Shown in the editor when the tries are used up: the editor reads only, in the answered colour.
    TTDXInputField* f = make(QStringLiteral("<field><solution><expr>2*~n</expr></solution></field>"));
    auto* shown = qobject_cast<TTDXEqEditorField*>(f->CreateControlFor(nullptr, {}, QString()));
    TTDXControlInfo info(shown, f, problem.CurrentStep(), QString(), 0, 0);
    f->ShowCorrectAnswer(info);
    EXPECT_EQ(shown->Text(), QStringLiteral("2*6"));
    EXPECT_TRUE(shown->ReadOnly());
    EXPECT_TRUE(problem.CorrectAnswersShown);
    TTDXInputField* none = make(QStringLiteral("<field/>"));
    auto* noneEditor = qobject_cast<TTDXEqEditorField*>(none->CreateControlFor(nullptr, {}, QString()));
    TTDXControlInfo noneInfo(noneEditor, none, problem.CurrentStep(), QString(), 0, 0);
    none->ShowCorrectAnswer(noneInfo);
    EXPECT_EQ(noneEditor->Text(), QStringLiteral("No Solution"));
}

TEST_F(InputField, AnswersItsProperties)
{
    TTDXInputField* f = make(QStringLiteral("<field><solution><expr>2*~n</expr></solution></field>"));
    Value v;
    f->GetPropertyValue(QStringLiteral("response"), v);
    EXPECT_EQ(v.toText(), f->Name() + QStringLiteral(".response"));
    check(f, QStringLiteral("3+4"));
    struct Case {
        const char* name;
        const char* value;
    };
    const Case cases[] = {{"", "7"}, {"Response", "7"}, {"output", "2*6"}, {"input", "3+4"},
                          {"correct", "False"}, {"incorrect", "True"}};
    for (const Case& c : cases) {
        f->GetPropertyValue(QString::fromLatin1(c.name), v);
        EXPECT_EQ(v.toText(), QString::fromLatin1(c.value)) << c.name;
    }
    QString text;
    f->GetPropertyText(QString(), text);
    EXPECT_EQ(text, QStringLiteral("3+4"));
    EXPECT_THROW(f->GetPropertyValue(QStringLiteral("colour"), v), Exception);

    // With all solutions the input is a list.
    TTDXInputField* list = make(QStringLiteral("<field allsolutions=\"1\"><solution><expr>1</expr></solution></field>"));
    list->Response = QStringLiteral("1,2");
    EXPECT_EQ(list->GetInputText(), QStringLiteral("[1,2]"));

    // A field whose shown answer refers to itself is refused, and the guard does not stick.
    TTDXInputField* self = make(QStringLiteral("<field><solution><expr>1</expr></solution></field>"));
    self->DispAns = QStringLiteral("~") + self->Name() + QStringLiteral(".output");
    EXPECT_EQ(self->GetOutputText(-1), QStringLiteral("!!ERROR"));
    self->DispAns.clear();
    self->GetPropertyValue(QStringLiteral("output"), v);
    EXPECT_EQ(v.toText(), QStringLiteral("1"));
}

TEST_F(InputField, ReviewDataRoundTrips)
{
    TTDXInputField* f = make(QStringLiteral("<field><solution><expr>1</expr></solution></field>"));
    f->Response = QStringLiteral("x<\"&'y");
    xml::XmlDocument doc(QStringLiteral("review"));
    std::unique_ptr<TDomElement> data = f->WriteReviewData(*doc.documentElement());
    EXPECT_EQ(data->toXml(), QStringLiteral("<data value=\"x&lt;&quot;&amp;'y\"/>"));
    TTDXInputField* g = make(QStringLiteral("<field/>"));
    xml::XmlParser parser;
    auto read = parser.parse(QByteArrayLiteral("<data value=\"2+2\" order=\"9,9\" unknown=\"1\"/>"));
    g->ReadReviewData(*read->documentElement());
    EXPECT_EQ(g->Response, QStringLiteral("2+2"));
    // The stored answer is shown again in a new editor.
    auto* editor = qobject_cast<TTDXEqEditorField*>(g->CreateControlFor(nullptr, {}, QString()));
    int shift = 0;
    g->InitControl(nullptr, editor, shift);
    EXPECT_EQ(editor->Text(), QStringLiteral("2+2"));
}

TEST_F(InputField, OutsideAnswersAreBoundedAndNeverExpanded)
{
    problem.ReviewMode = true; // the stored response is what gets checked
    const QString deep = QString(10000, u'(') + u'1' + QString(10000, u')');
    const QString cases[] = {
        QString(100000, u'1'),
        deep,
        QStringLiteral("1\u00012\u0007"),
        QStringLiteral("\u200F12\u200E"),
        QStringLiteral("\u0031\u0032\u0441"), // a Cyrillic letter that looks Latin
        QStringLiteral("~n"),
        QStringLiteral("~[n]+0"),
    };
    for (const QString& response : cases) {
        TTDXInputField* f = make(QStringLiteral("<field><solution><expr>~n</expr></solution></field>"));
        f->Response = response;
        auto* editor = qobject_cast<TTDXEqEditorField*>(f->CreateControlFor(nullptr, {}, QString()));
        editor->SetText(QStringLiteral("1"));
        TTDXControlInfo info(editor, f, problem.CurrentStep(), QString(), 0, 0);
        EXPECT_EQ(f->CheckAnswer(info), csWrong) << response.left(20).toStdString();
        // The value is the answer's own, never the object's value.
        Value v;
        try {
            f->GetPropertyValue(QString(), v);
            EXPECT_NE(v.toText(), QStringLiteral("6")) << response.left(20).toStdString();
        } catch (const std::exception&) {
        }
        // The stored answer shown again in an editor: itself, or nothing.
        auto* shown = qobject_cast<TTDXEqEditorField*>(f->CreateControlFor(nullptr, {}, QString()));
        int editorShift = 0;
        f->InitControl(nullptr, shown, editorShift);
        EXPECT_FALSE(shown->Text().contains(u'6') && !response.contains(u'6'));
        // A label of the response shows it, or an error, and no hidden value.
        auto* label = qobject_cast<TTDXEqLabelField*>(f->CreateControlFor(nullptr, {}, QStringLiteral("response")));
        int shift = 0;
        f->InitControl(nullptr, label, shift);
        EXPECT_FALSE(label->Text().contains(QStringLiteral("6")) && !response.contains(u'6'));
    }
}

// Placing a field again gives it the looks it has and does not draw it again; finishing it
// changes its looks, and it is drawn again.
// A field made framed (a plain panel three pixels wide that Qt does not fill) looks, sizes
// its content and takes the keys exactly as one framed after it was made.
TEST_F(InputField, AFieldMadeFramedLooksAsOneFramedAfterwards)
{
    QWidget host;
    TTDXInputField* f = nullptr;
    TTDXEqEditorField* made = shownEditor(host, f);
    auto* reframed = qobject_cast<TTDXEqEditorField*>(f->CreateControlFor(nullptr, {}, QString()));
    reframed->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    reframed->setLineWidth(1);
    reframed->setAutoFillBackground(true);
    reframed->setFrameStyle(QFrame::Panel | QFrame::Plain);
    reframed->setLineWidth(3);
    reframed->setAutoFillBackground(false);
    reframed->setParent(&host);
    reframed->show();
    EXPECT_EQ(made->frameStyle(), reframed->frameStyle());
    EXPECT_EQ(made->frameWidth(), 3);
    EXPECT_FALSE(made->autoFillBackground());
    for (TTDXEqEditorField* editor : {made, reframed}) {
        int shift = 0;
        f->InitControl(nullptr, editor, shift);
        editor->setFocus();
        QTest::keyClicks(editor, QStringLiteral("12/5"));
    }
    EXPECT_FALSE(made->Text().isEmpty());
    EXPECT_EQ(made->Text(), reframed->Text());
    EXPECT_EQ(made->contentsRect(), reframed->contentsRect());
    EXPECT_EQ(made->size(), reframed->size());
    EXPECT_EQ(made->grab().toImage(), reframed->grab().toImage());
}

TEST_F(InputField, AFieldIsDrawnAgainOnlyWhenItsLooksChange)
{
    struct PaintCounter : QObject {
        int paints = 0;
        bool eventFilter(QObject*, QEvent* e) override
        {
            paints += e->type() == QEvent::Paint;
            return false;
        }
    } counter;
    QWidget host;
    TTDXInputField* f = nullptr;
    TTDXEqEditorField* editor = shownEditor(host, f);
    editor->installEventFilter(&counter);
    const auto settle = [] {
        for (int i = 0; i < 3; ++i)
            QApplication::processEvents();
    };
    // The first placing sizes the field to its content.
    int shift = 0;
    f->InitControl(nullptr, editor, shift);
    settle();
    EXPECT_GT(counter.paints, 0);
    for (int i = 0; i < 2; ++i) {
        counter.paints = 0;
        f->InitControl(nullptr, editor, shift);
        settle();
        EXPECT_EQ(counter.paints, 0) << i;
    }
    TTDXControlInfo info(editor, f, problem.CurrentStep(), QString(), 0, 0);
    f->FinishControl(info);
    settle();
    EXPECT_GT(counter.paints, 0);
    EXPECT_EQ(editor->Color(), color::toQColor(problem.AnsweredColor));
}

// The field's colour is its own: other palettes given to the field (the text style's) keep it,
// one that changes it or drops it is mended, and the host's palette never stands in for it.
TEST_F(InputField, AFieldKeepsItsColourWhateverPalettesComeBetween)
{
    QWidget host;
    QPalette hostPalette = host.palette();
    hostPalette.setColor(QPalette::Base, Qt::white);
    hostPalette.setColor(QPalette::Window, Qt::white);
    host.setPalette(hostPalette);
    TTDXInputField* f = make(QStringLiteral("<field><solution><expr>5</expr></solution></field>"));
    std::unique_ptr<TTDXEqEditorField> editor(qobject_cast<TTDXEqEditorField*>(f->CreateControlFor(nullptr, {}, QString())));
    ASSERT_TRUE(editor);
    editor->setParent(&host);
    // What setting the colour on the palette in place gives.
    const auto coloured = [](QPalette p, const QColor& c) {
        p.setColor(QPalette::Base, c);
        p.setColor(QPalette::Window, c);
        return p;
    };
    const auto expectColour = [&](const QColor& c, const QPalette& before, const char* what) {
        const QPalette want = coloured(before, c);
        EXPECT_TRUE(editor->palette() == want) << what;
        EXPECT_EQ(editor->palette().resolveMask(), want.resolveMask()) << what;
        for (const QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
            EXPECT_EQ(editor->palette().color(g, QPalette::Base), c) << what;
    };
    struct Step {
        const char* what;
        std::function<void()> between;
        QColor colour;
    };
    const Step steps[] = {
        {"a text colour given", [&] {
             QPalette p = editor->palette();
             p.setColor(QPalette::Text, Qt::red);
             editor->setPalette(p);
         }, Qt::white},
        {"the base changed", [&] {
             QPalette p = editor->palette();
             p.setColor(QPalette::Inactive, QPalette::Base, Qt::green);
             editor->setPalette(p);
         }, Qt::white},
        {"the palette dropped", [&] { editor->setPalette(QPalette()); }, Qt::white},
        {"another colour", [] {}, QColor(0xF1, 0xE2, 0xD9)},
        {"back to white", [] {}, Qt::white},
    };
    for (const Step& step : steps) {
        step.between();
        const QPalette before = editor->palette();
        editor->SetColor(step.colour);
        expectColour(step.colour, before, step.what);
    }
    // Set on the field itself: the host's palette changing leaves it.
    editor->setPalette(QPalette());
    editor->SetColor(Qt::white);
    hostPalette.setColor(QPalette::Base, Qt::blue);
    hostPalette.setColor(QPalette::Window, Qt::blue);
    host.setPalette(hostPalette);
    EXPECT_EQ(editor->palette().color(QPalette::Base), QColor(Qt::white));
    EXPECT_EQ(editor->palette().color(QPalette::Window), QColor(Qt::white));
    editor.reset();
}

TEST_F(InputField, FinishedWrongFieldsShowTheMarkAndTheRollover)
{
    QWidget host;
    TTDXInputField* f = nullptr;
    TTDXEqEditorField* editor = shownEditor(host, f);
    editor->SetText(QStringLiteral("4"));
    TTDXControlInfo info(editor, f, problem.CurrentStep(), QString(), 0, 0);
    EXPECT_EQ(f->CheckAnswer(info), csWrong);
    int shift = 0;
    f->InitControl(nullptr, editor, shift);
    const QColor red(191, 35, 36);
    auto markShown = [&] {
        const QImage image = editor->grab().toImage();
        return image.pixelColor(image.width() - 3, 2) == red;
    };
    EXPECT_FALSE(markShown());
    editor->ShowRollover();
    EXPECT_FALSE(editor->Rollover() && editor->Rollover()->isVisible());

    f->ShowCorrectAnswer(info);
    f->FinishControl(info);
    EXPECT_TRUE(markShown());
    EXPECT_EQ(editor->Color(), color::toQColor(problem.AnsweredColor));
    editor->ShowRollover();
    ASSERT_TRUE(editor->Rollover());
    EXPECT_TRUE(editor->Rollover()->isVisible());
    EXPECT_EQ(editor->Rollover()->LastResponse(), QStringLiteral("4"));
    EXPECT_EQ(editor->Rollover()->pos(), editor->mapToGlobal(QPoint(5, editor->height() + 5)));
    editor->HideRollover();
    EXPECT_FALSE(editor->Rollover()->isVisible());

    // A right answer shows neither.
    TTDXInputField* g = make(QStringLiteral("<field><solution><expr>5</expr></solution></field>"));
    auto* right = qobject_cast<TTDXEqEditorField*>(g->CreateControlFor(nullptr, {}, QString()));
    right->setParent(&host);
    right->SetText(QStringLiteral("5"));
    TTDXControlInfo rightInfo(right, g, problem.CurrentStep(), QString(), 0, 0);
    EXPECT_EQ(g->CheckAnswer(rightInfo), csCorrect);
    g->FinishControl(rightInfo);
    EXPECT_FALSE(right->ShowsWrongMark());
    right->ShowRollover();
    EXPECT_FALSE(right->Rollover());

    // Reset returns the editor to input.
    f->ResetControl(info);
    EXPECT_FALSE(editor->ReadOnly());
    EXPECT_FALSE(markShown());
}

TEST_F(InputField, PropertyLabelsShowTheAnswers)
{
    struct Case {
        const char* field;
        const char* property;
        const char* response;
        bool finished;
        const char* text;
    };
    const Case cases[] = {
        {R"(<field><solution><expr>2*~n</expr></solution></field>)", "output", "", false, "2*6"},
        {R"(<field/>)", "output", "", false, "No Solution Defined"},
        {R"(<field/>)", "colour", "", false, "INVALID_INPUT_PROPERTY"},
        {R"(<field/>)", "response", "x+1", false, "x+1"},
        {R"(<field/>)", "response", "", true, "nothing"},
    };
    for (const Case& c : cases) {
        TTDXInputField* f = make(QString::fromUtf8(c.field));
        f->Response = QString::fromUtf8(c.response);
        f->Finished = c.finished;
        auto* label = qobject_cast<TTDXEqLabelField*>(f->CreateControlFor(nullptr, {}, QString::fromLatin1(c.property)));
        ASSERT_TRUE(label);
        int shift = 0;
        f->InitControl(nullptr, label, shift);
        EXPECT_EQ(label->Text(), QString::fromUtf8(c.text)) << c.property;
    }
    // An unfinished empty response shows the field's name and property.
    TTDXInputField* f = make(QStringLiteral("<field/>"));
    auto* label = qobject_cast<TTDXEqLabelField*>(f->CreateControlFor(nullptr, {}, QStringLiteral("response")));
    int shift = 0;
    f->InitControl(nullptr, label, shift);
    EXPECT_EQ(label->Text(), f->Name() + QStringLiteral(".response"));
    // A response that does not read shows an error box and "!ERROR".
    f->Response = QStringLiteral("@DIV{");
    f->InitControl(nullptr, label, shift);
    EXPECT_EQ(label->Text(), QStringLiteral("!ERROR"));
    ASSERT_FALSE(ui.messages().empty());
    EXPECT_TRUE(ui.messages().back().text.startsWith(QStringLiteral("Error parsing expression:@DIV{")));
}

namespace {

// A problem of real fields shown on a visible panel, with message boxes answered by a script.
struct ShownFields {
    ui::ScriptedUiService boxes;
    ui::ScopedUiService scope{boxes};
    QWidget panel;
    TTDXProblem p;

    explicit ShownFields(const QByteArray& doc)
    {
        panel.resize(500, 300);
        panel.show();
        p.LoadFromBytes(doc);
    }
};

// One step that shows fields a and b on one line.
QByteArray twoFieldProblem()
{
    return QByteArrayLiteral(
        "<rir><objects><field name=\"a\"><solution><expr>1</expr></solution></field>"
        "<field name=\"b\"><solution><expr>2</expr></solution></field></objects>"
        "<windows><window name=\"w\"><step name=\"s\"><rvxml><document><text>a = </text><control br=\"0\">a</control>"
        "<text br=\"0\">, b = </text><control br=\"0\">b</control></document></rvxml></step></window></windows>"
        "<layout type=\"full\"><frame window=\"w\"/></layout><controller><display step=\"s\"/></controller></rir>");
}

} // namespace

// Steps of two fields each, with a value shown before them: "n<i> = [a<i>] and [b<i>]".
QByteArray stepsOfFieldsProblem(int steps)
{
    QByteArray objects, windows, controller;
    for (int i = 0; i < steps; ++i) {
        const QByteArray n = QByteArray::number(i);
        objects += "<variable name=\"n" + n + "\" type=\"int\"><constraint><limits><limit type=\"ge\">1</limit>"
                   "<limit type=\"le\">9</limit></limits></constraint></variable>"
                   "<field name=\"a" + n + "\"><solution><expr>1</expr></solution></field>"
                   "<field name=\"b" + n + "\"><solution><expr>2</expr></solution></field>";
        windows += "<step name=\"s" + n + "\"><rvxml><document><text>Step " + n + ": </text><control br=\"0\">n" + n
            + "</control><text br=\"0\"> = </text><control br=\"0\">a" + n + "</control><text br=\"0\"> and </text>"
              "<control br=\"0\">b" + n + "</control></document></rvxml></step>";
        controller += "<display step=\"s" + n + "\"/>";
    }
    return "<rir><objects>" + objects + "</objects><windows><window name=\"w\">" + windows
        + "</window></windows><layout type=\"full\"><frame window=\"w\"/></layout><controller>" + controller
        + "</controller></rir>";
}

TEST(InputFieldKeys, FieldsOfLaterStepsFollowInTheFocusChainInTextOrder)
{
    // Steps shown one by one with the queue handled in between, and all at once before it runs.
    for (const bool settleEachStep : {true, false}) {
        SCOPED_TRACE(settleEachStep ? "settled after each step" : "settled at the end");
        constexpr int steps = 6;
        ShownFields shown(stepsOfFieldsProblem(steps));
        TTDXProblem& p = shown.p;
        p.Display(&shown.panel);
        if (settleEachStep)
            QCoreApplication::processEvents();
        for (int i = 1; i < steps; ++i) {
            p.NextStep();
            if (settleEachStep)
                QCoreApplication::processEvents();
        }
        QCoreApplication::processEvents();
        std::vector<QWidget*> inText;
        for (int i = 0; i < steps; ++i)
            for (const char* name : {"a", "b"}) {
                auto* field = qobject_cast<TTDXInputField*>(p.FindObject(QLatin1String(name) + QString::number(i)));
                ASSERT_TRUE(field && field->Editor()) << name << i;
                inText.push_back(field->Editor());
            }
        // Every field is placed in the text's view, shown and reachable by the keyboard.
        TCustomRichView* view = TTDXNamedObject::FindRichView(inText.front());
        ASSERT_TRUE(view);
        for (QWidget* w : inText) {
            EXPECT_EQ(w->parentWidget(), view->viewport());
            EXPECT_TRUE(w->isVisible());
            EXPECT_NE(w->focusPolicy(), Qt::NoFocus);
        }
        // Qt's chain of the window, forwards and backwards, meets the fields in the text's order.
        std::vector<QWidget*> forwards{inText.front()}, backwards{inText.back()};
        for (QWidget* w = inText.front()->nextInFocusChain(); w != inText.front(); w = w->nextInFocusChain())
            if (qobject_cast<TTDXEqEditorField*>(w))
                forwards.push_back(w);
        for (QWidget* w = inText.back()->previousInFocusChain(); w != inText.back(); w = w->previousInFocusChain())
            if (qobject_cast<TTDXEqEditorField*>(w))
                backwards.insert(backwards.begin(), w);
        EXPECT_EQ(forwards, inText);
        EXPECT_EQ(backwards, inText);
    }
}

TEST(InputFieldKeys, AFieldTellsAssistiveToolsWhatItIs)
{
    ShownFields shown(stepsOfFieldsProblem(2));
    TTDXProblem& p = shown.p;
    p.Display(&shown.panel);
    p.NextStep();
    QCoreApplication::processEvents();
    auto* field = qobject_cast<TTDXInputField*>(p.FindObject(QStringLiteral("b1")));
    ASSERT_TRUE(field && field->Editor());
    TTDXEqEditorField* editor = field->Editor();
    TCustomRichView* view = TTDXNamedObject::FindRichView(editor);
    ASSERT_TRUE(view);
    // A framed box, named by its own name (none given) and described by its tool tip; its place
    // and state its own, a child of the text.
    editor->setToolTip(QStringLiteral("the sum"));
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(editor);
    ASSERT_TRUE(iface && iface->isValid());
    EXPECT_EQ(iface->object(), editor);
    EXPECT_EQ(iface->role(), QAccessible::Border);
    EXPECT_EQ(iface->text(QAccessible::Name), QString());
    EXPECT_EQ(iface->text(QAccessible::Description), QStringLiteral("the sum"));
    editor->setAccessibleName(QStringLiteral("sum"));
    EXPECT_EQ(iface->text(QAccessible::Name), QStringLiteral("sum"));
    EXPECT_EQ(iface->rect(), QRect(editor->mapToGlobal(QPoint(0, 0)), editor->size()));
    EXPECT_FALSE(iface->state().invisible);
    EXPECT_TRUE(iface->state().focusable);
    ASSERT_TRUE(iface->parent());
    EXPECT_EQ(iface->parent()->object(), view->viewport());
    EXPECT_GE(iface->parent()->indexOfChild(iface), 0);
    // The same interface answers again.
    EXPECT_EQ(QAccessible::queryAccessibleInterface(editor), iface);
}

TEST(InputFieldKeys, EnterAndCtrlTabMoveThroughTheInputs)
{
    ShownFields shown(twoFieldProblem());
    TTDXProblem& p = shown.p;
    int requests = 0;
    p.OnCheckAnswerRequest = [&](QObject*) { ++requests; };
    p.Display(&shown.panel);
    shown.panel.activateWindow();
    TTDXEqEditorField* a = qobject_cast<TTDXInputField*>(p.FindObject(QStringLiteral("a")))->Editor();
    TTDXEqEditorField* b = qobject_cast<TTDXInputField*>(p.FindObject(QStringLiteral("b")))->Editor();
    ASSERT_TRUE(a && b);
    a->setFocus();
    QCoreApplication::processEvents();
    ASSERT_TRUE(a->hasFocus());

    // Ctrl+Tab goes to the next input; Tab alone stays in the editor.
    QTest::keyClick(a, Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_TRUE(b->hasFocus());
    a->setFocus();
    QTest::keyClick(a, Qt::Key_Tab);
    EXPECT_TRUE(a->hasFocus());

    // Enter while another input is empty moves on; with every input answered it asks for a check.
    QTest::keyClicks(a, QStringLiteral("1"));
    QTest::keyClick(a, Qt::Key_Return);
    EXPECT_TRUE(b->hasFocus());
    EXPECT_EQ(requests, 0);
    QTest::keyClicks(b, QStringLiteral("2"));
    QTest::keyClick(b, Qt::Key_Return);
    EXPECT_EQ(requests, 1);
    EXPECT_EQ(a->Text(), QStringLiteral("1")); // Enter typed nothing
}

TEST(InputFieldLayout, TheTextMakesRoomOnlyWhenTheEditorChangesSize)
{
    ShownFields shown(twoFieldProblem());
    TTDXProblem& p = shown.p;
    p.Display(&shown.panel);
    QCoreApplication::processEvents();
    TTDXEqEditorField* a = qobject_cast<TTDXInputField*>(p.FindObject(QStringLiteral("a")))->Editor();
    TTDXEqEditorField* b = qobject_cast<TTDXInputField*>(p.FindObject(QStringLiteral("b")))->Editor();
    ASSERT_TRUE(a && b);
    TCustomRichView* view = TTDXNamedObject::FindRichView(a);
    ASSERT_TRUE(view);
    int layouts = 0;
    view->OnFormatted = [&] { ++layouts; };

    // A resize to the size the text already gives it (as a shown editor gets) lays nothing out.
    QResizeEvent same(a->size(), a->size());
    QCoreApplication::sendEvent(a, &same);
    EXPECT_EQ(layouts, 0);

    // A wider editor pushes what follows it along the line.
    const int bx = b->x();
    a->resize(a->width() + 60, a->height());
    EXPECT_GE(layouts, 1);
    EXPECT_EQ(b->x(), bx + 60);
    view->OnFormatted = nullptr;
}

namespace {

// Three steps, each asking for one field; fields c and d stand in the last step's line.
QByteArray stepsOfFields()
{
    QByteArray doc = "<rir><objects><field name=\"a\"><solution><expr>1</expr></solution></field>"
                     "<field name=\"b\" maxtries=\"3\"><solution><expr>2</expr></solution></field>"
                     "<field name=\"c\"><solution><expr>3</expr></solution></field>"
                     "<field name=\"d\"><solution><expr>4</expr></solution></field></objects><windows><window name=\"w\">";
    const char* steps[] = {"<control br=\"0\">a</control>", "<control br=\"0\">b</control>",
                           "<control br=\"0\">c</control><text br=\"0\"> and </text><control br=\"0\">d</control>"};
    for (int i = 0; i < 3; ++i)
        doc += "<step name=\"s" + QByteArray::number(i) + "\"><rvxml><document><text>Answer: </text>" + steps[i]
            + "</document></rvxml></step>";
    doc += "</window></windows><layout type=\"full\"><frame window=\"w\"/></layout><controller>";
    for (int i = 0; i < 3; ++i)
        doc += "<display step=\"s" + QByteArray::number(i) + "\"/>";
    return doc + "</controller></rir>";
}

// What an editor shows (or where a control item stands: its geometry, vShift and vShiftAbs).
struct Shown {
    QString text;
    bool readOnly;
    QRgb color, shadow, light, border;
    QRect where;
    int caret, anchor;
    bool focus;
    bool operator==(const Shown&) const = default;
    friend void PrintTo(const Shown& s, std::ostream* os)
    {
        *os << '"' << s.text.toStdString() << "\" ro=" << s.readOnly << std::hex << " colours=" << s.color << '/' << s.shadow
            << '/' << s.light << '/' << s.border << std::dec << " at " << s.where.x() << ',' << s.where.y() << ' '
            << s.where.width() << 'x' << s.where.height() << " caret=" << s.caret << '/' << s.anchor << " focus=" << s.focus;
    }
};

} // namespace

// The walk over a view's controls after each step places a field again only when it would
// change it: whatever the student and the problem did to the fields, the editors stand, read,
// look and hold what a walk that places every field again gives them.
TEST(InputFieldPlacing, FieldsPlacedOnlyWhenChangedLookAsAFullWalkLeavesThem)
{
    ShownFields shown(stepsOfFields());
    TTDXProblem& p = shown.p;
    p.Display(&shown.panel);
    QCoreApplication::processEvents();
    const auto editor = [&p](const char* name) {
        return qobject_cast<TTDXInputField*>(p.FindObject(QString::fromLatin1(name)))->Editor();
    };
    // The state of every field's editor, and of every control item of its view.
    const auto shownNow = [&] {
        std::vector<Shown> all;
        for (const char* name : {"a", "b", "c", "d"})
            if (TTDXEqEditorField* e = editor(name))
                all.push_back({e->Text(), e->ReadOnly(), e->Color().rgba(), e->BevelShadow.rgba(), e->BevelLight.rgba(),
                               e->BorderColor.rgba(), e->geometry(), e->CaretIndex(), e->AnchorIndex(), e->hasFocus()});
        if (TCustomRichView* view = editor("a") ? TTDXNamedObject::FindRichView(editor("a")) : nullptr)
            for (int i = 0; i < view->itemCount(); ++i)
                if (auto* item = dynamic_cast<TRVControlItemInfo*>(view->RVData().item(i)))
                    all.push_back({QString(), false, 0, 0, 0, 0, item->control()->geometry(), item->vShift, item->vShiftAbs, false});
        return all;
    };
    // Walks the view as the problem does, then again with every control placed anew.
    const auto walkMatchesFullWalk = [&](const char* what) {
        TCustomRichView* view = TTDXNamedObject::FindRichView(editor("a"));
        ASSERT_TRUE(view) << what;
        p.PrepareViewControls(view);
        view->format();
        const std::vector<Shown> walked = shownNow();
        p.ObjectManager()->Controls(); // the records looked up again: every control is placed
        p.PrepareViewControls(view);
        view->format();
        EXPECT_EQ(shownNow(), walked) << what;
    };
    const auto type = [](TTDXEqEditorField* e, const QString& text) {
        e->setFocus();
        e->Clear();
        QTest::keyClicks(e, text);
    };

    ASSERT_TRUE(editor("a"));
    walkMatchesFullWalk("first step");
    type(editor("a"), QStringLiteral("1"));
    ASSERT_TRUE(p.CheckAnswer());
    p.NextStep();
    ASSERT_TRUE(editor("b"));
    walkMatchesFullWalk("a finished right");

    // A wrong answer with tries left is kept; what the student types over it is not, and
    // neither is a caret moved in it.
    type(editor("b"), QStringLiteral("7"));
    p.CheckAnswer();
    ASSERT_FALSE(qobject_cast<TTDXInputField*>(p.FindObject(QStringLiteral("b")))->Finished);
    walkMatchesFullWalk("b wrong once");
    type(editor("b"), QStringLiteral("8+9"));
    walkMatchesFullWalk("b typed over");
    QTest::keyClick(editor("b"), Qt::Key_Left);
    walkMatchesFullWalk("b caret moved");

    // The problem's colours, and looks set on an editor by someone else.
    p.AnsweredColor = TColor(0x00FF00);
    p.ActiveBorderColor = TColor(0x0000FF);
    walkMatchesFullWalk("colours");
    editor("a")->SetColor(Qt::red);
    editor("b")->SetReadOnly(true);
    walkMatchesFullWalk("looks set from outside");
    editor("a")->resize(200, 40);
    walkMatchesFullWalk("resized");

    // Shown answers, the next step, a reset and cleared answers.
    type(editor("b"), QStringLiteral("2"));
    p.ObjectManager()->ShowAnswers();
    walkMatchesFullWalk("answers shown");
    p.NextStep();
    ASSERT_TRUE(editor("d"));
    walkMatchesFullWalk("last step");
    type(editor("c"), QStringLiteral("5"));
    walkMatchesFullWalk("c typed");
    p.ObjectManager()->ResetControls();
    walkMatchesFullWalk("reset");
    p.ObjectManager()->ClearAnswers();
    walkMatchesFullWalk("cleared");
}

// A field that requires grouping shows its correct answer grouped, as it asks the student to
// type it: each number of 1000 or more in the editor's syntax for a grouped number (shown
// 11,115, or with the SI separator), in the editor after the answers are forced or the last
// try was wrong, and in an "output" label as the key prints it. A field that writes its answer
// otherwise (a format, a display answer, several solutions, ordered pairs), or that does not
// require grouping, shows it as before; the value in expressions stays the plain number.
TEST(InputFieldShown, AFieldThatRequiresGroupingShowsItsCorrectAnswerGrouped)
{
    struct Row {
        const char* name;
        QString attributes;
        QString solution;
        bool si;             // SI comma formatting on
        QString shownText;   // the editor's text; empty: the output text unchanged
        QString picture;     // what the editor shows, a pattern (eqtest::Picture)
    };
    const QString required = QStringLiteral("commanumber=\"required\" ");
    const Row rows[] = {
        {"a whole number", required, QStringLiteral("11115"), false, QStringLiteral("@CNUM{11115}"), QStringLiteral("\\{T:11,115\\}")},
        {"the SI separator", required, QStringLiteral("11115"), true, QStringLiteral("@CNUM{11115}"), QStringLiteral("\\{T:11 115\\}")},
        {"a decimal number, numeric rule", required + QStringLiteral("rule=\"numeric\" "), QStringLiteral("1234.5"), false,
         QStringLiteral("@CNUM{1234.5}"), QStringLiteral("\\{T:1,234.5\\}")},
        {"a negative number", required, QStringLiteral("-20000"), false, QStringLiteral("-@CNUM{20000}"), QStringLiteral(".*20,000.*")},
        {"a number in an expression", required, QStringLiteral("2*x+11115"), false, QStringLiteral("2x+@CNUM{11115}"),
         QStringLiteral(".*11,115.*")},
        {"a small number", required, QStringLiteral("999"), false, QStringLiteral("999"), QStringLiteral("\\{T:999\\}")},
        {"grouping allowed only", QString(), QStringLiteral("11115"), false, {}, QStringLiteral("\\{T:11115\\}")},
        {"a format", required + QStringLiteral("rule=\"numeric\" format=\"#\" "), QStringLiteral("11115"), false, {},
         QStringLiteral("\\{T:11115\\}")},
        {"a display answer", required + QStringLiteral("dispans=\"11115\" "), QStringLiteral("11115"), false, {},
         QStringLiteral("\\{T:11115\\}")},
        {"all solutions", required + QStringLiteral("allsolutions=\"1\" "), QStringLiteral("11115"), false, {},
         QStringLiteral("\\{T:11115\\}")},
        {"ordered pairs", required + QStringLiteral("orderedpairs=\"1\" "), QStringLiteral("11115"), false, {},
         QStringLiteral("\\{T:11115\\}")},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        for (const bool forced : {true, false}) {
            SCOPED_TRACE(forced ? "answers forced" : "the last try wrong");
            ShownFields shown(QStringLiteral(
                                  "<rir><objects><field name=\"f\" maxtries=\"1\" %1><solution><expr>%2</expr></solution></field>"
                                  "</objects><windows><window name=\"w\"><step name=\"s\"><rvxml><document><text>Total: </text>"
                                  "<control br=\"0\">f</control><text> Key: </text><control br=\"0\">f.output</control>"
                                  "</document></rvxml></step></window></windows><layout type=\"full\"><frame window=\"w\"/>"
                                  "</layout><controller><display step=\"s\"/></controller></rir>")
                                  .arg(r.attributes, r.solution)
                                  .toUtf8());
            rirtest::RecordingPopups popups;
            ScopedPopupService popupScope(popups);
            TTDXProblem& p = shown.p;
            p.SICommaFormatting = r.si;
            p.SICommaChar = u' ';
            p.Display(&shown.panel);
            auto* field = qobject_cast<TTDXInputField*>(p.FindObject(QStringLiteral("f")));
            ASSERT_TRUE(field && field->Editor());
            const QString output = field->GetOutputText(-1);
            if (forced) {
                p.FinishStep();
            } else {
                QTest::keyClicks(field->Editor(), QStringLiteral("7"));
                p.CheckAnswer();
            }
            ASSERT_TRUE(field->Finished);
            const QString expected = r.shownText.isEmpty() ? output : r.shownText;
            EXPECT_EQ(field->Editor()->Text(), expected);
            const QString picture = eqtest::Picture(field->Editor()->EqDocument());
            EXPECT_TRUE(QRegularExpression(u'^' + r.picture + u'$').match(picture).hasMatch()) << picture.toStdString();
            // The key's label.
            auto* key = rirtest::shownControl<TTDXEqLabelField>(p, QStringLiteral("f"));
            ASSERT_TRUE(key);
            EXPECT_EQ(key->Text(), expected);
            // In expressions the output is the plain value.
            Value value;
            field->GetPropertyValue(QStringLiteral("output"), value);
            EXPECT_EQ(value.toText(), output);
        }
    }
}
