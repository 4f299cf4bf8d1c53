#include "objects/RIRInputField.h"

#include "problem/DocumentReading.h"

#include "equation/FormResponseHint.h"
#include "expr/RIREvaluator.h"
#include "expr/RIRExprBinary.h"
#include "expr/RIRExprLiteral.h"
#include "expr/RIRExprRelational.h"
#include "expr/RIRExprVariable.h"
#include "expr/RIRExpression.h"
#include "objects/RIRAnswerControls.h"
#include "platform/AsciiCase.h"
#include "platform/Color.h"
#include "platform/Exception.h"
#include "platform/LogCaught.h"
#include "platform/NumberText.h"
#include "platform/canvas/PainterCanvas.h"
#include "platform/richview/CustomRichView.h"
#include "platform/richview/RVStyle.h"
#include "platform/ui/RecentPalettes.h"
#include "platform/ui/UiService.h"
#include "platform/xmldom/XmlNode.h"
#include "problem/PlacingReportsPause.h"
#include "problem/RIRElement.h"
#include "problem/RIRObjectManager.h"
#include "problem/RIRProblem.h"
#include "problem/RIRVariable.h"
#include "utils/KvMath.h"
#include "utils/KvStrUtils.h"

#include <QKeyEvent>
#include <QPainter>
#include <QScopedValueRollback>
#include <QPolygon>
#include <cmath>
#include <typeinfo>

namespace rir {

namespace {

QColor qcolor(TColor c)
{
    return color::toQColor(c);
}

// The text without spaces when asked, trimmed and escaped as the text rule compares it.
QString textRuleForm(const QString& text, bool ignoreSpaces)
{
    QString t = EscapeMarkupText(text).trimmed();
    if (ignoreSpaces)
        t.remove(u' ');
    return t;
}

bool isWhole(double x)
{
    return std::fabs(x - std::round(x)) <= 1e-9;
}

// The number a literal, or a negated literal, stands for.
bool numberOf(const TTDXExpr& node, double& x)
{
    if (node.isKind(ExprKind::Unary)) {
        const auto& unary = static_cast<const TTDXExprUnary&>(node);
        if (unary.op() != TTDXExprUnary::opNegate || !numberOf(*unary.operand(), x))
            return false;
        x = -x;
        return true;
    }
    if (!node.isKind(ExprKind::Literal))
        return false;
    const Value& v = static_cast<const TTDXExprLiteral&>(node).value();
    if (!v.isNumber())
        return false;
    x = v.toDouble();
    return true;
}

bool isAsciiDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

// The numbers of 1000 or more of a shown answer's markup written grouped, "@CNUM{11115}", as
// a field that requires grouping asks the student to type them (the editor shows 11,115, or
// the SI separator). The bodies of the number forms already there stay as they are, and so do
// digits that belong to a name, a keyword or a number's exponent.
QString groupLargeNumbers(const QString& text)
{
    static const QStringList numberForms = {QStringLiteral("CNUM"), QStringLiteral("CURR"), QStringLiteral("NEGP"),
                                            QStringLiteral("NUM")};
    QString out;
    out.reserve(text.size() + 16);
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = text[i];
        if (c == u'@') {
            qsizetype j = i + 1;
            while (j < n && text[j].isLetter())
                ++j;
            if (j < n && text[j] == u'{' && numberForms.contains(text.mid(i + 1, j - i - 1), Qt::CaseInsensitive)) {
                const qsizetype close = text.indexOf(u'}', j);
                j = close < 0 ? n : close + 1;
            }
            out += QStringView(text).mid(i, j - i);
            i = j;
            continue;
        }
        if (!isAsciiDigit(c)) {
            out += c;
            ++i;
            continue;
        }
        const bool inWord = i > 0 && (text[i - 1].isLetterOrNumber() || text[i - 1] == u'.' || text[i - 1] == u'_');
        qsizetype first = i; // the first digit that counts
        while (first < n - 1 && text[first] == u'0' && isAsciiDigit(text[first + 1]))
            ++first;
        qsizetype j = i;
        while (j < n && isAsciiDigit(text[j]))
            ++j;
        const qsizetype wholeDigits = j - first;
        if (j + 1 < n && text[j] == u'.' && isAsciiDigit(text[j + 1])) {
            ++j;
            while (j < n && isAsciiDigit(text[j]))
                ++j;
        }
        const bool exponent = j < n && (text[j] == u'E' || text[j] == u'e');
        const QStringView number = QStringView(text).mid(i, j - i);
        const bool grouped = !inWord && !exponent && wholeDigits >= 4;
        if (grouped)
            out += QStringLiteral("@CNUM{");
        out += number;
        if (grouped)
            out += u'}';
        i = j;
    }
    return out;
}

// Ends a check of field `name` that cannot grade: a solution it needs cannot be worked out
// (named already).
[[noreturn]] void notGraded(const QString& name)
{
    throw ELoggedFailure(QStringLiteral("A solution of field <%1> cannot be worked out.").arg(name));
}

} // namespace

// ================================================================ TTDXEqEditorField

// One pixel of bevel inside two of border. The frame painting fills the whole field with its
// colour. Left to Qt, the fill would make the field opaque, and moving an opaque widget (at
// every scroll) first searches all its sibling controls for one that overlaps it.
TTDXEqEditorField::TTDXEqEditorField(TTDXInputField* field, QWidget* parent)
    : TTDXEqEditor(parent, Framing{QFrame::Panel | QFrame::Plain, 3, false}), m_field(field)
{
    BevelShadow = BevelLight = BorderColor = Qt::white;
}

TTDXEqEditorField::~TTDXEqEditorField()
{
    if (m_madeForPrint && m_field && m_field->m_printBoxes > 0)
        --m_field->m_printBoxes;
}

bool TTDXEqEditorField::ShowsWrongMark() const
{
    if (m_keptWrong)
        return *m_keptWrong;
    return m_field && m_field->Finished && !m_field->Correct;
}

void TTDXEqEditorField::SetColor(const QColor& color)
{
    // Placing the field again at every step asks for the colour it has: the palette stays,
    // and so does the picture.
    if (m_paletteKey && color == m_color && palette().cacheKey() == m_paletteKey && !m_textColorAhead)
        return;
    m_color = color;
    // A palette that holds the colour already, set on the field itself for both roles in every
    // group (another palette given since, as the text style's, keeps them): setting it again
    // would change nothing but cost a resolution of the palette. Fields made alike share the
    // palette that gives them the colour.
    static ui::RecentPalettes recent{QPalette::Base, QPalette::Window};
    const QPalette& now = palette();
    if (const std::optional<QColor> text = std::exchange(m_textColorAhead, std::nullopt)) {
        // The text colour its item will give it comes in the same palette: one resolution.
        static ui::RecentPalettes recentText{QPalette::WindowText, QPalette::Text, QPalette::ButtonText};
        setPalette(recentText.with(recent.with(now, color), *text));
    } else if (!recent.holds(now, color)) {
        setPalette(recent.with(now, color));
    }
    m_paletteKey = palette().cacheKey();
    update();
}

void TTDXEqEditorField::RefreshAppearance()
{
    const auto looks = std::make_tuple(m_color.rgba(), BevelShadow.rgba(), BevelLight.rgba(), BorderColor.rgba(), ShowsWrongMark());
    if (m_lookedLike == looks)
        return;
    m_lookedLike = looks;
    update();
}

void TTDXEqEditorField::StateChanged()
{
    TTDXObjectManager::ControlPlacingChanged(this);
}

bool TTDXEqEditorField::event(QEvent* e)
{
    return deliverGuarded(*this, *e, [&] { return fieldEvent(e); });
}

bool TTDXEqEditorField::fieldEvent(QEvent* e)
{
    // Drawing, moving, hovering and the like change nothing a placing reads or sets; any
    // other event (keys, clicks, focus, size, palette, state) may.
    switch (e->type()) {
    case QEvent::Paint:
    case QEvent::Move:
    case QEvent::Timer:
    case QEvent::Enter:
    case QEvent::Leave:
    case QEvent::HoverEnter:
    case QEvent::HoverLeave:
    case QEvent::HoverMove:
    case QEvent::UpdateRequest:
    case QEvent::UpdateLater:
    case QEvent::MetaCall:
    case QEvent::Polish:
    case QEvent::PolishRequest:
    case QEvent::DeferredDelete:
    case QEvent::ToolTip:
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::ShowToParent:
    case QEvent::HideToParent:
    case QEvent::ChildAdded:
    case QEvent::ChildPolished:
    case QEvent::ChildRemoved:
        break;
    default:
        StateChanged();
    }
    // The problem's arrow marker points at the input that has the focus.
    if (e->type() == QEvent::FocusIn && m_field && m_field->Problem()) {
        const bool handled = TTDXEqEditor::event(e);
        m_field->Problem()->PlaceArrowMarker();
        return handled;
    }
    if (e->type() == QEvent::KeyPress || e->type() == QEvent::ShortcutOverride) {
        auto* k = static_cast<QKeyEvent*>(e);
        // Ctrl+Tab leaves for the next input; Tab alone stays in the editor.
        if (k->key() == Qt::Key_Tab && (k->modifiers() & Qt::ControlModifier)) {
            if (e->type() == QEvent::ShortcutOverride) {
                e->accept();
                return true;
            }
            if (m_field && m_field->HandleKeyDown(this, k->key(), k->modifiers())) {
                e->accept();
                return true;
            }
        }
    }
    return TTDXEqEditor::event(e);
}

void TTDXEqEditorField::keyPressEvent(QKeyEvent* e)
{
    // A held Enter is one press: its repeats neither check again nor move on.
    if (m_field && (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter)
        && (e->isAutoRepeat() || m_field->HandleKeyPress(this, e->key()))) {
        e->accept();
        return;
    }
    TTDXEqEditor::keyPressEvent(e);
}

void TTDXEqEditorField::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    PaintAnswerFrame(p, rect(), m_color, BevelShadow, BevelLight);
    {
        PainterCanvas canvas(p);
        PaintEquation(canvas);
    }
    if (ShowsWrongMark())
        PaintWrongMark(p, width());
}

void TTDXEqEditorField::ShowRollover()
{
    TTDXInputField* field = m_field.data();
    if (!field || !field->Finished || field->Correct)
        return;
    if (TTDXProblem* problem = field->Problem(); problem && problem->ProblemType == rirSocraticEx)
        return;
    if (!m_rollover) {
        m_rollover = std::make_unique<TfrmResponseHint>();
        m_rollover->SetInterpretFunctions(!field->Response.isEmpty() && !field->NoFunc);
    }
    try {
        m_rollover->SetResponse(field->Response);
    } catch (const std::exception&) {
        // the hint shows its own error text
    }
    m_rollover->ShowAt(mapToGlobal(QPoint(5, height() + 5)));
}

void TTDXEqEditorField::HideRollover()
{
    if (m_rollover)
        m_rollover->hide();
}

void TTDXEqEditorField::enterEvent(QEnterEvent* e)
{
    TTDXEqEditor::enterEvent(e);
    ShowRollover();
}

void TTDXEqEditorField::leaveEvent(QEvent* e)
{
    TTDXEqEditor::leaveEvent(e);
    HideRollover();
}

void TTDXEqEditorField::resizeEvent(QResizeEvent* e)
{
    TTDXEqEditor::resizeEvent(e);
    if (m_field)
        m_field->HandleResize(this);
}

// ================================================================ TTDXInputField

TTDXInputField::TTDXInputField(TTDXObjectHolder* owner) : TTDXAnswerListOwner(owner)
{
    ElementName = QStringLiteral("field");
}

TTDXInputField::~TTDXInputField()
{
    // Its boxes are controls of the object, deleted once this part of it is gone: none may
    // count itself off a field that is no longer one.
    for (const QPointer<TTDXEqEditorField>& box : m_editors)
        if (box)
            box->ForgetField();
}

const QStringList& TTDXInputField::RuleNames()
{
    static const QStringList names{
        QStringLiteral("anyform"),        QStringLiteral("similarform"), QStringLiteral("exact"),
        QStringLiteral("text"),           QStringLiteral("reducednum"),  QStringLiteral("numeric"),
        QStringLiteral("numericfrac"),    QStringLiteral("numericmult"), QStringLiteral("noevalfrac"),
        QStringLiteral("noreducefrac"),   QStringLiteral("nodecimalequiv"),
    };
    return names;
}

const QStringList& TTDXInputField::CommaNumberNames()
{
    static const QStringList names{QStringLiteral("allowed"), QStringLiteral("notallowed"), QStringLiteral("required")};
    return names;
}

QString TTDXInputField::GetSolutionTexts(bool expand)
{
    QStringList lines;
    for (const auto& s : m_lists.Solutions) {
        QString t = s->Text();
        if (expand && Problem()) {
            try {
                t = Problem()->ExpandText(t);
            } catch (const std::exception&) {
                // A solution that does not expand is listed as written.
            }
        }
        lines << t;
    }
    return lines.join(QStringLiteral("\r\n"));
}

TTDXInputField* TTDXInputField::FieldOf(const QWidget* control)
{
    auto* editor = qobject_cast<const TTDXEqEditorField*>(control);
    return editor ? editor->InputField() : nullptr;
}

// ---------------------------------------------------------------- reading and writing

void TTDXInputField::Assign(TTDXInputField& source)
{
    if (&source == this)
        return;
    if (!Problem())
        SetProblem(source.Problem());
    Comments = source.Comments;
    Format = source.Format;
    MaxTries = source.MaxTries;
    Points = source.Points;
    Rule = source.Rule;
    AllSolutions = source.AllSolutions;
    CommaNumber = source.CommaNumber;
    OrderedPairs = source.OrderedPairs;
    NoFunc = source.NoFunc;
    IgnoreSpaces = source.IgnoreSpaces;
    IgnoreCase = source.IgnoreCase;
    DispAns = source.DispAns;
    Tol = source.Tol;
    EnforceFormatting = source.EnforceFormatting;
    m_lists.Clear();
    for (const auto& s : source.m_lists.Solutions)
        m_lists.AddSolution(s->Text());
    for (const auto& m : source.m_lists.MsgWrong)
        m_lists.AddMsgWrong()->Assign(*m);
    if (source.m_lists.MsgRightMessage)
        m_lists.MsgRight()->Assign(*source.m_lists.MsgRightMessage);
    if (source.m_lists.DefMsgWrongMessage)
        m_lists.DefMsgWrong()->Assign(*source.m_lists.DefMsgWrongMessage);
    m_lists.SetProblem(Problem());
    placingMayChange();
}

void TTDXInputField::Clear()
{
    TTDXNamedObject::Clear();
    m_lists.Clear();
    placingMayChange();
}

void TTDXInputField::SetProblem(TTDXProblem* problem)
{
    TTDXAnswerListOwner::SetProblem(problem);
    placingMayChange();
}

void TTDXInputField::placingMayChange()
{
    if (PlacingReportsPause::active())
        return;
    std::erase_if(m_editors, [](const QPointer<TTDXEqEditorField>& editor) { return editor.isNull(); });
    for (const QPointer<TTDXEqEditorField>& editor : m_editors)
        TTDXObjectManager::ControlPlacingChanged(editor.data());
}

void TTDXInputField::ReadXML(const TDomElement& element)
{
    TTDXNamedObject::ReadXML(element);
    Format = element.getAttribute(u"format");
    MaxTries = AttrToInt(element.getAttribute(u"maxtries"), 0);
    Tol = element.getAttribute(u"tol");
    {
        // A rule the field does not know is named below, in the field's own words.
        const AttributeReading::Quiet quiet;
        Rule = NameIndex(element.getAttribute(u"rule"), RuleNames(), 0);
    }
    CommaNumber = NameIndex(element.getAttribute(u"commanumber"), CommaNumberNames(), 0);
    AllSolutions = AttrToBool(element.getAttribute(u"allsolutions"), false);
    EnforceFormatting = AttrToBool(element.getAttribute(u"enforceformatting"), false);
    OrderedPairs = AttrToBool(element.getAttribute(u"orderedpairs"), false);
    NoFunc = AttrToBool(element.getAttribute(u"nofunc"), false);
    DispAns = element.getAttribute(u"dispans");
    IgnoreSpaces = AttrToBool(element.getAttribute(u"ignorespaces"), true);
    IgnoreCase = AttrToBool(element.getAttribute(u"ignorecase"), true);
    // Every "msgwrong" is kept, also an empty one.
    ReadListChildren(element, true);
    placingMayChange();
    const QString rule = element.getAttribute(u"rule");
    if (!rule.trimmed().isEmpty() && NameIndex(rule, RuleNames(), -1) < 0)
        LogMistake(QStringLiteral("rule \"%1\"").arg(rule),
                   QStringLiteral("no such rule; the answers are graded by the rule \"%1\"").arg(RuleNames().value(Rule)));
    for (int i = 0; i < SolutionCount(); ++i) {
        const QString text = Solution(i)->Text();
        CheckExpressionText(solutionMistakeName(i), text, [&](const TTDXExpr& tree) {
            // A comparison is true or false: graded as a number, its key is 1 or 0, never the
            // number meant.
            if (Rule == ruleNumeric && tree.kind() == ExprKind::Relational)
                LogLoadMistake(QStringLiteral("%1 \"%2\"").arg(solutionMistakeName(i), QuotedText(text)),
                               QStringLiteral("a comparison, not a number; the numeric rule takes its truth as the "
                                              "answer (1 when it holds, else 0)"));
        });
    }
    CheckNumberFormat(QStringLiteral("format"), Format);
    // Only the numeric rule grades with a tolerance.
    if (Rule == ruleNumeric)
        CheckExpressionText(QStringLiteral("tol"), Tol);
    // A field nothing can be graded against.
    if (SolutionCount() == 0)
        LogMistake(QStringLiteral("solution"),
                   QStringLiteral("none is given (no <solution> element); every answer is graded as correct"));
    for (int i = 0; i < SolutionCount(); ++i)
        if (Solution(i)->IsEmpty())
            LogUnreadable(solutionMistakeName(i),
                          QStringLiteral("holds no expression (no <expr> element with text); ") + unworkableOutcome());
}

QString TTDXInputField::solutionMistakeName(int index)
{
    return QStringLiteral("solution %1").arg(index + 1);
}

QString TTDXInputField::unworkableOutcome(int index)
{
    const QString rule = QStringLiteral("the %1 rule").arg(RuleNames().value(Rule));
    // An answer another solution takes is right; a check compares the others with the solution
    // as the rule takes it: without it, no other answer can be graded.
    if (index >= 0 && !AllSolutions && Problem())
        for (int i = 0; i < SolutionCount(); ++i) {
            if (i == index || Solution(i)->IsEmpty())
                continue;
            try {
                workOutSolution(i);
                return SkippedSolutionOutcome(rule);
            } catch (const std::exception&) {
                // Not one that works out either.
            }
        }
    return CannotCheckOutcome(rule, QStringLiteral("an answer"));
}

void TTDXInputField::workOutSolution(int index)
{
    TTDXSolution* solution = Solution(index);
    TTDXProblem* problem = Problem();
    if (Rule == ruleText) {
        // As the text rule's check takes it.
        textRuleValue(index).toText();
        return;
    }
    const QString expanded = problem->ExpandText(solution->Text());
    if (Rule == ruleNumeric) {
        // As the numeric rule's answer is shown.
        TTDXExpression e(problem);
        e.SetText(expanded);
        e.EvaluateNumber();
        return;
    }
    TTDXEvaluator evaluator(problem);
    setUpEvaluator(evaluator, QString());
    evaluator.WorkOutAnswer(expanded);
}

void TTDXInputField::setUpEvaluator(TTDXEvaluator& evaluator, const QString& response) const
{
    evaluator.Response = response;
    evaluator.Rule = Rule;
    evaluator.CommaNumber = CommaNumber;
    evaluator.OrderedPairs = OrderedPairs;
    evaluator.AllSolutions = AllSolutions;
}

bool TTDXInputField::keyTaken(const QString& key, const QString& expanded, int index)
{
    TTDXEvaluator evaluator(Problem());
    setUpEvaluator(evaluator, key);
    evaluator.AddAnswer(expanded, GetFormat(index));
    try {
        return evaluator.Evaluate() == TTDXEvaluator::resCorrect;
    } catch (const std::exception&) {
        return false;
    }
}

QString TTDXInputField::NumberKey(double x)
{
    // A fraction of whole numbers as a reduced fraction, any other number as it is written.
    if (!isWhole(x) && std::isfinite(x))
        for (double q = 2; q <= 1000; ++q) {
            const double p = std::round(std::fabs(x) * q);
            if (std::fabs(std::fabs(x) * q - p) <= 1e-9 * std::max(1.0, p) && GreatestCommonFactor(p, q) == 1)
                return (x < 0 ? QStringLiteral("-") : QString()) + QStringLiteral("@DIV{") + FormatNumberValue(p) + u';'
                    + FormatNumberValue(q) + u'}';
        }
    return FormatNumberValue(x);
}

Value TTDXInputField::textRuleValue(int index)
{
    TTDXSolution* solution = Solution(index);
    QString reason;
    try {
        return solution->EvaluateValue();
    } catch (const Exception& e) {
        const QString written = QStringLiteral("Error evaluating expression: ") + solution->Text() + QStringLiteral("\r\n");
        if (!Problem() || !e.message().startsWith(written))
            throw;
        reason = e.message().mid(written.size());
    }
    // The failure names the text with the values drawn, as the other rules' do.
    QString expanded;
    try {
        expanded = Problem()->ExpandText(solution->Text());
    } catch (const std::exception&) {
        expanded = solution->Text();
    }
    throw Exception(QStringLiteral("Error evaluating expression: %1\r\n%2").arg(expanded, reason));
}

bool TTDXInputField::nameSolutionsNotWorkedOut()
{
    if (!Problem())
        return true;
    bool all = true;
    for (int i = 0; i < SolutionCount(); ++i) {
        if (Solution(i)->IsEmpty()) {
            all = false;
            continue;
        }
        try {
            workOutSolution(i);
        } catch (const std::exception& e) {
            LogEvaluationMistake(solutionMistakeName(i), e, unworkableOutcome(i));
            all = false;
        }
    }
    return all;
}

void TTDXInputField::WriteXML(TDomElement& element)
{
    TTDXNamedObject::WriteXML(element);
    element.setAttribute(QStringLiteral("format"), Format);
    if (MaxTries > 0)
        element.setAttribute(QStringLiteral("maxtries"), numtext::formatInt(MaxTries));
    if (!Tol.isEmpty())
        element.setAttribute(QStringLiteral("tol"), Tol);
    if (EnforceFormatting)
        element.setAttribute(QStringLiteral("enforceformatting"), QStringLiteral("1"));
    element.setAttribute(QStringLiteral("rule"), RuleNames().value(Rule, RuleNames().first()));
    if (CommaNumber != 0)
        element.setAttribute(QStringLiteral("commanumber"), CommaNumberNames().value(CommaNumber));
    if (AllSolutions)
        element.setAttribute(QStringLiteral("allsolutions"), QStringLiteral("1"));
    if (OrderedPairs)
        element.setAttribute(QStringLiteral("orderedpairs"), QStringLiteral("1"));
    if (NoFunc)
        element.setAttribute(QStringLiteral("nofunc"), QStringLiteral("1"));
    if (!IgnoreCase)
        element.setAttribute(QStringLiteral("ignorecase"), QStringLiteral("no"));
    if (!IgnoreSpaces)
        element.setAttribute(QStringLiteral("ignorespaces"), QStringLiteral("no"));
    if (!DispAns.trimmed().isEmpty())
        element.setAttribute(QStringLiteral("dispans"), DispAns.trimmed());
    m_lists.WriteChildren(element);
}

std::unique_ptr<TDomElement> TTDXInputField::WriteReviewData(TDomElement&)
{
    auto data = xml::XmlNode::createElement(QStringLiteral("data"));
    data->setAttribute(QStringLiteral("value"), Response);
    return data;
}

void TTDXInputField::ReadReviewData(const TDomElement& element)
{
    Response = element.getAttribute(u"value");
    placingMayChange();
}

// ---------------------------------------------------------------- settings

void TTDXInputField::GetValueText(QString& text)
{
    text = GetInputText();
}

int TTDXInputField::GetMaxTries()
{
    return MaxTries >= 1 ? MaxTries : TTDXNamedObject::GetMaxTries();
}

bool TTDXInputField::AllowsCommaNumbers() const
{
    if (CommaNumber == TTDXEvaluator::commaNotAllowed)
        return false;
    if (AllSolutions && m_lists.Solutions.size() > 1)
        return false;
    return !OrderedPairs;
}

QString TTDXInputField::GetFormat(int index)
{
    if (!Format.isEmpty())
        return Format;
    try {
        if (index < 0 || index >= SolutionCount() || !Problem())
            return QString();
        TTDXSolution* s = Solution(index);
        s->Parse();
        const auto* ref = dynamic_cast<const TTDXExprVariable*>(s->Tree());
        if (!ref)
            return QString();
        if (auto* variable = dynamic_cast<TTDXVariable*>(Problem()->FindObject(ref->name())))
            return variable->GetFormat();
    } catch (const std::exception&) {
        // A solution that does not parse has no variable, hence no format of its own.
    }
    return QString();
}

double TTDXInputField::GetTolerance()
{
    if (Tol.isEmpty() || !Problem())
        return 0;
    try {
        TTDXExpression e = TTDXExpression::CreateSubstituting(Problem());
        e.SetText(Tol);
        return e.EvaluateNumber();
    } catch (const std::exception& e) {
        LogAttributeFailure(QStringLiteral("tol"), Tol, e,
                            QStringLiteral("the tolerance is taken as 0 (only the exact number is right)"));
        return 0;
    }
}

// ---------------------------------------------------------------- answer texts

QString TTDXInputField::FormatNumberValue(double value)
{
    if (!Format.isEmpty() && Problem())
        return Problem()->FormatNumber(Format, value);
    if (std::fabs(value - std::round(value)) < 1e-6)
        return Problem() ? Problem()->FormatNumber(QStringLiteral("#"), value) : numtext::formatInt(std::llround(value));
    return numtext::formatGeneral(value);
}

QString TTDXInputField::FormatReduced(const TTDXExpr& node)
{
    if (node.isKind(ExprKind::OrderedPair)) {
        return u'(' + FormatReduced(*node.GetChild(0)) + u',' + FormatReduced(*node.GetChild(1)) + u')';
    }
    if (node.isKind(ExprKind::Unary)) {
        const auto& unary = static_cast<const TTDXExprUnary&>(node);
        const TTDXExpr* operand = unary.operand();
        const bool reducible = operand->isKind(ExprKind::Literal)
            || (operand->isKind(ExprKind::Binary)
                && static_cast<const TTDXExprBinary*>(operand)->op() == TTDXExprBinary::opDivide);
        if (unary.op() == TTDXExprUnary::opNegate && reducible) {
            const QString inner = FormatReduced(*operand);
            return inner.isEmpty() ? QString() : u'-' + inner;
        }
        return QString();
    }
    if (node.isKind(ExprKind::Literal)) {
        const Value& v = static_cast<const TTDXExprLiteral&>(node).value();
        return v.isNumber() ? FormatNumberValue(v.toDouble()) : QString();
    }
    if (node.isKind(ExprKind::Binary)) {
        const auto& b = static_cast<const TTDXExprBinary&>(node);
        double p = 0, q = 0;
        if (b.op() != TTDXExprBinary::opDivide || !numberOf(*b.left(), p) || !numberOf(*b.right(), q))
            return QString();
        const QString sign = p * q < 0 ? QStringLiteral("-") : QString();
        const double ap = std::fabs(p), aq = std::fabs(q);
        double g = 0;
        if (isWhole(ap) && isWhole(aq) && ap != 0 && aq != 0)
            g = GreatestCommonFactor(ap, aq);
        if (g != 0 && std::fabs(aq / g - 1) >= 1e-6)
            return sign + QStringLiteral("@DIV{") + FormatNumberValue(ap / g) + u';' + FormatNumberValue(aq / g) + u'}';
        if (g != 0)
            return sign + FormatNumberValue(ap / g);
        if (aq == 0)
            return QString();
        return sign + FormatNumberValue(ap / aq);
    }
    return QString();
}

QString TTDXInputField::SolutionText(int index, bool* failed)
{
    if (failed)
        *failed = false;
    TTDXProblem* problem = Problem();
    QString expanded = Solution(index)->Text();
    try {
        // The text rule's key is the value its check compares with, so that the key typed is
        // taken (an expression's text, 3 + 4, would be graded wrong against its value 7).
        if (Rule == ruleText && problem)
            return textRuleValue(index).toText();
        if (problem)
            expanded = problem->ExpandText(expanded);
        if (Rule == ruleText)
            return UnquoteText(expanded);
        TTDXExpression e(problem);
        e.SetText(expanded);
        if (Rule == ruleReducednum) {
            e.Parse();
            if (e.Tree()) {
                const QString reduced = FormatReduced(*e.Tree());
                if (!reduced.isEmpty())
                    return reduced;
            }
        }
        const QString text = e.EvaluateText();
        // The rules that ask for a number in a form of their own take the number where the
        // expression's text is not in that form (3 + 4 is not a reduced number; 7 is).
        if (Rule == ruleReducednum || Rule == TTDXEvaluator::ruleNumericfrac || Rule == TTDXEvaluator::ruleNumericmult) {
            // A solution with no number (unknowns, a failure only the check meets) keeps its text.
            Value value;
            try {
                value = e.EvaluateValue();
            } catch (const std::exception&) {
                value = Value();
            }
            if (value.isNumber() && !keyTaken(text, expanded, index)) {
                const double x = value.toDouble();
                const QString number = NumberKey(x);
                if (keyTaken(number, expanded, index))
                    return number;
                // A rule that asks for a fraction takes a whole number as one over 1.
                if (isWhole(x)) {
                    const QString fraction = QStringLiteral("@DIV{%1;1}").arg(number);
                    if (keyTaken(fraction, expanded, index))
                        return fraction;
                }
            }
        }
        return text;
    } catch (const std::exception& ex) {
        LogEvaluationMistake(solutionMistakeName(index), ex, unworkableOutcome(index));
        if (problem)
            problem->ShowError(QStringLiteral("Error parsing: ") + expanded + QStringLiteral("\r\n") + exceptionText(ex));
        if (failed)
            *failed = true;
        return QStringLiteral("Error parsing: ") + expanded;
    }
}

QString TTDXInputField::SolutionDisplayText(int index)
{
    if (index < 0 || index >= SolutionCount())
        return QString();
    if (Rule != ruleNumeric) {
        // A text that cannot be made is never shown as an answer (its words would be typeset
        // as an equation).
        bool failed = false;
        const QString text = SolutionText(index, &failed);
        return failed ? UnknownAnswerText() : text;
    }
    TTDXProblem* problem = Problem();
    try {
        // The key is a number the rule takes, or none: a solution that is no number (a pair,
        // whose text could read as one) shows no key.
        QString expanded = Solution(index)->Text();
        if (problem)
            expanded = problem->ExpandText(expanded);
        TTDXExpression e(problem);
        e.SetText(expanded);
        const double x = e.EvaluateNumber();
        if (Format.isEmpty() && problem) {
            const QString text = SolutionText(index);
            try {
                problem->ParseNumber(text);
                return text;
            } catch (const std::exception&) {
                // Not a plain number: written below.
            }
        }
        if (!Format.isEmpty() && problem)
            return problem->FormatNumber(Format, x);
        // Fifteen significant digits: a sum such as 0.1 + 0.2 shows as 0.3, not with the tail
        // its binary fraction leaves (0.30000000000000004).
        return numtext::formatGeneral(x);
    } catch (const std::exception& ex) {
        LogEvaluationMistake(solutionMistakeName(index), ex, unworkableOutcome(index));
        if (problem)
            problem->ShowError(QStringLiteral("Error converting solution to formatted value:") + exceptionText(ex));
        return UnknownAnswerText();
    }
}

QString TTDXInputField::GetOutputText(int index)
{
    if (index >= 0)
        return SolutionDisplayText(index);
    if (!DispAns.trimmed().isEmpty()) {
        const QString shown = DispAns.trimmed();
        try {
            return Problem() ? Problem()->ExpandText(shown) : shown;
        } catch (const std::exception& e) {
            if (Problem())
                Problem()->ShowError(QStringLiteral("Error parsing: ") + shown + QStringLiteral("\r\n") + exceptionText(e));
            return UnknownAnswerText();
        }
    }
    if (AllSolutions) {
        // The whole answer is unknown where one of its solutions is.
        QStringList parts;
        for (int i = 0; i < SolutionCount(); ++i) {
            parts << SolutionDisplayText(i);
            if (parts.last() == UnknownAnswerText())
                return UnknownAnswerText();
        }
        return parts.join(u',');
    }
    return SolutionDisplayText(0);
}

bool TTDXInputField::GroupsShownNumbers() const
{
    return CommaNumber == TTDXEvaluator::commaRequired && Rule != ruleText && Format.isEmpty()
        && DispAns.trimmed().isEmpty() && !AllSolutions && !OrderedPairs;
}

QString TTDXInputField::GetShownAnswerText()
{
    const QString text = GetOutputText(-1);
    return GroupsShownNumbers() ? groupLargeNumbers(text) : text;
}

QString TTDXInputField::GetInputText() const
{
    return AllSolutions ? u'[' + Response + u']' : Response;
}

// The student's text is read as an answer: it can name no object or variable of the problem,
// call no model or server and expands no references.
Value TTDXInputField::responseValue(bool asText)
{
    if (!ResponseStored)
        return Value::fromText(Name() + QStringLiteral(".response"));
    if (Rule == ruleText)
        return Value::fromText(Response);
    if (Response.size() > MaxResponseLength)
        throw Exception(QStringLiteral("The answer is too long to be read."));
    TTDXEvaluator evaluator(Problem());
    ExprPtr tree = evaluator.ParseAnswer(GetInputText(), false, true);
    if (!tree)
        return Value::null();
    return asText ? tree->GetTextValue() : tree->Evaluate();
}

Value TTDXInputField::GetResponseValue()
{
    return responseValue(false);
}

Value TTDXInputField::GetResponseTextValue()
{
    return responseValue(true);
}

// ---------------------------------------------------------------- properties

bool TTDXInputField::IsProperty(const QString& propName)
{
    return propName.isEmpty() || ascii::equal(propName, u"response") || ascii::equal(propName, u"output")
        || ascii::equal(propName, u"correct") || ascii::equal(propName, u"incorrect");
}

void TTDXInputField::GetPropertyValue(const QString& propName, Value& value)
{
    if (m_evaluating) {
        m_evaluating = false;
        throw Exception(QStringLiteral("Circular reference evalulating field <%1>").arg(Name()));
    }
    // Cleared however the evaluation ends.
    struct Guard {
        bool& flag;
        explicit Guard(bool& f) : flag(f) { flag = true; }
        ~Guard() { flag = false; }
    } guard(m_evaluating);
    if (propName.isEmpty() || ascii::equal(propName, u"response"))
        value = GetResponseValue();
    else if (ascii::equal(propName, u"output"))
        value = Value::fromText(GetOutputText(-1));
    else if (ascii::equal(propName, u"correct"))
        value = Value::fromBool(Correct);
    else if (ascii::equal(propName, u"incorrect"))
        value = Value::fromBool(!Correct);
    else if (ascii::equal(propName, u"input"))
        value = Value::fromText(GetInputText());
    else
        TTDXNamedObject::GetPropertyValue(propName, value);
}

void TTDXInputField::GetPropertyText(const QString& propName, QString& text)
{
    if (propName.isEmpty() || ascii::equal(propName, u"response")) {
        text = GetInputText();
        return;
    }
    Value v;
    GetPropertyValue(propName, v);
    text = v.toText();
}

void TTDXInputField::GetPropertyTextVariant(const QString& propName, Value& value)
{
    if (propName.isEmpty() || ascii::equal(propName, u"response"))
        value = GetResponseTextValue();
    else
        GetPropertyValue(propName, value);
}

void TTDXInputField::GetCorrectAnswerXML(QString& xml)
{
    xml = QStringLiteral("<control br=\"0\" data=\"name='") + Name() + QStringLiteral(".output'\"/>");
}

void TTDXInputField::GetResponseXML(QString& xml)
{
    xml = QStringLiteral("<control br=\"0\" data=\"name='") + Name() + QStringLiteral(".response'\"/>");
}

// ---------------------------------------------------------------- checking

bool TTDXInputField::IsInputControl(TTDXControlInfo& info)
{
    return info.PropName.isEmpty() && qobject_cast<TTDXEqEditorField*>(info.Control.data()) != nullptr;
}

bool TTDXInputField::IsEmpty(TTDXControlInfo& info)
{
    auto* editor = qobject_cast<TTDXEqEditorField*>(info.Control.data());
    return !editor || editor->IsEmpty();
}

void TTDXInputField::fillIfNotPlaced(TTDXEqEditorField& editor)
{
    if (!editor.Placed() && Problem() && Problem()->SocraticReplaying)
        initEditor(editor);
}

void TTDXInputField::StoreResponse(TTDXControlInfo& info)
{
    auto* editor = qobject_cast<TTDXEqEditorField*>(info.Control.data());
    if (editor)
        fillIfNotPlaced(*editor);
    if (editor && Problem() && Problem()->CanStoreResponse())
        Response = answerIn(*editor);
    ResponseStored = true;
    placingMayChange();
}

QString TTDXInputField::answerIn(const TTDXEqEditorField& editor) const
{
    const QString text = editor.Text().trimmed();
    if (text.isEmpty() && !m_unshownResponse.isEmpty() && Response == m_unshownResponse)
        return Response;
    return text;
}

TTDXCheckStatus TTDXInputField::CheckAnswer(TTDXControlInfo& info)
{
    auto* editor = qobject_cast<TTDXEqEditorField*>(info.Control.data());
    if (!editor || !info.PropName.isEmpty())
        return csCorrect;
    fillIfNotPlaced(*editor);
    StatusMessage.clear();
    if (Problem() && Problem()->CanStoreResponse())
        Response = answerIn(*editor);
    ResponseStored = true;
    TTDXCheckStatus status;
    if (Response.isEmpty())
        status = csNoAnswer;
    else if (Rule == ruleText)
        status = CheckText();
    else
        status = CheckExpression(*editor);
    info.CheckMessage = StatusMessage;
    Correct = status == csCorrect;
    Score = Correct ? GetPoints() : 0;
    placingMayChange();
    return status;
}

TTDXCheckStatus TTDXInputField::CheckExpression(TTDXEqEditorField& editor)
{
    MatchedSolution = -1;
    TKvEqDocument* doc = editor.EqDocument();
    if (doc->GetCount() == 0)
        return csNoAnswer;
    if (!doc->IsComplete())
        return csIncomplete;
    if (!doc->IsMatched())
        return csMalformed;
    // An answer longer than any editor can hold (review data) is not read.
    if (Response.size() > MaxResponseLength)
        return csWrong;
    TTDXProblem* problem = Problem();
    TTDXEvaluator evaluator(problem);
    setUpEvaluator(evaluator, Response);
    if (Rule == ruleNumeric) {
        if (!Tol.isEmpty())
            evaluator.Tolerance = GetTolerance();
        evaluator.FormatText = GetFormat(0);
        evaluator.EnforceFormatting = EnforceFormatting;
    }
    for (int i = 0; i < SolutionCount(); ++i) {
        QString text = Solution(i)->Text();
        if (problem) {
            try {
                text = problem->ExpandText(text);
            } catch (const std::exception& e) {
                problem->ShowError(QStringLiteral("Error parsing: ") + text + QStringLiteral("\r\n") + exceptionText(e));
            }
        }
        evaluator.AddAnswer(text, GetFormat(i));
    }
    const int result = evaluator.Evaluate();
    MatchedSolution = evaluator.MatchedIndex;
    // The evaluator grades a solution it cannot work out as matching no answer: an answer no
    // other solution took may be the right one, so the check grades nothing (the author hears
    // of the solution once).
    if (!nameSolutionsNotWorkedOut() && result != TTDXEvaluator::resCorrect)
        notGraded(Name());
    switch (result) {
    case TTDXEvaluator::resCorrect:
        return csCorrect;
    case TTDXEvaluator::resBadForm:
        StatusMessage = evaluator.Feedback;
        return csWrongForm;
    case TTDXEvaluator::resWrongWithMessage:
        StatusMessage = evaluator.Feedback;
        return csWrongWithMessage;
    default:
        return csWrong;
    }
}

TTDXCheckStatus TTDXInputField::CheckText()
{
    const Qt::CaseSensitivity cs = IgnoreCase ? Qt::CaseInsensitive : Qt::CaseSensitive;
    // A solution whose value cannot be worked out ends the check, named once with what it does.
    auto solutionValue = [this](int i) {
        try {
            return textRuleForm(textRuleValue(i).toText(), IgnoreSpaces);
        } catch (const std::exception& e) {
            if (!Problem())
                throw;
            // What the field does without it is worked out only for the line.
            LogFailure(solutionMistakeName(i), e, unworkableOutcome(i));
            throw ELoggedFailure(exceptionText(e));
        }
    };
    if (AllSolutions) {
        QStringList words;
        for (const QString& w : Response.split(u','))
            if (!w.isEmpty())
                words << textRuleForm(w, IgnoreSpaces);
        if (words.size() != SolutionCount())
            return csWrong;
        for (int i = 0; i < SolutionCount(); ++i) {
            const QString value = solutionValue(i);
            qsizetype at = 0;
            while (at < words.size() && QString::compare(words[at], value, cs) != 0)
                ++at;
            if (at == words.size())
                return csWrong;
            words.removeAt(at);
        }
        return csCorrect;
    }
    // An answer no solution takes may be the one that cannot be worked out: nothing is graded.
    const QString response = textRuleForm(Response, IgnoreSpaces);
    bool unworkable = false;
    for (int i = 0; i < SolutionCount(); ++i) {
        try {
            if (QString::compare(solutionValue(i), response, cs) == 0)
                return csCorrect;
        } catch (const ELoggedFailure&) {
            unworkable = true;
        }
    }
    if (unworkable)
        notGraded(Name());
    return csWrong;
}

// ---------------------------------------------------------------- messages

bool TTDXInputField::ShowMsgWrong(TTDXControlInfo&, bool final, int& result)
{
    return m_lists.ShowWrong(final, result, true, false);
}

// ---------------------------------------------------------------- the check cycle

void TTDXInputField::ResetAnswer()
{
    Finished = ResponseStored = Correct = m_correctShown = false;
    Response.clear();
    placingMayChange();
}

bool TTDXInputField::setEditorText(TTDXEqEditorField& editor, const QString& text, const QString& fallback,
                                   bool functions, QString* why)
{
    editor.EqDocument()->SetInterpretFunctions(functions);
    // A text longer than any answer (review data) is not typeset.
    if (text.size() <= MaxResponseLength) {
        try {
            editor.SetText(text);
            return true;
        } catch (const std::exception& e) {
            // A text that does not typeset goes in as plain text below.
            if (why)
                *why = exceptionText(e);
        }
    } else if (why) {
        *why = QStringLiteral("it is longer than %1 characters").arg(numtext::formatInt(MaxResponseLength));
    }
    editor.EqDocument()->SetInterpretFunctions(false);
    try {
        editor.SetText(fallback);
    } catch (const std::exception&) {
        editor.Clear();
    }
    return false;
}

void TTDXInputField::showAnswerIn(TTDXEqEditorField& editor)
{
    const QString text = GetShownAnswerText();
    // An answer that cannot be worked out shows as the plain text it is.
    if (text == UnknownAnswerText())
        setEditorText(editor, text, text, false);
    else
        setEditorText(editor, text, QStringLiteral("!!ERROR PARSING ANSWER"), !NoFunc);
}

void TTDXInputField::ShowCorrectAnswer(TTDXControlInfo& info)
{
    Correct = false;
    Finished = true;
    m_correctShown = true;
    placingMayChange();
    TTDXProblem* problem = Problem();
    if (problem && problem->ProblemType != rirSocraticEx)
        problem->CorrectAnswersShown = true;
    // The answer shown is the solution as written where it cannot be worked out (its
    // display fails as "!!ERROR"): the author hears of it.
    nameSolutionsNotWorkedOut();
    auto* editor = qobject_cast<TTDXEqEditorField*>(info.Control.data());
    if (!editor)
        return;
    if (SolutionCount() == 0) {
        editor->EqDocument()->SetInterpretFunctions(false);
        setEditorText(*editor, QStringLiteral("No Solution"), QStringLiteral("No Solution"), false);
    } else {
        showAnswerIn(*editor);
    }
    SetEditorAppearance(editor);
}

void TTDXInputField::ClearAnswer(TTDXControlInfo& info)
{
    Correct = Finished = m_correctShown = false;
    Response.clear();
    placingMayChange();
    if (auto* editor = qobject_cast<TTDXEqEditorField*>(info.Control.data()))
        editor->Clear();
}

void TTDXInputField::ResetControl(TTDXControlInfo& info)
{
    Correct = Finished = m_correctShown = false;
    placingMayChange();
    SetEditorAppearance(qobject_cast<TTDXEqEditorField*>(info.Control.data()));
}

void TTDXInputField::FinishControl(TTDXControlInfo& info)
{
    Finished = true;
    placingMayChange();
    SetEditorAppearance(qobject_cast<TTDXEqEditorField*>(info.Control.data()));
}

void TTDXInputField::SetEditorAppearance(TTDXEqEditorField* editor)
{
    if (!editor)
        return;
    TTDXProblem* problem = Problem();
    const QColor active = qcolor(problem ? problem->ActiveBorderColor : TColor(0xCC6633));
    if (Finished || editor->KeptAsChecked()) {
        editor->SetReadOnly(true);
        // The panel takes the keyboard from a box that is done, also while a popup's window
        // has it: once the popup closes, Enter goes to the panel (and moves on from a finished
        // exercise) rather than nowhere.
        if (editor->window()->focusWidget() == editor && problem && problem->DisplayPanel())
            problem->DisplayPanel()->setFocus(Qt::OtherFocusReason);
        const QColor answered = qcolor(problem ? problem->AnsweredColor : TColor(0xF1E2D9));
        editor->SetColor(answered);
        editor->BevelShadow = editor->BevelLight = answered;
    } else {
        editor->SetReadOnly(false);
        editor->SetColor(Qt::white);
        editor->BevelShadow = editor->BevelLight = active;
    }
    editor->BorderColor = editor->Color();
    TTDXObjectManager::ControlPlacingChanged(editor);
    // Placing the field again at every step gives it the looks it has: it is not drawn again
    // (out of sight, that would still make Qt visit it at the next paint).
    editor->RefreshAppearance();
}

// ---------------------------------------------------------------- controls

QWidget* TTDXInputField::CreateControl(TCustomRichView* richView, const QStringList&, const QString& propName)
{
    TTDXProblem* problem = Problem();
    const Font font = AnswerEqFont(richView);
    if (!propName.isEmpty()) {
        auto* label = new TTDXEqLabelField();
        label->PropertyName = propName;
        TKvEqDocument* doc = label->EqDocument();
        if (problem) {
            doc->SIComma = problem->SICommaFormatting;
            doc->SICommaChar = problem->SICommaChar;
            doc->SICommaDecimal = problem->SICommaDecimal;
            doc->CurrencyType = TKvEqCurrency(problem->CurrencyType);
        }
        label->SetEqFont(font);
        label->setEnabled(false);
        label->SetTransparent(true);
        label->SetAutoSize(false);
        label->resize(1, 1);
        return label;
    }
    if (problem)
        problem->AddPossiblePoints(GetPoints());
    // A socratic question shown again (a hint's steps lead back to it) gets a new box while its
    // field is still finished from the check in the box before: each box shown before keeps
    // the answer checked there and its mark. A print shows the boxes again and changes none.
    const bool printing = problem && problem->Printing;
    if (problem && problem->ProblemType == rirSocraticEx && Finished && !printing)
        for (const QPointer<TTDXEqEditorField>& before : m_editors)
            if (before && !before->KeptAsChecked() && !before->MadeForPrint()) {
                before->KeepAsChecked(!Correct);
                // A replay knows the hints chosen, not what was typed in a box left behind:
                // the box keeps its mark, and no answer that was not checked there.
                if (problem->SocraticReplaying)
                    before->Clear();
                TTDXObjectManager::ControlPlacingChanged(before.data());
            }
    // The boxes a print makes of a socratic question come in the order the screen's did: each
    // stands for the box of the screen in its place.
    TTDXEqEditorField* shown = nullptr;
    if (printing && problem->ProblemType == rirSocraticEx) {
        if (m_printBoxes == 0) {
            m_screenBoxes.clear();
            for (const QPointer<TTDXEqEditorField>& made : m_editors)
                if (made && !made->MadeForPrint())
                    m_screenBoxes.push_back(made);
        }
        if (m_printBoxes < m_screenBoxes.size())
            shown = m_screenBoxes[m_printBoxes].data();
    }
    auto* editor = new TTDXEqEditorField(this);
    if (printing) {
        editor->StandFor(shown);
        ++m_printBoxes;
    }
    // A child of the text it stands in (hidden until the view places it), given before its
    // colours and fonts: placing it then moves no palette of its own against the view's. Fields
    // are made in the order of the text, and so join the window's focus chain in that order.
    if (richView)
        editor->setParent(richView->viewport());
    editor->OnChanged = [this](TKvEqEditor*) {
        if (Problem())
            Problem()->InputChanged();
    };
    editor->OnUndoChanged = [this](TKvEqEditor*) {
        if (Problem())
            Problem()->NotifyEditor(0, 0);
    };
    TKvEqDocument* doc = editor->EqDocument();
    if (problem) {
        Pen pen = doc->EmptyBoxPen();
        pen.setColor(qcolor(problem->ActiveBorderColor));
        doc->SetEmptyBoxPen(pen);
        doc->SetItalicizeVariables(problem->ItalicVariables);
        doc->CurrencyType = TKvEqCurrency(problem->CurrencyType);
        doc->SIComma = problem->SICommaFormatting;
        doc->SICommaChar = problem->SICommaChar;
        doc->SICommaDecimal = problem->SICommaDecimal;
    }
    doc->AllowCommaNumbers = AllowsCommaNumbers();
    const QString format = Rule == ruleNumeric ? GetFormat(0) : QString();
    doc->AllowDollarNumbers = Rule == ruleNumeric && format.contains(u'$');
    doc->AllowNegParens = Rule == ruleNumeric && format.contains(u'(') && format.contains(u')');
    editor->SetEqFont(font);
    editor->SetAutoSize(false);
    editor->resize(1, 1);
    if (problem && problem->ObjectManager())
        if (const std::optional<QColor>& text = problem->ObjectManager()->ItemTextColor())
            editor->SetTextColorAhead(*text);
    SetEditorAppearance(editor);
    m_editor = editor;
    // Swept once the list has doubled since the last sweep (see CreateControlFor).
    if (m_editors.size() >= 2 * m_editorsAfterSweep) {
        std::erase_if(m_editors, [](const QPointer<TTDXEqEditorField>& e) { return e.isNull(); });
        m_editorsAfterSweep = std::max<std::size_t>(m_editors.size(), 8);
    }
    m_editors.emplace_back(editor);
    return editor;
}

void TTDXInputField::initEditor(TTDXEqEditorField& editor)
{
    TTDXProblem* problem = Problem();
    editor.EqDocument()->SetInterpretFunctions(!NoFunc);
    editor.SetAutoSize(true);
    editor.SetPlaced();
    // A printed box whose box on the screen keeps its check shows that check.
    if (const TTDXEqEditorField* shown = editor.StandsFor(); shown && shown->KeptAsChecked() && !editor.KeptAsChecked()) {
        editor.KeepAsChecked(shown->ShowsWrongMark());
        setEditorText(editor, shown->Text(), QString(), shown->EqDocument()->InterpretFunctions());
    }
    // A box that keeps its check shows it as it stands.
    if (editor.KeptAsChecked()) {
        SetEditorAppearance(&editor);
        return;
    }
    if (Finished && (m_correctShown || !(problem && problem->ProblemType == rirSocraticEx))) {
        if (Correct)
            setEditorText(editor, Response, QString(), !NoFunc);
        else
            showAnswerIn(editor);
    } else if (!Response.isEmpty()) {
        // A stored answer that does not read (review data) leaves the editor empty, says why
        // and stays the field's answer until the student writes another.
        QString why;
        if (!setEditorText(editor, Response, QString(), !NoFunc, &why) && Response != m_unshownResponse) {
            m_unshownResponse = Response;
            if (problem)
                problem->LogBoundReached(
                    QStringLiteral("The saved answer of <%1> is not shown (%2); it is kept as it was saved.")
                        .arg(Name(), why));
        }
    }
    SetEditorAppearance(&editor);
}

void TTDXInputField::initLabel(TTDXEqLabelField& label)
{
    TKvEqDocument* doc = label.EqDocument();
    doc->SetInterpretFunctions(!NoFunc);
    QString text;
    // Names and notices are shown as plain text, never read as equations.
    bool plain = false;
    if (ascii::equal(label.PropertyName, u"output")) {
        text = SolutionCount() == 0 ? QStringLiteral("No Solution Defined") : GetShownAnswerText();
        plain = text == UnknownAnswerText();
    } else if (!ascii::equal(label.PropertyName, u"response")) {
        text = QStringLiteral("INVALID_INPUT_PROPERTY");
        plain = true;
    } else if (!Response.isEmpty()) {
        text = Response;
    } else {
        doc->SetInterpretFunctions(false);
        text = Finished ? QStringLiteral("nothing") : Name() + u'.' + label.PropertyName;
        plain = true;
    }
    label.SetTextMode(plain);
    try {
        if (text.size() > MaxResponseLength)
            throw Exception(QStringLiteral("The text is too long to be shown."));
        label.SetText(text);
    } catch (const std::exception& e) {
        ui::UiService::current().showError(
            QStringLiteral("Error parsing expression:%1\r\n%2").arg(text, exceptionText(e)),
            Problem() ? Problem()->DisplayPanel() : nullptr);
        try {
            label.SetText(QStringLiteral("!ERROR"));
        } catch (const std::exception&) {
            // The error mark cannot fail to typeset; the message above said what went wrong.
        }
    }
    label.SetAutoSize(true);
}

void TTDXInputField::InitControl(TCustomRichView*, QWidget* control, int&)
{
    if (!control)
        return;
    if (auto* editor = qobject_cast<TTDXEqEditorField*>(control))
        initEditor(*editor);
    else if (auto* label = qobject_cast<TTDXEqLabelField*>(control))
        initLabel(*label);
}

namespace {

// FNV-1a over the parts, each widened to 64 bits.
struct Fingerprint {
    std::uint64_t h = 0xcbf29ce484222325ULL;
    void mix(std::uint64_t v)
    {
        for (int i = 0; i < 8; ++i, v >>= 8) {
            h ^= v & 0xff;
            h *= 0x100000001b3ULL;
        }
    }
    void mixText(const QString& text)
    {
        mix(std::uint64_t(text.size()));
        mix(qHash(text, 0x5bd1e995U));
    }
    void mixColor(const QColor& c) { mix(std::uint64_t(c.rgba())); }
    void mixSize(QSize size) { mix(std::uint64_t(std::uint32_t(size.width())) << 32 | std::uint32_t(size.height())); }
    std::uint64_t value() const { return h | 1; } // never 0, the mark of a placing that reads nothing
};

} // namespace

std::optional<std::uint64_t> TTDXInputField::PrintLookKey(const QWidget* control) const
{
    const auto* editor = qobject_cast<const TTDXEqEditorField*>(control);
    if (!editor || typeid(*this) != typeid(TTDXInputField) || editor->hasFocus())
        return std::nullopt;
    // What the editor draws: its frame and fill, its text in its font at its size, where the
    // caret and the selection stand, and the wrong-answer mark.
    Fingerprint f;
    f.mix(std::uint64_t(editor->ShowsWrongMark()) | std::uint64_t(editor->ReadOnly()) << 1
          | std::uint64_t(editor->EqDocument()->InterpretFunctions()) << 2 | std::uint64_t(editor->AutoSize()) << 3
          | std::uint64_t(editor->isEnabled()) << 4);
    f.mixColor(editor->Color());
    f.mixColor(editor->BevelShadow);
    f.mixColor(editor->BevelLight);
    f.mixColor(editor->BorderColor);
    for (const QPalette::ColorRole role : {QPalette::Window, QPalette::WindowText, QPalette::Base, QPalette::Text,
                                           QPalette::Highlight, QPalette::HighlightedText})
        f.mixColor(editor->palette().color(role));
    f.mixText(editor->font().key());
    f.mixSize(editor->size());
    f.mixText(editor->Text());
    f.mix(std::uint64_t(std::uint32_t(editor->CaretIndex())) << 32 | std::uint32_t(editor->AnchorIndex()));
    return f.value();
}

std::optional<std::uint64_t> TTDXInputField::ControlPlacingState(const QWidget* control) const
{
    const auto* editor = qobject_cast<const TTDXEqEditorField*>(control);
    // A property label reads the solutions' values; a kind built on this one may read more.
    if (!editor || typeid(*this) != typeid(TTDXInputField))
        return std::nullopt;
    const TTDXProblem* problem = Problem();
    const bool socratic = problem && problem->ProblemType == rirSocraticEx;
    const bool showsAnswer = Finished && !socratic;
    // A wrong answer gives way to the correct one, read from the values (a box that keeps its
    // check keeps its text); a finished field, and a box that keeps its check, give the focus
    // up.
    const bool kept = editor->KeptAsChecked();
    if ((showsAnswer && !Correct && !kept) || ((Finished || kept) && editor->hasFocus()))
        return std::nullopt;
    Fingerprint f;
    const auto mix = [&f](std::uint64_t v) { f.mix(v); };
    const auto mixText = [&f](const QString& text) { f.mixText(text); };
    const auto rgba = [](const QColor& c) { return std::uint64_t(c.rgba()); };
    // What the field reads.
    mix(std::uint64_t(reinterpret_cast<std::uintptr_t>(problem)));
    mix(std::uint64_t(Finished) | std::uint64_t(Correct) << 1 | std::uint64_t(NoFunc) << 2 | std::uint64_t(socratic) << 3
        | std::uint64_t(editor->ShowsWrongMark()) << 4 | std::uint64_t(kept) << 5);
    if (problem) {
        mix(std::uint64_t(std::uint32_t(problem->ActiveBorderColor)));
        mix(std::uint64_t(std::uint32_t(problem->AnsweredColor)));
    }
    // What placing sets in the editor: its settings, looks and size and, when it puts a
    // text in, the text and the caret.
    mix(std::uint64_t(editor->EqDocument()->InterpretFunctions()) | std::uint64_t(editor->AutoSize()) << 1
        | std::uint64_t(editor->ReadOnly()) << 2);
    mix(rgba(editor->Color()));
    mix(rgba(editor->BevelShadow));
    mix(rgba(editor->BevelLight));
    mix(rgba(editor->BorderColor));
    mix(std::uint64_t(editor->palette().cacheKey()));
    f.mixSize(editor->size());
    f.mixSize(editor->sizeHint());
    if (showsAnswer || kept || !Response.isEmpty()) {
        mixText(Response);
        mixText(editor->Text());
        mix(std::uint64_t(reinterpret_cast<std::uintptr_t>(editor->CaretRow())));
        mix(std::uint64_t(std::uint32_t(editor->CaretIndex())) << 32 | std::uint32_t(editor->AnchorIndex()));
    }
    return f.value();
}

// ---------------------------------------------------------------- keys

bool TTDXInputField::HandleKeyPress(QWidget* editor, int key)
{
    if (key != Qt::Key_Return && key != Qt::Key_Enter)
        return false;
    AnswerEnterPressed(Problem(), editor);
    return true;
}

bool TTDXInputField::HandleKeyDown(QWidget* editor, int key, Qt::KeyboardModifiers modifiers)
{
    if (key != Qt::Key_Tab || !(modifiers & Qt::ControlModifier))
        return false;
    if (Problem())
        Problem()->FocusNextInput(editor, true);
    return true;
}

void TTDXInputField::HandleResize(QWidget* editor)
{
    TCustomRichView* view = FindRichView(editor);
    // A size the current layout already gives the editor (as when it is placed or shown)
    // changes nothing.
    if (!view || m_resizing || view->controlFitsLayout(editor))
        return;
    // Formatting places the controls again, which may resize this one.
    const QScopedValueRollback guard(m_resizing, true);
    view->format();
    if (Problem())
        Problem()->UpdateLayout();
}

} // namespace rir
