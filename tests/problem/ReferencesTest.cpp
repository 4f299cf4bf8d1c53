// References to objects in text: the longest name that names an object, brackets, properties,
// the expansion options, the guard against self reference, object values and markup, and
// the server text of math variables as markup.
#include "VariableTestSupport.h"

#include <functional>
#include <stdexcept>

using namespace rir;
using namespace rirtest;

namespace {

QString fixed(const QString& name, const QString& value, const QString& type = QStringLiteral("int"),
              const QString& attrs = QString())
{
    return QStringLiteral(R"(<var name="%1" type="%3"%4><constraint><incl><expr>%2</expr></incl></constraint></var>)")
        .arg(name, value.toHtmlEscaped(), type, attrs);
}

// An answer field of rule 3 ("text") or 0: its response and output as texts.
class FakeField : public TTDXNamedObject {
public:
    explicit FakeField(TTDXObjectHolder* owner) : TTDXNamedObject(owner) { ElementName = QStringLiteral("field"); }
    int rule = 3;
    void ReadXML(const TDomElement& element) override
    {
        TTDXNamedObject::ReadXML(element);
        rule = element.getAttribute(u"rule").toInt();
    }
    int AnswerRuleIndex() const override { return rule; }
    bool IsProperty(const QString& p) override
    {
        return p.isEmpty() || p == u"response" || p == u"output" || p == u"broken";
    }
    void GetPropertyText(const QString& p, QString& text) override
    {
        if (p == u"broken")
            throw std::runtime_error("library failure");
        text = p == u"response" ? QStringLiteral("typed") : p == u"output" ? QStringLiteral("shown") : QStringLiteral("?");
    }
};

class FieldKind {
public:
    FieldKind() : m_saved(*TTDXObjectKinds::instance().findByElement(QStringLiteral("field")))
    {
        TTDXObjectKinds::instance().registerKind<FakeField>(QStringLiteral("field"));
    }
    ~FieldKind() { TTDXObjectKinds::instance().restore(m_saved); }

private:
    TTDXObjectKind m_saved;
};

} // namespace

TEST(References, NamesBracketsAndProperties)
{
    VarProblem f(fixed("a", "1") + fixed("ab", "2") + fixed("n", "3") + QStringLiteral(R"(<array name="arr"><data expr="7"/><data expr="8"/></array>)"));
    struct Row {
        const char* text;
        const char* expanded;
    };
    const Row rows[] = {
        {"~abc", "2c"},          // the longest beginning that names an object
        {"~AB and ~a", "2 and 1"},
        {"~x, ~ and ~", "~x, ~ and ~"}, // no object: the tilde stays
        {"~[ab]c", "2c"},         // the bracket goes with the reference
        {"~[ab\\c", "2c"},
        {"~[abc]", "~[abc]"},     // bracketed names must name an object whole
        {"~a.", "1."},            // a point without a property
        {"~a.x", "1.x"},
        {"~[a.x]", "~[a.x]"},     // bracketed: copied as it stands
        {"~arr.2", "8"},
        {"~arr.length", "2"},
        {"~arr", "~arr"},         // a whole array stays a reference for expressions
        {"~arr.~a", "7"},
        {"cost: ~n~n", "cost: 33"},
    };
    for (const Row& r : rows)
        EXPECT_EQ(f.expand(QString::fromUtf8(r.text)), QString::fromUtf8(r.expanded)) << r.text;
    // Errors of the objects leave the expansion.
    EXPECT_EQ(errorOf([&] { f.expand(QStringLiteral("~arr.~n")); }), QStringLiteral("Array index is out of bounds"));
}

TEST(References, OptionsAndSelfReference)
{
    FieldKind fields;
    VarProblem f(fixed("n", "-3") + fixed("big", "1234", QStringLiteral("int"), QStringLiteral(R"( format="#,###")"))
                 + fixed("s", "x^2", QStringLiteral("symbolic")) + fixed("t", "\"~n apples\"", QStringLiteral("text"))
                 + QStringLiteral(R"(<field name="f" rule="3"/><var name="self" type="text"/>)"));
    EXPECT_EQ(f.expand(QStringLiteral("~n^2")), QStringLiteral("-3^2"));
    EXPECT_EQ(f.expand(QStringLiteral("~n^2"), eoParenthesizeValues), QStringLiteral("(-3)^2"));
    EXPECT_EQ(f.expand(QStringLiteral("~big")), QStringLiteral("@CNUM{1234}"));
    EXPECT_EQ(f.expand(QStringLiteral("~big"), eoPlainNumbers), QStringLiteral("1234"));
    EXPECT_EQ(f.expand(QStringLiteral("~s")), QStringLiteral("x^2"));
    EXPECT_EQ(f.expand(QStringLiteral("~s"), eoSymbolicEq), QStringLiteral("x@SUP{2}"));
    EXPECT_EQ(f.expand(QStringLiteral("~s"), eoSymbolicEq | eoParenthesizeValues), QStringLiteral("(x^2)"));
    EXPECT_EQ(f.expand(QStringLiteral("~t")), QStringLiteral("-3 apples"));
    EXPECT_EQ(f.expand(QStringLiteral("~f")), QStringLiteral("shown"));
    EXPECT_EQ(f.expand(QStringLiteral("~f"), eoInputResponse), QStringLiteral("typed"));
    EXPECT_EQ(f.expand(QStringLiteral("~f.response")), QStringLiteral("typed"));
    // A failure of any kind on the way to the markup is reported as a parse error.
    EXPECT_EQ(errorOf([&] { f.p.ObjectRefMarkup(QStringLiteral("f.broken")); }),
              QStringLiteral("Error parsing: \r\nlibrary failure"));
    EXPECT_EQ(f.p.ObjectCompareMode(QStringLiteral("f")), 1);
    EXPECT_EQ(f.p.ObjectCompareMode(QStringLiteral("n")), 0);

    // An object whose text names itself expands once.
    f.var("self")->SetValueText(QStringLiteral("[~self]"));
    EXPECT_EQ(f.expand(QStringLiteral("~self!")), QStringLiteral("[~self]!"));
}

TEST(References, ObjectValuesMarkupAndServerTexts)
{
    VarProblem f(fixed("s", "x^2", QStringLiteral("symbolic")) + fixed("n", "5") + fixed("bad", "\"2*\"", QStringLiteral("text")));
    EXPECT_EQ(f.p.GetObjectValue(QStringLiteral("n"), false).toDouble(), 5.0);
    EXPECT_EQ(f.p.GetObjectTextVariant(QStringLiteral("N")).toText(), QStringLiteral("5"));
    EXPECT_EQ(f.p.ObjectRefMarkup(QStringLiteral("s")), QStringLiteral("x@SUP{2}"));
    EXPECT_EQ(errorOf([&] { f.p.ObjectRefMarkup(QStringLiteral("bad")); }),
              QStringLiteral("Error parsing: 2*\r\nError invalid FactorPower near column 3"));
    EXPECT_EQ(errorOf([&] { f.p.GetObjectValue(QStringLiteral("none.x"), false); }),
              QStringLiteral("Variable <none> does not exist."));

    // A variable reference in an expression sees the current value.
    TTDXExpression e(&f.p);
    e.SetText(QStringLiteral("~n * 2"));
    EXPECT_EQ(e.EvaluateValue().toDouble(), 10.0);
    f.var("n")->SetValueText(QStringLiteral("6"));
    EXPECT_EQ(e.EvaluateValue().toDouble(), 12.0);
    EXPECT_EQ(e.EvaluateText(), QStringLiteral("6*2"));

    struct Row {
        const char* server;
        const char* markup;
    };
    const Row rows[] = {
        {"f[x]^2", "(fx)@SUP{2}"}, // (f(x))^2 written by the expression language
        {"HoldForm[x^2]+1", "x@SUP{2}+1"},
        {"\\[Alpha]+x", "&alpha;+x"},
        {"x<=2", "x&le;2"},
    };
    for (const Row& r : rows)
        EXPECT_EQ(f.p.IntervalToMarkup(QString::fromUtf8(r.server)), QString::fromUtf8(r.markup)) << r.server;
}

TEST(References, LongTextsExpandInLinearTime)
{
    VarProblem f(fixed("a", "1"));
    // Long runs of name characters and many brackets after tildes: only names as long as
    // the objects' names are tried.
    const QString letters = u'~' + QString(200000, u'a');
    EXPECT_EQ(f.expand(letters), u'1' + QString(199999, u'a'));
    QString closed, open;
    for (int i = 0; i < 50000; ++i) {
        closed += QStringLiteral("~[a]");
        open += QStringLiteral("~[a");
    }
    EXPECT_EQ(f.expand(closed), QString(50000, u'1'));
    EXPECT_EQ(f.expand(open), open.left(open.size() - 3) + u'1'); // only the last names "a" alone
    const QString props = QStringLiteral("~a.") + QString(200000, u'x');
    EXPECT_EQ(f.expand(props).size(), props.size() - 1);
}

TEST(References, ADocumentsSecondObjectOfANameIsLeftOut)
{
    // Names are told apart without regard to case: the second "a" is refused with a warning,
    // and the table of names holds the first one and the lengths of what is there.
    VarProblem f(fixed("a", "1") + fixed("A", "2") + fixed("abc", "3") + fixed("ABC", "4") + fixed("b", "5"));
    TTDXObjectHolder& holder = f.p.ObjectManager()->Holder();
    EXPECT_EQ(f.p.ObjectManager()->ObjectCount(), 3);
    EXPECT_EQ(f.expand(QStringLiteral("~a ~A ~abc ~Abc ~b")), QStringLiteral("1 1 3 3 5"));
    EXPECT_EQ(f.p.LoadLog().filter(QStringLiteral("already exists")).size(), 2);
    EXPECT_EQ(holder.LongestName(), 3);
    delete f.var("abc");
    EXPECT_EQ(holder.LongestName(), 1);
    EXPECT_EQ(f.p.FindObject(QStringLiteral("ABC")), nullptr);
}

TEST(References, NamesAreFoundAfterRenamesAndRemovals)
{
    VarProblem f(fixed("a", "1") + fixed("ab", "2"));
    TTDXObjectHolder& holder = f.p.ObjectManager()->Holder();
    EXPECT_EQ(holder.LongestName(), 2);
    // A name longer than any before it is found whole.
    f.var("ab")->SetName(QStringLiteral("abLongerName"));
    EXPECT_EQ(holder.LongestName(), 12);
    EXPECT_EQ(f.expand(QStringLiteral("~ABLONGERNAMEs ~ab")), QStringLiteral("2s 1b"));
    EXPECT_EQ(f.p.FindObject(QStringLiteral("ab")), nullptr);
    // Freed, its name names nothing, and the longest name is the one left.
    delete f.var("abLongerName");
    EXPECT_EQ(holder.LongestName(), 1);
    EXPECT_EQ(f.expand(QStringLiteral("~abLongerName")), QStringLiteral("1bLongerName"));
    TTDXNamedObject* made = f.p.ObjectManager()->NewObject(QStringLiteral("var"), QStringLiteral("made"), nullptr);
    EXPECT_EQ(f.p.FindObject(QStringLiteral("MADE")), made);
    EXPECT_EQ(holder.LongestName(), 4);
}

TEST(References, AnObjectExpandsAsItsBracketedReferenceReads)
{
    FieldKind fields;
    VarProblem f(fixed("n", "-3") + fixed("big", "1234", QStringLiteral("int"), QStringLiteral(R"( format="#,###")"))
                 + fixed("s", "x^2", QStringLiteral("symbolic")) + fixed("t", "\"~n and ~s\"", QStringLiteral("text"))
                 + QStringLiteral(R"(<field name="f" rule="3"/><var name="self" type="text"/>)")
                 + QStringLiteral(R"(<var name="Twin" type="text"/><var name="long" type="text"/>)")
                 + QStringLiteral(R"(<array name="arr"><data expr="7"/></array>)"));
    f.var("self")->SetValueText(QStringLiteral("[~self, ~[self], ~n]"));
    f.var("Twin")->SetValueText(QStringLiteral("twin"));
    const TTDXObjectHolder& holder = f.p.ObjectManager()->Holder();
    const int options[] = {0, eoPlainNumbers, eoParenthesizeValues, eoSymbolicEq, eoInputResponse, eoRawMathValues};
    // The text, or the error raised on the way.
    const auto outcome = [](const std::function<QString()>& expand) {
        QString text;
        const QString error = errorOf([&] { text = expand(); });
        return error.isEmpty() ? text : QStringLiteral("raised: ") + error;
    };
    for (int i = 0; i < holder.ComponentCount(); ++i) {
        TTDXNamedObject* o = holder.Component(i);
        for (int option : options)
            EXPECT_EQ(outcome([&] { return f.p.ExpandObjectReference(o, option); }),
                      outcome([&] { return f.expand(QStringLiteral("~[") + o->Name() + u']', option); }))
                << qPrintable(o->Name()) << " options " << option;
    }
    EXPECT_EQ(f.p.ExpandObjectReference(f.var("self"), 0), QStringLiteral("[~self, ~[self], -3]"));
    EXPECT_EQ(f.p.ExpandObjectReference(f.var("big"), eoPlainNumbers), QStringLiteral("1234"));

    // Too long a text raises as the reference does.
    f.var("long")->SetValueText(QString(TTDXProblem::MaxExpandedLength + 1, u'x'));
    const QString tooLong = errorOf([&] { f.p.ExpandObjectReference(f.var("long"), 0); });
    EXPECT_FALSE(tooLong.isEmpty());
    EXPECT_EQ(tooLong, errorOf([&] { f.expand(QStringLiteral("~[long]")); }));
}

TEST(References, EveryRoadFindsTheLongestNameThatBeginsTheRun)
{
    // Objects a and ab, q alone, a name of a million letters and that name less its last
    // letter: each road to a reference takes the longest beginning of the run that names an
    // object, however long the names are.
    VarProblem f(fixed("a", "1") + fixed("ab", "2") + fixed("q", "5") + fixed("L", "2") + fixed("M", "4")
                 + QStringLiteral(R"(<array name="arr"><data expr="7"/><data expr="8"/></array>)"));
    const QString name(1000000, u'x');
    f.var("L")->SetName(name);
    f.var("M")->SetName(name.chopped(1));
    ASSERT_EQ(f.p.ObjectManager()->Holder().LongestName(), name.size());
    struct Row {
        const char* road;
        QString text;
        QString expanded;
    };
    const Row rows[] = {
        {"a and ab", QStringLiteral("~abc"), QStringLiteral("2c")},
        {"a and ab, any case", QStringLiteral("~aBc ~Ac"), QStringLiteral("2c 1c")},
        {"q alone", QStringLiteral("~qrs"), QStringLiteral("5rs")},
        {"long name", u'~' + name + u'y', QStringLiteral("2y")},
        {"long name, upper case", u'~' + name.toUpper() + u'y', QStringLiteral("2y")},
        {"long name less a letter", u'~' + name.chopped(1) + u'y', QStringLiteral("4y")},
        {"long name and more letters", u'~' + name + QStringLiteral("xx"), QStringLiteral("2xx")},
        {"long name, a point", u'~' + name + QStringLiteral(".y"), QStringLiteral("2.y")},
        {"array index", QStringLiteral("~arr.~") + name, QStringLiteral("8")},
        {"array index, shorter", QStringLiteral("~arr.~") + name.chopped(1) + u'y', QString()},
        {"bracketed", QStringLiteral("~[") + name + QStringLiteral("]z"), QStringLiteral("2z")},
    };
    for (const Row& r : rows) {
        if (r.expanded.isEmpty())
            EXPECT_EQ(errorOf([&] { f.expand(r.text); }), QStringLiteral("Array index is out of bounds")) << r.road;
        else
            EXPECT_TRUE(f.expand(r.text) == r.expanded) << r.road;
    }

    // An expression reads its references so too.
    TTDXExpression e(&f.p);
    e.SetText(u'~' + name + QStringLiteral(" * 3"));
    EXPECT_EQ(e.EvaluateValue().toDouble(), 6.0);
    e.SetText(u'~' + name.chopped(1) + QStringLiteral("+1"));
    EXPECT_EQ(e.EvaluateValue().toDouble(), 5.0);
    // A text that refers to the long name finds it when it is expanded in turn.
    f.var("q")->SetValueText(u'~' + name + QStringLiteral("0"));
    EXPECT_EQ(f.expand(QStringLiteral("~q!")), QStringLiteral("20!"));
}
