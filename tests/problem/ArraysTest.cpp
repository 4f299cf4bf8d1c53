// Arrays: data read and written back, flattening, formats, NaN for failing data, length and
// index access, and the bound on their size.
#include "VariableTestSupport.h"

#include <QElapsedTimer>

using namespace rir;
using namespace rirtest;

namespace {

QString arrayOf(const QStringList& data, const QString& attrs = QString())
{
    QString out = QStringLiteral(R"(<array name="A"%1>)").arg(attrs);
    for (const QString& d : data)
        out += QStringLiteral(R"(<data expr="%1"/>)").arg(d.toHtmlEscaped());
    return out + QStringLiteral("</array>");
}

QString prop(VarProblem& f, const QString& name)
{
    QString t;
    f.array("A")->GetPropertyText(name, t);
    return t;
}

} // namespace

TEST(Arrays, ReadWriteFlattenAndLength)
{
    VarProblem f(arrayOf({"1", "", "[2, [3, 4]]", "5", " ", ""}, QStringLiteral(R"( format="")")));
    TTDXArray* a = f.array("A");
    ASSERT_TRUE(a);
    EXPECT_EQ(a->Data().size(), 4u); // trailing empty data go; an inner one stays (and fails)
    EXPECT_EQ(written(a), QStringLiteral(R"(<array><data expr="1"/><data expr=""/><data expr="[2, [3, 4]]"/><data expr="5"/></array>)"));
    EXPECT_EQ(a->GetLength(), 5);
    EXPECT_EQ(prop(f, QStringLiteral("LENGTH")), QStringLiteral("5"));
    const Value values = a->GetValues();
    ASSERT_EQ(values.arraySize(), 5u);
    EXPECT_TRUE(std::isnan(values.arrayItems()[1].toDouble()));
    EXPECT_TRUE(values.arrayItems()[3].isArray()); // one level only: [3, 4] stays whole
    EXPECT_EQ(a->GetValue(4).toText(), QStringLiteral("5"));
    EXPECT_EQ(errorOf([&] { a->GetValue(5); }), QStringLiteral("Array index is out of bounds"));
    EXPECT_TRUE(a->IsProperty(QStringLiteral("Length")));
    EXPECT_TRUE(a->IsProperty(QStringLiteral("3")));
    EXPECT_FALSE(a->IsProperty(QStringLiteral("~i")));
    EXPECT_FALSE(a->IsProperty(QString()));
}

TEST(Arrays, FormatsAndFailingData)
{
    VarProblem f(arrayOf({"1", "\"x\"", "2/3", "1/0", "FillArray(2, 1.5)"}, QStringLiteral(R"( format="#.##")")));
    EXPECT_EQ(f.array("A")->GetLength(), 6);
    // numbers carry their text in the format; a text stays text; 1/0 is NaN at its place
    EXPECT_EQ(prop(f, QString()), QStringLiteral("1.00,x,0.67,NAN,1.50,1.50"));
    const Value v = f.array("A")->GetValues();
    EXPECT_TRUE(v.arrayItems()[0].isFormatted());
    EXPECT_TRUE(v.arrayItems()[1].isText());
    EXPECT_DOUBLE_EQ(v.arrayItems()[2].toDouble(), 2.0 / 3.0);
}

TEST(Arrays, IndexAccessAndReferences)
{
    VarProblem f(arrayOf({"10", "~n*10", "30", "40"})
                 + QStringLiteral(R"(<var name="i" type="int"><constraint><limits><limit type="ge">3</limit>)"
                                  R"(<limit type="le">3</limit></limits></constraint></var>)")
                 + QStringLiteral(R"(<var name="n" type="int"><constraint><incl><expr>2</expr><expr>5</expr></incl></constraint></var>)"));
    EXPECT_EQ(prop(f, QStringLiteral("1")), QStringLiteral("10"));
    EXPECT_EQ(prop(f, QStringLiteral("~i")), QStringLiteral("30"));
    EXPECT_EQ(prop(f, QStringLiteral("~i-1")), prop(f, QStringLiteral("2")));
    struct Row {
        const char* index;
        const char* message;
    };
    for (const Row& r : {Row{"0", "Array index is out of bounds"}, Row{"5", "Array index is out of bounds"},
                         Row{"2.5", "Array index is not an integer"}, Row{"\"two\"", "Array index is not an integer"},
                         Row{"1+", "Array index is not an integer"}, Row{"~nothing", "Array index is not an integer"}})
        EXPECT_EQ(errorOf([&] { prop(f, QString::fromUtf8(r.index)); }), QString::fromUtf8(r.message)) << r.index;

    // References in text: the whole array stays a reference for the expression language,
    // a position or an index variable gives the element.
    EXPECT_EQ(f.expand(QStringLiteral("~A")), QStringLiteral("~A"));
    EXPECT_EQ(f.expand(QStringLiteral("~A.length and ~A.4!")), QStringLiteral("4 and 40!"));
    EXPECT_EQ(f.expand(QStringLiteral("~A.~i")), QStringLiteral("30"));

    // The values follow the variables of each new pass.
    QSet<QString> seconds;
    for (int i = 0; i < 60; ++i) {
        f.p.ObjectManager()->ClearComputedValues();
        seconds << prop(f, QStringLiteral("2"));
    }
    EXPECT_EQ(seconds, (QSet<QString>{"20", "50"}));
    // The array in an expression is the whole list of values.
    TTDXExpression whole(&f.p);
    whole.SetText(QStringLiteral("~A.length + ~A.1"));
    EXPECT_EQ(whole.EvaluateValue().toDouble(), 14.0);
}

TEST(Arrays, HugeArraysEndWithAClearMessage)
{
    // A million elements are the most an array may hold; they build in reasonable time.
    VarProblem f(arrayOf({"FillArray(1000000, 7)"}));
    QElapsedTimer timer;
    timer.start();
    EXPECT_EQ(f.array("A")->GetLength(), 1000000);
    EXPECT_EQ(prop(f, QStringLiteral("1000000")), QStringLiteral("7"));

    // More elements than that: a clear error, not an exhausted machine.
    VarProblem g(arrayOf({"FillArray(1000000, 7)", "1"}));
    EXPECT_EQ(errorOf([&] { g.array("A")->GetLength(); }), QStringLiteral("Array <A> has more than 1000000 elements"));
    EXPECT_EQ(errorOf([&] { prop(g, QStringLiteral("length")); }), QStringLiteral("Array <A> has more than 1000000 elements"));
    // A data expression asking for too many elements fails alone and gives NaN.
    VarProblem h(arrayOf({"FillArray(2000000, 7)", "1"}));
    EXPECT_EQ(prop(h, QString()), QStringLiteral("NAN,1"));
}

