// Review data: written in the indented layout, read back into a fresh problem and replayed
// by its display; bad data from the server are refused or ignored with a logged line.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "CheckingTestSupport.h"
#include "ProblemTestSupport.h"
#include "problem/RIRController.h"
#include "problem/XMLFormat.h"

using namespace rir;
using rirtest::field;

namespace {

const char* const Homework = R"(<rir>
<windows><window name="w">
 <step name="s1"><rvxml><document><text>One </text><control>f1</control></document></rvxml></step>
 <step name="s2"><rvxml><document><text>Two </text><control>f2</control></document></rvxml></step>
 <step name="s3" pause="1"><rvxml><document><text>Three</text></document></rvxml></step>
 <step name="s4"><rvxml><document><text>Four </text><control>f3</control></document></rvxml></step>
</window></windows>
<layout type="full"><frame window="w"/></layout>
<controller><display step="s1"/><display step="s2"/><display step="s3"/><display step="s4"/></controller>
<objects><field name="f1" answer="1"/><field name="f2" answer="2"/><field name="f3" answer="3"/></objects>
</rir>)";

class ReviewData : public rirtest::FieldsFixture {
protected:
    std::unique_ptr<TXMLFormat> format = TXMLFormat::CreateReviewDataFormat();

    std::unique_ptr<TTDXProblem> make(const char* doc = Homework)
    {
        auto p = std::make_unique<TTDXProblem>();
        p->LoadFromBytes(QByteArray(doc));
        p->HomeworkMode = true;
        p->ReviewFormat = format.get();
        return p;
    }
    static QString review(TTDXProblem& p)
    {
        QString text;
        p.GetReviewDataText(text);
        return text;
    }
    // The review data with the time stamp replaced by T.
    static QString withoutTime(QString text)
    {
        text.replace(QRegularExpression(QStringLiteral(" time=\"\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\dZ\"")),
                     QStringLiteral(" time=\"T\""));
        return text;
    }
};

} // namespace

TEST_F(ReviewData, WrittenInTheIndentedLayout)
{
    auto p = make();
    p->Display(&panel);
    ASSERT_EQ(p->CurrentStep()->Name(), QStringLiteral("s1"));
    field(*p, "f1")->response = QStringLiteral("1");
    ASSERT_TRUE(p->CheckAnswer());
    p->NextStep();
    field(*p, "f2")->response = QStringLiteral("x<y & z");
    EXPECT_FALSE(p->CheckAnswer());
    p->SourceId = QStringLiteral("ch1-4");
    p->PlayerVersion = QStringLiteral("5.1");
    p->SICommaFormatting = true;
    EXPECT_EQ(withoutTime(review(*p)),
              QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
                             "<kvxreviewdata version=\"1.0\" time=\"T\" player=\"player_5.1\" usesi=\"1\" state=\"waitinginput\" "
                             "attempted=\"1\" step=\"s2\" tries=\"1\" srcid=\"ch1-4\">\r\n"
                             "  <data name=\"f1\">\r\n<response>1</response>\r\n  </data>\r\n"
                             "  <data name=\"f2\">\r\n<response>x&lt;y &amp; z</response>\r\n  </data>\r\n"
                             "  <data name=\"f3\"/>\r\n"
                             "</kvxreviewdata>"));

    // Without the host's writer the DOM's own text is taken; a test item writes no progress.
    p->ReviewFormat = nullptr;
    p->TestMode = true;
    EXPECT_EQ(withoutTime(review(*p)),
              QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<kvxreviewdata version=\"1.0\" time=\"T\" "
                             "player=\"player_5.1\" usesi=\"1\" srcid=\"ch1-4\"><data name=\"f1\"><response>1</response>"
                             "</data><data name=\"f2\"><response>x&lt;y &amp; z</response></data><data name=\"f3\"/>"
                             "</kvxreviewdata>\n"));
}

TEST_F(ReviewData, ReplayedIntoAFreshProblem)
{
    auto first = make();
    first->Display(&panel);
    field(*first, "f1")->response = QStringLiteral("0");
    EXPECT_FALSE(first->CheckAnswer());
    field(*first, "f1")->response = QStringLiteral("1");
    ASSERT_TRUE(first->CheckAnswer());
    first->NextStep();
    field(*first, "f2")->response = QStringLiteral("5");
    EXPECT_FALSE(first->CheckAnswer());
    const QString stored = review(*first);

    auto second = make();
    second->LoadReviewDataFromBytes(stored.toUtf8());
    EXPECT_TRUE(second->ReviewDataLoaded());
    EXPECT_EQ(field(*second, "f2")->response, QStringLiteral("5"));
    second->Display(&panel);
    ASSERT_TRUE(second->CurrentStep());
    EXPECT_EQ(second->CurrentStep()->Name(), QStringLiteral("s2"));
    EXPECT_EQ(second->State(), psWaitingInput);
    EXPECT_EQ(second->Tries, 1);
    EXPECT_TRUE(second->Attempted);
    EXPECT_TRUE(field(*second, "f1")->finished);
    EXPECT_FALSE(field(*second, "f2")->finished);
    EXPECT_TRUE(second->Log().isEmpty()) << second->Log().join(u'\n').toStdString();

    // A paused step is restored as paused.
    field(*second, "f2")->response = QStringLiteral("2");
    ASSERT_TRUE(second->CheckAnswer());
    second->NextStep();
    ASSERT_EQ(second->State(), psPaused);
    auto third = make();
    third->LoadReviewDataFromBytes(review(*second).toUtf8());
    third->Display(&panel);
    EXPECT_EQ(third->CurrentStep()->Name(), QStringLiteral("s3"));
    EXPECT_EQ(third->State(), psPaused);

    // A complete problem writes "$$$": the replay runs to the end.
    third->NextStep();
    field(*third, "f3")->response = QStringLiteral("3");
    ASSERT_TRUE(third->CheckAnswer());
    third->NextStep();
    ASSERT_EQ(third->State(), psComplete);
    const QString done = review(*third);
    EXPECT_TRUE(done.contains(QStringLiteral(" step=\"$$$\""))) << done.toStdString();
    EXPECT_FALSE(done.contains(QStringLiteral(" tries=")));
    auto fourth = make();
    fourth->LoadReviewDataFromBytes(done.toUtf8());
    fourth->Display(&panel);
    EXPECT_EQ(fourth->State(), psComplete);
    EXPECT_TRUE(field(*fourth, "f3")->finished);
}

TEST_F(ReviewData, ReadFromAFile)
{
    auto p = make();
    EXPECT_THROW(p->LoadReviewDataFromFile(QStringLiteral("/nonexistent/review.xml")), Exception);
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("r.xml")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(R"(<KVXReviewData state="WAITINGINPUT" step="s2" tries="2" attempted="yes"/>)");
    file.close();
    p->LoadReviewDataFromFile(file.fileName());
    EXPECT_TRUE(p->ReviewDataLoaded());
    EXPECT_EQ(p->StoredState(), psWaitingInput);
    EXPECT_EQ(p->StoredStepName(), QStringLiteral("s2"));
    EXPECT_EQ(p->StoredTries(), 2);
    EXPECT_TRUE(p->Attempted);
}

TEST_F(ReviewData, UnrolledHomeworkGoesToTheLastDisplay)
{
    QByteArray doc(Homework);
    doc.replace("<rir>", "<rir unroll=\"1\">");
    auto p = make(doc.constData());
    p->LoadReviewDataFromBytes(R"(<kvxreviewdata state="waitinginput" step="s2"/>)");
    EXPECT_EQ(p->StoredStepName(), QStringLiteral("s4"));
    p->LoadReviewDataFromBytes(R"(<kvxreviewdata state="complete" step="s2"/>)");
    EXPECT_EQ(p->StoredStepName(), QStringLiteral("s2"));
}

TEST_F(ReviewData, BadInputIsRefusedOrIgnored)
{
    struct Row {
        const char* name;
        QByteArray data;
        bool raises;
        bool loaded;
        const char* logged; // a part of the logged line, or empty for none
        bool kept;          // refused: the load log says they are kept as they were saved
    };
    QByteArray big = "<kvxreviewdata><data name=\"f1\" x=\"";
    big += QByteArray(10 * 1024 * 1024, 'a');
    big += "\"/></kvxreviewdata>";
    QByteArray manySteps = "<kvxreviewdata><socraticsteps>";
    for (int i = 0; i < 10050; ++i)
        manySteps += "<socstep navto=\"a\"/>";
    manySteps += "</socraticsteps></kvxreviewdata>";
    QByteArray crowded = "<kvxreviewdata><data name=\"f1\"";
    for (int i = 0; i < 100000; ++i)
        crowded += " a" + QByteArray::number(i) + "=\"1\"";
    crowded += "/></kvxreviewdata>";
    QByteArray deep = QByteArray("<kvxreviewdata>") + QByteArray("<a>").repeated(300) + QByteArray("</a>").repeated(300)
        + "</kvxreviewdata>";
    const Row rows[] = {
        {"wrong root", "<rir state=\"paused\" step=\"s2\"/>", false, false, "root element is not kvxreviewdata", true},
        {"no root", "<?xml version=\"1.0\"?>", true, false, "cannot be read", true},
        {"not well formed", "<kvxreviewdata><data name=\"f1\">", true, false, "cannot be read", true},
        {"ten megabytes", big, true, false, "larger than", true},
        {"nesting too deep", deep, true, false, "cannot be read", true},
        {"too many attributes", crowded, true, false, "more than 4096 attributes", true},
        {"unknown object", "<kvxreviewdata step=\"s1\" state=\"waitinginput\"><data name=\"nobody\"/></kvxreviewdata>", false, true,
         "<nobody> ignored: the problem has no such object", true},
        {"an object that cannot take its data",
         "<kvxreviewdata step=\"s1\" state=\"waitinginput\"><data name=\"f1\" fail=\"1\"/><data name=\"f2\"><response>9</response></data></kvxreviewdata>",
         false, true, "<f1> ignored: unreadable response", true},
        {"missing step name", "<kvxreviewdata state=\"paused\"/>", false, true, "name no step", false},
        {"a step that does not exist", "<kvxreviewdata state=\"paused\" step=\"zz\"/>", false, true, "<zz>, which does not exist", false},
        {"out-of-range numbers", "<kvxreviewdata state=\"9\" step=\"s1\" tries=\"-5\" attempted=\"maybe\"/>", false, true, "", false},
        {"too many socratic steps", manySteps, false, true, "more than 10000 socratic steps", true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        auto p = make();
        bool raised = false;
        try {
            p->LoadReviewDataFromBytes(r.data);
        } catch (const Exception&) {
            raised = true;
        }
        EXPECT_EQ(raised, r.raises);
        EXPECT_EQ(p->ReviewDataLoaded(), r.loaded);
        if (*r.logged) {
            ASSERT_FALSE(p->Log().isEmpty());
            EXPECT_TRUE(p->Log().join(u'\n').contains(QString::fromUtf8(r.logged))) << p->Log().join(u'\n').toStdString();
        } else {
            EXPECT_TRUE(p->Log().isEmpty()) << p->Log().join(u'\n').toStdString();
        }
        // The problem stays usable.
        p->Display(&panel);
        ASSERT_TRUE(p->CurrentStep());
        EXPECT_TRUE(p->State() == psWaitingInput || p->State() == psPaused || p->State() == psComplete);
        // The data read are written back as they were read (refused ones with their reason in
        // the load log) until the student changes the problem.
        EXPECT_EQ(review(*p), QString::fromUtf8(r.data));
        EXPECT_EQ(p->LoadLog().filter(QRegularExpression(QStringLiteral("[Tt]hey are kept as they were saved\\.$"))).isEmpty(), !r.kept)
            << p->LoadLog().join(u'\n').toStdString();
        if (p->State() == psWaitingInput) {
            field(*p, p->CurrentStep()->Name() == u"s1" ? "f1" : "f3")->response = QStringLiteral("7");
            p->CheckAnswer();
            EXPECT_NE(review(*p), QString::fromUtf8(r.data));
        }
    }

    auto p = make();
    p->LoadReviewDataFromBytes("<kvxreviewdata state=\"9\" tries=\"-5\" attempted=\"maybe\"/>");
    EXPECT_EQ(p->StoredState(), psNotStarted);
    EXPECT_EQ(p->StoredTries(), 0);
    EXPECT_FALSE(p->Attempted);
    p->LoadReviewDataFromBytes("<kvxreviewdata><data name=\"f1\" fail=\"1\"/><data name=\"f2\"><response>9</response></data></kvxreviewdata>");
    EXPECT_EQ(field(*p, "f2")->response, QStringLiteral("9"));
}

// Saved work of many entries names each mistake once, with how many entries made it, in the
// problem's error list and in the load log: 150,000 like entries of an object the problem does
// not have are one line, as are like entries an object cannot take; past a hundred kinds of
// mistakes the rest are counted in one line. The objects still read their own entries.
TEST_F(ReviewData, EachMistakeOfSavedWorkIsNamedOnceWithItsCount)
{
    const QByteArray root = "<kvxreviewdata step=\"s1\" state=\"waitinginput\">";
    QByteArray distinct;
    for (int i = 0; i < 250; ++i)
        distinct += "<data name=\"z" + QByteArray::number(i) + "\"/>";
    const QString kept = QStringLiteral("; they are kept as they were saved.");
    struct Row {
        const char* name;
        QByteArray entries;
        QStringList logged;   // the load log's lines, without "[Warning] "
    };
    const Row rows[] = {
        {"150,000 like entries", QByteArray("<data name=\"zz\" value=\"1\"/>").repeated(150'000),
         {QStringLiteral("Review data of <zz> ignored 150000 times: the problem has no such object") + kept}},
        {"like entries an object cannot take, among others",
         QByteArray("<data name=\"f1\" fail=\"1\"/><data name=\"nobody\"/>").repeated(3)
             + "<data name=\"f2\"><response>9</response></data><data name=\"f1\" fail=\"1\"/>",
         {QStringLiteral("Review data of <f1> ignored 4 times (unreadable response)") + kept,
          QStringLiteral("Review data of <nobody> ignored 3 times: the problem has no such object") + kept}},
        {"250 kinds of mistakes", distinct + distinct, {}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        auto p = make();
        p->LoadReviewDataFromBytes(root + r.entries + "</kvxreviewdata>");
        EXPECT_TRUE(p->ReviewDataLoaded());
        QStringList logged = p->LoadLog();
        logged.replaceInStrings(QStringLiteral("[Warning] "), QString());
        EXPECT_EQ(p->Log().size(), logged.size()) << p->Log().join(u'\n').toStdString();
        if (!r.logged.isEmpty()) {
            EXPECT_EQ(logged, r.logged);
            continue;
        }
        ASSERT_EQ(logged.size(), 101) << logged.join(u'\n').toStdString();
        EXPECT_EQ(logged[0], QStringLiteral("Review data of <z0> ignored 2 times: the problem has no such object") + kept);
        EXPECT_EQ(logged[99], QStringLiteral("Review data of <z99> ignored 2 times: the problem has no such object") + kept);
        EXPECT_EQ(logged[100], QStringLiteral("Review data of 300 more entries ignored, for 150 other reasons") + kept);
    }
    auto p = make();
    p->LoadReviewDataFromBytes(root + rows[1].entries + "</kvxreviewdata>");
    EXPECT_EQ(field(*p, "f2")->response, QStringLiteral("9"));
}

TEST_F(ReviewData, SocraticAttributesAndNavigation)
{
    auto p = make();
    p->ProblemType = rirSocraticEx;
    p->PointMultiplier = 0.25;
    p->AddSocraticNavigation(QStringLiteral("a"));
    p->AddSocraticNavigation(QStringLiteral("<nextstep>"));
    const QString text = withoutTime(review(*p));
    EXPECT_TRUE(text.startsWith(QStringLiteral(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<kvxreviewdata version=\"1.0\" time=\"T\" state=\"notstarted\" "
        "socmaxpoints=\"0\" soclastsolstep=\"\" socpointmult=\"0.25\">\r\n<socraticsteps><socstep navto=\"a\"/>"
        "<socstep navto=\"&lt;nextstep&gt;\"/></socraticsteps>\r\n  <data name=\"f1\"/>")))
        << text.toStdString();

    auto q = make();
    q->ProblemType = rirSocraticEx;
    q->PointMultiplier = 3;
    q->LoadReviewDataFromBytes(R"(<kvxreviewdata socpointmult="0.5"><socraticsteps><socstep navto="a"/><socstep navto="&lt;restart&gt;"/><socstep navto="b"/></socraticsteps></kvxreviewdata>)");
    EXPECT_EQ(q->PointMultiplier, 0.5);
    EXPECT_EQ(q->SocraticNavigationTargets(), QStringList{QStringLiteral("b")});

    // Without "socpointmult" the multiplier is 1; an unusable one is reported and ignored.
    q->LoadReviewDataFromBytes(R"(<kvxreviewdata/>)");
    EXPECT_EQ(q->PointMultiplier, 1.0);
    q->LoadReviewDataFromBytes(R"(<kvxreviewdata socpointmult="-3"/>)");
    EXPECT_EQ(q->PointMultiplier, 1.0);
    EXPECT_TRUE(q->Log().join(u'\n').contains(QStringLiteral("point multiplier")));
    // Exponents beyond every integer type: too small reads as zero, too large is unusable.
    q->LoadReviewDataFromBytes(R"(<kvxreviewdata socpointmult="5E-99999999999999999999"/>)");
    EXPECT_EQ(q->PointMultiplier, 0.0);
    q->PointMultiplier = 1;
    q->LoadReviewDataFromBytes(R"(<kvxreviewdata socpointmult="5E99999999999999999999"/>)");
    EXPECT_EQ(q->PointMultiplier, 1.0);

    // A homework socratic problem whose data have another root takes initial values.
    for (bool random : {true, false}) {
        auto s = make();
        s->ProblemType = rirSocraticEx;
        s->RandomInitialValues = random;
        s->LoadReviewDataFromBytes("<other/>");
        EXPECT_EQ(s->UsingInitialValues, random ? rirRandomInitialValues : rirDefaultInitialValues);
    }
    // Data that do not read raise and leave the initial-value setting as it was.
    for (const char* damaged : {"<kvxreviewdata", "not xml at all"}) {
        auto s = make();
        s->ProblemType = rirSocraticEx;
        s->UsingInitialValues = rirCustomInitialValues;
        EXPECT_ANY_THROW(s->LoadReviewDataFromBytes(damaged));
        EXPECT_EQ(s->UsingInitialValues, rirCustomInitialValues);
        EXPECT_FALSE(s->ReviewDataLoaded());
    }
}

TEST_F(ReviewData, PostingDuringAndAfterADisplay)
{
    auto p = make();
    std::vector<int> codes;
    p->OnResult = [&codes](TTDXProblem*, int code) {
        codes.push_back(code);
        return true;
    };
    // With aggressive recording every step outside a display posts; the display posts nothing.
    p->AggressiveRecording = true;
    p->Display(&panel);
    EXPECT_TRUE(codes.empty());
    field(*p, "f1")->response = QStringLiteral("1");
    ASSERT_TRUE(p->CheckAnswer());
    p->NextStep();
    EXPECT_EQ(codes, std::vector<int>{2});

    // Without it only the step that completes the problem posts.
    codes.clear();
    auto q = make();
    q->OnResult = p->OnResult;
    q->Display(&panel);
    for (const char* name : {"f1", "f2"}) {
        field(*q, name)->response = QString::fromUtf8(name).right(1);
        ASSERT_TRUE(q->CheckAnswer());
        q->NextStep();
    }
    EXPECT_TRUE(codes.empty());
    ASSERT_EQ(q->State(), psPaused);
    q->NextStep();
    field(*q, "f3")->response = QStringLiteral("9");
    EXPECT_FALSE(q->CheckAnswer());
    EXPECT_FALSE(q->CheckAnswer());
    ASSERT_TRUE(q->CheckAnswer());
    q->NextStep();
    EXPECT_EQ(q->State(), psComplete);
    EXPECT_EQ(codes, std::vector<int>{0});
}
