// The answer-object base: its element, its flags, its properties and its messages.
#include <gtest/gtest.h>

#include "objects/RIRInputObject.h"
#include "platform/Exception.h"
#include "platform/xmldom/XmlDocument.h"
#include "platform/xmldom/XmlNode.h"
#include "platform/xmldom/XmlParser.h"
#include "AnswerObjectTestSupport.h"
#include "problem/CheckingTestSupport.h"

using namespace rir;

namespace {

// A kind that answers its response and output like a real one would.
class TestInput : public TTDXInputObject {
public:
    explicit TestInput(TTDXObjectHolder* owner) : TTDXInputObject(owner) { ElementName = QStringLiteral("fillin"); }
    void GetResponse(Value& v) override { v = Value::fromText(QStringLiteral("typed")); }
    void GetOutput(Value& v) override { v = Value::fromText(QStringLiteral("shown")); }
};

class InputObject : public rirtest::CheckingFixture {
protected:
    void SetUp() override
    {
        loadSteps(QStringLiteral("<step name=\"s1\"><rvxml><document><text>one</text></document></rvxml></step>"
                                 "<step name=\"s2\"><rvxml><document><text>two</text></document></rvxml></step>"));
    }
    TestInput* make(const QString& xml) { return rirtest::makeAnswerObject<TestInput>(problem, QStringLiteral("obj"), xml); }
    static QString written(TTDXInputObject& o) { return rirtest::writtenElement(o, QStringLiteral("fillin")); }
    TTDXControlInfo info(TTDXNamedObject* o, const QString& prop = QString())
    {
        return TTDXControlInfo(nullptr, o, problem.CurrentStep(), prop, 0, 0);
    }

};

} // namespace

TEST_F(InputObject, ReadsAndWritesItsChildrenInOrder)
{
    TestInput* o = make(QStringLiteral(
        "<fillin points=\"2\" maxtries=\"4\" unknown=\"x\"><!-- note -->"
        "<msgwrong><expr>1</expr></msgwrong>"
        "<solution><expr>2+2</expr></solution><other/>"
        "<msgwrong cw=\"40\"></msgwrong>"
        "<defmsgwrong><display step=\"s2\"/></defmsgwrong>"
        "<msgright><display step=\"s1\"/></msgright>"
        "<solution><expr>x</expr></solution>"
        "<msgwrong><display step=\"s2\"/></msgwrong></fillin>"));
    EXPECT_EQ(o->MaxTries, 4);
    EXPECT_EQ(o->GetMaxTries(), 4);
    ASSERT_EQ(o->SolutionCount(), 2);
    // The empty message is dropped; the one with only a condition stays.
    ASSERT_EQ(o->MsgWrongCount(), 2);
    EXPECT_EQ(o->MsgWrong(0)->ConditionText(), QStringLiteral("1"));
    EXPECT_TRUE(o->MsgRight()->IsCorrectMessage);
    EXPECT_FALSE(o->DefMsgWrong()->IsCorrectMessage);
    EXPECT_EQ(written(*o),
              QStringLiteral("<fillin points=\"2\" maxtries=\"4\"><solution><expr>2+2</expr></solution>"
                             "<solution><expr>x</expr></solution>"
                             "<msgright cw=\"70\" ch=\"0\"><display step=\"s1\"/></msgright>"
                             "<defmsgwrong cw=\"70\" ch=\"0\"><display step=\"s2\"/></defmsgwrong>"
                             "<msgwrong cw=\"70\" ch=\"0\"><expr>1</expr></msgwrong>"
                             "<msgwrong cw=\"70\" ch=\"0\"><display step=\"s2\"/></msgwrong></fillin>"));
    QString texts;
    o->GetSolutionTexts(texts);
    EXPECT_EQ(texts, QStringLiteral("2+2\r\nx"));

    // Without right message and tries nothing of them is written; the comment was logged.
    TestInput* bare = make(QStringLiteral("<fillin maxtries=\"0\"><solution><expr>1</expr></solution></fillin>"));
    EXPECT_EQ(written(*bare), QStringLiteral("<fillin><solution><expr>1</expr></solution></fillin>"));
    EXPECT_FALSE(bare->HasMsgRight());

    // Clear empties everything.
    o->Clear();
    EXPECT_EQ(o->SolutionCount(), 0);
    EXPECT_EQ(o->MsgWrongCount(), 0);
    EXPECT_FALSE(o->HasMsgRight());
}

TEST_F(InputObject, TriesFollowTheProblemTypeUnlessSet)
{
    struct Case {
        TTDXProblemType type;
        const char* maxtries;
        int expected;
    };
    const Case cases[] = {
        {rirExercise, "", 3},        {rirGuidedSolution, "0", 2}, {rirSampleProblem, "", 3},
        {rirSocraticEx, "-2", 2},    {rirExercise, "1", 1},       {rirGuidedSolution, "5", 5},
    };
    for (const Case& c : cases) {
        problem.ProblemType = c.type;
        TestInput* o = make(QStringLiteral("<fillin maxtries=\"%1\"/>").arg(QString::fromLatin1(c.maxtries)));
        EXPECT_EQ(o->GetMaxTries(), c.expected) << c.maxtries;
    }
}

TEST_F(InputObject, FlagsFollowTheCheckCycle)
{
    TestInput* o = make(QString());
    TTDXControlInfo answer = info(o);
    TTDXControlInfo label = info(o, QStringLiteral("output"));
    EXPECT_TRUE(o->NoResponse);
    EXPECT_TRUE(o->IsEmpty(answer));
    EXPECT_TRUE(o->IsInputControl(answer));
    EXPECT_FALSE(o->IsInputControl(label));

    EXPECT_EQ(o->CheckAnswer(answer), csCorrect);
    EXPECT_TRUE(o->Checked);
    o->Correct = true;
    o->FinishControl(answer);
    EXPECT_TRUE(o->IsFinished());
    EXPECT_TRUE(o->IsCorrect());
    EXPECT_FALSE(o->IsInputControl(answer)); // a finished object is not checked again

    o->ResetControl(answer);
    EXPECT_FALSE(o->Finished || o->Correct || o->Checked);
    o->ShowCorrectAnswer(answer);
    EXPECT_TRUE(o->Finished && o->Checked);
    EXPECT_FALSE(o->Correct);
    o->ResetFinished();
    EXPECT_FALSE(o->Finished || o->Checked);
    o->Correct = true;
    o->ClearAnswer(answer);
    EXPECT_FALSE(o->Correct);
    o->SetEmpty(false);
    o->ResetAnswer();
    EXPECT_TRUE(o->NoResponse);
}

TEST_F(InputObject, SetEmptyTellsTheProblemOncePerChange)
{
    TestInput* o = make(QString());
    int changes = 0;
    problem.OnChange = [&](TTDXProblem*) { ++changes; };
    o->SetEmpty(false);
    o->SetEmpty(false);
    EXPECT_EQ(changes, 1);
    o->SetEmpty(true);
    EXPECT_EQ(changes, 2);
}

TEST_F(InputObject, PropertiesAnswerByName)
{
    TestInput* o = make(QString());
    struct Case {
        const char* name;
        const char* value;
        const char* text;
    };
    const Case cases[] = {
        {"", "typed", "shown"}, // the value of no property is the response, its text the output
        {"RESPONSE", "typed", "typed"},
        {"output", "shown", "shown"},
    };
    for (const Case& c : cases) {
        const QString name = QString::fromLatin1(c.name);
        EXPECT_TRUE(o->IsProperty(name));
        Value v;
        o->GetPropertyValue(name, v);
        EXPECT_EQ(v.toText(), QString::fromLatin1(c.value)) << c.name;
        QString text;
        o->GetPropertyText(name, text);
        EXPECT_EQ(text, QString::fromLatin1(c.text)) << c.name;
    }
    Value v;
    o->Correct = true;
    o->GetPropertyValue(QStringLiteral("Correct"), v);
    EXPECT_TRUE(v.isBool() && v.toBool());
    o->GetPropertyValue(QStringLiteral("incorrect"), v);
    EXPECT_TRUE(v.isBool() && !v.toBool());
    EXPECT_FALSE(o->IsProperty(QStringLiteral("input")));
    try {
        o->GetPropertyValue(QStringLiteral("colour"), v);
        ADD_FAILURE() << "no error";
    } catch (const Exception& e) {
        EXPECT_EQ(e.message(), QStringLiteral("colour is not a property of object ") + o->Name() + u'.');
    }

    QString xml;
    o->GetCorrectAnswerXML(xml);
    EXPECT_EQ(xml, QStringLiteral("<control br=\"0\" data=\"name='") + o->Name() + QStringLiteral(".output'\"/>"));
    o->GetResponseXML(xml);
    EXPECT_EQ(xml, QStringLiteral("<control br=\"0\" data=\"name='") + o->Name() + QStringLiteral(".response'\"/>"));

    // A kind that supplies neither answers its name and an empty output.
    TTDXInputObject plain(&problem.ObjectManager()->Holder());
    plain.SetName(QStringLiteral("plain"));
    plain.GetPropertyValue(QString(), v);
    EXPECT_EQ(v.toText(), QStringLiteral("plain.response"));
    plain.GetPropertyText(QString(), xml);
    EXPECT_TRUE(xml.isEmpty());
}

TEST_F(InputObject, TheFirstWrongMessageWhoseConditionHoldsIsShown)
{
    TestInput* o = make(QStringLiteral("<fillin>"
                                       "<msgwrong><expr>0</expr><display step=\"s1\"/></msgwrong>"
                                       "<msgwrong><expr>1</expr><display step=\"s2\"/></msgwrong>"
                                       "<msgwrong><display step=\"s1\"/><display step=\"s2\"/></msgwrong>"
                                       "<defmsgwrong><display step=\"s1\"/></defmsgwrong></fillin>"));
    TTDXControlInfo i = info(o);
    int result = -1;
    popups.results = {7};
    EXPECT_TRUE(o->ShowWrongMessage(i, true, result));
    ASSERT_EQ(popups.shown.size(), 1u);
    EXPECT_EQ(popups.shown[0].steps, QStringList{QStringLiteral("s2")});
    EXPECT_TRUE(popups.shown[0].modal);
    EXPECT_EQ(result, 7);

    EXPECT_TRUE(o->ShowDefaultWrongMessage(i, false, result));
    ASSERT_EQ(popups.shown.size(), 2u);
    EXPECT_EQ(popups.shown[1].steps, QStringList{QStringLiteral("s1")});
    EXPECT_FALSE(popups.shown[1].modal);
    problem.ClosePopup();

    // No condition holds: the default message; without one nothing is shown.
    TestInput* none = make(QStringLiteral("<fillin><msgwrong><expr>0</expr><display step=\"s1\"/></msgwrong>"
                                          "<defmsgwrong><display step=\"s2\"/></defmsgwrong></fillin>"));
    TTDXControlInfo j = info(none);
    EXPECT_TRUE(none->ShowWrongMessage(j, true, result));
    EXPECT_EQ(popups.shown.back().steps, QStringList{QStringLiteral("s2")});
    TestInput* silent = make(QStringLiteral("<fillin><msgwrong><expr>0</expr><display step=\"s1\"/></msgwrong></fillin>"));
    TTDXControlInfo k = info(silent);
    const size_t before = popups.shown.size();
    EXPECT_FALSE(silent->ShowWrongMessage(k, true, result));
    EXPECT_FALSE(silent->ShowDefaultWrongMessage(k, true, result));
    EXPECT_FALSE(silent->ShowRightMessage(k));
    EXPECT_EQ(popups.shown.size(), before);

    // The right message is modal and carries the right-answer picture.
    TestInput* right = make(QStringLiteral("<fillin><msgright><display step=\"s1\"/></msgright></fillin>"));
    TTDXControlInfo r = info(right);
    EXPECT_TRUE(right->ShowRightMessage(r));
    EXPECT_TRUE(popups.shown.back().modal);
    EXPECT_TRUE(popups.shown.back().rightPicture);

    // Renaming a step reaches every message.
    o->RenameElement(QStringLiteral("S1"), QStringLiteral("first"));
    EXPECT_EQ(o->MsgWrong(0)->Steps, QStringList{QStringLiteral("first")});
    EXPECT_EQ(o->DefMsgWrong()->Steps, QStringList{QStringLiteral("first")});
}

TEST_F(InputObject, SolutionValuesAreEvaluated)
{
    TestInput* o = make(QStringLiteral("<fillin><solution><expr>2+3</expr></solution>"
                                       "<solution><expr>2*4</expr></solution></fillin>"));
    QString values;
    o->GetSolutionValues(values);
    EXPECT_EQ(values, QStringLiteral("5\r\n8"));
    TestInput* bad = make(QStringLiteral("<fillin><solution><expr>2+</expr></solution></fillin>"));
    EXPECT_THROW(bad->GetSolutionValues(values), std::exception);
}
