/*
 * Parses expression text into a tree of expression nodes by recursive descent with one token of
 * lookahead. Load hands the text to the scanner, and Execute resets the state, reads the first
 * token and descends from OrExpression, or straight to Literal for a lone literal. It then demands
 * the end of the text and stores the tree in Result. Each production returns a PNode holding its
 * node and height, and checkHeight and DepthGuard bound the tree's height and the recursion depth.
 * Any error goes through SynErr, which records it, calls OnError and throws, so the first error
 * ends the parse. PlainNumberValue and ParseSimpleShape read plain numbers and a few short shapes
 * without the full parse, and ParseExpression is the full entry point.
 */
#include "expr/RIRExprParser.h"

#include "expr/ExprProblem.h"
#include "utils/KvMath.h"
#include "utils/KvStrUtils.h"
#include "expr/RIRExprBinary.h"
#include "expr/RIRExprFunction.h"
#include "expr/RIRExprLiteral.h"
#include "expr/RIRExprRelational.h"
#include "platform/AsciiCase.h"
#include "platform/NumberText.h"

#include <array>
#include <cmath>
#include <limits>
#include <numbers>
#include <optional>

namespace rir {

namespace {

using TokenSet = std::array<bool, tok::Count>;

// Marks each listed token kind. Each kind must lie in 0 to tok::Count - 1, because the index is
// not checked.
TokenSet setOf(std::initializer_list<int> kinds)
{
    TokenSet s{};
    for (int k : kinds)
        s[std::size_t(k)] = true;
    return s;
}

// Element-wise union: a kind is in the result when it is in either set.
TokenSet unite(const TokenSet& a, const TokenSet& b)
{
    TokenSet s{};
    for (std::size_t i = 0; i < s.size(); ++i)
        s[i] = a[i] || b[i];
    return s;
}

// Pairs a scanner token kind with the TTDXExprFunction code that token builds.
struct FunctionTokens {
    int token;
    int code;
};

// The functions FunctionTrigExpr reads. They may carry an exponent between the name and the
// argument, as in «sin^2 x».
const FunctionTokens kTrig[] = {
    {tok::SIN, TTDXExprFunction::fnSin},
    {tok::COS, TTDXExprFunction::fnCos},
    {tok::TAN, TTDXExprFunction::fnTan},
    {tok::SEC, TTDXExprFunction::fnSec},
    {tok::CSC, TTDXExprFunction::fnCsc},
    {tok::COT, TTDXExprFunction::fnCot},
    {tok::SINH, TTDXExprFunction::fnSinh},
    {tok::COSH, TTDXExprFunction::fnCosh},
    {tok::TANH, TTDXExprFunction::fnTanh},
    {tok::CSCH, TTDXExprFunction::fnCsch},
    {tok::SECH, TTDXExprFunction::fnSech},
    {tok::COTH, TTDXExprFunction::fnCoth},
};

// Functions of one argument read by Function1Arg. The argument is a FunctionArgument and needs no
// parentheses.
const FunctionTokens kOneArg[] = {
    {tok::ABS, TTDXExprFunction::fnAbs},
    {tok::ARCSIN, TTDXExprFunction::fnArcSin},
    {tok::ARCCOS, TTDXExprFunction::fnArcCos},
    {tok::ARCTAN, TTDXExprFunction::fnArcTan},
    {tok::EXP, TTDXExprFunction::fnExp},
    {tok::SQRT, TTDXExprFunction::fnSqrt},
    {tok::LN, TTDXExprFunction::fnLn},
    {tok::FLOOR, TTDXExprFunction::fnFloor},
    {tok::CEIL, TTDXExprFunction::fnCeil},
    {tok::GCS, TTDXExprFunction::fnGcs},
    {tok::GCSR, TTDXExprFunction::fnGcsr},
    {tok::ARCSEC, TTDXExprFunction::fnArcSec},
    {tok::ARCCSC, TTDXExprFunction::fnArcCsc},
    {tok::ARCCOT, TTDXExprFunction::fnArcCot},
    {tok::ARCSINH, TTDXExprFunction::fnArcSinh},
    {tok::ARCCOSH, TTDXExprFunction::fnArcCosh},
    {tok::ARCTANH, TTDXExprFunction::fnArcTanh},
    {tok::ARCCSCH, TTDXExprFunction::fnArcCsch},
    {tok::ARCSECH, TTDXExprFunction::fnArcSech},
    {tok::ARCCOTH, TTDXExprFunction::fnArcCoth},
};

// Functions read by Function2Arg, always written with two parenthesized, comma-separated
// arguments.
const FunctionTokens kTwoArg[] = {
    {tok::LOGX, TTDXExprFunction::fnLogX},
    {tok::RTX, TTDXExprFunction::fnRtX},
    {tok::GCF, TTDXExprFunction::fnGcf},
    {tok::DIV, TTDXExprFunction::fnDiv},
    {tok::MOD, TTDXExprFunction::fnMod},
    {tok::MIN_, TTDXExprFunction::fnMin},
    {tok::MAX_, TTDXExprFunction::fnMax},
    {tok::PERM, TTDXExprFunction::fnPerm},
    {tok::COMB, TTDXExprFunction::fnComb},
    {tok::SIMPAB, TTDXExprFunction::fnSimpAB},
    {tok::SIMPBA, TTDXExprFunction::fnSimpBA},
    {tok::LCM, TTDXExprFunction::fnLcm},
    {tok::TRUNC, TTDXExprFunction::fnTrunc},
    {tok::ROUND, TTDXExprFunction::fnRound},
    {tok::DIVX, TTDXExprFunction::fnDivX},
    {tok::EQCASE, TTDXExprFunction::fnEqCase},
    {tok::NEQCASE, TTDXExprFunction::fnNEqCase},
};

// Each trigonometric function and its inverse, for «sin^-1 x».
const std::pair<int, int> kInverses[] = {
    {TTDXExprFunction::fnSin, TTDXExprFunction::fnArcSin},
    {TTDXExprFunction::fnCos, TTDXExprFunction::fnArcCos},
    {TTDXExprFunction::fnTan, TTDXExprFunction::fnArcTan},
    {TTDXExprFunction::fnSec, TTDXExprFunction::fnArcSec},
    {TTDXExprFunction::fnCsc, TTDXExprFunction::fnArcCsc},
    {TTDXExprFunction::fnCot, TTDXExprFunction::fnArcCot},
    {TTDXExprFunction::fnSinh, TTDXExprFunction::fnArcSinh},
    {TTDXExprFunction::fnCosh, TTDXExprFunction::fnArcCosh},
    {TTDXExprFunction::fnTanh, TTDXExprFunction::fnArcTanh},
    {TTDXExprFunction::fnCsch, TTDXExprFunction::fnArcCsch},
    {TTDXExprFunction::fnSech, TTDXExprFunction::fnArcSech},
    {TTDXExprFunction::fnCoth, TTDXExprFunction::fnArcCoth},
};

// Linear search of a table. It returns -1 when the token is not listed, and each caller raises its
// own error on -1.
template <std::size_t N>
int codeOf(const FunctionTokens (&table)[N], int token)
{
    for (const auto& e : table)
        if (e.token == token)
            return e.code;
    return -1;
}

// The FIRST set a table contributes: every token kind listed in it.
template <std::size_t N>
TokenSet tokensOf(const FunctionTokens (&table)[N])
{
    TokenSet s{};
    for (const auto& e : table)
        s[std::size_t(e.token)] = true;
    return s;
}

// Gives back the code unchanged when it has no entry, so only the twelve listed functions are
// turned into inverses.
int inverseCode(int code)
{
    for (const auto& [function, inverse] : kInverses)
        if (function == code)
            return inverse;
    return code;
}

// The FIRST sets of the productions that choose between alternatives.
struct FirstSets {
    TokenSet trig, oneArg, twoArg, functionExpr, numberLiteral, numberLiteralVar, literal, symbolicVariable,
        factorNoParen, paren, factor, factorPower, signedFactor, mulOp, relOp, expression, number;

    // Each set is built from ones assigned above it, so the order matters. For example,
    // signedFactor needs factorPower, which needs factor and functionExpr.
    FirstSets()
    {
        trig = tokensOf(kTrig);
        oneArg = tokensOf(kOneArg);
        twoArg = tokensOf(kTwoArg);
        functionExpr = unite(unite(trig, oneArg), unite(twoArg, setOf({tok::model_, tok::MATH, tok::MEVAL, tok::MIN, tok::MAX,
                                                                       tok::FILLARRAY, tok::SUBARRAY, tok::FRAC2MNUM, tok::SYMEQ,
                                                                       tok::REDUCE, tok::IFTHEN, tok::LOG})));
        number = setOf({tok::integer_, tok::float_});
        numberLiteral = setOf({tok::integer_, tok::float_, tok::NUM, tok::CNUMopen, tok::CURRopen, tok::NEGPopen});
        numberLiteralVar = unite(numberLiteral, setOf({tok::variable, tok::MNUMopen}));
        literal = unite(numberLiteralVar, setOf({tok::string_, tok::TRUE_, tok::FALSE_}));
        symbolicVariable = setOf({tok::PI, tok::PIent, tok::E, tok::EXPent, tok::INFent, tok::symbolic, tok::entity});
        factorNoParen = unite(unite(literal, symbolicVariable), setOf({tok::object_, tok::RTopen, tok::ABSopen, tok::DIVopen}));
        paren = setOf({tok::LParen, tok::LBRACKETent, tok::LBRACEent});
        factor = unite(unite(paren, factorNoParen), setOf({tok::Bar}));
        factorPower = unite(factor, functionExpr);
        signedFactor = unite(factorPower, setOf({tok::Minus}));
        mulOp = setOf({tok::Star, tok::Slash, tok::TIMES, tok::DIVent});
        relOp = setOf({tok::Eq, tok::Lt, tok::Gt, tok::Le, tok::Ge, tok::Ne, tok::CONTAINS, tok::ONLY});
        expression = unite(signedFactor, setOf({tok::LBracket}));
    }
};

// Built once on first use, as a function-local static, and shared by every parser after that.
const FirstSets& first()
{
    static const FirstSets sets;
    return sets;
}

// The range check makes kinds outside the table, including negative ones, test as not in the set.
bool in(const TokenSet& s, int kind)
{
    return kind >= 0 && kind < tok::Count && s[std::size_t(kind)];
}

// Treats the first character as the quote, drops the first and last characters and collapses each
// doubled quote into one. For example, 'it''s' gives it's. Text shorter than two characters gives
// an empty string.
QString unquote(const QString& tokenText)
{
    if (tokenText.size() < 2)
        return QString();
    const QChar q = tokenText[0];
    QString inner = tokenText.mid(1, tokenText.size() - 2);
    const QChar doubled[2] = {q, q};
    // The replace only runs when a doubled quote is present.
    if (inner.contains(QStringView(doubled, 2)))
        inner.replace(doubled, 2, &q, 1);
    return inner;
}

} // namespace

// A node made by a production and its height as the author nested it: a link of a chain
// of operators written one after the other (a + b + c, 2 x y) is as high as its right
// operand plus one, or as its left one, so a long sum is not deep; parentheses, calls,
// arrays and the other nodes are one level above their operands.
struct TTDXExprParser::PNode {
    ExprPtr e;
    // Leaves start at height 1, and every composite node built below is checked against
    // MaxTreeHeight.
    int h = 1;
};

namespace {

// For a + b + c: a and b are height 1, so a + b is max(1, 2) = 2. Then (a + b) + c is max(2, 2) =
// 2, so a sum of any length stays at height 2.
template <typename P>
int chainHeight(const P& left, const P& right)
{
    return std::max(left.h, right.h + 1);
}

} // namespace

// Counts the nesting of the productions that recurse; too deep a text is a parse error.
struct TTDXExprParser::DepthGuard {
    // An RAII counter. A constructor that throws skips the destructor and leaves m_depth raised,
    // which is why Execute sets it back to zero before each parse.
    TTDXExprParser& p;
    explicit DepthGuard(TTDXExprParser& parser) : p(parser)
    {
        if (++p.m_depth > MaxNesting)
            p.SynErr(ErrTooDeep);
    }
    ~DepthGuard() { --p.m_depth; }
};

// Uses the plain scanner. TTDXExprParserX injects TTDXExprParserScannerX through the second
// constructor instead.
TTDXExprParser::TTDXExprParser() : m_scanner(std::make_unique<TTDXExprParserScanner>()) {}

TTDXExprParser::TTDXExprParser(std::unique_ptr<TTDXExprParserScanner> scanner) : m_scanner(std::move(scanner)) {}

TTDXExprParser::~TTDXExprParser() = default;

TTDXExprParserX::TTDXExprParserX() : TTDXExprParser(std::make_unique<TTDXExprParserScannerX>()) {}

void TTDXExprParser::Load(const QString& text)
{
    m_scanner->Load(text);
}

// Copies the parser's current problem, flags and callbacks into a fresh context each time a node
// is built through the factory.
ExprNodeFactory::Context TTDXExprParser::context() const
{
    ExprNodeFactory::Context c;
    c.problem = Problem;
    c.rawValues = RawValues;
    c.onSymbolicValue = OnSymbolicValue;
    c.onSymbolicSlot = OnSymbolicSlot;
    c.onObjectCall = OnObjectCall;
    c.onObjectParsed = OnObjectParsed;
    return c;
}

// With no Factory set, nodes come from the standard factory.
ExprNodeFactory& TTDXExprParser::factory() const
{
    return Factory ? *Factory : ExprNodeFactory::standard();
}

QString TTDXExprParser::text(const TTDXExprToken& t) const
{
    return m_scanner->TokenText(t);
}

namespace {

// The message of every error number beyond the expected-token numbers (0 to 119).
struct ErrorText {
    int number;
    const char* text;
};
const ErrorText kErrorTexts[] = {
    {TTDXExprParser::ErrNotExpected, "not expected"},
    {TTDXExprParser::ErrNegParenNumberLiteral, "invalid NegParenNumberLiteral"},
    {TTDXExprParser::ErrCurrencyNumberInParens, "invalid CurrencyNumberLiteral"},
    {TTDXExprParser::ErrCurrencyNumberLiteral, "invalid CurrencyNumberLiteral"},
    {TTDXExprParser::ErrCommaNumberInParens, "invalid CommaNumberLiteral1"},
    {TTDXExprParser::ErrCommaNumberLiteral, "invalid CommaNumberLiteral1"},
    {TTDXExprParser::ErrNumberLiteral, "invalid NumberLiteral"},
    {TTDXExprParser::ErrBooleanLiteral, "invalid BooleanLiteral"},
    {TTDXExprParser::ErrNumberLiteralVar, "invalid NumberLiteralVar"},
    {TTDXExprParser::ErrFunctionMultArg, "invalid FunctionMultArg"},
    {TTDXExprParser::ErrFunctionFinancial, "invalid FunctionFinancial"},
    {TTDXExprParser::ErrFunction2Arg, "invalid Function2Arg"},
    {TTDXExprParser::ErrFunction1Arg, "invalid Function1Arg"},
    {TTDXExprParser::ErrFunctionTrigExpr, "invalid FunctionTrigExpr"},
    {TTDXExprParser::ErrFunctionLogExpr, "invalid FunctionLogExpr"},
    {TTDXExprParser::ErrMathExpr, "invalid MathExpr"},
    {TTDXExprParser::ErrSymbolicVariable, "invalid SymbolicVariable"},
    {TTDXExprParser::ErrLiteral, "invalid Literal"},
    {TTDXExprParser::ErrFactorNoParen, "invalid FactorNoParen"},
    {TTDXExprParser::ErrParenExpression, "invalid ParenExpression"},
    {TTDXExprParser::ErrFactor, "invalid Factor"},
    {TTDXExprParser::ErrFunctionExpr, "invalid FunctionExpr"},
    {TTDXExprParser::ErrFactorPower, "invalid FactorPower"},
    {TTDXExprParser::ErrMulOp, "invalid MulOp"},
    {TTDXExprParser::ErrAddOp, "invalid AddOp"},
    {TTDXExprParser::ErrRelOp, "invalid RelOp"},
    {TTDXExprParser::ErrExpression, "invalid Expression"},
    {TTDXExprParser::ErrTextAfterEnd, "Text after end of valid expression"},
    {TTDXExprParser::ErrTooDeep, "Expression is nested too deeply"},
    {TTDXExprParser::ErrTooLong, "Expression text is too long"},
    {TTDXExprParser::ErrNotAllowed, "not allowed in an answer"},
};

} // namespace

// Numbers 0 to 9 name a token class and numbers 10 to 119 quote a token's spelling. For example, 3
// gives "dollar_ expected". Numbers after that are looked up in kErrorTexts, then OnCustomError is
// asked, and the last fallback is "Error: n" with the data in parentheses.
QString TTDXExprParser::GetErrorText(int n, const QString& data) const
{
    static const char* const classes[] = {"EOF",      "integer_", "float",   "dollar_", "variable",
                                          "symbolic", "entity",   "object_", "model_",  "string_"};
    if (n >= 0 && n <= 9)
        return QString::fromLatin1(classes[n]) + QStringLiteral(" expected");
    if (n >= 10 && n <= 119)
        return u'"' + tok::spelling(n) + QStringLiteral("\" expected");
    for (const ErrorText& e : kErrorTexts)
        if (e.number == n)
            return QString::fromLatin1(e.text);
    if (OnCustomError)
        return OnCustomError(n);
    QString out = QStringLiteral("Error: ") + numtext::formatInt(n);
    if (!data.trimmed().isEmpty())
        out += QStringLiteral(" (") + data + u')';
    return out;
}

// Moves the lookahead into m_t and scans the next token. m_errDist counts the tokens taken since
// the last error.
void TTDXExprParser::Get()
{
    m_t = m_la;
    m_la = m_scanner->Scan();
    ++m_errDist;
}

// Consumes the lookahead only when it matches. Otherwise SynErr throws, so Expect never returns on
// a mismatch.
void TTDXExprParser::Expect(int kind)
{
    if (m_la.kind == kind)
        Get();
    else
        SynErr(kind);
}

// Records the error at the lookahead's line and column, calls OnError and then throws
// EExprParseError. Every production that calls it relies on it never returning.
void TTDXExprParser::SynErr(int number)
{
    // Every caller raises on the first reported error, so the first error ends the parse.
    TTDXExprParseErrorRecord r;
    r.number = number;
    r.line = m_la.line;
    r.column = m_la.col;
    m_errors.push_back(r);
    m_errDist = 0;
    if (OnError)
        OnError(r);
    throw EExprParseError(r, GetErrorText(number, r.data));
}

// Raises ErrTooDeep when the tree would be higher than MaxTreeHeight.
void TTDXExprParser::checkHeight(int h)
{
    if (h > MaxTreeHeight)
        SynErr(ErrTooDeep);
}

// Clears the errors and Result and zeroes m_depth before the first Scan. The scanner is reset so
// that one parser can run Execute again on the loaded text.
void TTDXExprParser::Execute()
{
    m_errors.clear();
    Result.reset();
    m_depth = 0;
    m_errDist = 2;
    m_scanner->Reset();
    m_t = TTDXExprToken();
    m_la = m_scanner->Scan();
    // The length is checked after the first Scan, on the scanner's source text.
    if (m_scanner->source().size() > MaxSourceLength)
        SynErr(ErrTooLong);
    // A lone literal (a number, a string, TRUE or FALSE) is what the whole descent down to
    // Literal would make of it: it goes there at once.
    PNode root = loneLiteral() ? Literal() : OrExpression();
    // Anything left over fails here. For example, "1 )" parses 1 and then finds ')' where the end
    // of the text should be.
    if (m_la.kind != tok::EOF_)
        SynErr(ErrTextAfterEnd);
    Result = std::move(root.e);
}

// True only when the lookahead is a number, string or boolean token and the next token is the end
// of the text.
bool TTDXExprParser::loneLiteral() const
{
    switch (m_la.kind) {
    case tok::integer_:
    case tok::float_:
    case tok::string_:
    case tok::TRUE_:
    case tok::FALSE_: {
        // The token after it, read by a copy of the scanner. After a literal only the end of
        // the text is wanted, which both kinds of scanner read alike.
        TTDXExprParserScanner ahead(*m_scanner);
        return ahead.Scan().kind == tok::EOF_;
    }
    default:
        return false;
    }
}

// ---------------------------------------------------------------------------------------
// Productions

TTDXExprParser::PNode TTDXExprParser::OrExpression()
{
    DepthGuard guard(*this);
    PNode left = AndExpression();
    while (m_la.kind == tok::OR) {
        Get();
        PNode right = AndExpression();
        const int h = chainHeight(left, right);
        checkHeight(h);
        left = {std::make_unique<TTDXExprBinary>(TTDXExprBinary::opOr, std::move(left.e), std::move(right.e)), h};
    }
    return left;
}

// A left-associative chain of AND over NotExpression.
TTDXExprParser::PNode TTDXExprParser::AndExpression()
{
    PNode left = NotExpression();
    while (m_la.kind == tok::AND) {
        Get();
        PNode right = NotExpression();
        const int h = chainHeight(left, right);
        checkHeight(h);
        left = {std::make_unique<TTDXExprBinary>(TTDXExprBinary::opAnd, std::move(left.e), std::move(right.e)), h};
    }
    return left;
}

// Each leading NOT adds one unary node and NOTs do not cancel, so "NOT NOT x" gives two nested
// nodes. The count is height-checked while it is read, so a long run of NOTs fails before the
// operand is parsed.
TTDXExprParser::PNode TTDXExprParser::NotExpression()
{
    int nots = 0;
    while (m_la.kind == tok::NOT) {
        Get();
        checkHeight(++nots);
    }
    PNode r = Relation();
    for (int i = 0; i < nots; ++i) {
        checkHeight(r.h + 1);
        r = {std::make_unique<TTDXExprUnary>(TTDXExprUnary::opNot, std::move(r.e)), r.h + 1};
    }
    return r;
}

// Takes at most one relational operator. In "a < b < c" the second '<' is left as the lookahead
// for a caller to reject. The height is max plus one, not the chain rule, because relations do not
// chain.
TTDXExprParser::PNode TTDXExprParser::Relation()
{
    PNode left = Expression();
    if (in(first().relOp, m_la.kind)) {
        const int op = RelOp();
        PNode right = Expression();
        const int h = std::max(left.h, right.h) + 1;
        checkHeight(h);
        left = {std::make_unique<TTDXExprRelational>(Problem, op, std::move(left.e), std::move(right.e), EquationRelations), h};
    }
    return left;
}

// The default case throws through SynErr, so op is always set when Get runs.
int TTDXExprParser::RelOp()
{
    int op;
    switch (m_la.kind) {
    case tok::Eq:
        op = TTDXExprRelational::opEQ;
        break;
    case tok::Lt:
        op = TTDXExprRelational::opLT;
        break;
    case tok::Gt:
        op = TTDXExprRelational::opGT;
        break;
    case tok::Le:
        op = TTDXExprRelational::opLE;
        break;
    case tok::Ge:
        op = TTDXExprRelational::opGE;
        break;
    case tok::Ne:
        op = TTDXExprRelational::opNE;
        break;
    case tok::CONTAINS:
        op = TTDXExprRelational::opContains;
        break;
    case tok::ONLY:
        op = TTDXExprRelational::opOnly;
        break;
    default:
        SynErr(ErrRelOp);
    }
    Get();
    return op;
}

// '[' starts a list. Otherwise the lookahead must begin a SignedFactor, or SynErr throws.
TTDXExprParser::PNode TTDXExprParser::Expression()
{
    DepthGuard guard(*this);
    if (m_la.kind == tok::LBracket)
        return ListExpression();
    if (in(first().signedFactor, m_la.kind))
        return SimpleExpression();
    SynErr(ErrExpression);
}

// A list needs at least one item, so "[]" fails in Expression. Its height is the highest item's
// height plus one; for example, [1, 2] is height 2.
TTDXExprParser::PNode TTDXExprParser::ListExpression()
{
    Expect(tok::LBracket);
    auto list = std::make_unique<TTDXExprList>();
    int h = 0;
    PNode item = Expression();
    h = std::max(h, item.h);
    list->AddChild(std::move(item.e));
    while (m_la.kind == tok::Comma) {
        Get();
        PNode next = Expression();
        h = std::max(h, next.h);
        list->AddChild(std::move(next.e));
    }
    Expect(tok::RBracket);
    return {std::move(list), h + 1};
}

// A left-associative chain of + and - over Term.
TTDXExprParser::PNode TTDXExprParser::SimpleExpression()
{
    PNode left = Term();
    while (m_la.kind == tok::Plus || m_la.kind == tok::Minus) {
        const int op = AddOp();
        PNode right = Term();
        const int h = chainHeight(left, right);
        checkHeight(h);
        left = {std::make_unique<TTDXExprBinary>(op, std::move(left.e), std::move(right.e)), h};
    }
    return left;
}

int TTDXExprParser::AddOp()
{
    int op;
    if (m_la.kind == tok::Plus)
        op = TTDXExprBinary::opAdd;
    else if (m_la.kind == tok::Minus)
        op = TTDXExprBinary::opSubtract;
    else
        SynErr(ErrAddOp);
    Get();
    return op;
}

// A MulOp, or a token that can begin a FactorPower, continues the product. "2x" becomes 2 * x with
// no operator text. After an explicit operator the right side is a SignedFactor, so "2*-3" is
// accepted. After juxtaposition it is a FactorPower, so in "2 -3" the minus is left for
// SimpleExpression as a subtraction.
TTDXExprParser::PNode TTDXExprParser::Term()
{
    PNode left = SignedFactor();
    const FirstSets& f = first();
    while (in(f.mulOp, m_la.kind) || in(f.factorPower, m_la.kind)) {
        int op = TTDXExprBinary::opMultiply;
        QString opText;
        PNode right;
        if (in(f.mulOp, m_la.kind)) {
            op = MulOp(opText);
            right = SignedFactor();
        } else {
            right = FactorPower();
        }
        const int h = chainHeight(left, right);
        checkHeight(h);
        auto node = std::make_unique<TTDXExprBinary>(op, std::move(left.e), std::move(right.e));
        // The text stays empty for '*', '/' and juxtaposition. For the TIMES and DIVent entities
        // it is the token's own text.
        node->setOperatorText(opText);
        left = {std::move(node), h};
    }
    return left;
}

int TTDXExprParser::MulOp(QString& opText)
{
    int op;
    switch (m_la.kind) {
    case tok::Star:
        op = TTDXExprBinary::opMultiply;
        break;
    case tok::Slash:
        op = TTDXExprBinary::opDivide;
        break;
    case tok::TIMES:
        op = TTDXExprBinary::opMultiply;
        opText = text(m_la);
        break;
    case tok::DIVent:
        op = TTDXExprBinary::opDivide;
        opText = text(m_la);
        break;
    default:
        SynErr(ErrMulOp);
    }
    Get();
    return op;
}

// Only the parity of the leading minuses counts. "--x" is x itself and "---x" is one negation
// node.
TTDXExprParser::PNode TTDXExprParser::SignedFactor()
{
    DepthGuard guard(*this);
    int minus = 0;
    while (m_la.kind == tok::Minus) {
        Get();
        ++minus;
    }
    PNode f = FactorPower();
    if (minus % 2 == 1) {
        checkHeight(f.h + 1);
        f = {std::make_unique<TTDXExprUnary>(TTDXExprUnary::opNegate, std::move(f.e)), f.h + 1};
    }
    return f;
}

// The exponent is a SignedFactor, which comes back here, so "2^3^2" is 2^(3^2) and "2^-1" is
// accepted. A function expression takes no exponent at this point; trigonometric functions read
// their own in FunctionTrigExpr.
TTDXExprParser::PNode TTDXExprParser::FactorPower()
{
    const FirstSets& f = first();
    if (in(f.factor, m_la.kind)) {
        PNode base = FactorialFactor();
        PNode exponent;
        if (m_la.kind == tok::Caret) {
            Get();
            exponent = SignedFactor();
        } else if (m_la.kind == tok::SUPopen) {
            exponent = SupExpression();
        } else {
            return base;
        }
        const int h = std::max(base.h, exponent.h) + 1;
        checkHeight(h);
        auto node = std::make_unique<TTDXExprBinary>(TTDXExprBinary::opPower, std::move(base.e), std::move(exponent.e));
        node->setFunctionPower(FunctionPowerNotation);
        return {std::move(node), h};
    }
    if (in(f.functionExpr, m_la.kind))
        return FunctionExpr();
    SynErr(ErrFactorPower);
}

// A superscript markup block: a full OrExpression closed by '}'.
TTDXExprParser::PNode TTDXExprParser::SupExpression()
{
    Expect(tok::SUPopen);
    PNode e = OrExpression();
    Expect(tok::RBrace);
    return e;
}

// Takes at most one '!' and wraps the factor in a fnFact function node.
TTDXExprParser::PNode TTDXExprParser::FactorialFactor()
{
    PNode f = Factor();
    if (m_la.kind == tok::Bang) {
        Get();
        checkHeight(f.h + 1);
        auto node = std::make_unique<TTDXExprFunction>(TTDXExprFunction::fnFact);
        node->AddArgument(std::move(f.e));
        f = {std::move(node), f.h + 1};
    }
    return f;
}

// Tries grouping tokens, then the no-parenthesis factors, then an absolute-value bar.
TTDXExprParser::PNode TTDXExprParser::Factor()
{
    const FirstSets& f = first();
    if (in(f.paren, m_la.kind))
        return ParenExpression();
    if (in(f.factorNoParen, m_la.kind))
        return FactorNoParen();
    if (m_la.kind == tok::Bar)
        return AbsBars();
    SynErr(ErrFactor);
}

// Only "(" can hold an ordered pair "(a, b)". The bracket and brace entities only group. Grouping
// adds no node and returns the inner node and its height unchanged.
TTDXExprParser::PNode TTDXExprParser::ParenExpression()
{
    if (m_la.kind == tok::LParen) {
        Get();
        PNode a = OrExpression();
        if (m_la.kind == tok::Comma) {
            Get();
            PNode b = OrExpression();
            Expect(tok::RParen);
            const int h = std::max(a.h, b.h) + 1;
            checkHeight(h);
            return {std::make_unique<TTDXExprOrderedPair>(std::move(a.e), std::move(b.e)), h};
        }
        Expect(tok::RParen);
        return a;
    }
    if (m_la.kind == tok::LBRACKETent) {
        Get();
        PNode a = OrExpression();
        Expect(tok::RBRACKETent);
        return a;
    }
    if (m_la.kind == tok::LBRACEent) {
        Get();
        PNode a = OrExpression();
        Expect(tok::RBRACEent);
        return a;
    }
    SynErr(ErrParenExpression);
}

// A Bar, then a SimpleExpression with no relations or logic inside, closed by a Question token,
// becomes fnAbs of that expression.
TTDXExprParser::PNode TTDXExprParser::AbsBars()
{
    Expect(tok::Bar);
    PNode x = SimpleExpression();
    Expect(tok::Question);
    checkHeight(x.h + 1);
    auto node = std::make_unique<TTDXExprFunction>(TTDXExprFunction::fnAbs);
    node->AddArgument(std::move(x.e));
    return {std::move(node), x.h + 1};
}

TTDXExprParser::PNode TTDXExprParser::FactorNoParen()
{
    const FirstSets& f = first();
    if (in(f.literal, m_la.kind))
        return Literal();
    if (in(f.symbolicVariable, m_la.kind))
        return SymbolicVariable();
    switch (m_la.kind) {
    case tok::object_:
        return ObjectCall();
    case tok::RTopen:
        return RootMarkup();
    case tok::ABSopen:
        return AbsMarkup();
    case tok::DIVopen:
        return DivMarkup();
    default:
        SynErr(ErrFactorNoParen);
    }
}

// One part gives fnSqrt(x). With a ';' the second part n is put first, so "x;3" builds fnRtX(3,
// x).
TTDXExprParser::PNode TTDXExprParser::RootMarkup()
{
    Expect(tok::RTopen);
    PNode x = OrExpression();
    std::unique_ptr<TTDXExprFunction> node;
    int h = x.h;
    if (m_la.kind == tok::Semicolon) {
        Get();
        PNode n = OrExpression();
        h = std::max(h, n.h);
        node = std::make_unique<TTDXExprFunction>(TTDXExprFunction::fnRtX);
        node->AddArgument(std::move(n.e));
        node->AddArgument(std::move(x.e));
    } else {
        node = std::make_unique<TTDXExprFunction>(TTDXExprFunction::fnSqrt);
        node->AddArgument(std::move(x.e));
    }
    Expect(tok::RBrace);
    checkHeight(h + 1);
    return {std::move(node), h + 1};
}

TTDXExprParser::PNode TTDXExprParser::AbsMarkup()
{
    Expect(tok::ABSopen);
    PNode x = OrExpression();
    Expect(tok::RBrace);
    checkHeight(x.h + 1);
    auto node = std::make_unique<TTDXExprFunction>(TTDXExprFunction::fnAbs);
    node->AddArgument(std::move(x.e));
    return {std::move(node), x.h + 1};
}

// Division markup: the part before ';' is the numerator and the part after it is the denominator.
TTDXExprParser::PNode TTDXExprParser::DivMarkup()
{
    Expect(tok::DIVopen);
    PNode a = OrExpression();
    Expect(tok::Semicolon);
    PNode b = OrExpression();
    Expect(tok::RBrace);
    const int h = std::max(a.h, b.h) + 1;
    checkHeight(h);
    return {std::make_unique<TTDXExprBinary>(TTDXExprBinary::opDivide, std::move(a.e), std::move(b.e)), h};
}

TTDXExprParser::PNode TTDXExprParser::Literal()
{
    const FirstSets& f = first();
    if (in(f.numberLiteralVar, m_la.kind))
        return NumberLiteralVar();
    if (m_la.kind == tok::string_)
        return StringLiteral();
    if (m_la.kind == tok::TRUE_ || m_la.kind == tok::FALSE_)
        return BooleanLiteral();
    SynErr(ErrLiteral);
}

TTDXExprParser::PNode TTDXExprParser::BooleanLiteral()
{
    bool v;
    if (m_la.kind == tok::TRUE_)
        v = true;
    else if (m_la.kind == tok::FALSE_)
        v = false;
    else
        SynErr(ErrBooleanLiteral);
    Get();
    return {std::make_unique<TTDXExprLiteral>(Value::fromBool(v)), 1};
}

// Consumes a string token and returns its text without the quotes.
QString TTDXExprParser::StringToken()
{
    Expect(tok::string_);
    return unquote(text(m_t));
}

// In restricted input the context gets no problem, so the factory is given nothing to expand
// references against.
TTDXExprParser::PNode TTDXExprParser::StringLiteral()
{
    const QString value = StringToken();
    ExprNodeFactory::Context c = context();
    if (RestrictedInput)
        c.problem = nullptr; // no reference expansion
    return {factory().StringLiteral(c, value), 1};
}

// Fails with ErrNotAllowed before the construct's token is consumed, so the error points at that
// token.
void TTDXExprParser::refuseInRestrictedInput()
{
    if (RestrictedInput)
        SynErr(ErrNotAllowed);
}

// Guarded because MixedNumber recurses back into this production.
TTDXExprParser::PNode TTDXExprParser::NumberLiteralVar()
{
    DepthGuard guard(*this);
    if (in(first().numberLiteral, m_la.kind))
        return NumberLiteral();
    if (m_la.kind == tok::variable)
        return VariableRef();
    if (m_la.kind == tok::MNUMopen)
        return MixedNumber();
    SynErr(ErrNumberLiteralVar);
}

// Three parts separated by ';' and closed by '}'. Each part is a NumberLiteralVar, so a part may
// be a variable or another mixed number.
TTDXExprParser::PNode TTDXExprParser::MixedNumber()
{
    Expect(tok::MNUMopen);
    PNode w = NumberLiteralVar();
    Expect(tok::Semicolon);
    PNode n = NumberLiteralVar();
    Expect(tok::Semicolon);
    PNode d = NumberLiteralVar();
    Expect(tok::RBrace);
    const int h = std::max({w.h, n.h, d.h}) + 1;
    checkHeight(h);
    return {std::make_unique<TTDXExprMixedNum>(std::move(w.e), std::move(n.e), std::move(d.e)), h};
}

// When variables are read as symbols, the check for restricted input is skipped and the name goes
// to the factory as a symbolic variable. In either case the token's first character is dropped
// from the name.
TTDXExprParser::PNode TTDXExprParser::VariableRef()
{
    if (!VariablesAsSymbols)
        refuseInRestrictedInput();
    Expect(tok::variable);
    const QString name = text(m_t).mid(1);
    if (VariablesAsSymbols) {
        ExprPtr node = factory().SymbolicVariable(context(), name);
        if (OnSymbolicVariable)
            OnSymbolicVariable(node.get(), name);
        return {std::move(node), 1};
    }
    return {factory().VariableReference(context(), name), 1};
}

namespace {

// The value of a number token (integer_ or float_): a float's trailing point is dropped
// from the text it keeps.
Value numberTokenValue(QString t, int kind)
{
    // "12." is kept as "12".
    if (kind == tok::float_ && t.endsWith(u'.'))
        t.chop(1);
    // Up to 15 digits are a whole number every double holds exactly: read digit by digit,
    // it is the number the general reading gives.
    if (kind == tok::integer_ && t.size() <= 15) {
        double v = 0;
        for (const QChar c : QStringView(t)) // read only: the text stays shared
            v = v * 10 + (c.unicode() - u'0');
        return MakeFormattedNumber(t, v);
    }
    const double v = ParseNumberText(t);
    return MakeFormattedNumber(t, v);
}

ExprPtr numberTokenLiteral(const QString& t, int kind)
{
    return std::make_unique<TTDXExprLiteral>(numberTokenValue(t, kind));
}

} // namespace

// Plain number tokens become literals at once. NUM and the three markup openers have productions
// of their own.
TTDXExprParser::PNode TTDXExprParser::NumberLiteral()
{
    switch (m_la.kind) {
    case tok::integer_:
    case tok::float_:
        Get();
        return {numberTokenLiteral(text(m_t), m_t.kind), 1};
    case tok::NUM:
        return NumText();
    case tok::CNUMopen:
    case tok::CURRopen:
    case tok::NEGPopen:
        return MarkupNumber(m_la.kind);
    default:
        SynErr(ErrNumberLiteral);
    }
}

// NUM("text"): the quoted text is read as a number and kept as its formatted text.
TTDXExprParser::PNode TTDXExprParser::NumText()
{
    Expect(tok::NUM);
    Expect(tok::LParen);
    const QString t = StringToken();
    Expect(tok::RParen);
    return {std::make_unique<TTDXExprLiteral>(MakeFormattedNumber(t, ParseNumberText(t))), 1};
}

// "@CNUM{" [ "-" ] [ dollar_ ] ( "(" number ")" | number ) "}", and the currency and
// negative-parenthesis forms.
TTDXExprParser::PNode TTDXExprParser::MarkupNumber(int opener)
{
    Expect(opener);
    bool minus = false, currency = false, paren = false;
    if (m_la.kind == tok::Minus) {
        Get();
        minus = true;
    }
    if (opener == tok::CNUMopen && m_la.kind == tok::dollar_) {
        Get();
        currency = true;
    }
    // The error depends on the opener, and on whether the number sat inside parentheses.
    const int innerError = opener == tok::CNUMopen ? ErrCommaNumberInParens : ErrCurrencyNumberInParens;
    const int outerError = opener == tok::CNUMopen ? ErrCommaNumberLiteral
                                                     : (opener == tok::CURRopen ? ErrCurrencyNumberLiteral : ErrNegParenNumberLiteral);
    // Only the comma-number and currency forms take a number inside parentheses.
    if (opener != tok::NEGPopen && m_la.kind == tok::LParen) {
        Get();
        if (!in(first().number, m_la.kind))
            SynErr(innerError);
        Get();
        paren = true;
    } else if (in(first().number, m_la.kind)) {
        Get();
    } else {
        SynErr(outerError);
    }
    // Saved now because the Expect calls below move m_t.
    const TTDXExprToken numberToken = m_t;
    if (paren)
        Expect(tok::RParen);
    Expect(tok::RBrace);

    QString numberText = text(numberToken);
    if (numberToken.kind == tok::float_ && numberText.endsWith(u'.'))
        numberText.chop(1);
    // A leading minus and the parentheses each negate. For example, "-(5)" gives 5 negated to -5,
    // then back to 5.
    double v = ParseNumberText(numberText);
    if (minus)
        v = -v;
    if (paren)
        v = -v;
    // The format follows the decimals written. For the comma form, "1234.50" has its point at 4 of
    // 7 characters, giving ",.##".
    const QString shown = numberText.trimmed();
    const qsizetype point = shown.indexOf(u'.');
    QString format;
    if (point < 0)
        format = opener == tok::CNUMopen ? QStringLiteral(",") : QString();
    else
        format = (opener == tok::CNUMopen ? QStringLiteral(",.") : QStringLiteral(".")) + QString(shown.size() - point - 1, u'#');
    QString wrap;
    switch (opener) {
    case tok::CNUMopen:
        if (paren)
            format = u'(' + format + u')';
        if (currency)
            format = u'$' + format;
        wrap = QStringLiteral("@CNUM{");
        break;
    case tok::CURRopen:
        if (paren)
            format = u'(' + format + u')';
        format = u'$' + format;
        wrap = QStringLiteral("@CURR{");
        break;
    // The negative-parenthesis form always wraps the format in parentheses and negates v once
    // more.
    default:
        format = u'(' + format + u')';
        v = -v;
        wrap = QStringLiteral("@NEGP{");
        break;
    }
    // Formats through the problem when there is one, otherwise through FormatNumberLike.
    const QString formatted = Problem ? Problem->FormatNumber(format, v) : FormatNumberLike(format, v);
    // With a problem the markup carries the digits without the problem's grouping (the
    // renderer groups them itself); without one the formatted text is wrapped as it is.
    QString display = formatted;
    QString separator;
    if (Problem) {
        separator = Problem->GetThousandsSeparator();
        for (QChar c : separator)
            display.remove(c);
        // The separators are removed first and only then is the first comma turned into '.'. This
        // keeps the decimal comma from being treated as a separator when the separator is '.'.
        if (Problem->UsesDecimalComma()) {
            const qsizetype comma = display.indexOf(u',');
            if (comma >= 0)
                display[comma] = u'.';
        }
    }
    display = wrap + display + u'}';
    auto literal = std::make_unique<TTDXExprLiteral>(MakeFormattedNumber(formatted, v), display);
    // Kept only when it is non-empty and not a comma.
    if (!separator.isEmpty() && separator != QLatin1String(","))
        literal->setGroupSeparator(separator);
    return {std::move(literal), 1};
}

// π, e and infinity become literals with fixed display texts. Other symbols and entities go
// through the factory and OnSymbolicVariable, with the token text as the name.
TTDXExprParser::PNode TTDXExprParser::SymbolicVariable()
{
    switch (m_la.kind) {
    case tok::PI:
    case tok::PIent:
        Get();
        return {std::make_unique<TTDXExprLiteral>(Value::fromDouble(3.141592653589793), QStringLiteral("&pi;")), 1};
    case tok::E:
    case tok::EXPent:
        Get();
        return {std::make_unique<TTDXExprLiteral>(Value::fromDouble(std::exp(1.0)), QStringLiteral("e")), 1};
    case tok::INFent:
        Get();
        return {std::make_unique<TTDXExprLiteral>(Value::fromDouble(std::numeric_limits<double>::infinity()),
                                                  QStringLiteral("&inf;")),
                1};
    case tok::symbolic:
    case tok::entity: {
        Get();
        const QString name = text(m_t);
        ExprPtr node = factory().SymbolicVariable(context(), name);
        if (OnSymbolicVariable)
            OnSymbolicVariable(node.get(), name);
        return {std::move(node), 1};
    }
    default:
        SynErr(ErrSymbolicVariable);
    }
}

// Always at least one argument, each a full OrExpression.
std::vector<TTDXExprParser::PNode> TTDXExprParser::ArgumentList()
{
    std::vector<PNode> args;
    args.push_back(OrExpression());
    while (m_la.kind == tok::Comma) {
        Get();
        args.push_back(OrExpression());
    }
    return args;
}

// The argument list is optional. Without one the height is 1.
TTDXExprParser::PNode TTDXExprParser::ObjectCall()
{
    refuseInRestrictedInput();
    Expect(tok::object_);
    const QString token = text(m_t);
    std::vector<ExprPtr> args;
    int h = 0;
    if (m_la.kind == tok::LParen) {
        Get();
        for (PNode& a : ArgumentList()) {
            h = std::max(h, a.h);
            args.push_back(std::move(a.e));
        }
        Expect(tok::RParen);
    }
    checkHeight(h + 1);
    return {factory().ObjectCall(context(), token, std::move(args)), h + 1};
}

// MIN and MAX here are the multi-argument tokens, distinct from MIN_ and MAX_ in kTwoArg. The
// single tokens are tested before the tables are consulted.
TTDXExprParser::PNode TTDXExprParser::FunctionExpr()
{
    const int k = m_la.kind;
    if (k == tok::model_)
        return ModelCall();
    if (k == tok::MATH || k == tok::MEVAL)
        return MathExpr();
    if (k == tok::MIN || k == tok::MAX)
        return FunctionMultArg();
    if (k == tok::FILLARRAY || k == tok::SUBARRAY || k == tok::FRAC2MNUM)
        return FunctionFinancial();
    if (k == tok::SYMEQ)
        return SymEqCall();
    if (k == tok::REDUCE)
        return ReduceCall();
    if (in(first().trig, k))
        return FunctionTrigExpr();
    if (k == tok::IFTHEN)
        return IfThenCall();
    if (k == tok::LOG)
        return FunctionLogExpr();
    if (in(first().oneArg, k))
        return Function1Arg();
    if (in(first().twoArg, k))
        return Function2Arg();
    SynErr(ErrFunctionExpr);
}

// A model call needs parentheses and at least one argument.
TTDXExprParser::PNode TTDXExprParser::ModelCall()
{
    refuseInRestrictedInput();
    Expect(tok::model_);
    const QString token = text(m_t);
    Expect(tok::LParen);
    std::vector<ExprPtr> args;
    int h = 0;
    for (PNode& a : ArgumentList()) {
        h = std::max(h, a.h);
        args.push_back(std::move(a.e));
    }
    Expect(tok::RParen);
    checkHeight(h + 1);
    return {factory().ModelCall(context(), token, std::move(args)), h + 1};
}

// MATH builds a call with evaluate false and MEVAL one with evaluate true.
TTDXExprParser::PNode TTDXExprParser::MathExpr()
{
    refuseInRestrictedInput();
    bool evaluate;
    if (m_la.kind == tok::MATH)
        evaluate = false;
    else if (m_la.kind == tok::MEVAL)
        evaluate = true;
    else
        SynErr(ErrMathExpr);
    Get();
    Expect(tok::LParen);
    PNode a = OrExpression();
    Expect(tok::RParen);
    checkHeight(a.h + 1);
    return {factory().MathCall(context(), evaluate, std::move(a.e)), a.h + 1};
}

TTDXExprParser::PNode TTDXExprParser::FunctionMultArg()
{
    int code;
    if (m_la.kind == tok::MIN)
        code = TTDXExprFunction::fnMin;
    else if (m_la.kind == tok::MAX)
        code = TTDXExprFunction::fnMax;
    else
        SynErr(ErrFunctionMultArg);
    Get();
    Expect(tok::LParen);
    auto node = std::make_unique<TTDXExprFunction>(code);
    int h = 0;
    for (PNode& a : ArgumentList()) {
        h = std::max(h, a.h);
        node->AddArgument(std::move(a.e));
    }
    Expect(tok::RParen);
    checkHeight(h + 1);
    return {std::move(node), h + 1};
}

// Two or three arguments. Each is an Expression, so lists are allowed but relations and logical
// operators are not.
TTDXExprParser::PNode TTDXExprParser::FunctionFinancial()
{
    int code;
    if (m_la.kind == tok::FILLARRAY)
        code = TTDXExprFunction::fnFillArray;
    else if (m_la.kind == tok::SUBARRAY)
        code = TTDXExprFunction::fnSubArray;
    else if (m_la.kind == tok::FRAC2MNUM)
        code = TTDXExprFunction::fnFrac2Mnum;
    else
        SynErr(ErrFunctionFinancial);
    Get();
    Expect(tok::LParen);
    auto node = std::make_unique<TTDXExprFunction>(code);
    PNode a = Expression();
    Expect(tok::Comma);
    PNode b = Expression();
    int h = std::max(a.h, b.h);
    node->AddArgument(std::move(a.e));
    node->AddArgument(std::move(b.e));
    if (m_la.kind == tok::Comma) {
        Get();
        PNode c = Expression();
        h = std::max(h, c.h);
        node->AddArgument(std::move(c.e));
    }
    Expect(tok::RParen);
    checkHeight(h + 1);
    return {std::move(node), h + 1};
}

// Exactly three string arguments, each passed to the factory without its quotes. The node's height
// is 1.
TTDXExprParser::PNode TTDXExprParser::SymEqCall()
{
    refuseInRestrictedInput();
    Expect(tok::SYMEQ);
    Expect(tok::LParen);
    const QString response = StringToken();
    Expect(tok::Comma);
    const QString correct = StringToken();
    Expect(tok::Comma);
    const QString rule = StringToken();
    Expect(tok::RParen);
    return {factory().SymEqCall(context(), response, correct, rule), 1};
}

// Without a second argument the format is "#.-----".
TTDXExprParser::PNode TTDXExprParser::ReduceCall()
{
    refuseInRestrictedInput();
    Expect(tok::REDUCE);
    Expect(tok::LParen);
    PNode a = Expression();
    QString format = QStringLiteral("#.-----");
    if (m_la.kind == tok::Comma) {
        Get();
        format = StringToken();
    }
    Expect(tok::RParen);
    checkHeight(a.h + 1);
    return {factory().ReduceCall(context(), format, std::move(a.e)), a.h + 1};
}

// An exponent that is a number evaluating to -1 gives the inverse function marked with inverse
// notation, so «sin^-1 x» becomes arcsin x. An exception from Evaluate counts as not -1. Any other
// exponent gives a power of the call with function-power set. For «sin^2 x» the call is height 2
// and the power is max(2, 1) + 1 = 3.
TTDXExprParser::PNode TTDXExprParser::FunctionTrigExpr()
{
    const int code = codeOf(kTrig, m_la.kind);
    if (code < 0)
        SynErr(ErrFunctionTrigExpr);
    Get();
    PNode exponent;
    bool hasExponent = false;
    if (m_la.kind == tok::Caret) {
        Get();
        exponent = SignedFactor();
        hasExponent = true;
    } else if (m_la.kind == tok::SUPopen) {
        exponent = SupExpression();
        hasExponent = true;
    }
    PNode arg = FunctionArgument();
    if (hasExponent) {
        bool inverse = false;
        if (exponent.e->IsNumber()) {
            try {
                inverse = valueEquals(exponent.e->Evaluate(), Value::fromInt32(-1));
            } catch (const Exception&) {
                inverse = false;
            }
        }
        if (inverse) {
            auto node = std::make_unique<TTDXExprFunction>(inverseCode(code));
            node->AddArgument(std::move(arg.e));
            node->setInverseNotation(true);
            checkHeight(arg.h + 1);
            return {std::move(node), arg.h + 1};
        }
        auto fn = std::make_unique<TTDXExprFunction>(code);
        fn->AddArgument(std::move(arg.e));
        const int h = std::max(arg.h + 1, exponent.h) + 1;
        checkHeight(h);
        auto power = std::make_unique<TTDXExprBinary>(TTDXExprBinary::opPower, std::move(fn), std::move(exponent.e));
        power->setFunctionPower(true);
        return {std::move(power), h};
    }
    auto node = std::make_unique<TTDXExprFunction>(code);
    node->AddArgument(std::move(arg.e));
    checkHeight(arg.h + 1);
    return {std::move(node), arg.h + 1};
}

// Exactly three comma-separated OrExpression arguments.
TTDXExprParser::PNode TTDXExprParser::IfThenCall()
{
    Expect(tok::IFTHEN);
    Expect(tok::LParen);
    auto node = std::make_unique<TTDXExprFunction>(TTDXExprFunction::fnIfThen);
    int h = 0;
    for (int i = 0; i < 3; ++i) {
        if (i > 0)
            Expect(tok::Comma);
        PNode a = OrExpression();
        h = std::max(h, a.h);
        node->AddArgument(std::move(a.e));
    }
    Expect(tok::RParen);
    checkHeight(h + 1);
    return {std::move(node), h + 1};
}

// "log" followed by a subscript base builds fnLogX with the base as the first argument and the
// value as the second. Without the subscript it builds fnLog of one argument. The base may only be
// a literal or a symbolic variable.
TTDXExprParser::PNode TTDXExprParser::FunctionLogExpr()
{
    Expect(tok::LOG);
    PNode base;
    bool hasBase = false;
    if (m_la.kind == tok::SUB) {
        Get();
        Expect(tok::LBrace);
        if (in(first().literal, m_la.kind))
            base = Literal();
        else if (in(first().symbolicVariable, m_la.kind))
            base = SymbolicVariable();
        else
            SynErr(ErrFunctionLogExpr);
        Expect(tok::RBrace);
        hasBase = true;
    }
    PNode arg = FunctionArgument();
    auto node = std::make_unique<TTDXExprFunction>(hasBase ? TTDXExprFunction::fnLogX : TTDXExprFunction::fnLog);
    int h = arg.h;
    if (hasBase) {
        h = std::max(h, base.h);
        node->AddArgument(std::move(base.e));
    }
    node->AddArgument(std::move(arg.e));
    checkHeight(h + 1);
    return {std::move(node), h + 1};
}

// The argument needs no parentheses: "sqrt 2x" is fnSqrt(2 * x).
TTDXExprParser::PNode TTDXExprParser::Function1Arg()
{
    const int code = codeOf(kOneArg, m_la.kind);
    if (code < 0)
        SynErr(ErrFunction1Arg);
    Get();
    PNode arg = FunctionArgument();
    auto node = std::make_unique<TTDXExprFunction>(code);
    node->AddArgument(std::move(arg.e));
    checkHeight(arg.h + 1);
    return {std::move(node), arg.h + 1};
}

TTDXExprParser::PNode TTDXExprParser::Function2Arg()
{
    const int code = codeOf(kTwoArg, m_la.kind);
    if (code < 0)
        SynErr(ErrFunction2Arg);
    Get();
    Expect(tok::LParen);
    PNode a = OrExpression();
    Expect(tok::Comma);
    PNode b = OrExpression();
    Expect(tok::RParen);
    auto node = std::make_unique<TTDXExprFunction>(code);
    const int h = std::max(a.h, b.h) + 1;
    node->AddArgument(std::move(a.e));
    node->AddArgument(std::move(b.e));
    checkHeight(h);
    return {std::move(node), h};
}

// Gathers juxtaposed factors and powers. It does not take MulOps or a leading minus, so "sin 2x"
// is sin(2 * x), while in "sin x * y" the '*' ends the argument and Term multiplies the result by
// y.
TTDXExprParser::PNode TTDXExprParser::FunctionArgument()
{
    DepthGuard guard(*this);
    const FirstSets& f = first();
    PNode left = Factor();
    while (in(f.factor, m_la.kind) || m_la.kind == tok::Caret || m_la.kind == tok::SUPopen) {
        PNode right;
        int op = TTDXExprBinary::opMultiply;
        if (m_la.kind == tok::Caret) {
            Get();
            right = SignedFactor();
            op = TTDXExprBinary::opPower;
        } else if (m_la.kind == tok::SUPopen) {
            right = SupExpression();
            op = TTDXExprBinary::opPower;
        } else {
            right = Factor();
        }
        const int h = chainHeight(left, right);
        checkHeight(h);
        auto node = std::make_unique<TTDXExprBinary>(op, std::move(left.e), std::move(right.e));
        if (op == TTDXExprBinary::opPower)
            node->setFunctionPower(FunctionPowerNotation);
        left = {std::move(node), h};
    }
    return left;
}

// Null when the text is not a single plain number.
ExprPtr ParsePlainNumber(const QString& text)
{
    std::optional<Value> value = PlainNumberValue(text);
    return value ? std::make_unique<TTDXExprLiteral>(*std::move(value)) : nullptr;
}

// Leading blanks are allowed. Without them the text can take the fast path: "42" is an integer and
// "3.5" a float. "3.", ".5" and text with leading blanks go through a scanner, which must give
// exactly one number token and then the end of the text.
std::optional<Value> PlainNumberValue(const QString& text)
{
    if (text.size() > TTDXExprParser::MaxSourceLength)
        return std::nullopt;
    // Most texts of a problem are numbers; others are told apart at their first character.
    qsizetype i = 0;
    while (i < text.size() && (text[i] == u' ' || (text[i].unicode() >= 9 && text[i].unicode() <= 13)))
        ++i;
    if (i == text.size() || !((text[i] >= u'0' && text[i] <= u'9') || text[i] == u'.'))
        return std::nullopt;
    // Digits alone, or digits, a point and digits, are one number token as they stand: no
    // scanner is set up for them.
    if (i == 0) {
        qsizetype digits = 0, point = -1;
        for (qsizetype k = 0; k < text.size(); ++k) {
            const char16_t c = text[k].unicode();
            if (c >= u'0' && c <= u'9')
                ++digits;
            else if (c == u'.' && point < 0)
                point = k;
            else {
                digits = -1;
                break;
            }
        }
        if (digits > 0 && point < 0)
            return numberTokenValue(text, tok::integer_);
        if (digits > 0 && point > 0 && point < text.size() - 1)
            return numberTokenValue(text, tok::float_);
    }
    TTDXExprParserScanner scanner;
    scanner.Load(text);
    scanner.Reset();
    const TTDXExprToken number = scanner.Scan();
    if ((number.kind != tok::integer_ && number.kind != tok::float_) || scanner.Scan().kind != tok::EOF_)
        return std::nullopt;
    return numberTokenValue(scanner.TokenText(number), number.kind);
}

namespace {

// A space or a character from 9 to 13, that is tab through carriage return.
bool isBlank(char16_t c)
{
    return c == u' ' || (c >= 9 && c <= 13);
}

// The operators of the short shapes: binary ones as the parser's Term and SimpleExpression
// make them, relational ones as its Relation does.
struct ShapeOperator {
    bool relational = false;
    int op = -1;
    qsizetype length = 0;
};

// Two-character operators are matched first: "<=" is LE, "<>" is NE and ">=" is GE. The caller
// only calls this with at least one character left.
ShapeOperator shapeOperator(QStringView s)
{
    const char16_t next = s.size() > 1 ? s[1].unicode() : 0;
    switch (s[0].unicode()) {
    case u'+':
        return {false, TTDXExprBinary::opAdd, 1};
    case u'-':
        return {false, TTDXExprBinary::opSubtract, 1};
    case u'*':
        return {false, TTDXExprBinary::opMultiply, 1};
    case u'/':
        return {false, TTDXExprBinary::opDivide, 1};
    case u'=':
        return {true, TTDXExprRelational::opEQ, 1};
    case u'<':
        if (next == u'=')
            return {true, TTDXExprRelational::opLE, 2};
        if (next == u'>')
            return {true, TTDXExprRelational::opNE, 2};
        return {true, TTDXExprRelational::opLT, 1};
    case u'>':
        if (next == u'=')
            return {true, TTDXExprRelational::opGE, 2};
        return {true, TTDXExprRelational::opGT, 1};
    default:
        return {};
    }
}

// A quoted text with no quote of its kind inside, and only blanks after it.
ExprPtr quotedShape(const QString& text, qsizetype at, const ExprNodeFactory::Context& c, ExprNodeFactory& factory)
{
    const QChar quote = text[at];
    qsizetype close = at + 1;
    for (; close < text.size() && text[close] != quote; ++close) {
        const char16_t ch = text[close].unicode();
        if (ch == u'\r' || ch == 0 || ch == 26)
            return nullptr;
    }
    if (close == text.size())
        return nullptr;
    for (qsizetype k = close + 1; k < text.size(); ++k)
        if (!isBlank(text[k].unicode()))
            return nullptr;
    return factory.StringLiteral(c, text.mid(at + 1, close - at - 1));
}

} // namespace

// Accepts a quoted string, "~name", or "~name" followed by an operator and then either "~name" or
// a whole number of up to 15 digits, with blanks allowed around each part. Anything else returns
// null so the caller can parse the text fully. '*' and '/' get empty operator text, as Term gives
// them.
ExprPtr ParseSimpleShape(const QString& text, const ExprNodeFactory::Context& c, ExprNodeFactory& factory)
{
    // The bar pre-pass and the source limit are the parser's; such texts take the parser.
    if (text.size() > TTDXExprParser::MaxSourceLength || text.contains(u'|'))
        return nullptr;
    const qsizetype n = text.size();
    qsizetype i = 0;
    const auto skipBlanks = [&] {
        while (i < n && isBlank(text[i].unicode()))
            ++i;
    };
    // "~name": a name of letters, digits and underscores, no property or brackets; its
    // end, or -1 when there is none at i.
    const auto reference = [&]() -> qsizetype {
        if (i + 1 >= n || text[i] != u'~' || !(ascii::isLetter(text[i + 1].unicode()) || text[i + 1] == u'_'))
            return -1;
        qsizetype end = i + 2;
        while (end < n && (ascii::isLetter(text[end].unicode()) || ascii::isDigit(text[end].unicode()) || text[end] == u'_'))
            ++end;
        return end;
    };
    skipBlanks();
    if (i == n)
        return nullptr;
    if (text[i] == u'"' || text[i] == u'\'')
        return quotedShape(text, i, c, factory);
    const qsizetype nameStart = i + 1;
    const qsizetype nameEnd = reference();
    if (nameEnd < 0)
        return nullptr;
    i = nameEnd;
    skipBlanks();
    if (i == n)
        return factory.VariableReference(c, text.mid(nameStart, nameEnd - nameStart));
    // An operator, then another reference or a whole number of up to 15 digits, then only
    // blanks.
    const ShapeOperator op = shapeOperator(QStringView(text).mid(i));
    if (op.op < 0)
        return nullptr;
    i += op.length;
    skipBlanks();
    const qsizetype rightStart = i;
    qsizetype rightEnd = reference();
    const bool rightIsReference = rightEnd >= 0;
    if (!rightIsReference) {
        rightEnd = i;
        while (rightEnd < n && ascii::isDigit(text[rightEnd].unicode()))
            ++rightEnd;
        if (rightEnd == rightStart || rightEnd - rightStart > 15)
            return nullptr;
    }
    i = rightEnd;
    skipBlanks();
    if (i != n)
        return nullptr;
    ExprPtr left = factory.VariableReference(c, text.mid(nameStart, nameEnd - nameStart));
    ExprPtr right = rightIsReference
        ? factory.VariableReference(c, text.mid(rightStart + 1, rightEnd - rightStart - 1))
        : numberTokenLiteral(text.mid(rightStart, rightEnd - rightStart), tok::integer_);
    // Relations built here always pass false where the parser passes EquationRelations.
    if (op.relational)
        return std::make_unique<TTDXExprRelational>(c.problem, op.op, std::move(left), std::move(right), false);
    auto node = std::make_unique<TTDXExprBinary>(op.op, std::move(left), std::move(right));
    if (op.op == TTDXExprBinary::opMultiply || op.op == TTDXExprBinary::opDivide)
        node->setOperatorText(QString());
    return node;
}

// The setup callback configures the parser before the text is loaded. The text passes through
// PrepareAbsBars first, and any parse error escapes as EExprParseError from Execute.
ExprPtr ParseExpression(const QString& text, const std::function<void(TTDXExprParser&)>& setup)
{
    TTDXExprParserX parser;
    if (setup)
        setup(parser);
    parser.Load(PrepareAbsBars(text));
    parser.Execute();
    return parser.TakeResult();
}

} // namespace rir
