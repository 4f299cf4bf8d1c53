// Problem variables: reading and writing "var", value texts and properties, the draw under
// constraints, groups and initial values, and failures within the value pass.
#include "VariableTestSupport.h"

#include "platform/Random.h"
#include "utils/KvMath.h"

#include <QRegularExpression>
#include <QSet>

using namespace rir;
using namespace rirtest;

namespace {

// Builds a limits element from one or two "type value" strings. For example, limits("ge 1", "le
// 2") gives a ge limit of 1 followed by an le limit of 2. Passing only one string gives a single
// limit, so limits("ge 50") leaves the upper bound to other constraints.
QString limits(const QString& a, const QString& b = QString())
{
    // The type is the text before the first space. The value is everything after it, so values
    // that contain spaces or expressions survive whole. For example, "ge ~b+1" gives type ge and
    // value ~b+1, and "gt ~a" gives type gt and value ~a.
    auto one = [](const QString& l) {
        // An empty spec adds no limit element, which is how the helper writes a constraint with a
        // lower bound only.
        if (l.isEmpty())
            return QString();
        // The two-argument arg fills %1 and %2 in one pass, so a value containing a percent sign
        // is not substituted again.
        return QStringLiteral(R"(<limit type="%1">%2</limit>)").arg(l.section(u' ', 0, 0), l.section(u' ', 1));
    };
    // Both limits go inside one limits element, so they belong to the same constraint and are
    // merged within it.
    return QStringLiteral("<limits>") + one(a) + one(b) + QStringLiteral("</limits>");
}

// Wraps each item in an expr element inside the named tag, for use with inclusion, exclusion and
// initial value lists. Each item is HTML-escaped first, so quoted text items such as "\"a\""
// become &quot;a&quot; and the document stays well formed.
QString list(const char* tag, const QStringList& items)
{
    QString out = u'<' + QString::fromLatin1(tag) + u'>';
    for (const QString& i : items)
        out += QStringLiteral("<expr>") + i.toHtmlEscaped() + QStringLiteral("</expr>");
    return out + QStringLiteral("</") + QString::fromLatin1(tag) + u'>';
}

// Builds one var element. Placeholders are filled in one pass: %1 name, %2 type, %3 body, %4 extra
// attributes. The extra attributes are placed right after the type attribute, so they must begin
// with a space, as in R"( group="G")".
QString var(const QString& name, const QString& type, const QString& body, const QString& attrs = QString())
{
    return QStringLiteral(R"(<var name="%1" type="%2"%4>%3</var>)").arg(name, type, body, attrs);
}

// Builds one constraint element. Attributes such as " prime=\"1\"" are appended to the opening tag
// and need their own leading space.
QString constraint(const QString& body, const QString& attrs = QString())
{
    return QStringLiteral("<constraint%2>%1</constraint>").arg(body, attrs);
}

// Reduces draw counts to the set of distinct texts, for tests that care only about which values
// can come up.
QSet<QString> keys(const QMap<QString, int>& counts)
{
    return QSet<QString>(counts.keyBegin(), counts.keyEnd());
}

// One value generation for a seed: "name=text" of each named variable, and the passes taken
// and the lines logged (none expected).
QString drawnForSeed(VarProblem& f, std::uint64_t seed, const QStringList& names, int passes)
{
    // Seeding the shared generator just before the pass makes the pass repeatable. The same
    // VarProblem is reused from seed to seed, so the values depend only on the seed.
    Random::instance().seed(seed);
    f.p.ObjectManager()->EvaluateAll();
    // The texts are collected after the pass in the order of names. The expected strings in the
    // callers' rows therefore list variables in that same order.
    QStringList drawn;
    for (const QString& name : names)
        drawn << name + u'=' + f.text(name);
    // Checks made inside the helper carry the seed, so a failing row can be traced to its seed.
    EXPECT_EQ(f.p.RecalcTries, passes) << "seed " << seed;
    EXPECT_TRUE(f.p.Log().isEmpty()) << f.p.Log().join(u'\n').toStdString();
    return drawn.join(u' ');
}

// Whole-number variables v0 .. v<n-1>, each bounded by the next one in chains of `length`;
// the last of a chain is `end`.
QString chains(int n, int length, int end)
{
    // Each variable's ge and le limits are both the next variable, so every variable in a chain
    // takes the end value. For example, chains(4, 2, 5) bounds v0 by ~v1 and v1 by 5, then v2 by
    // ~v3 and v3 by 5; all four come out as 5.
    QString objects;
    for (int i = 0; i < n; ++i) {
        // When (i+1) is a multiple of length, the chain ends with the literal end value. Otherwise
        // the bound is a reference to the following variable, which forces a nested draw.
        const QString next = (i + 1) % length ? QStringLiteral("~v%1").arg(i + 1) : QString::number(end);
        // Since the bound text may be an expression, limits splits it only at the first space.
        objects += var(QStringLiteral("v%1").arg(i), "int", constraint(limits(QStringLiteral("ge ") + next, QStringLiteral("le ") + next)));
    }
    return objects;
}

} // namespace

// Reads a variable with mixed-case names and several constraint kinds, then checks how it is
// written back and printed.
TEST(Variables, ReadWriteAndPrintedConstraints)
{
    // The input uses "INT", "GT" and "Ge" in mixed case, prime="yes", and cvalue entries of types
    // ne, Ge and cond. This shows that reading ignores case and that the cvalue entries are merged
    // into the constraint's other parts.
    VarProblem f(var("v", "INT",
                     R"(<constraint prime="yes"><cond>~a&gt;0</cond><rprime>6</rprime><limits><limit type="GT">0</limit>)"
                     R"(<limit type="le">10</limit></limits><incl><expr>1</expr><expr>2</expr></incl><excl><expr>3</expr></excl>)"
                     R"(<cvalue type="ne"><expr>4</expr></cvalue><cvalue type="Ge"><expr>-1</expr></cvalue>)"
                     R"(<cvalue type="cond"><expr>~a&gt;1</expr></cvalue></constraint><initvalues><expr>5</expr></initvalues>)",
                     R"( format="#" group="g1" emptyexpr="0" usemma="1")")
                 + var("r", "real", "", R"( format=" #.## ")") + var("m", "math", "", R"( usemma="true")")
                 + var("s", "symbolic", constraint(list("incl", {"x"}))));
    // The variable must have survived loading before its properties can be checked.
    TTDXVariable* v = f.var("v");
    ASSERT_TRUE(v);
    EXPECT_EQ(v->VarType(), vtInt);
    EXPECT_EQ(v->GetFormat(), QStringLiteral("#"));
    // The format was read as "#", but StoredFormat stays empty because "#" is the int default.
    EXPECT_TRUE(v->StoredFormat().isEmpty()); // "#" is the default of int: nothing stored
    // The written form lowercases the type, "gt" and prime ("1"), and drops the name, format and
    // usemma. The cvalue ne 4 joins the exclusions, the cvalue Ge -1 becomes a ge limit, and the
    // cvalue cond ~a>1 replaces the cond ~a>0.
    EXPECT_EQ(written(v), QStringLiteral(R"(<var type="int" group="g1" emptyexpr="0"><constraint prime="1">)"
                                         R"(<cond>~a&gt;1</cond><rprime>6</rprime><limits><limit type="gt">0</limit>)"
                                         R"(<limit type="le">10</limit><limit type="ge">-1</limit></limits>)"
                                         R"(<incl><expr>1</expr><expr>2</expr></incl><excl><expr>3</expr><expr>4</expr></excl>)"
                                         R"(</constraint><initvalues><expr>5</expr></initvalues></var>)"));
    // The printed text starts with the condition in "?( ) ,". Then come the limits in order,
    // inclusions as "=[..]", exclusions as "<>[..]", Prime and RPrime[6]. After a CRLF the initial
    // values follow as IV[..].
    EXPECT_EQ(v->GetConstraintsText(),
              QStringLiteral("?(~a>1) , >0, <=10, >=-1, =[1,2], <>[3,4], Prime, RPrime[6]\r\nIV[5]"));
    // With limits, inclusions and exclusions present, HasConstraints is true.
    EXPECT_TRUE(v->HasConstraints());

    // The format " #.## " is trimmed, both when read and when written.
    EXPECT_EQ(f.var("r")->GetFormat(), QStringLiteral("#.##"));
    EXPECT_EQ(written(f.var("r")), QStringLiteral(R"(<var type="real" format="#.##"/>)"));
    // A usemma of "true" is read as set and written as "1".
    EXPECT_EQ(written(f.var("m")), QStringLiteral(R"(<var type="math" usemma="1"/>)"));
    // A variable with no constraint prints an empty constraints text.
    EXPECT_EQ(f.var("r")->GetConstraintsText(), QString());
    EXPECT_FALSE(f.var("r")->HasConstraints());
    // Even though s has no restriction, its single inclusion is still printed, and without
    // brackets.
    EXPECT_FALSE(f.var("s")->HasConstraints()); // a single inclusion restricts nothing
    EXPECT_EQ(f.var("s")->GetConstraintsText(), QStringLiteral("=x"));

    // Setting a format on a real variable re-reads its number format and drops the value.
    TTDXVariable* r = f.var("r");
    // SetFormat stores the text as given. The number format is parsed from it, so ".###" gives
    // MaxDecimals 3.
    r->SetFormat(QStringLiteral("-.###"));
    EXPECT_EQ(r->StoredFormat(), QStringLiteral("-.###"));
    EXPECT_EQ(r->NumberFormat().MaxDecimals, 3);
}

// Loads a document whose faulty variables must each be left out with a warning, while loading
// carries on.
TEST(Variables, BadTypesAreDroppedWithTheirMessages)
{
    // Variable a has an unknown type and b has none. Variable c has an unknown limit type, d an
    // unknown cvalue type, and e is valid.
    VarProblem f(var("a", "float", "") + QStringLiteral(R"(<var name="b"/>)")
                 + var("c", "int", constraint(QStringLiteral(R"(<limits><limit type="gq">1</limit></limits>)")))
                 + var("d", "int", constraint(QStringLiteral(R"(<cvalue type="xx"><expr>1</expr></cvalue>)")))
                 + var("e", "int", constraint(limits("ge 1", "le 2"))));
    // There is one warning per dropped object, in document order. Each names the bad value, the
    // object and its element, so an empty type shows as "<>".
    EXPECT_EQ(f.p.LoadLog(), (QStringList{QStringLiteral("[Warning] Invalid type <float> for variable <a>; object <a> (var) is left out"),
                                          QStringLiteral("[Warning] Invalid type <> for variable <b>; object <b> (var) is left out"),
                                          QStringLiteral("[Warning] Invalid type <gq> for limit constraint; object <c> (var) is left out"),
                                          QStringLiteral("[Warning] Invalid type <xx> for constraint; object <d> (var) is left out")}));
    // Only e is left in the object manager, so the dropped variables cannot be found later.
    EXPECT_EQ(f.p.ObjectManager()->ObjectCount(), 1);
    EXPECT_TRUE(f.var("e"));
}

// Checks how typed-in value texts are recognised under the problem's separator and currency
// settings.
TEST(Variables, ValueTextsByProblemSettings)
{
    // Each row holds the typed text, the expected shown text, and whether SI comma settings are
    // on.
    struct Row {
        const char* text;
        const char* shown;
        bool si;
    };
    // "1,234" becomes a grouped number and "$5.00" a currency value. "(3)" is a negative in
    // parentheses, while "(3)x" is no number and stays as typed. In SI mode "1 234,5" reads with a
    // space grouping and a decimal comma; "2,5" is only a decimal comma, so it shows as plain
    // "2.5".
    const Row rows[] = {
        {"1,234", "@CNUM{1234}", false}, {"$5.00", "@CURR{5.00}", false}, {"(3)", "@NEGP{3}", false},
        {"(3)x", "(3)x", false},         {"12", "12", false},             {"1 234,5", "@CNUM{1234.5}", true},
        {"2,5", "2.5", true},
    };
    for (const Row& r : rows) {
        // A fresh problem for each row keeps one row's settings from leaking into the next.
        VarProblem f(var("a", "real", ""));
        // Both SI settings switch together, so each row tests either the default or the full SI
        // reading.
        f.p.SICommaFormatting = r.si;
        f.p.SICommaDecimal = r.si;
        // Setting the text marks the value as held, so text() returns it instead of a new draw.
        f.var("a")->SetValueText(QString::fromUtf8(r.text));
        EXPECT_EQ(f.text("a"), QString::fromUtf8(r.shown)) << r.text;
    }

    // The euro as the problem's currency: its sign, not the dollar, marks a currency value.
    VarProblem euro(var("a", "real", ""));
    // With the euro as currency, the euro sign is what marks a currency value.
    euro.p.CurrencyType = currEuro;
    euro.var("a")->SetValueText(QString::fromUtf8("€5.00"));
    EXPECT_EQ(euro.text("a"), QString::fromUtf8("@CURR{5.00}"));
    // The numeric value behind @CURR{5.00} is 5.
    EXPECT_DOUBLE_EQ(euro.var("a")->GetValue().toDouble(), 5.0);
}

// Checks held values, the empty expression, and the property texts of a symbolic variable.
TEST(Variables, HeldValuesEmptyExpressionAndProperties)
{
    // Variable a is fixed at 0 and has emptyexpr 0. Variable b is fixed at 4. The symbolic s has
    // the single inclusion x^2.
    VarProblem f(var("a", "int", constraint(limits("ge 0", "le 0")), R"( emptyexpr="0")")
                 + var("b", "int", constraint(limits("ge 4", "le 4")))
                 + var("s", "symbolic", constraint(list("incl", {"x^2"}))));
    // The drawn 0 matches a's empty expression, so the shown text is empty rather than "0".
    EXPECT_EQ(f.text("a"), QString()); // equals its empty expression: shown as nothing
    // With ge 4 and le 4 the only possible draw is 4.
    EXPECT_EQ(f.text("b"), QStringLiteral("4"));

    // Variable b is used to check the held flag through its whole round trip.
    TTDXVariable* b = f.var("b");
    // SetValueText both sets the value and holds it.
    b->SetValueText(QStringLiteral("7"));
    EXPECT_TRUE(b->ValueHeld());
    // ClearComputedValues would normally force a new draw. The held 7 is kept anyway.
    f.p.ObjectManager()->ClearComputedValues();
    EXPECT_EQ(f.text("b"), QStringLiteral("7")); // held values survive a new pass
    // ResetValue releases the hold, so the next read draws again and gets 4.
    b->ResetValue();
    EXPECT_EQ(f.text("b"), QStringLiteral("4"));
    // SetValue leaves the held flag alone.
    b->SetValue(Value::formatted(QStringLiteral("9"), 9));
    // The hold was released by ResetValue, and SetValue has not set it again.
    EXPECT_FALSE(b->ValueHeld());
    // The value set with SetValue is shown until the next draw.
    EXPECT_EQ(f.text("b"), QStringLiteral("9"));

    // The EQ property is the markup form of the symbolic value. For example, x^2 becomes x@SUP{2},
    // while the plain text stays x^2.
    QString eq;
    f.var("s")->GetPropertyText(QStringLiteral("EQ"), eq);
    EXPECT_EQ(eq, QStringLiteral("x@SUP{2}"));
    EXPECT_EQ(f.text("s"), QStringLiteral("x^2"));
    // Asking for an unknown property throws, and the message names the property and the object.
    EXPECT_EQ(errorOf([&] {
                  QString t;
                  f.var("s")->GetPropertyText(QStringLiteral("foo"), t);
              }),
              QStringLiteral("foo is not a property of object s."));
    // "eq" is served but is not a property name for text references: "~s.eq" keeps ".eq".
    EXPECT_EQ(f.expand(QStringLiteral("~s.eq")), QStringLiteral("x^2.eq"));
}

// Each row's values must all appear and be drawn roughly evenly.
TEST(Variables, DrawsAreUniformWithinMergedLimits)
{
    // Each row holds a constraint body and the exact set of values it allows.
    struct Row {
        const char* body;
        QSet<QString> values;
    };
    // Row one allows 1 to 3. In rows two and three a later gt 5 replaces gt 0, whether it comes in
    // a later constraint or the same one, giving 6 to 8. In row four gt 1 replaces ge 1, giving 2
    // and 3. Row five ignores ge 7 because its condition is false, then excludes 1, leaving 2. Row
    // six allows -2 to 2 without 0.
    const Row rows[] = {
        {"<constraint><limits><limit type='ge'>1</limit><limit type='le'>3</limit></limits></constraint>", {"1", "2", "3"}},
        // a later active constraint's lower limit replaces the earlier one
        {"<constraint><limits><limit type='gt'>0</limit><limit type='le'>8</limit></limits></constraint>"
         "<constraint><limits><limit type='gt'>5</limit></limits></constraint>",
         {"6", "7", "8"}},
        {"<constraint><limits><limit type='gt'>0</limit><limit type='gt'>5</limit><limit type='le'>8</limit></limits></constraint>",
         {"6", "7", "8"}},
        {"<constraint><limits><limit type='ge'>1</limit><limit type='gt'>1</limit><limit type='lt'>4</limit></limits></constraint>",
         {"2", "3"}},
        // an inactive constraint contributes nothing; an empty condition always applies
        {"<constraint><limits><limit type='ge'>1</limit><limit type='le'>2</limit></limits></constraint>"
         "<constraint><cond>1 = 2</cond><limits><limit type='ge'>7</limit></limits></constraint>"
         "<constraint><cond> </cond><excl><expr>1</expr></excl></constraint>",
         {"2"}},
        {"<constraint><limits><limit type='ge'>-2</limit><limit type='le'>2</limit></limits><excl><expr>0</expr></excl></constraint>",
         {"-2", "-1", "1", "2"}},
    };
    for (const Row& r : rows) {
        VarProblem f(var("a", "int", QString::fromUtf8(r.body)));
        // Each row is drawn 600 times, so every value is expected many times.
        const auto counts = f.draws(QStringLiteral("a"), 600);
        // The exact set catches both a missing value and a value outside the merged limits.
        EXPECT_EQ(keys(counts), r.values) << r.body;
        // Each count must exceed half a fair share. For three values that is 600/3/2 = 100 draws
        // each; for one value it is 300.
        for (int n : counts)
            EXPECT_GT(n, 600 / int(r.values.size()) / 2) << r.body; // roughly uniform
    }

    // Reals in the default format: three decimals, never a trailing zero.
    VarProblem f(var("x", "real", constraint(limits("ge 0", "le 1"))));
    // The pattern accepts "0." followed by exactly three decimals whose last digit is 1 to 9.
    static const QRegularExpression threeDecimals(QStringLiteral("^0\\.\\d\\d[1-9]$"));
    // Every distinct drawn text must match, checked over 500 draws.
    for (const QString& t : keys(f.draws(QStringLiteral("x"), 500)))
        EXPECT_TRUE(threeDecimals.match(t).hasMatch()) << t.toStdString();
}

// Checks primes, relative primes, inclusions, exclusions and limits when they are combined.
TEST(Variables, PrimesRelativePrimesAndInclusions)
{
    // Each row holds a constraint body and the exact set of values its draws give.
    struct Row {
        const char* body;
        QSet<QString> values;
    };
    // Prime leaves only 2 of {2,4,6}. Relative prime to 3 drops only 9, so 8, 16 and 32 stay.
    // Relative prime to 5 drops 10. Relative prime to 2 gives only 77 and 1001. Prime with 10 to
    // 30 gives the six primes in that range. The last row is left with 5 once 6 is excluded and 7
    // is over the limit.
    const Row rows[] = {
        {"<constraint prime='1'><incl><expr>2</expr><expr>4</expr><expr>6</expr></incl></constraint>", {"2"}},
        // numbers relatively prime to 3 with more than two prime factors are kept
        {"<constraint><rprime>3</rprime><incl><expr>8</expr><expr>16</expr><expr>32</expr><expr>9</expr></incl></constraint>",
         {"8", "16", "32"}},
        {"<constraint><rprime>5</rprime><incl><expr>12</expr><expr>10</expr></incl></constraint>", {"12"}},
        {"<constraint><rprime>2</rprime><incl><expr>30</expr><expr>77</expr><expr>1001</expr><expr>-7</expr>"
         "<expr>2.5</expr><expr>10001</expr></incl></constraint>",
         {"77", "1001"}},
        {"<constraint prime='1'><limits><limit type='ge'>10</limit><limit type='le'>30</limit></limits></constraint>",
         {"11", "13", "17", "19", "23", "29"}},
        {"<constraint><incl><expr>5</expr><expr>6</expr><expr>7</expr></incl><excl><expr>6</expr></excl>"
         "<limits><limit type='le'>6</limit></limits></constraint>",
         {"5"}},
    };
    for (const Row& r : rows) {
        VarProblem f(var("a", "int", QString::fromUtf8(r.body)));
        // Each row is drawn 300 times and only the set of values is compared.
        EXPECT_EQ(keys(f.draws(QStringLiteral("a"), 300)), r.values) << r.body;
    }

    // A relative prime drawn from a range shares no factor with the other number.
    VarProblem f(var("a", "int", constraint(limits("ge 2", "le 40") + QStringLiteral("<rprime>6</rprime>"))));
    // Numbers from 2 to 40 that share no factor with 6 include 5, 7, 11, 13 and more, so more than
    // four distinct draws are expected.
    const auto drawn = keys(f.draws(QStringLiteral("a"), 300));
    EXPECT_GT(drawn.size(), 4);
    for (const QString& t : drawn)
        EXPECT_EQ(GreatestCommonFactor(t.toInt(), 6), 1) << t.toStdString();
}

// Each row's first draw must fail with the given message. A second draw must then raise the given
// class of exception.
TEST(Variables, DrawFailuresAndTheirMessages)
{
    // Each row holds the variable type, the body, the message, and the class of exception that
    // errorClassOf reports.
    struct Row {
        const char* type;
        const char* body;
        const char* message;
        const char* kind;
    };
    // Examples: ge 5 with le 4 conflict. Exclusions covering all of 1 to 2 leave nothing to draw.
    // The only prime inclusion, 2, is below ge 3. Initial values with no constraint fail.
    // Referring to ~a in a's own limit is circular and of class "other". The text "a" excluded by
    // "A" empties the set because case is ignored. The same case in a symbolic variable is
    // "fatal". An initial value of 9 exceeds the range 1 to 5.
    const Row rows[] = {
        {"int", "<constraint><limits><limit type='ge'>5</limit><limit type='le'>4</limit></limits></constraint>",
         "Maximum and minimum constraints conflict for variable <a>", "constraint"},
        {"int", "<constraint><limits><limit type='ge'>1</limit><limit type='le'>2</limit></limits><excl><expr>1</expr><expr>2</expr></excl></constraint>",
         "Could not find a valid random value for <a> given its constraints", "constraint"},
        {"int", "<constraint prime='1'><incl><expr>2</expr><expr>4</expr><expr>6</expr></incl><limits><limit type='ge'>3</limit></limits></constraint>",
         "Could not find acceptable value from inclusion list for variable <a>", "constraint"},
        {"int", "<constraint><rprime>2</rprime><incl><expr>4</expr><expr>8</expr></incl></constraint>",
         "Could not find acceptable value from inclusion list for variable <a>", "constraint"},
        {"int", "<initvalues><expr>1</expr></initvalues>", "Constraint not set for variable a", "constraint"},
        {"int", "<constraint><cond>1+</cond><limits><limit type='ge'>1</limit></limits></constraint>",
         "Constraint(1) error for variable a - Constraint conditional error: Error in expression: 1+\r\n", "constraint"},
        {"int", "<constraint><excl><expr>3</expr></excl></constraint>",
         "Variable <a> needs a lower and an upper limit to draw a random value", "constraint"},
        {"int", "<constraint prime='1'/>", "Variable <a> needs a lower and an upper limit to draw a random value",
         "constraint"},
        {"int", "<constraint><limits><limit type='ge'>1</limit></limits></constraint>",
         "Variable <a> needs a lower and an upper limit to draw a random value", "constraint"},
        {"int", "<constraint><limits><limit type='ge'>-(10^308)</limit><limit type='le'>10^308</limit></limits></constraint>",
         "The range of variable <a> is too wide to draw a random value", "constraint"},
        {"int", "<constraint><limits><limit type='le'>~a</limit><limit type='ge'>0</limit></limits></constraint>",
         "Circular reference evalulating variable <a>", "other"},
        {"int", "<constraint><incl><expr>\"x\"</expr></incl></constraint>", "Variable type doesn't match constraints", "other"},
        {"int", "<constraint><limits><limit type='le'>5</limit><limit type='ge'>1</limit></limits></constraint><initvalues><expr>9</expr></initvalues>",
         "Variable <a> range was exceeded.", "constraint"},
        {"int", "<constraint><limits><limit type='le'>5</limit></limits></constraint><initvalues><expr>\"x\"</expr></initvalues>",
         "a: Variable type doesn't match initial value: \"x\"", "other"},
        {"text", "<constraint><incl><expr>\"a\"</expr></incl><excl><expr>\"A\"</expr></excl></constraint>",
         "Inclusion set for <a> is empty.", "constraint"},
        {"symbolic", "<constraint><incl><expr>x</expr></incl><excl><expr>X</expr></excl></constraint>",
         "No items found in inclusion set for variable <a>", "fatal"},
        {"math", "<constraint><incl><expr>\"D[x]\"</expr></incl><excl><expr>\"D[x]\"</expr></excl></constraint>",
         "Inclusion set for <a> is empty.", "constraint"},
    };
    for (const Row& r : rows) {
        VarProblem f(var("a", QString::fromUtf8(r.type), QString::fromUtf8(r.body)));
        // Default initial value mode makes the initvalues of the rows take part in the draw.
        f.p.UsingInitialValues = rirDefaultInitialValues;
        TTDXVariable* a = f.var("a");
        ASSERT_TRUE(a) << r.body;
        // EnsureValue draws a's value. The message is caught by errorOf.
        const QString message = errorOf([&] { a->EnsureValue(); });
        // An empty expected message means no error at all.
        if (*r.message == 0)
            EXPECT_EQ(message, QStringLiteral("<no error>")) << r.body;
        else
            EXPECT_TRUE(message.startsWith(QString::fromUtf8(r.message)) || message.contains(QString::fromUtf8(r.message)))
                << r.body << "\n  got: " << message.toStdString();
        // An empty kind skips the class check.
        if (*r.kind) {
            // Clearing first makes the second EnsureValue draw again, so the check sees the same
            // failure rather than a stored value. errorClassOf tests fatal before constraint.
            EXPECT_EQ(errorClassOf([&] {
                          f.p.ObjectManager()->ClearComputedValues();
                          a->EnsureValue();
                      }),
                      QString::fromUtf8(r.kind))
                << r.body;
        }
    }
}

// Checks draws of text, symbolic and math variables, and asking a math server for values.
TEST(Variables, TextSymbolicAndMathChoosers)
{
    // Variable n is fixed at 3, so references to ~n in the other variables' expressions always get
    // 3.
    VarProblem f(var("n", "int", constraint(limits("ge 3", "le 3")))
                 + var("t", "text", constraint(list("incl", {"\"a\"", "\"b\"", "\"c\""}) + list("excl", {"\"B\""})))
                 + var("s", "symbolic", constraint(list("incl", {"x^2", "~n*x"})))
                 + var("m", "math", constraint(list("incl", {"\"Expand[(x+~n)^2]\""})), R"( usemma="1")")
                 + var("plain", "math", constraint(list("incl", {"\"y+~n\""}))));
    // The exclusion "B" removes "b" although case differs, leaving "a" and "c".
    EXPECT_EQ(keys(f.draws(QStringLiteral("t"), 200)), (QSet<QString>{"a", "c"}));
    // In a symbolic variable ~n is replaced by 3 without parentheses, giving "3*x".
    EXPECT_EQ(keys(f.draws(QStringLiteral("s"), 200)), (QSet<QString>{"x^2", "3*x"}));
    // A symbolic value carries its expression text and the number it evaluates to.
    f.var("s")->SetValueText(QStringLiteral("2*3"));
    // SetValueText holds a symbolic value just as it does for numbers.
    EXPECT_TRUE(f.var("s")->ValueHeld());
    // The number of "2*3" is its evaluation, 6.
    EXPECT_DOUBLE_EQ(f.var("s")->GetValue().toDouble(), 6.0);
    // The text of the value stays the expression as typed, "2*3".
    EXPECT_EQ(f.var("s")->GetValue().toText(), QStringLiteral("2*3"));

    // Math variables: the server's answer with "usemma", else the expression text; values of
    // other variables are substituted in parentheses.
    struct Server : ExprMathServer {
        // The fake server records every request it receives, so the test can count how often it is
        // asked.
        QStringList* asked;
        bool fail = false;
        // With fail set, the fake throws. Otherwise it answers the one expected request and sends
        // "Error: no" for any other.
        QString Evaluate(const QString& text, bool) override
        {
            *asked << text;
            if (fail)
                throw Exception(QStringLiteral("offline"));
            return text == u"Expand[(x+(3))^2]" ? QStringLiteral("x^2+6*x+9") : QStringLiteral("Error: no");
        }
        // The fake reports no error.
        bool LastError() const override { return false; }
    };
    QStringList asked;
    bool fail = false;
    // The factory copies fail into each server it builds. Setting fail later therefore affects
    // only servers built after that point.
    f.p.MathServerFactory = [&] {
        auto s = std::make_unique<Server>();
        s->asked = &asked;
        s->fail = fail;
        return s;
    };
    // The request is Expand[(x+~n)^2] with ~n replaced by "(3)", which the fake answers with
    // x^2+6*x+9.
    EXPECT_EQ(f.draw(QStringLiteral("m")), QStringLiteral("x^2+6*x+9"));
    // Expanding the reference writes the math value as markup: the power becomes @SUP and "*" is
    // dropped.
    EXPECT_EQ(f.expand(QStringLiteral("~m")), QStringLiteral("x@SUP{2}+6x+9"));
    // With eoRawMathValues the server's text is kept as it came.
    EXPECT_EQ(f.expand(QStringLiteral("~m"), eoRawMathValues), QStringLiteral("x^2+6*x+9"));
    // Several reads of m made only one request, so the drawn value is kept rather than asked for
    // again.
    EXPECT_EQ(asked, QStringList{QStringLiteral("Expand[(x+(3))^2]")});
    // GetObjectValue returns the same server text.
    EXPECT_EQ(f.p.GetObjectValue(QStringLiteral("m"), true).toText(), QStringLiteral("x^2+6*x+9"));
    // Without usemma the value is the expression text itself, with ~n still put in parentheses.
    EXPECT_EQ(f.draw(QStringLiteral("plain")), QStringLiteral("y+(3)"));
    // The plain math draw sent no request to the server.
    EXPECT_TRUE(asked.size() == 1); // no server without "usemma"
    fail = true;
    // After clearing, m is drawn again with a server built while fail is true.
    f.p.ObjectManager()->ClearComputedValues();
    // The server's exception turns into the value "!!Error".
    EXPECT_EQ(f.var("m")->GetValue().toText(), QStringLiteral("!!Error"));
    // The server error is recorded.
    EXPECT_TRUE(f.var("m")->ServerError());
    auto root = xml::XmlNode::createElement(QStringLiteral("review"));
    // WriteReviewData returns the data node it adds under root, or nothing. The test requires a
    // node here.
    auto data = f.var("m")->WriteReviewData(*root);
    ASSERT_TRUE(data);
    // The review data records both the error value and an mmaerror flag.
    EXPECT_EQ(data->toXml(), QStringLiteral(R"(<data value="!!Error" mmaerror="1"/>)"));
}

// Checks that variables sharing a group take entries from the same position in their inclusion
// lists.
TEST(Variables, GroupsShareInclusionPositions)
{
    // The group ids "G", " g " and "g" are all one group, as the results show, so the ids are
    // trimmed and compared without case. Variable b has a fourth entry, w.
    VarProblem f(var("a", "text", constraint(list("incl", {"\"a\"", "\"b\"", "\"c\""})), R"( group="G")")
                 + var("b", "text", constraint(list("incl", {"\"x\"", "\"y\"", "\"z\"", "\"w\""})), R"( group=" g ")")
                 + var("n", "int", constraint(list("incl", {"10", "20", "30"})), R"( group="g")"));
    QSet<QString> seen;
    // Each of the 200 rounds clears values and draws the three variables again.
    for (int i = 0; i < 200; ++i) {
        f.p.ObjectManager()->ClearComputedValues();
        const QString a = f.text("a"), b = f.text("b"), n = f.text("n");
        seen << a + b + n;
    }
    // Only aligned triples appear: first with first, second with second, third with third. The
    // fourth entry "w" of b never comes up.
    EXPECT_EQ(seen, (QSet<QString>{"ax10", "by20", "cz30"}));

    // A member with fewer inclusions than the group ends the value passes at once.
    VarProblem g(var("a", "text", constraint(list("incl", {"\"a\"", "\"b\"", "\"c\""})), R"( group="G")")
                 + var("b", "text", constraint(list("incl", {"\"x\"", "\"y\""})), R"( group="G")")
                 + var("c", "int", constraint(limits("ge 1", "le 5")), R"( group="H")"));
    // Variable b's two entries against a's three make the pass fatal, so no retries are made.
    g.p.ObjectManager()->EvaluateAll();
    EXPECT_EQ(g.p.RecalcTries, 1);
    EXPECT_TRUE(g.p.Log().isEmpty()); // a fatal error before the last pass is not reported
    // Variable a is drawn first and fixes the group's count. Variable b then fails the size check
    // with its message.
    EXPECT_EQ(errorOf([&] {
                  g.p.ObjectManager()->ClearComputedValues();
                  g.var("a")->EnsureValue();
                  g.var("b")->EnsureValue();
              }),
              QStringLiteral("Inclusion set for <b> does not have same amount of items as others in same group."));
    // A group id on a variable that only has limits is refused.
    EXPECT_EQ(errorOf([&] { g.var("c")->EnsureValue(); }),
              QStringLiteral("Variable <c> must have an inclusion set in order to use a group id."));

    // The group's choice clashing with an exclusion.
    VarProblem h(var("a", "int", constraint(list("incl", {"1"})), R"( group="G")")
                 + var("b", "int", constraint(list("incl", {"5", "6"}) + list("excl", {"5"})), R"( group="G")")
                 + var("c", "text", constraint(list("incl", {"\"q\""})), R"( group="K")")
                 + var("d", "text", constraint(list("incl", {"\"p\"", "\"r\""}) + list("excl", {"\"P\""})), R"( group="K")"));
    // The comma operator draws a before b, so the group position is set before b uses it.
    EXPECT_EQ(errorOf([&] { h.var("a")->EnsureValue(), h.var("b")->EnsureValue(); }),
              QStringLiteral("Value for <b> determined by groupId is excluded based on exclusion list"));
    // The exclusion "P" matches "p" regardless of case. This message is worded differently from
    // the number case.
    EXPECT_EQ(errorOf([&] { h.var("c")->EnsureValue(), h.var("d")->EnsureValue(); }),
              QStringLiteral("Value for <d> determined by groupId is excluded base on exclusion list"));
}

// Checks the random, default and static modes for choosing initial values.
TEST(Variables, InitialValueModes)
{
    // Variables a and b each have three initial values. Variable c has one.
    const QString objects = var("a", "int", constraint(limits("ge 0", "le 100")) + list("initvalues", {"1", "2", "3"}))
                            + var("b", "text", constraint(list("incl", {"\"z\""})) + list("initvalues", {"\"p\"", "\"q\"", "\"r\""}))
                            + var("c", "int", constraint(limits("ge 0", "le 100")) + list("initvalues", {"7"}));
    VarProblem f(objects);
    // In random mode the index is drawn by the first variable that needs it.
    f.p.UsingInitialValues = rirRandomInitialValues;
    QSet<QString> pairs;
    for (int i = 0; i < 100; ++i) {
        // Setting -1 makes the next draw choose a new index.
        f.p.InitialValueIndex = -1;
        // The draw of a chooses the shared index, and b and c read it next.
        const QString a = f.draw(QStringLiteral("a")); // the first to ask draws the index
        pairs << a + f.text("b") + f.text("c");
    }
    // One index for every variable; beyond a variable's list it takes its first value.
    EXPECT_EQ(pairs, (QSet<QString>{"1p7", "2q7", "3r7"}));

    // In default mode with the index set to 2, the draw still uses the first values.
    f.p.UsingInitialValues = rirDefaultInitialValues;
    f.p.InitialValueIndex = 2;
    const QString first = f.draw(QStringLiteral("a"));
    EXPECT_EQ(first + f.text("b"), QStringLiteral("1p"));
    // The default mode sets the index back to 0.
    EXPECT_EQ(f.p.InitialValueIndex, 0);

    // A static index of 1 picks each variable's second value.
    f.p.SetStaticInitialValueIndex(1);
    const QString second = f.draw(QStringLiteral("a"));
    EXPECT_EQ(second + f.text("b"), QStringLiteral("2q"));
    // Variable c has only one value, so static index 1 fails. The message counts from one and
    // names "Initial value 2".
    EXPECT_EQ(errorOf([&] { f.draw(QStringLiteral("c")); }),
              QStringLiteral("Initial value 2 does not exist for variable <c>; it has 1"));
}

// Checks that errors which a retry cannot change end the value passes after one pass, while others
// use all passes.
TEST(Variables, ValuePassEndsWithinItsPassesOnBadInput)
{
    // Each row holds the objects, part of the logged line, and the expected pass count.
    struct Row {
        const char* objects;
        const char* logged; // part of the logged line; empty: no error
        int passes;
    };
    // The number of passes a changeable failure uses before it is reported.
    const int all = TTDXObjectManager::MaxValuePasses;
    // A circular pair stops after one pass. Errors in a variable's own definition stop after one
    // pass too. When an error depends on another variable or on a random pick, all passes run. In
    // the last row, b is drawn when a first asks for it.
    const Row rows[] = {
        {"<var name='a' type='int'><constraint><limits><limit type='ge'>~b</limit><limit type='le'>9</limit></limits></constraint></var>"
         "<var name='b' type='int'><constraint><limits><limit type='ge'>~a</limit><limit type='le'>9</limit></limits></constraint></var>",
         "Circular reference evalulating variable <a>", 1},
        // Errors of the variables' own definitions, which no other draw can change, end the
        // passes at once and are reported.
        {"<var name='a' type='int'><constraint><excl><expr>1</expr></excl></constraint></var>",
         "Error in variable <a>: Variable <a> needs a lower and an upper limit to draw a random value", 1},
        {"<var name='a' type='int'><constraint><limits><limit type='ge'>3</limit><limit type='le'>2</limit></limits></constraint></var>",
         "Maximum and minimum constraints conflict for variable <a>", 1},
        {"<var name='a' type='int'><constraint prime='1'><incl><expr>4</expr><expr>8</expr></incl></constraint></var>",
         "Could not find acceptable value from inclusion list for variable <a>", 1},
        {"<var name='t' type='text'><constraint><incl><expr>\"a\"</expr></incl><excl><expr>\"A\"</expr></excl></constraint></var>",
         "Error in variable <t>: Inclusion set for <t> is empty.", 1},
        // The same error where another variable's value or a random number is involved
        // might not come again: all passes run.
        {"<var name='t' type='text'><constraint><incl><expr>\"a\"</expr></incl><excl><expr>~u</expr></excl></constraint></var>"
         "<var name='u' type='text'><constraint><incl><expr>\"A\"</expr></incl></constraint></var>",
         "Error in variable <t>: Inclusion set for <t> is empty.", all},
        {"<var name='a' type='int'><constraint><limits><limit type='ge'>1</limit><limit type='le'>2</limit></limits>"
         "<excl><expr>1</expr><expr>2</expr></excl></constraint></var>",
         "Could not find a valid random value for <a> given its constraints", all},
        {"<var name='a' type='int'><constraint><incl><expr>3</expr><expr>4</expr></incl><limits><limit type='ge'>~b</limit></limits></constraint></var>"
         "<var name='b' type='int'><constraint><limits><limit type='ge'>5</limit><limit type='le'>5</limit></limits></constraint></var>",
         "Could not find acceptable value from inclusion list for variable <a>", all},
        // values of a later variable reached on demand
        {"<var name='a' type='int'><constraint><limits><limit type='ge'>~b+1</limit><limit type='le'>~b+1</limit></limits></constraint></var>"
         "<var name='b' type='int'><constraint><limits><limit type='ge'>4</limit><limit type='le'>4</limit></limits></constraint></var>",
         "", 1},
    };
    for (const Row& r : rows) {
        VarProblem f(QString::fromUtf8(r.objects));
        f.p.ObjectManager()->EvaluateAll();
        const QStringList log = f.p.Log();
        // An empty logged text marks the success row. There b is 4, and a's limits ~b+1 give 5.
        if (*r.logged == 0) {
            EXPECT_TRUE(log.isEmpty()) << log.join(u'\n').toStdString();
            EXPECT_EQ(f.text("a"), QStringLiteral("5"));
        } else {
            // The expected text must occur somewhere in the joined log, since the logged line
            // carries a time stamp and a prefix.
            EXPECT_TRUE(log.join(u'\n').contains(QString::fromUtf8(r.logged))) << r.objects << "\n" << log.join(u'\n').toStdString();
        }
        // The pass count separates errors that stop at once from errors that are retried.
        EXPECT_EQ(f.p.RecalcTries, r.passes) << r.objects;
    }
}

// Checks writing a drawn value into review data, restoring it, and importing a common variable's
// value.
TEST(Variables, ReviewDataAndImport)
{
    VarProblem f(var("a", "int", constraint(limits("ge 1", "le 9")))
                 + var("m", "math", constraint(list("incl", {"\"x\""})), R"( usemma="1")"));
    auto root = xml::XmlNode::createElement(QStringLiteral("review"));
    // The review node carries the drawn value as its value attribute.
    auto data = f.var("a")->WriteReviewData(*root);
    ASSERT_TRUE(data);
    const QString drawn = data->getAttribute(u"value");
    EXPECT_EQ(drawn, f.text("a"));

    VarProblem g(var("a", "int", constraint(limits("ge 1", "le 9")))
                 + var("m", "math", constraint(list("incl", {"\"x\""})), R"( usemma="1")"));
    // Reading the review data into a new problem holds the value there.
    g.var("a")->ReadReviewData(*data);
    EXPECT_TRUE(g.var("a")->ValueHeld());
    // Because it is held, the restored value survives a new draw.
    EXPECT_EQ(g.draw(QStringLiteral("a")), drawn);
    // A math value recorded with a server error is not restored.
    auto failed = xml::XmlNode::createElement(QStringLiteral("data"));
    // The recorded value "!!Error" is paired with mmaerror="1".
    failed->setAttribute(QStringLiteral("value"), QStringLiteral("!!Error"));
    failed->setAttribute(QStringLiteral("mmaerror"), QStringLiteral("1"));
    g.var("m")->ReadReviewData(*failed);
    // A value recorded with a server error is not held.
    EXPECT_FALSE(g.var("m")->ValueHeld());
    // The server error flag is still taken from the recorded data.
    EXPECT_TRUE(g.var("m")->ServerError());

    // A common variable takes its value from the exercise, under its source name.
    VarProblem exercise(var("price", "int", constraint(limits("ge 42", "le 42"))));
    // Variable p's own limits allow only 1 or 2. The imported value replaces them.
    VarProblem item(var("p", "int", constraint(limits("ge 1", "le 2")), R"( common="1")"));
    // The import looks up the name in SourceName, not the variable's own name.
    item.var("p")->SourceName = QStringLiteral("price");
    item.var("p")->ImportValue(&exercise.p);
    // The value 42 comes from the exercise's price variable.
    EXPECT_EQ(item.draw(QStringLiteral("p")), QStringLiteral("42"));
    item.var("p")->SourceName = QStringLiteral("nothing");
    // An unknown source name throws, naming the missing variable.
    EXPECT_EQ(errorOf([&] { item.var("p")->ImportValue(&exercise.p); }), QStringLiteral("Variable <nothing> does not exist."));
}

// Checks what happens when references nest deeper than the allowed 200 levels.
TEST(Variables, DeepChainsEndInAClearError)
{
    // Each variable's limits refer to the next one: deeper than the objects may nest.
    VarProblem f(chains(400, 400, 1));
    // Drawing v0 nests one level for each next variable, so the limit is reached at v200.
    const QString deep = QStringLiteral("The values of the problem's objects refer to each other more than 200 levels deep (at <v200>)");
    // The message is passed on exactly, without the "Error in variable" prefix.
    EXPECT_EQ(errorOf([&] { f.var("v0")->EnsureValue(); }), deep); // passed on without wrapping
    // From v300 to the end at v399 is 100 levels, which is within the limit, so v300 draws 1.
    EXPECT_EQ(f.text("v300"), QStringLiteral("1"));                 // a shorter chain is fine
    // After the depth error, one pass is enough.
    f.p.ObjectManager()->EvaluateAll();
    EXPECT_EQ(f.p.RecalcTries, 1); // no draw can change the depth
    // The value pass log does add the prefix that names the outer variable.
    EXPECT_TRUE(f.p.Log().join(u'\n').contains(QStringLiteral("Error in variable <v0>: ") + deep));
    // Expanding a reference to the head of the chain fails the same way.
    EXPECT_EQ(errorOf([&] { f.expand(QStringLiteral("~v0")); }), deep);

    // A self-referencing array gives NaN where it refers to itself.
    VarProblem a(QStringLiteral(R"(<array name="A"><data expr="~A.2"/><data expr="2"/></array>)"));
    QString t;
    a.array("A")->GetPropertyText(QString(), t);
    // That first entry comes out as "NAN" even though the second entry is 2.
    EXPECT_EQ(t, QStringLiteral("NAN,2"));
}

// Checks that drawn values formatted with a decimal comma keep their numbers.
TEST(Variables, DecimalCommaValuesKeepTheirNumbers)
{
    // The format groups thousands and shows two decimals. The limits keep values between 1000 and
    // 2000.
    VarProblem f(var("x", "real", constraint(limits("ge 1000", "le 2000")), R"( format="#,###.##")"));
    f.p.SICommaFormatting = true;
    // A space is used as the grouping character, and a comma as the decimal mark.
    f.p.SICommaChar = u' ';
    f.p.SICommaDecimal = true;
    for (int i = 0; i < 50; ++i) {
        const QString shown = f.draw(QStringLiteral("x"));
        const Value v = f.var("x")->GetValue();
        // The stored formatted text keeps its decimal comma.
        ASSERT_TRUE(v.formattedText().contains(u',')) << v.formattedText().toStdString();
        // The number behind the text stays within the limits.
        EXPECT_GE(v.toDouble(), 1000.0);
        EXPECT_LE(v.toDouble(), 2000.0);
        // The shown text wraps the number in @CNUM and has no comma in it.
        EXPECT_TRUE(shown.startsWith(QStringLiteral("@CNUM{1"))) << shown.toStdString();
        EXPECT_FALSE(shown.contains(u',')) << shown.toStdString();
    }
}

// Checks that a math value fails through the real expression server client when no server answers.
TEST(Variables, MathValuesThroughTheExpressionServerClient)
{
    // No server listens on the problem's address: the client's error text is the value and
    // the server error is recorded.
    VarProblem f(var("m", "math", constraint(list("incl", {"\"Expand[x]\""})), R"( usemma="1")"));
    f.p.Pondrel = QStringLiteral("http://127.0.0.1:9/");
    // With no answer, the value is the client's error text, which begins "Error: ".
    const QString value = f.var("m")->GetValue().toText();
    EXPECT_TRUE(value.startsWith(QStringLiteral("Error: "))) << value.toStdString();
    EXPECT_TRUE(f.var("m")->ServerError());
    auto root = xml::XmlNode::createElement(QStringLiteral("review"));
    // The server error also reaches the review data as mmaerror="1".
    EXPECT_EQ(f.var("m")->WriteReviewData(*root)->getAttribute(u"mmaerror"), QStringLiteral("1"));
}

// Checks a draw from the inclusion list, with exclusions and a lower limit, against a model of the
// same draw.
TEST(Variables, InclusionPicksFollowTheSeed)
{
    // The pick that drops entries outside the limits draws exactly as erasing them from the
    // list one by one would: the same seed gives the same value.
    const int n = 60;
    // The inclusion list is the numbers 1 to 60.
    QStringList items;
    for (int i = 1; i <= n; ++i)
        items << QString::number(i);
    // 7 and 58 are excluded, and only values of at least 50 are allowed.
    VarProblem f(var("a", "int", constraint(list("incl", items) + list("excl", {"7", "58"}) + limits("ge 50"))));
    QSet<QString> seen;
    for (std::uint64_t seed = 1; seed <= 40; ++seed) {
        // The model list starts without 7 and 58, so exclusions are removed before any pick.
        std::vector<int> list;
        for (int i = 1; i <= n; ++i)
            if (i != 7 && i != 58)
                list.push_back(i);
        // The same seed is set before the model and before the real draw, so both use the same
        // random numbers.
        Random::instance().seed(seed);
        int expected = 0;
        while (!list.empty()) {
            // The model picks a random position. An entry of at least 50 is accepted; any other
            // entry is erased and the pick is made again from the shorter list.
            const auto k = std::size_t(Random::instance().uniformIndex(std::int64_t(list.size())));
            if (list[k] >= 50) {
                expected = list[k];
                break;
            }
            list.erase(list.begin() + std::ptrdiff_t(k));
        }
        // Reseeding puts the generator back where the model started.
        Random::instance().seed(seed);
        const QString drawn = f.draw(QStringLiteral("a"));
        // The real draw must give exactly the model's value for the same seed.
        EXPECT_EQ(drawn, QString::number(expected)) << "seed " << seed;
        seen << drawn;
    }
    // Across 40 seeds more than five values are expected, so a draw that always returned the same
    // entry would fail.
    EXPECT_GT(seen.size(), 5);
    // 58 meets the limit but is excluded, so it must never appear.
    EXPECT_FALSE(seen.contains(QStringLiteral("58")));
}

// Checks draws over lists of 30,000 entries, which must still succeed or fail correctly.
TEST(Variables, LongListsDrawInLinearTime)
{
    // 30,000 entries in one list (two such lists fit in a document): each draw goes over the
    // list once, and an error that no other draw can change is reported after one pass.
    const int n = 30000;
    // numbers(from, count) gives count numbers starting at from. For example, numbers(2, 3) gives
    // 2, 3 and 4.
    const auto numbers = [](int from, int count) {
        QStringList out;
        for (int i = 0; i < count; ++i)
            out << QString::number(from + i);
        return out;
    };
    QStringList texts;
    for (int i = 0; i < n; ++i)
        texts << QStringLiteral("\"w%1\"").arg(i);
    // The upper-case copies exclude the texts only when case is ignored.
    QStringList upper = texts;
    for (QString& t : upper)
        t = t.toUpper();

    // Each row holds the objects, the only value the draw can give, and the expected logged line.
    struct Row {
        QString objects;
        QString value;   // the only value the draw can give; empty: it fails
        QString logged;  // the error line of the value pass
    };
    // With ge and le both 29999, every other entry is refused. Excluding 2 to n leaves 1.
    // Excluding 3 to 30002 and 1 leaves 2 in the range 1 to 2. Excluding every text in upper case
    // empties the set.
    const Row rows[] = {
        // nearly every inclusion refused by the limits, one by one
        {var("a", "int", constraint(list("incl", numbers(1, n)) + limits("ge 29999", "le 29999"))), QStringLiteral("29999"), {}},
        // every inclusion but one excluded
        {var("a", "int", constraint(list("incl", numbers(1, n)) + list("excl", numbers(2, n)))), QStringLiteral("1"), {}},
        // every number of the range but one excluded
        {var("a", "int", constraint(limits("ge 1", "le 2") + list("excl", numbers(3, n) << QStringLiteral("1")))),
         QStringLiteral("2"), {}},
        // every text excluded, without regard to case
        {var("a", "text", constraint(list("incl", texts) + list("excl", upper))), {},
         QStringLiteral("Error in variable <a>: Inclusion set for <a> is empty.")},
    };
    for (const Row& r : rows) {
        VarProblem f(r.objects);
        // A budget of 0 lifts the time limit, as ValuePassEndsWhenItsTimeIsUp shows.
        f.p.ObjectManager()->ValuePassBudgetMs = 0; // slow builds (sanitizers) take their time
        f.p.ObjectManager()->EvaluateAll();
        // An empty value marks the failing row. Its single error line must come after only one
        // pass.
        if (r.value.isEmpty()) {
            ASSERT_EQ(f.p.Log().size(), 1);
            // The line ends with the message because it starts with a time stamp.
            EXPECT_TRUE(f.p.Log()[0].endsWith(r.logged)) << f.p.Log()[0].toStdString();
            EXPECT_EQ(f.p.RecalcTries, 1);
        } else {
            EXPECT_TRUE(f.p.Log().isEmpty()) << f.p.Log().join(u'\n').toStdString();
            EXPECT_EQ(f.text("a"), r.value);
        }
    }
}

// Checks that a value pass stops with one error line when its time budget runs out.
TEST(Variables, ValuePassEndsWhenItsTimeIsUp)
{
    // Chains of 100 variables, each bounded by the next one: the budget runs out inside a
    // draw of another draw, and the error names that innermost variable unwrapped.
    VarProblem f(chains(3000, 100, 5));
    TTDXObjectManager* m = f.p.ObjectManager();
    // A new problem starts with the default budget.
    EXPECT_EQ(m->ValuePassBudgetMs, TTDXObjectManager::DefaultValuePassBudgetMs);
    // A document from outside is read, drawn and laid out within 2 s: the draw has half.
    EXPECT_LE(TTDXObjectManager::DefaultValuePassBudgetMs, 1000);
    // A budget of 1 ms runs out while draws are still nested.
    m->ValuePassBudgetMs = 1;
    m->EvaluateAll();
    // One error line is logged, and the pass is not retried.
    ASSERT_EQ(f.p.Log().size(), 1) << f.p.Log().join(u'\n').toStdString();
    const QString line = f.p.Log()[0].section(u'\t', 1);
    // The prefix names the variable whose draw the pass began with. The message after it names the
    // innermost variable, which can be a different one.
    const QRegularExpression expected(
        QStringLiteral(R"(^Error in variable <v\d+>: Variable <v\d+>: drawing the values took longer than the limit of 1 ms$)"));
    EXPECT_TRUE(expected.match(line).hasMatch()) << line.toStdString();
    EXPECT_EQ(f.p.RecalcTries, 1);
    // Until values are drawn again, a value asked for fails at once with the same error.
    const QString message = line.section(QStringLiteral(": "), 1);
    // Any variable, including one never reached, fails at once with the same message.
    EXPECT_EQ(errorOf([&] { f.var("v2999")->EnsureValue(); }), message);

    // With time enough the same problem draws all its values.
    m->ValuePassBudgetMs = 0;
    m->EvaluateAll();
    // The log still has a single line.
    EXPECT_EQ(f.p.Log().size(), 1);
    EXPECT_EQ(f.p.RecalcTries, 1);
    // Variable v0 gets its chain's end value, 5.
    EXPECT_EQ(f.text("v0"), QStringLiteral("5"));
}

// Checks that the longest chain a document can hold stops after one pass at the 200-level depth
// limit.
TEST(Variables, ALongChainOfReferencesEndsAfterOnePass)
{
    // As many variables as a document may hold, each bounded by the next: deeper than draws
    // may nest, in every pass alike, so one pass reports it.
    const int n = TTDXObjectManager::MaxVariables;
    // One chain over all MaxVariables variables, ending in 1.
    VarProblem f(chains(n, n, 1));
    // The time limit is lifted so that only the depth limit can end the pass.
    f.p.ObjectManager()->ValuePassBudgetMs = 0;
    f.p.ObjectManager()->EvaluateAll();
    EXPECT_EQ(f.p.RecalcTries, 1);
    const QStringList log = f.p.Log();
    ASSERT_FALSE(log.isEmpty());
    // The error names v0 as the starting variable and v200 as the place where the nesting gave up.
    EXPECT_TRUE(log[0].endsWith(QStringLiteral("Error in variable <v0>: The values of the problem's objects refer to each other "
                                               "more than 200 levels deep (at <v200>)")))
        << log[0].toStdString();
    // The chain's last variable still draws its end value, 1.
    EXPECT_EQ(f.text(QStringLiteral("v%1").arg(n - 1)), QStringLiteral("1"));
}

// Checks fixed draws for every kind of variable under fixed seeds.
TEST(Variables, DrawsForAFixedSeedStayTheSame)
{
    // Every kind of draw, its rounding and its formatting, for fixed seeds: any change in
    // how many random numbers a draw takes, in which order the constraints apply or in how
    // a value is written shows here.
    const QString objects =
        var("a", "int", constraint(limits("ge 1", "le 1000000") + list("excl", {"5", "7"})))
        + var("b", "real", constraint(limits("ge 0", "le 100")), QStringLiteral(" format=\"#.##\""))
        + var("c", "real", constraint(limits("ge -5", "lt 5")))
        + var("d", "int", constraint(limits("gt ~a", "lt ~a+40")))
        + var("e", "int", constraint(limits("ge -3.5", "le 3.5")))
        + var("p", "int", constraint(limits("ge 10", "le 200"), QStringLiteral(" prime=\"1\"")))
        + var("r", "int", constraint(QStringLiteral("<rprime>~d</rprime>") + limits("ge 2", "le 60")))
        + var("q", "int", constraint(QStringLiteral("<rprime>12</rprime>") + list("incl", {"5", "6", "7", "9", "11", "35"})))
        + var("g1", "int", constraint(list("incl", {"2", "3", "5", "8", "13"})), QStringLiteral(" group=\"g\""))
        + var("g2", "int", constraint(list("incl", {"20", "30", "50", "80", "130"})), QStringLiteral(" group=\"g\""))
        + var("g3", "text", constraint(list("incl", {"\"two\"", "\"three\"", "\"five\"", "\"eight\"", "\"thirteen\""})),
              QStringLiteral(" group=\"g\""))
        + var("t", "text", constraint(list("incl", {"\"red\"", "\"green\"", "\"blue\""}) + list("excl", {"\"Green\""})))
        + var("s", "symbolic", constraint(list("incl", {"x+~e", "2*x", "x^2"})))
        + var("n", "int", constraint(limits("ge 1", "le 9")) + constraint(QStringLiteral("<cond>~a &gt; 500000</cond>") + limits("ge 10", "le 99")))
        + var("k", "int", constraint(limits("ge 1000", "le 999999999")), QStringLiteral(" format=\"#,###\""))
        + var("m", "int", constraint(limits("ge -50", "le 50")), QStringLiteral(" format=\"(#)\""))
        + var("x", "real", constraint(limits("ge 0.0001", "le 0.01")), QStringLiteral(" format=\"#.####E##\""))
        + var("y", "real", constraint(limits("ge ~b", "le ~b+1")), QStringLiteral(" format=\"#.#\""))
        + var("z", "int", constraint(limits("ge 1", "le ~e+4")));
    // The names in the order the expected strings list them.
    const QStringList names = {"a", "b", "c", "d", "e", "p", "r", "q", "g1", "g2", "g3", "t", "s", "n", "k", "m", "x", "y", "z"};
    // Each row holds a seed, the expected "name=text" line, and the expected pass count.
    struct Row {
        std::uint64_t seed;
        const char* values;
        int passes;
    };
    // These show several rules at work. Variable n's second constraint applies only when a is
    // above 500000: seed 2 has a=903605 and n=28 from 10 to 99, while seed 1 has a=133877 and n=4
    // from 1 to 9. Variable m's format "(#)" shows -21 as @NEGP{21}. Variable s shows ~e without
    // parentheses, as "x+-1". The group g keeps g1, g2 and g3 at the same position.
    const Row rows[] = {
        {1,
         "a=133877 b=13.64 c=-0.488 d=133878 e=-1 p=191 r=23 q=11 g1=8 g2=80 g3=eight t=blue s=x+-1 n=4 k=@CNUM{249778673} m=@NEGP{21} x=8.0520E-3 y=14.1 z=1",
         1},
        {2,
         "a=903605 b=85.02 c=2.838 d=903642 e=-2 p=29 r=11 q=5 g1=8 g2=80 g3=eight t=blue s=x+-2 n=28 k=@CNUM{67625292} m=50 x=5.7031E-3 y=85.4 z=1",
         1},
        {3,
         "a=380645 b=21.45 c=-4.683 d=380649 e=3 p=47 r=13 q=11 g1=5 g2=50 g3=five t=red s=2*x n=6 k=@CNUM{889047402} m=25 x=1.0155E-3 y=22.3 z=4",
         2},
        {77,
         "a=235722 b=49.36 c=-3.061 d=235761 e=1 p=97 r=19 q=11 g1=2 g2=20 g3=two t=blue s=x^2 n=5 k=@CNUM{226809142} m=@NEGP{12} x=8.7765E-3 y=50.1 z=3",
         1},
        {20261213,
         "a=924533 b=76.36 c=3.262 d=924569 e=3 p=89 r=59 q=7 g1=8 g2=80 g3=eight t=red s=x^2 n=91 k=@CNUM{299527385} m=@NEGP{1} x=2.6447E-4 y=77.2 z=5",
         1},
    };
    // The same problem serves all seeds. Each EvaluateAll draws again after a new seed.
    VarProblem f(objects);
    for (const Row& r : rows)
        EXPECT_EQ(drawnForSeed(f, r.seed, names, r.passes), QString::fromUtf8(r.values)) << "seed " << r.seed;

    // Failing draws: the passes retried, the lines reported and what the retries drew.
    VarProblem failing(var("a", "int", constraint(limits("ge 1", "le 6")))
                       + var("b", "int", constraint(limits("gt ~a", "le 3")))
                       + var("c", "int", constraint(limits("ge 1", "le 3") + list("excl", {"1", "2", "3"}))));
    // A fixed seed makes the retried passes repeatable.
    Random::instance().seed(5);
    failing.p.ObjectManager()->EvaluateAll();
    // Variable c's failure can never go away, so every pass is used.
    EXPECT_EQ(failing.p.RecalcTries, TTDXObjectManager::MaxValuePasses);
    QStringList lines;
    // The time stamps are cut off before the lines are compared.
    for (const QString& line : failing.p.Log())
        lines << line.section(u'\t', 1);
    // The lines come from the last pass only. Variable b still conflicts there because of that
    // pass's draw of a.
    EXPECT_EQ(lines.join(u'|'), QStringLiteral("Error in variable <b>: Maximum and minimum constraints conflict for variable <b>|"
                                               "Error in variable <c>: Could not find a valid random value for <c> given its constraints"));
    // Without c, the same seed lets the second pass succeed.
    Random::instance().seed(5);
    VarProblem retried(var("a", "int", constraint(limits("ge 1", "le 6"))) + var("b", "int", constraint(limits("gt ~a", "le 3"))));
    retried.p.ObjectManager()->EvaluateAll();
    EXPECT_EQ(retried.p.RecalcTries, 2);
    // In the successful pass a is 1, so b must be above 1 and at most 3, and it drew 2.
    EXPECT_EQ(retried.text("a") + u' ' + retried.text("b"), QStringLiteral("1 2"));
}

// Checks long constraint lists under fixed seeds, and the values they must never draw.
TEST(Variables, LongConstraintListsDrawForAFixedSeedAsShortOnes)
{
    // Merged lists longer than a draw keeps in itself, and exclusion lists long enough to be
    // hashed: the same values for the same seeds as ever, the limits a later constraint
    // replaces dropped, and no excluded value drawn.
    QString manyLimits = QStringLiteral("<limits>");
    // The first constraint gets six lower limits, ge 1 to ge 6.
    for (int i = 1; i <= 6; ++i)
        manyLimits += QStringLiteral(R"(<limit type="ge">%1</limit>)").arg(i);
    // It also gets two upper limits, le 1000 and le 900.
    manyLimits += QStringLiteral(R"(<limit type="le">1000</limit><limit type="le">900</limit></limits>)");
    // The numbers 30 to 37 and 100 to 111 are excluded, twenty in all.
    QStringList excludedNumbers = {"30", "31", "32", "33", "34", "35", "36", "37"};
    for (int i = 100; i < 112; ++i)
        excludedNumbers << QString::number(i);
    QStringList colours, excludedColours;
    for (const char* c : {"red", "green", "blue", "cyan", "magenta", "yellow", "black", "white", "grey", "brown", "pink", "olive"})
        colours << QStringLiteral("\"%1\"").arg(QLatin1String(c));
    // Ignoring case, these exclude every colour except red, pink and olive.
    for (const char* c : {"GREEN", "Blue", "cyan", "Magenta", "yellow", "BLACK", "white", "Grey", "brown", "navy", "teal", "lime",
                          "maroon", "aqua", "silver", "gold", "plum", "tan"})
        excludedColours << QStringLiteral("\"%1\"").arg(QLatin1String(c));
    QStringList tenItems, manyExcluded;
    // The inclusions are 3, 6, ..., 30, and the exclusions are 2, 4, ..., 34. That leaves the odd
    // multiples of 3: 3, 9, 15, 21 and 27.
    for (int i = 1; i <= 10; ++i)
        tenItems << QString::number(i * 3);
    for (int i = 1; i <= 17; ++i)
        manyExcluded << QString::number(i * 2);
    // In w, le 40 replaces both upper limits and ge 30 replaces all six lower ones. Of 30 to 40
    // minus the exclusions, 38, 39 and 40 remain. Variable v adds ge 10, leaving 15, 21 and 27.
    const QString objects =
        // Eight limits (six lower) and twenty exclusions in one constraint; the second replaces
        // the upper limits, the third (always active) the lower ones.
        var("w", "int",
            constraint(manyLimits + list("excl", excludedNumbers)) + constraint(limits("le 40"))
                + constraint(QStringLiteral("<cond>1 = 1</cond>") + limits("ge 30")))
        + var("u", "text", constraint(list("incl", colours) + list("excl", excludedColours)))
        + var("h", "int", constraint(list("incl", tenItems) + list("excl", manyExcluded)))
        + var("v", "int", constraint(list("incl", tenItems)) + constraint(list("excl", manyExcluded) + limits("ge 10")));
    // The names in the order the expected strings list them.
    const QStringList names = {"w", "u", "h", "v"};
    struct Row {
        std::uint64_t seed;
        const char* values;
    };
    const Row rows[] = {
        {1, "w=40 u=pink h=3 v=15"},
        {2, "w=39 u=olive h=21 v=27"},
        {3, "w=38 u=pink h=21 v=21"},
        {77, "w=40 u=pink h=15 v=15"},
        {20261213, "w=40 u=olive h=21 v=27"},
    };
    // One problem serves all seeds, and every seed must succeed in one pass.
    VarProblem f(objects);
    QSet<QString> ws;
    for (const Row& r : rows)
        EXPECT_EQ(drawnForSeed(f, r.seed, names, 1), QString::fromUtf8(r.values)) << "seed " << r.seed;
    // With 200 unseeded draws, all three allowed values of w are expected.
    for (int i = 0; i < 200; ++i)
        ws << f.draw(QStringLiteral("w"));
    // No excluded value and nothing under the replaced limits may appear.
    EXPECT_EQ(ws, QSet<QString>({"38", "39", "40"}));
    for (int i = 0; i < 200; ++i) {
        const QString u = f.draw(QStringLiteral("u")), h = f.draw(QStringLiteral("h"));
        EXPECT_TRUE(u == u"red" || u == u"pink" || u == u"olive") << u.toStdString();
        // Only odd values are left for h once all even ones are excluded.
        EXPECT_EQ(h.toInt() % 2, 1) << h.toStdString();
    }
}

// Compares the draw's whole-number shortcuts with the general number formatting.
TEST(Variables, WholeNumberShortcutsMatchTheNumberFormat)
{
    // The draw's shortcuts for whole numbers give what writing with "#" and reading back, and
    // writing with the variable's format, give.
    TTDXProblem p;
    // These include halves, values just under a half, -0.0, values around 2^53, very large values,
    // and fractions near .4985 to .4999. In those cases exact rounding decides the result.
    const double values[] = {0.0, -0.0, 0.4999999, 0.5, -0.5, 1.5, 2.5, -2.5, 2.4999996, 2.4999, 2.9996, -3.0004, 17.0,
                             999999.5, -1000000.49, 123456789.5, 4503599627370495.5, 9007199254740991.0,
                             9007199254740993.0, 1.5e18, -2.5e19, 1e300, 3.0000000000001, -7.9999999999999,
                             2.4979999, 2.498, 2.4980001, 2.4989, 2.499, 2.4995, 2.49999999999, -6.4985, -6.49901,
                             1048576.4989, 1048576.4991, 2251799813685247.5, 4503599627370495.0, 0.499, -0.4999};
    for (const double x : values) {
        // The reference value: write x with "#", then read it back.
        const double expected = p.ParseNumber(p.FormatNumber(QStringLiteral("#"), x));
        const double got = wholedraw::rounded(x);
        EXPECT_EQ(got, expected) << x;
        // The sign must match too, so a rounding of -0.0 or of -0.4999 keeps the same zero as the
        // general path.
        EXPECT_EQ(std::signbit(got), std::signbit(expected)) << x;
    }
    // A fixed seed makes the random cases repeatable.
    Random::instance().seed(9);
    for (int i = 0; i < 20000; ++i) {
        // Scales of 1 to 10^11 in turn. Each x lies between -scale/2 and scale/2.
        const double scale = std::pow(10.0, double(i % 12));
        const double x = (Random::instance().uniform01() - 0.5) * scale;
        EXPECT_EQ(wholedraw::rounded(x), p.ParseNumber(p.FormatNumber(QStringLiteral("#"), x))) << x;
        // Fractions just under and at one half, where the rounding push decides.
        const double whole = std::floor(Random::instance().uniform01() * scale);
        // The fraction lies in [0.4975, 0.5005), and the sign alternates from one case to the
        // next.
        const double nearHalf = (i % 2 ? -1 : 1) * (whole + 0.4975 + Random::instance().uniform01() * 0.0030);
        EXPECT_EQ(wholedraw::rounded(nearHalf), p.ParseNumber(p.FormatNumber(QStringLiteral("#"), nearHalf))) << nearHalf;
    }
    // These formats are the ones the shortcut takes for whole numbers.
    for (const char* format : {"#", "", "-", "#.", "0"})
        for (const double x : {0.0, -0.0, 7.0, -7.0, 1234567.0, -9007199254740991.0}) {
            const TKvNumberFormat record = ScanNumberText(QString::fromLatin1(format));
            // plainText returns a text only when the shortcut applies.
            const auto text = wholedraw::plainText(record, x);
            ASSERT_TRUE(text.has_value()) << format << " " << x;
            // The shortcut's text must equal the general formatting with the same record.
            EXPECT_EQ(*text, p.FormatNumberRec(record, x)) << format << " " << x;
            // The draw takes the number without reading the text back.
            const double read = p.ParseNumber(*text);
            // The text reads back as the whole number itself.
            EXPECT_EQ(read, double(qint64(x))) << format << " " << x;
            // Reading -0.0 back gives a non-negative zero: the sign of the read value matches only
            // x < 0.
            EXPECT_EQ(std::signbit(read), x < 0) << format << " " << x;
        }
    // Other formats and numbers take the general path.
    for (const char* format : {"##", "#,###", "#.#", "#E##", "$#", "(#)"})
        EXPECT_FALSE(wholedraw::plainText(ScanNumberText(QString::fromLatin1(format)), 5.0)) << format;
    // 0.5 is not whole, 2^53 is beyond the last whole number the shortcut takes (2^53 - 1 is taken
    // above), and infinity and NaN have no whole value. Each of these must go the general path.
    for (const double x : {0.5, 9007199254740992.0, std::numeric_limits<double>::infinity(), std::nan("")})
        EXPECT_FALSE(wholedraw::plainText(ScanNumberText(u"#"), x)) << x;
}
