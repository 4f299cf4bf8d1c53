// The controls of problem objects placed in rich text: making them for control items,
// recording them, placing them when a view is laid out, and the queries and fan-outs over
// them.
#include "equation/RIREqLabel.h"
#include "platform/AsciiCase.h"
#include "platform/Color.h"
#include "platform/Exception.h"
#include "platform/fonts/FontEngine.h"
#include "platform/imaging/PrintPictures.h"
#include "platform/NumberText.h"
#include "platform/richview/CustomRichView.h"
#include "platform/richview/RVControlItemInfo.h"
#include "platform/richview/RVReportHelper.h"
#include "platform/richview/RVStyle.h"
#include "platform/richview/RVTableItemInfo.h"
#include "platform/ui/UiService.h"
#include "problem/PlacingReportsPause.h"
#include "problem/ErrLabel.h"
#include "problem/MathValueDisplay.h"
#include "problem/RIRArray.h"
#include "problem/RIRObjectManager.h"
#include "problem/RIRProblem.h"
#include "problem/RIRVariable.h"
#include "problem/RIRWindowManager.h"
#include "problem/TDXRVControl.h"

#include <QApplication>
#include <QEvent>
#include <QFontMetrics>
#include <QScopedValueRollback>
#include <algorithm>
#include <functional>
#include <typeinfo>
#include <utility>

namespace rir {

// ---------------------------------------------------------------- labels

TErrLabel::TErrLabel(QWidget* parent) : QLabel(parent)
{
    setAutoFillBackground(true);
    setMargin(1);
}

std::optional<int> TErrLabel::descent() const
{
    if (!m_descent)
        m_descent = fontMetrics().descent() + margin();
    return m_descent;
}

void TErrLabel::changeEvent(QEvent* e)
{
    QLabel::changeEvent(e);
    if (e->type() == QEvent::FontChange) {
        m_descent.reset();
        adjustSize();
    }
}

TObjectValueLabel::TObjectValueLabel(QWidget* parent) : QLabel(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setAutoFillBackground(false);
    setTextFormat(Qt::PlainText);
}

void TObjectValueLabel::SetText(const QString& text)
{
    setText(text);
    fitText();
}

void TObjectValueLabel::fitText()
{
    if (CollapseWhenEmpty && text().isEmpty())
        resize(0, 0);
    else
        adjustSize();
}

std::optional<int> TObjectValueLabel::descent() const
{
    if (!m_descent)
        m_descent = fontMetrics().descent();
    return m_descent;
}

void TObjectValueLabel::changeEvent(QEvent* e)
{
    QLabel::changeEvent(e);
    if (e->type() == QEvent::FontChange) {
        m_descent.reset();
        fitText();
    }
}

// ---------------------------------------------------------------- helpers

namespace {

// Whether a control made now is made for paper: while a print is in force, unless the problem
// it belongs to is not being printed (an item the print loads shows first on a display of its
// own, as on the screen).
bool MadeForPaper(const TTDXProblem* problem)
{
    return !problem || problem->Printing;
}

// A widget made a moment ago, with neither parent nor children and never shown, disabled for
// good (a parent enabled later leaves it disabled, as setEnabled(false) does). Nothing can have
// seen it enabled, so no notice of the change is sent: making thousands of value labels would
// otherwise spend more on those notices than on setting the state.
void disableNewWidget(QWidget& widget)
{
    Q_ASSERT(!widget.parentWidget() && !widget.testAttribute(Qt::WA_WState_Created) && widget.children().isEmpty());
    widget.setAttribute(Qt::WA_ForceDisabled);
    widget.setAttribute(Qt::WA_Disabled);
}

// An item's name split at its last "." into the object's name and the property's ("" for none).
std::pair<QString, QString> splitItemName(const QString& name)
{
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot < 0)
        return {name, QString()};
    return {name.left(dot), name.mid(dot + 1)};
}

// What the typesetting of a value label reads of its problem: its number grouping and
// currency (a label without a problem keeps its document's own).
struct ValueLook {
    bool fromProblem = false;
    bool siComma = false;
    QChar siCommaChar;
    bool siCommaDecimal = false;
    TKvEqCurrency currency = ecDollar;
    bool operator==(const ValueLook&) const = default;
};

ValueLook valueLook(const TTDXProblem* problem)
{
    if (!problem)
        return {};
    return {true, problem->SICommaFormatting, problem->SICommaChar, problem->SICommaDecimal,
            TKvEqCurrency(problem->CurrencyType)};
}

// The problem's number grouping in a label's document.
void applyGrouping(TKvEqDocument& doc, const ValueLook& look)
{
    doc.SIComma = look.siComma;
    doc.SICommaChar = look.siCommaChar;
    doc.SICommaDecimal = look.siCommaDecimal;
}

// A property label as NewPropertyEquationLabel makes it; without `sized` it keeps the size it
// was made with until AutoSize is set again (its caller sizes it once, text and font known).
TTDXEqLabel* newPropertyEquationLabel(TCustomRichView* view, TTDXProblem* problem, const QString& propName,
                                      bool itemFont, bool sized)
{
    // A new label is transparent already.
    auto* label = new TTDXEqLabel();
    if (!sized)
        label->SetAutoSize(false);
    label->PropertyName = propName;
    TKvEqDocument* doc = label->EqDocument();
    doc->SetInterpretFunctions(false);
    if (problem)
        applyGrouping(*doc, valueLook(problem));
    disableNewWidget(*label);
    if (view && view->style() && view->style()->textStyleCount() > 0) {
        const auto& style = view->style()->textStyle(0);
        label->SetEqFont(itemFont ? style.logicalFont() : logicalFontOf(style.font(), color::toQColor(style.color)));
    }
    return label;
}

// The text a variable or an array placed as a control shows: a number in its format's markup
// (grouped, currency or parentheses, as the label typesets them), a symbolic value as its
// formula, an array without a property its elements joined by ",". A formula that does not
// read as an expression is shown as its plain text, and `readError` takes the expression's
// error: the reason to show should the plain text not typeset either.
QString valueLabelText(TTDXNamedObject* object, const QString& propName, QString* readError = nullptr)
{
    QString text;
    if (auto* variable = qobject_cast<TTDXVariable*>(object);
        variable && ((propName.isEmpty() && variable->VarType() == vtSymbolic) || ascii::equal(propName, u"eq")))
        text = variable->GetEqText(readError);
    else if (auto* array = qobject_cast<TTDXArray*>(object))
        array->GetShownText(propName, text);
    else
        object->GetPropertyText(propName, text);
    return text;
}

// Shows "!ERROR" in the label, with the reason as its tool tip.
void showValueError(TTDXEqLabel* label, const QString& reason)
{
    label->setToolTip(reason);
    try {
        label->SetText(QStringLiteral("!ERROR"));
    } catch (const Exception&) {
        // The error mark cannot fail to typeset; the tooltip says what went wrong.
    }
}

void applyValueLook(TKvEqDocument& doc, const ValueLook& look)
{
    doc.SetInterpretFunctions(false);
    if (!look.fromProblem)
        return;
    applyGrouping(doc, look);
    doc.CurrencyType = look.currency;
}

// The font a value label of the view takes: that of a control item of the view's first text
// style.
Font valueLabelFont(const TCustomRichView* view)
{
    if (view && view->style() && view->style()->textStyleCount() > 0)
        return view->style()->textStyle(0).logicalFont();
    return DefaultEqFont();
}

// The label in which a variable or an array shows its value text, typeset as an equation on
// the text baseline, in the font a control item of the view's first text style gives it (or
// `font`). A text that does not typeset shows "!ERROR" with the reason as its tool tip; a
// variable that shows nothing takes no room.
TTDXEqLabel* makeValueEquationLabel(TCustomRichView* view, const ValueLook& look, const QString& propName,
                                    const QString& text, bool collapseEmpty, const std::optional<Font>& font = {},
                                    const QString& readError = QString())
{
    // The label is measured once, when font and text are both set.
    TTDXEqLabel* label = newPropertyEquationLabel(font ? nullptr : view, nullptr, propName, true, false);
    applyValueLook(*label->EqDocument(), look);
    if (font)
        label->SetEqFont(*font);
    if (collapseEmpty && text.isEmpty()) {
        label->resize(0, 0);
        return label;
    }
    try {
        label->SetText(text);
    } catch (const std::exception& e) {
        // A formula shown as its plain text fails where the expression failed first: that
        // error points at the author's mistake.
        showValueError(label, readError.isEmpty() ? exceptionText(e) : readError);
    }
    label->SetAutoSize(true);
    return label;
}

// What a value label in `font` measures showing `text`; raises the reader's error.
TKvEqLabel::Measured measureValue(const ValueLook& look, const Font& font, const QString& text)
{
    // Set up as a label's document is. The values of a problem, measured one after another in
    // the same looks, share one document (each text read replaces what it holds). What a text
    // measured in a font is kept while the looks, the text reader and the font engine stay:
    // small numbers and words come again and again. The few fonts used last keep theirs (a
    // value is measured in the first style's font, then in its item's).
    struct InFont {
        Font font;
        QHash<QString, TKvEqLabel::Measured> measured;
    };
    struct Scratch {
        ValueLook look;
        std::unique_ptr<TKvEqDocument> doc;
        int readerGeneration = -1;
        int engineGeneration = -1;
        std::vector<InFont> fonts; // the one used last first
    };
    static Scratch scratch;
    if (!scratch.doc || !(scratch.look == look) || scratch.readerGeneration != TKvEqDocument::TextReaderGeneration()
        || scratch.engineGeneration != FontEngine::generation()) {
        scratch.doc = std::make_unique<TKvEqDocument>();
        scratch.doc->SetColorCoding(false);
        applyValueLook(*scratch.doc, look);
        scratch.look = look;
        scratch.readerGeneration = TKvEqDocument::TextReaderGeneration();
        scratch.engineGeneration = FontEngine::generation();
        scratch.fonts.clear();
    }
    auto kept = std::find_if(scratch.fonts.begin(), scratch.fonts.end(), [&](const InFont& f) { return f.font == font; });
    if (kept == scratch.fonts.end()) {
        constexpr std::size_t kKeptFonts = 4;
        if (scratch.fonts.size() >= kKeptFonts)
            scratch.fonts.pop_back();
        scratch.fonts.push_back(InFont{font, {}});
        kept = scratch.fonts.end() - 1;
    }
    std::rotate(scratch.fonts.begin(), kept, kept + 1);
    QHash<QString, TKvEqLabel::Measured>& measured = scratch.fonts.front().measured;
    if (const auto it = measured.constFind(text); it != measured.cend())
        return *it;
    TKvEqDocument& doc = *scratch.doc;
    doc.SetFont(font);
    const TKvEqLabel::Measured m = TKvEqLabel::MeasureText(doc, text);
    if (measured.size() >= 4096)
        measured.clear();
    // The key is a copy of its own: a text that is a piece of a larger block (a read
    // document's) would keep the whole block for as long as the measure is kept.
    measured.insert(QString(text.constData(), text.size()), m);
    return m;
}

// The maker of a value label that waits out of sight: the text and looks taken when the step
// was shown, measured in the font of its item's style; the label made shows that text (as one
// made at once would) and joins its record, while the record lasts.
class ValueLabelMaker final : public TTDXEqFontControlMaker {
public:
    ValueLabelMaker(const ValueLook& look, const QString& propName, const QString& text, const Font& font,
                    const TKvEqLabel::Measured& measured, std::shared_ptr<TTDXAwaitedControl> awaited)
        : m_look(look), m_propName(propName), m_text(text), m_font(font), m_measured(measured),
          m_awaited(std::move(awaited))
    {
    }
    ~ValueLabelMaker() override
    {
        if (m_awaited && m_awaited->Record)
            m_awaited->Manager->AwaitedControlDropped(*m_awaited->Record);
    }
    QSize size() const override { return {m_measured.width, m_measured.height}; }
    std::optional<int> descent() const override { return m_measured.descent; }
    void SetEqFont(const Font& font) override
    {
        if (font == m_font)
            return;
        m_font = font;
        try {
            m_measured = measureValue(m_look, m_font, m_text);
        } catch (const std::exception&) {
            // Read without error in another font: the label made shows what goes wrong.
        }
    }
    QWidget* make() override
    {
        TTDXEqLabel* label = makeValueEquationLabel(nullptr, m_look, m_propName, m_text, false, m_font);
        if (const std::shared_ptr<TTDXAwaitedControl> awaited = std::exchange(m_awaited, nullptr); awaited && awaited->Record)
            awaited->Manager->AwaitedControlMade(*awaited->Record, label);
        return label;
    }

private:
    ValueLook m_look;
    QString m_propName;
    QString m_text;
    Font m_font;
    TKvEqLabel::Measured m_measured;
    std::shared_ptr<TTDXAwaitedControl> m_awaited;
};

// The control in which a math variable shows its value text: the expression server's answer
// for it, typeset, or its picture, or an error text, made by the kind registered to show such
// values. Without one the value is typeset here, as the server's text reads.
QWidget* makeMathValueControl(TCustomRichView* view, TTDXProblem* problem, const QString& propName,
                              const QString& text)
{
    const TTDXMathValueDisplay& display = TTDXMathValueDisplay::instance();
    if (display.Create && display.Fill) {
        QWidget* control = display.Create(view, problem);
        display.Fill(problem, control, text);
        return control;
    }
    TTDXEqLabel* label = newPropertyEquationLabel(view, problem, propName, true, false);
    label->EqDocument()->SetInterpretFunctions(true);
    try {
        label->SetText(problem ? problem->IntervalToMarkup(text) : text);
    } catch (const std::exception& e) {
        showValueError(label, exceptionText(e));
    }
    label->SetAutoSize(true);
    return label;
}

// The value of a parameter line "key=value" (key without regard to case), or none.
std::optional<QString> paramValue(const QStringList& lines, QStringView key)
{
    for (const QString& line : lines) {
        const qsizetype eq = line.indexOf(u'=');
        if (eq > 0 && ascii::equal(QStringView(line).left(eq).trimmed(), key))
            return line.mid(eq + 1);
    }
    return std::nullopt;
}

// A value in apostrophes, with doubled apostrophes inside reduced to one.
QString unquote(const QString& v)
{
    const QString t = v.trimmed();
    if (t.size() >= 2 && t.startsWith(u'\'') && t.endsWith(u'\''))
        return t.mid(1, t.size() - 2).replace(QLatin1String("''"), QLatin1String("'"));
    return t;
}

// Every control item of an item list, tables walked row by row, cell by cell, recursively,
// with the index of the item of the outermost list that holds it. The visitor answers false
// to stop the walk.
template <typename Visit>
bool walkControlItems(TCustomRVData& data, const Visit& visit, int depth = 0, int outer = -1)
{
    for (int i = 0; i < data.itemCount(); ++i) {
        TCustomRVItemInfo* item = data.item(i);
        if (item->isText())
            continue;
        const int at = depth == 0 ? i : outer;
        if (auto* ci = item->asControl()) {
            if (!visit(*ci, at))
                return false;
        } else if (auto* table = dynamic_cast<TRVTableItemInfo*>(item); table && depth < 64) {
            for (int r = 0; r < table->rowCount(); ++r)
                for (int c = 0; c < table->colCount(); ++c)
                    if (TRVTableCellData* cell = table->cell(r, c))
                        if (!walkControlItems(*cell, visit, depth + 1, at))
                            return false;
        }
    }
    return true;
}

// What of a control item its place in the lines depends on: the control, its size and the
// item's alignment. (A control whose content changes takes a new size.)
struct ControlPlacing {
    QWidget* control = nullptr;
    QSize size;
    TRVVAlign vAlign = rvvaBaseline;
    int vShift = 0;
    bool vShiftAbs = false;
    int spacing = 0;
    int percentWidth = 0;

    explicit ControlPlacing(const TRVControlItemInfo& item)
        : control(item.madeControl()), size(control ? control->size() : QSize()), vAlign(item.vAlign), vShift(item.vShift),
          vShiftAbs(item.vShiftAbs), spacing(item.spacing), percentWidth(item.percentWidth)
    {
    }
    bool operator==(const ControlPlacing&) const = default;
};

bool isKind(const TTDXNamedObject* object, const char16_t* element)
{
    if (!object)
        return false;
    const TTDXObjectKind* kind = TTDXObjectKinds::instance().findByElement(QString::fromUtf16(element));
    if (kind && kind->Create && std::type_index(typeid(*object)) == kind->Type)
        return true;
    return ascii::equal(object->ElementName, QString::fromUtf16(element));
}

// The object that made the control, or none.
TTDXNamedObject* ownerObject(const TTDXObjectManager& manager, QWidget* control)
{
    if (!control)
        return nullptr;
    if (TTDXControlInfo* info = manager.FindControlInfo(control); info && info->NamedObject)
        return info->NamedObject;
    return manager.Holder().ControlOwner(control);
}

} // namespace

// ---------------------------------------------------------------- property labels

TTDXEqLabel* NewPropertyEquationLabel(TCustomRichView* view, TTDXProblem* problem, const QString& propName,
                                      bool itemFont)
{
    return newPropertyEquationLabel(view, problem, propName, itemFont, true);
}

// ---------------------------------------------------------------- making controls

QStringList TTDXObjectManager::ParamLines(const QString& text)
{
    // Lines end at "\n" or "\r\n"; empty ones are left out. Most controls come without
    // parameters, and most parameters are one line: neither is copied.
    QStringList lines;
    if (text.isEmpty())
        return lines;
    if (!text.contains(u'\n')) {
        lines << text;
        return lines;
    }
    for (qsizetype start = 0; start < text.size();) {
        qsizetype end = text.indexOf(u'\n', start);
        qsizetype stop = end;
        if (end < 0)
            end = stop = text.size();
        else if (stop > start && text.at(stop - 1) == u'\r')
            --stop;
        if (stop > start)
            lines << text.mid(start, stop - start);
        start = end + 1;
    }
    return lines;
}

QString TTDXObjectManager::UnavailableKind(const QString& name) const
{
    return m_unavailable.value(ascii::toLower(name));
}

void TTDXObjectManager::watchControl(QWidget* control)
{
    // A control already recorded is already watched.
    if (!control || !m_controlWatcher || FindControlInfo(control))
        return;
    // One connection per control: a control watched again (its records dropped meanwhile)
    // keeps the one it has.
    QObject::connect(control, &QObject::destroyed, m_controlWatcher.get(), &ControlWatcher::ControlGone, Qt::UniqueConnection);
}

QWidget* TTDXObjectManager::MakeValueControl(TCustomRichView* view, TTDXNamedObject* object, const QString& propName)
{
    TTDXProblem* problem = GetProblem();
    // Variables and arrays show their value typeset, as their format writes it. A value that
    // cannot be worked out raises its message, which the item's error label shows.
    auto* variable = qobject_cast<TTDXVariable*>(object);
    if (variable || qobject_cast<TTDXArray*>(object)) {
        QString readError;
        const QString text = valueLabelText(object, propName, &readError);
        if (variable && variable->VarType() == vtMath)
            return makeMathValueControl(view, problem, propName, text);
        return makeValueEquationLabel(view, valueLook(problem), propName, text, variable != nullptr, {}, readError);
    }
    // A kind that shows its value but makes no control of its own: its text.
    QString text;
    if (propName.isEmpty()) {
        if (problem)
            text = problem->ExpandObjectReference(object, eoPlainNumbers);
    } else {
        // An unknown property raises the object's own message.
        object->GetPropertyText(propName, text);
        if (problem)
            text = problem->ExpandReferences(text, eoPlainNumbers);
    }
    auto* label = new TObjectValueLabel();
    label->SetText(text);
    return label;
}

QWidget* TTDXObjectManager::CreateItemControl(TCustomRichView* view, QString& itemName, const QStringList& params,
                                              const TRVControlItemInfo* item)
{
    // A print makes its own controls to picture them: past what an item may take it makes
    // none, and stops with the reason. (An item a print loads shows first on a display of its
    // own, as on the screen: those controls are not the print's.)
    TTDXProblem* problem = GetProblem();
    if (PrintPictures* print = PrintPictures::current(); print && MadeForPaper(problem) && !print->takeControl())
        return nullptr;
    // Controls made meanwhile for no item (an answer editor inside a formula) hear of none.
    std::optional<QColor> itemTextColor;
    if (item && view && view->style())
        if (const QColor c = color::toQColor(view->style()->textStyle(item->textStyleNo()).color); c.isValid())
            itemTextColor = c;
    const QScopedValueRollback<std::optional<QColor>> itemColorScope(m_itemTextColor, itemTextColor);
    const QString fullName = !itemName.isEmpty() ? itemName : unquote(paramValue(params, QStringLiteral("name")).value_or(QString()));
    auto [objectName, propName] = splitItemName(fullName);
    if (!RenameFrom.isEmpty() && ascii::equal(objectName, RenameFrom))
        objectName = RenameTo;
    TTDXNamedObject* object = FindObject(objectName);

    QWidget* control = nullptr;
    QString errorText;
    try {
        if (Exercise && (!object || !object->Common)) {
            object = ImportFromExercise(Exercise->FindObject(objectName));
            if (object)
                itemName = propName.isEmpty() ? object->Name() : object->Name() + u'.' + propName;
        }
        if (!object) {
            if (problem && problem->PreviewTestItem)
                throw Exception(QStringLiteral("Object ") + objectName + QStringLiteral(" does not exist in this problem"));
            const QString kind = UnavailableKind(objectName);
            if (kind.isEmpty()) {
                // An item of the document's own texts was named when the problem loaded.
                if (problem && !problem->NamesNothing(objectName.trimmed())) {
                    const TTDXStep* step = problem->CurrentStep();
                    problem->LogMistake(QStringLiteral("%1control \"%2\": no object of that name; the item shows nothing")
                                            .arg(step ? QStringLiteral("Step <%1>, ").arg(step->Name()) : QString(), fullName),
                                        TTDXProblem::msPerLoad);
                }
                return nullptr;
            }
            throw Exception(QStringLiteral("Objects of the kind <%1> cannot be shown by this version.").arg(kind));
        }
        control = object->CreateControlFor(view, params, propName);
        if (!control && object->IsOutputObject())
            control = MakeValueControl(view, object, propName);
    } catch (const std::exception& e) {
        errorText = exceptionText(e);
        // What the item cannot show (an array's index past its end) is named once with the
        // object, unless its own line said it already (a part the object does not have is
        // named with the step as the document is read).
        if (object && (propName.isEmpty() || object->ShowsSubName(propName)))
            object->LogFailure(QStringLiteral("item \"%1\"").arg(itemName), e,
                               QStringLiteral("the item shows \"!ERROR: %1\"").arg(itemName), true);
        auto* label = new TErrLabel();
        const bool hasStyle = view && view->style() && view->style()->textStyleCount() > 0;
        // The text in the font and colour of the view's first text style.
        const QString textColor = hasStyle
            ? QStringLiteral(" color: %1;").arg(color::toQColor(view->style()->textStyle(0).color).name())
            : QString();
        if (object || !UnavailableKind(objectName).isEmpty()) {
            label->setText(QStringLiteral("!ERROR: ") + itemName);
            label->setStyleSheet(QStringLiteral("background-color: white;") + textColor);
        } else {
            label->setText(itemName + QStringLiteral(" not found"));
            label->setStyleSheet(QStringLiteral("background-color: red;") + textColor);
        }
        label->ObjectName = objectName;
        if (hasStyle)
            label->setFont(view->style()->textStyle(0).font());
        if (!problem || !problem->PreviewTestItem)
            label->setCursor(Qt::PointingHandCursor);
        label->setToolTip(errorText);
        label->adjustSize();
        control = label;
    }
    if (!control)
        return nullptr;

    int sizes[2] = {0, 0};
    const char16_t* keys[2] = {u"width", u"height"};
    for (int k = 0; k < 2; ++k) {
        const std::optional<QString> v = paramValue(params, QStringView(keys[k]));
        if (!v)
            continue;
        const std::optional<std::int32_t> n = parseStoredInt(v->trimmed());
        if (!n) {
            ui::UiService::current().showError(QStringLiteral("Error reading attribute %1: value is not an integer.")
                                                   .arg(QString::fromUtf16(keys[k])),
                                               problem ? problem->DisplayPanel() : nullptr);
            continue;
        }
        // Sizes are kept to what a page can show.
        sizes[k] = std::clamp<std::int32_t>(*n, 0, 10000);
    }
    if (sizes[0] != 0)
        control->resize(sizes[0], control->height());
    if (sizes[1] != 0)
        control->resize(control->width(), sizes[1]);

    TTDXStep* step = problem ? problem->CurrentStep() : nullptr;
    auto info = std::make_unique<TTDXControlInfo>(control, object, step, propName, sizes[0], sizes[1]);
    info->RichView = view;
    info->ErrorText = errorText;
    TTDXControlInfo* record = info.get();
    watchControl(control);
    appendControl(std::move(info));
    if (step && object && object->IsInputControl(*record))
        step->HasInputs = true;
    return control;
}

bool TTDXObjectManager::GiveItemValueMaker(TCustomRichView* view, QString& itemName, const QStringList& params,
                                           TRVControlItemInfo& item)
{
    // Sizes given, imports from an exercise and renames go the whole way, as do values that
    // show nothing or cannot be read (their labels are made at once).
    if (!params.isEmpty() || Exercise || itemName.isEmpty() || !RenameFrom.isEmpty())
        return false;
    const auto [objectName, propName] = splitItemName(itemName);
    TTDXNamedObject* object = FindObject(objectName);
    if (!object || (typeid(*object) != typeid(TTDXVariable) && typeid(*object) != typeid(TTDXArray)))
        return false;
    if (auto* variable = qobject_cast<TTDXVariable*>(object); variable && variable->VarType() == vtMath)
        return false;
    TTDXProblem* problem = GetProblem();
    const ValueLook look = valueLook(problem);
    const Font font = valueLabelFont(view);
    QString text;
    TKvEqLabel::Measured measured;
    try {
        text = valueLabelText(object, propName);
        if (text.isEmpty())
            return false;
        measured = measureValue(look, font, text);
    } catch (const std::exception&) {
        return false;
    }
    // A value a print shows counts among the controls it makes (see CreateItemControl).
    if (PrintPictures* print = PrintPictures::current(); print && MadeForPaper(problem) && !print->takeControl())
        return false;
    TTDXStep* step = problem ? problem->CurrentStep() : nullptr;
    auto info = std::make_unique<TTDXControlInfo>(nullptr, object, step, propName, 0, 0);
    info->RichView = view;
    info->Awaited = std::make_shared<TTDXAwaitedControl>(TTDXAwaitedControl{info.get(), this});
    item.setControlMaker(std::make_unique<ValueLabelMaker>(look, propName, text, font, measured, info->Awaited));
    // Placed as a value's label is placed: on the baseline, its placing fixed.
    item.vShift = 0;
    item.vShiftAbs = true;
    item.setPlacedMark({this, m_recordsGeneration});
    appendControl(std::move(info));
    return true;
}

void TTDXObjectManager::AwaitedControlMade(TTDXControlInfo& record, QWidget* control)
{
    // Watched before it is recorded (a recorded control counts as watched).
    watchControl(control);
    record.Awaited.reset();
    record.Control = control;
    // The index learns of the control without being made afresh: a scroll makes a few.
    if (!m_controlIndexValid || m_controlIndex.contains(control))
        return;
    for (size_t i = 0; i < m_controls.size(); ++i)
        if (m_controls[i].get() == &record) {
            m_controlIndex.insert(control, i);
            return;
        }
}

void TTDXObjectManager::AwaitedControlDropped(TTDXControlInfo& record)
{
    // It waits no more: a record not in the list now (the list set aside while steps are drawn
    // for printing) is swept later as any record whose control went.
    record.Awaited.reset();
    const auto it = std::find_if(m_controls.begin(), m_controls.end(),
                                 [&record](const std::unique_ptr<TTDXControlInfo>& info) { return info.get() == &record; });
    if (it == m_controls.end())
        return;
    m_controls.erase(it);
    m_controlIndexValid = false;
}

// ---------------------------------------------------------------- placing

namespace {

// The reports of controls whose placing may have changed, in the order they came. Walks
// read them from where they last stopped; a walk that stopped before the oldest report kept
// visits every control it watches.
struct PlacingReports {
    std::vector<const QWidget*> log;
    std::uint64_t dropped = 0;         // reports no longer kept (they came before log[0])
    std::uint64_t read = 0;            // how far the last walk read
    const QWidget* placing = nullptr;  // the control being placed now
    bool checked = false;
    int paused = 0;                    // pauses living (no report is kept)
    std::uint64_t end() const { return dropped + log.size(); }
};

PlacingReports& placingReports()
{
    static PlacingReports reports;
    return reports;
}

constexpr std::size_t kKeptPlacingReports = 16384;

// Marks the control being placed: what its placing changes is in the fingerprint taken after.
class PlacingNow {
public:
    explicit PlacingNow(const QWidget* control) : m_before(placingReports().placing)
    {
        placingReports().placing = control;
    }
    ~PlacingNow() { placingReports().placing = m_before; }
    PlacingNow(const PlacingNow&) = delete;
    PlacingNow& operator=(const PlacingNow&) = delete;

private:
    const QWidget* m_before;
};

} // namespace

PlacingReportsPause::PlacingReportsPause()
{
    ++placingReports().paused;
}

PlacingReportsPause::~PlacingReportsPause()
{
    PlacingReports& reports = placingReports();
    if (--reports.paused > 0)
        return;
    // Every walk has reports it did not read: it visits all it watches.
    reports.dropped += reports.log.size() + 1;
    reports.log.clear();
}

bool PlacingReportsPause::active()
{
    return placingReports().paused > 0;
}

void TTDXObjectManager::ControlPlacingChanged(const QWidget* control)
{
    PlacingReports& reports = placingReports();
    if (reports.paused > 0)
        return;
    // The same control reported again before any walk read the report is reported once.
    if (!control || control == reports.placing
        || (!reports.log.empty() && reports.log.back() == control && reports.end() > reports.read))
        return;
    if (reports.log.size() >= kKeptPlacingReports) {
        reports.dropped += reports.log.size();
        reports.log.clear();
    }
    reports.log.push_back(control);
}

void TTDXObjectManager::SetPlacingReportsChecked(bool on)
{
    placingReports().checked = on;
}

// Visits the control items of a view's list as a walk would, from a list of them kept while
// the view's list only grows at its end (text items, most of a step, are not looked at
// again). A control that kept its placing (`settledAs` gives kFixed) is not visited again
// until a change is reported from its item or one before it: those the walk would pass over
// untouched. A control whose placing left a fingerprint (kWatched) is visited again only once
// reported as changed, or when the problem's looks changed (`problemKey`). Answers false,
// having forgotten the list, when the list must be walked whole.
template <typename Visit, typename SettledAs, typename Unchanged>
bool TTDXObjectManager::placeListedControls(TCustomRVData& data, std::uint64_t problemKey, const Visit& visit,
                                            const SettledAs& settledAs, const Unchanged& unchanged)
{
    // What was learnt of lists gone since is dropped now and then.
    if (m_viewPlacing.size() > 64 && !m_viewPlacing.contains(&data))
        m_viewPlacing.clear();
    ViewPlacing& known = m_viewPlacing[&data];
    if (known.listUid != data.uid() || data.restructuredAt() > known.listVersion || known.seen > data.itemCount()
        || known.recordsGeneration != m_recordsGeneration)
        known = ViewPlacing{data.uid(), 0, 0, 0, m_recordsGeneration, {}, {}, {}, 0, problemKey};
    // The control items seen before and those added since; a table's cells hold lists of
    // their own, which are walked whole.
    std::vector<std::pair<TRVControlItemInfo*, int>> items = std::move(known.items);
    std::vector<std::size_t> unsettled = std::move(known.unsettled);
    std::unordered_map<const QWidget*, std::size_t> watched = std::move(known.watched);
    const std::size_t seenItems = items.size();
    const int firstChanged = known.seen == 0 ? 0 : data.firstChangedSince(known.changeReports);
    for (int i = known.seen; i < data.itemCount(); ++i) {
        TCustomRVItemInfo* item = data.item(i);
        if (item->isText())
            continue;
        if (auto* ci = item->asControl()) {
            items.emplace_back(ci, i);
        } else if (dynamic_cast<TRVTableItemInfo*>(item)) {
            m_viewPlacing.erase(&data);
            return false;
        }
    }
    // Those left unsettled before the first item changed since, and every one from it on.
    const auto from = std::size_t(std::lower_bound(items.begin(), items.end(), firstChanged,
                                                   [](const auto& entry, int at) { return entry.second < at; })
                                  - items.begin());
    std::vector<std::size_t> toVisit;
    toVisit.reserve(unsettled.size() + (items.size() - from));
    for (const std::size_t at : unsettled)
        if (at < from)
            toVisit.push_back(at);
    // Watched controls at or after the first change are visited with the rest.
    if (from < seenItems)
        std::erase_if(watched, [from](const auto& entry) { return entry.second >= from; });
    // Watched controls reported since the last walk, or all of them when reports were
    // dropped unread or the problem's looks changed.
    PlacingReports& reports = placingReports();
    reports.read = reports.end();
    const std::size_t beforeWatched = toVisit.size();
    if (known.reportsRead < reports.dropped || known.problemKey != problemKey) {
        for (const auto& entry : watched)
            toVisit.push_back(entry.second);
        watched.clear();
    } else {
        for (std::size_t r = std::size_t(known.reportsRead - reports.dropped); r < reports.log.size(); ++r)
            if (const auto it = watched.find(reports.log[r]); it != watched.end()) {
                toVisit.push_back(it->second);
                watched.erase(it);
            }
    }
    if (toVisit.size() != beforeWatched)
        std::sort(toVisit.begin(), toVisit.end());
    for (std::size_t at = from; at < items.size(); ++at)
        toVisit.push_back(at);
    // In the checking mode, a control passed over must still be as its placing left it.
    if (reports.checked)
        for (const auto& [control, at] : watched)
            if (const QWidget* now = items[at].first->control(); now && (now != control || !unchanged(*items[at].first)))
                qFatal("A placed control changed without a report: %s at item %d of the view's list",
                       now->metaObject()->className(), items[at].second);
    unsettled.clear();
    const std::uint64_t version = data.version();
    const std::uint64_t generation = m_recordsGeneration;
    known = ViewPlacing{data.uid(), version, data.itemCount(), data.changeReports(), generation, {}, {}, {},
                        reports.end(), problemKey};
    for (const std::size_t at : toVisit) {
        // Placing took items out or put some in before others: what is left is found by a walk.
        if (data.restructuredAt() > version) {
            m_viewPlacing.erase(&data);
            return false;
        }
        TRVControlItemInfo& item = *items[at].first;
        visit(item, items[at].second);
        switch (settledAs(item)) {
        case kFixed:
            break;
        case kWatched:
            watched[item.control()] = at;
            break;
        default:
            unsettled.push_back(at);
        }
    }
    // Records that changed their count while placing leave marks the next walk does not trust.
    if (data.restructuredAt() > version || m_recordsGeneration != generation) {
        m_viewPlacing.erase(&data);
    } else {
        ViewPlacing& kept = m_viewPlacing[&data]; // items placing added come at the next visit
        kept.items = std::move(items);
        kept.unsettled = std::move(unsettled);
        kept.watched = std::move(watched);
    }
    return true;
}

namespace {

// What of the problem every field's placing reads.
std::uint64_t problemPlacingKey(const TTDXProblem* problem)
{
    if (!problem)
        return 0;
    return std::uint64_t(problem->ProblemType) << 56 ^ std::uint64_t(std::uint32_t(problem->ActiveBorderColor)) << 24
        ^ std::uint64_t(std::uint32_t(problem->AnsweredColor)) ^ std::uint64_t(reinterpret_cast<std::uintptr_t>(problem));
}

// An error label of an object that exists by now gives way to the object's control in the
// item (and in `control`, when that was the label).
void giveErrorLabelItsControl(TTDXObjectManager& manager, TCustomRichView* view, TRVControlItemInfo& item,
                              QWidget*& control)
{
    auto* label = qobject_cast<TErrLabel*>(item.madeControl());
    if (!label)
        return;
    TTDXControlInfo* info = manager.FindControlInfo(label);
    if ((!info || !info->NamedObject) && manager.FindObject(label->ObjectName)) {
        QString name = label->ObjectName;
        QWidget* made = manager.CreateItemControl(view, name, {});
        if (made && made != label) {
            manager.ControlRemoved(label);
            item.setControl(made, true);
            if (control == label)
                control = made;
        }
    }
}

// Has `object` place the item's control and marks the item with what the placing left (marks of
// `manager` at its records' `generation`); with `skipUnchanged`, false (nothing done) when the
// control stands as its last placing left it. A control that cannot place itself keeps no mark.
bool placeByObject(const TTDXObjectManager& manager, std::uint64_t generation, TCustomRichView* view,
                   TRVControlItemInfo& item, TTDXNamedObject& object, bool skipUnchanged)
{
    QWidget* c = item.control();
    try {
        // A control whose object and looks are as its last placing left them is where that
        // placing put it.
        const bool ownControl = !qobject_cast<TErrLabel*>(c);
        if (skipUnchanged && ownControl && item.placedMark().state != 0 && item.vShift == 0 && item.vShiftAbs) {
            const std::optional<std::uint64_t> state = object.ControlPlacingState(c);
            if (state && item.placedMark() == TRVControlItemInfo::PlacedMark{&manager, generation, *state})
                return false;
        }
        {
            const PlacingNow placing(c);
            object.PlaceControl(view, item);
        }
        // Looking the control up again gives the same owner or, once its records are dropped,
        // none (the count moves on when it could give another); an error label may give way to
        // the object's control.
        TRVControlItemInfo::PlacedMark mark;
        if (item.control() == c && ownControl) {
            if (object.ControlPlacingFixed())
                mark = {&manager, generation};
            else if (const std::optional<std::uint64_t> state = object.ControlPlacingState(c))
                mark = {&manager, generation, *state};
        }
        item.setPlacedMark(mark);
    } catch (const std::exception&) {
        // a control that cannot place itself stays where the text put it
        item.setPlacedMark({});
    }
    return true;
}

} // namespace

void TTDXObjectManager::PlaceControls(TCustomRichView* view, QWidget* control)
{
    if (!view)
        return;
    bool found = false;
    // The first item of the view's list whose control changed how it stands in the lines.
    int firstMoved = -1;
    // A control of a fixed placing that keeps what its placing gave it: visiting it again
    // changes nothing.
    const auto keepsItsPlacing = [this](const TRVControlItemInfo& item) {
        return item.placedMark() == TRVControlItemInfo::PlacedMark{this, m_recordsGeneration} && item.vShift == 0
            && item.vShiftAbs;
    };
    // A control whose placing left a fingerprint, in its own place in the lines (a control
    // that takes a share of the text width is sized by the view's layout).
    const auto settledAs = [&](const TRVControlItemInfo& item) {
        if (keepsItsPlacing(item))
            return kFixed;
        const TRVControlItemInfo::PlacedMark& mark = item.placedMark();
        if (mark.by == this && mark.generation == m_recordsGeneration && mark.state != 0 && item.vShift == 0
            && item.vShiftAbs && item.percentWidth == 0 && item.madeControl())
            return kWatched;
        return kUnsettled;
    };
    const auto unchanged = [this](const TRVControlItemInfo& item) {
        QWidget* c = item.madeControl();
        TTDXNamedObject* object = ownerObject(*this, c);
        if (!object)
            return true;
        const std::optional<std::uint64_t> state = object->ControlPlacingState(c);
        return state && *state == item.placedMark().state;
    };
    const auto visit = [&](TRVControlItemInfo& item, int at) {
        if (!control && keepsItsPlacing(item))
            return true;
        if (control && item.madeControl() != control)
            return true;
        found = found || control;
        // A value still to be made is placed as its label will be (see GiveItemValueMaker).
        if (item.controlWaitsToBeMade()) {
            item.setPlacedMark({this, m_recordsGeneration});
            return true;
        }
        const ControlPlacing before(item);
        giveErrorLabelItsControl(*this, view, item, control);
        if (QWidget* c = item.control())
            if (TTDXNamedObject* object = ownerObject(*this, c))
                if (!placeByObject(*this, m_recordsGeneration, view, item, *object, !control))
                    return true;
        if (!(ControlPlacing(item) == before) && (firstMoved < 0 || at < firstMoved))
            firstMoved = at;
        return !control;
    };
    TCustomRVData& data = view->RVData();
    if (control || !placeListedControls(data, problemPlacingKey(GetProblem()), visit, settledAs, unchanged))
        walkControlItems(data, visit);
    if (control && !found) {
        TTDXControlInfo* info = FindControlInfo(control);
        if (info && info->NamedObject) {
            int shift = 0;
            info->NamedObject->InitControl(view, control, shift);
        }
    }
    // Only the lines from the first control that changed are laid out again.
    if (firstMoved >= 0)
        view->contentChangedFrom(firstMoved);
}

void TTDXObjectManager::ReplaceGraphControls()
{
    std::vector<std::pair<TCustomRichView*, QPointer<QWidget>>> targets;
    for (const auto& info : m_controls)
        if (info->NamedObject && info->RichView
            && (isKind(info->NamedObject, u"sdgrapher") || isKind(info->NamedObject, u"xycursor")
                || isKind(info->NamedObject, u"nlcursor")))
            targets.emplace_back(info->RichView, info->Control);
    for (auto& [view, control] : targets)
        if (control)
            PlaceControls(view, control.data());
}

// ---------------------------------------------------------------- queries

TTDXControlInfo* TTDXObjectManager::GetControlInfo(int index) const
{
    if (index < 0 || index >= ControlCount())
        throw EListError(QStringLiteral("List index out of bounds (%1)").arg(index));
    return m_controls[size_t(index)].get();
}

void TTDXObjectManager::indexControls() const
{
    if (m_controlIndexValid && m_indexedControls == m_controls.size() && m_indexedData == m_controls.data())
        return;
    m_controlIndex.clear();
    m_controlIndex.reserve(qsizetype(m_controls.size()));
    for (size_t i = 0; i < m_controls.size(); ++i)
        if (const QWidget* c = m_controls[i]->Control.data())
            if (!m_controlIndex.contains(c))
                m_controlIndex.insert(c, i); // the first record of a control is the one found
    m_controlIndexValid = true;
    m_indexedControls = m_controls.size();
    m_indexedData = m_controls.data();
}

void TTDXObjectManager::appendControl(std::unique_ptr<TTDXControlInfo> info)
{
    indexControls();
    const QWidget* control = info->Control.data();
    m_controls.push_back(std::move(info));
    if (control && !m_controlIndex.contains(control))
        m_controlIndex.insert(control, m_controls.size() - 1);
    m_indexedControls = m_controls.size();
    m_indexedData = m_controls.data();
}

TTDXControlInfo* TTDXObjectManager::FindControlInfo(const QWidget* control) const
{
    if (!control)
        return nullptr;
    // A control freed and another made at its address leaves a stale entry: the record
    // found must show the control, else the index is made afresh.
    for (int round = 0; round < 2; ++round) {
        indexControls();
        const auto it = m_controlIndex.constFind(control);
        if (it == m_controlIndex.cend())
            return nullptr;
        if (*it < m_controls.size() && m_controls[*it]->Control.data() == control)
            return m_controls[*it].get();
        recordsChanged();
    }
    return nullptr;
}

QString TTDXObjectManager::GetItemParams(QWidget* control) const
{
    const TTDXControlInfo* info = FindControlInfo(control);
    if (!info)
        return QString();
    QString text;
    if (info->Width != 0)
        text += QStringLiteral("\r\nwidth=") + numtext::formatInt(info->Width);
    if (info->Height != 0)
        text += QStringLiteral("\r\nheight=") + numtext::formatInt(info->Height);
    return text;
}

QWidget* TTDXObjectManager::GetFocusedControl() const
{
    for (const auto& info : m_controls)
        if (info->IsFocused())
            return info->NamedObject ? info->NamedObject->GetFocusControl(*info) : nullptr;
    return nullptr;
}

void TTDXObjectManager::GetFocusedHintOffset(QWidget*& control, int& offset, bool& found) const
{
    control = nullptr;
    offset = 0;
    found = false;
    for (const auto& info : m_controls) {
        if (!info->IsFocused())
            continue;
        control = info->NamedObject ? info->NamedObject->GetFocusControl(*info) : nullptr;
        if (control)
            info->NamedObject->GetHintOffset(control, offset, found);
        return;
    }
}

TTDXControlInfo* TTDXObjectManager::NextInputControl(TTDXControlInfo* info) const
{
    size_t at = m_controls.size();
    for (size_t i = 0; i < m_controls.size(); ++i)
        if (m_controls[i].get() == info) {
            at = i;
            break;
        }
    const auto isInput = [](const std::unique_ptr<TTDXControlInfo>& r) {
        return r->NamedObject && r->NamedObject->IsInputControl(*r);
    };
    for (size_t i = at == m_controls.size() ? 0 : at + 1; i < m_controls.size(); ++i)
        if (isInput(m_controls[i]))
            return m_controls[i].get();
    for (size_t i = 0; i < at && i < m_controls.size(); ++i)
        if (isInput(m_controls[i]))
            return m_controls[i].get();
    return nullptr;
}

std::vector<TTDXControlInfo*> TTDXObjectManager::InputControls() const
{
    std::vector<TTDXControlInfo*> inputs;
    for (const auto& r : m_controls)
        if (r->Control && r->NamedObject && r->NamedObject->IsInputControl(*r))
            inputs.push_back(r.get());
    return inputs;
}

void TTDXObjectManager::FocusNext(QWidget* control)
{
    TTDXControlInfo* info = FindControlInfo(control);
    if (!info)
        return;
    if (TTDXControlInfo* next = NextInputControl(info); next && next->Control)
        next->Control->setFocus(Qt::TabFocusReason);
}

void TTDXObjectManager::PaintControl(QWidget* control, QImage& bitmap)
{
    TTDXControlInfo* info = FindControlInfo(control);
    if (!info || !info->NamedObject)
        return;
    info->NamedObject->PaintControl(*info, bitmap);
    // A picture of one colour in the place of a control that shows something leaves a gap
    // on paper where the screen shows it: a fault, named in the log.
    if (const QString shows = info->NamedObject->PaperContent(*info);
        !shows.isEmpty() && TRVReportHelper::isBlank(bitmap))
        qWarning("%s", qUtf8Printable(QStringLiteral("Printing: the control of %1 came out blank on paper, though it "
                                                     "shows %2.")
                                          .arg(info->NamedObject->Name(), shows)));
}

QWidget* TTDXObjectManager::GetActiveSDGraph() const
{
    for (const auto& info : m_controls) {
        if (!isKind(info->NamedObject, u"sdgrapher"))
            continue;
        QWidget* graph = info->NamedObject->GetFocusControl(*info);
        if (graph && (graph->hasFocus() || graph->isAncestorOf(QApplication::focusWidget())))
            return graph;
    }
    return nullptr;
}

TTDXNamedObject* TTDXObjectManager::FindEssay() const
{
    for (const auto& info : m_controls)
        if (isKind(info->NamedObject, u"essay"))
            return info->NamedObject;
    return nullptr;
}

void TTDXObjectManager::ClosePopupSteps()
{
    // Popup-step panels close their open popups when they are told to hide them.
    for (const auto& info : m_controls)
        if (info->Control && isKind(info->NamedObject, u"popupstep")
            && info->Control->metaObject()->indexOfMethod("HidePopups()") >= 0)
            QMetaObject::invokeMethod(info->Control.data(), "HidePopups", Qt::DirectConnection);
}

void TTDXObjectManager::ClearAnswers()
{
    for (size_t i = 0; i < m_controls.size(); ++i) {
        TTDXControlInfo* info = m_controls[i].get();
        if (info->NamedObject && info->NamedObject->IsInputControl(*info))
            info->NamedObject->ClearAnswer(*info);
    }
}

void TTDXObjectManager::ResetControls()
{
    for (size_t i = 0; i < m_controls.size(); ++i) {
        TTDXControlInfo* info = m_controls[i].get();
        if (info->NamedObject)
            info->NamedObject->ResetControl(*info);
    }
}

bool TTDXObjectManager::AllInputsAnswered() const
{
    for (const auto& info : m_controls)
        if (info->NamedObject && info->NamedObject->IsInputControl(*info) && info->NamedObject->IsEmpty(*info))
            return false;
    return true;
}

bool TTDXObjectManager::AnyInputAnswered() const
{
    for (const auto& info : m_controls)
        if (info->NamedObject && info->NamedObject->IsInputControl(*info) && !info->NamedObject->IsEmpty(*info))
            return true;
    return false;
}

void TTDXObjectManager::RestoreFinished()
{
    m_finished.clear();
    TTDXProblem* problem = GetProblem();
    for (size_t i = 0; i < m_controls.size(); ++i) {
        TTDXControlInfo* info = m_controls[i].get();
        if (!info->NamedObject || !info->NamedObject->IsInputControl(*info))
            continue;
        info->NamedObject->RestoreFinished(*info);
        if (problem && problem->ProblemType == rirSocraticEx) {
            m_finished.push_back(info->Copy());
            m_finished.back()->RichView = info->RichView;
        }
    }
}

void TTDXObjectManager::RestoreFinishedControls()
{
    TTDXProblem* problem = GetProblem();
    if (!m_finished.empty()) {
        m_controls.clear();
        recordsChanged();
        for (const auto& info : m_finished) {
            auto copy = info->Copy();
            copy->RichView = info->RichView;
            appendControl(std::move(copy));
        }
        m_finished.clear();
        if (problem) {
            problem->SetState(psWaitingInput);
            if (problem->CurrentStep())
                problem->CurrentStep()->HasInputs = true;
        }
    }
    if (problem)
        problem->ResetTries();
}

} // namespace rir
