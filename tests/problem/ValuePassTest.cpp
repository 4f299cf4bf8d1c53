// The value pass: up to 50 passes, the error lines of the last one, and a fatal constraint.
#include <gtest/gtest.h>

#include "ProblemTestSupport.h"

using namespace rir;
using rirtest::FakeObject;

namespace {

struct Fixture {
    rirtest::FakeKinds kinds;
    TTDXProblem problem;
    FakeObject* a = nullptr;
    FakeObject* b = nullptr;
    FakeObject* c = nullptr;

    Fixture()
    {
        rirtest::loadText(problem, QStringLiteral(R"(<rir><objects><var name="a"/><var name="b"/><var name="c"/></objects></rir>)"));
        a = dynamic_cast<FakeObject*>(problem.FindObject(QStringLiteral("a")));
        b = dynamic_cast<FakeObject*>(problem.FindObject(QStringLiteral("b")));
        c = dynamic_cast<FakeObject*>(problem.FindObject(QStringLiteral("c")));
    }
    // The texts of the error list without their time stamps.
    QStringList errors() const
    {
        QStringList out;
        for (const QString& line : const_cast<TTDXProblem&>(problem).Log())
            out << line.section(u'\t', 1);
        return out;
    }
};

} // namespace

TEST(ValuePass, NoObjectsOnePass)
{
    TTDXProblem p;
    p.RecalcTries = 9;
    p.ObjectManager()->EvaluateAll();
    EXPECT_EQ(p.RecalcTries, 1);
    EXPECT_TRUE(p.Log().isEmpty());
}

TEST(ValuePass, RetriesUntilAPassSucceeds)
{
    Fixture f;
    f.b->failures = 3;
    f.problem.RecalcTries = 17;
    f.problem.ObjectManager()->EvaluateAll();
    EXPECT_EQ(f.problem.RecalcTries, 4);
    EXPECT_EQ(f.a->passesSeen, (std::vector<int>{0, 1, 2, 3})); // objects see the passes done so far
    EXPECT_EQ(f.c->evaluations, 4); // objects after a failing one still run in the same pass
    EXPECT_TRUE(f.a->computed && f.b->computed && f.c->computed);
    EXPECT_TRUE(f.problem.Log().isEmpty());
}

TEST(ValuePass, FiftyPassesThenTheLastPassLines)
{
    Fixture f;
    f.c->failures = -1;
    f.c->failText = QStringLiteral("c never fits");
    f.a->failures = -1;
    f.a->failText = QStringLiteral("a never fits");
    f.problem.ObjectManager()->EvaluateAll();
    EXPECT_EQ(f.problem.RecalcTries, 50);
    EXPECT_EQ(f.b->evaluations, 50);
    EXPECT_EQ(f.errors(), (QStringList{QStringLiteral("Error in variable <a>: a never fits"),
                                       QStringLiteral("Error in variable <c>: c never fits")}));
    EXPECT_TRUE(f.b->computed); // the last pass's values stay
    // Each line carries the time of day in the fixed form.
    const QString stamp = f.problem.Log().first().section(u'\t', 0, 0);
    EXPECT_TRUE(stamp.endsWith(QStringLiteral(" AM")) || stamp.endsWith(QStringLiteral(" PM"))) << stamp.toStdString();
}

TEST(ValuePass, FatalConstraintEndsWithValuesCleared)
{
    Fixture f;
    f.b->failures = -1;
    f.b->fatal = true;
    f.problem.ObjectManager()->EvaluateAll();
    EXPECT_EQ(f.problem.RecalcTries, 1);
    EXPECT_TRUE(f.problem.Log().isEmpty());
    EXPECT_FALSE(f.a->computed);
    EXPECT_FALSE(f.c->computed);
    EXPECT_EQ(f.c->evaluations, 1);
}

TEST(ValuePass, FatalConstraintInTheFiftiethPassIsReported)
{
    Fixture f;
    f.a->failures = 49; // ordinary failures in passes 1 to 49
    f.b->fatalAt = 50;
    f.problem.ObjectManager()->EvaluateAll();
    EXPECT_EQ(f.problem.RecalcTries, 50);
    EXPECT_EQ(f.errors(), QStringList{QStringLiteral("Error in variable <b>: groups differ")});
}

TEST(ValuePass, ShowErrorLines)
{
    TTDXProblem p;
    p.ShowError(QString());
    p.ShowError(QStringLiteral("x"), true);
    ASSERT_EQ(p.Log().size(), 3);
    EXPECT_EQ(p.Log()[0], QString());
    EXPECT_EQ(p.Log()[1], QString());
    EXPECT_TRUE(p.Log()[2].endsWith(QStringLiteral("\tx")));
}
