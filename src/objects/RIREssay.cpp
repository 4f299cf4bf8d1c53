#include "objects/RIREssay.h"
#include "platform/LogCaught.h"

#include "equation/RIREqLabel.h"
#include "problem/FormPopupMsg.h"
#include "objects/RIRAnswerControls.h"
#include "platform/AsciiCase.h"
#include "platform/Color.h"
#include "platform/Exception.h"
#include "platform/NumberText.h"
#include "platform/canvas/PainterCanvas.h"
#include "platform/imaging/PictureBudget.h"
#include "platform/richview/CustomRichView.h"
#include "platform/richview/RVControlItemInfo.h"
#include "platform/richview/RVReportHelper.h"
#include "platform/richview/RichViewEdit.h"
#include "platform/ui/UiService.h"
#include "platform/xmldom/XmlDocument.h"
#include "platform/xmldom/XmlNode.h"
#include "platform/xmldom/XmlParser.h"
#include "problem/RIRPopup.h"
#include "problem/RIRProblem.h"
#include "richtext/RichViewXML.h"

#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QScopedValueRollback>

namespace rir {

namespace {

const QString EquationItemName = QStringLiteral("$EQ");

// The text an answer's control stands for: an equation's linear text (nothing for others).
QString equationText(QWidget* control)
{
    auto* eq = qobject_cast<TTDXEqEditor*>(control);
    return eq ? eq->Text() : QString();
}

// Tells the essay control when one of its equation editors gains or loses the focus.
class FocusWatcher : public QObject {
public:
    FocusWatcher(QObject* parent, std::function<void(bool)> changed) : QObject(parent), m_changed(std::move(changed)) {}
    bool eventFilter(QObject*, QEvent* e) override
    {
        return deliverGuarded(*this, *e, [&] {
            if (e->type() == QEvent::FocusIn)
                m_changed(true);
            else if (e->type() == QEvent::FocusOut)
                m_changed(false);
            return false;
        });
    }

private:
    std::function<void(bool)> m_changed;
};

// An equation in the essay's text: an invisible white frame while the student writes
// elsewhere; while it has the keyboard, a grey lowered frame around a cream ground.
class EssayEquation : public TTDXEqEditor {
public:
    void SetActive(bool on)
    {
        m_active = on;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        const QColor ground = m_active ? QColor(255, 251, 240) : QColor(Qt::white);
        const QColor edge = m_active ? QColor(128, 128, 128) : QColor(Qt::white);
        PaintAnswerFrame(p, rect(), ground, edge, edge);
        PainterCanvas canvas(p);
        PaintEquation(canvas);
    }

private:
    bool m_active = false;
};

// Ctrl+Tab in the answer's text leaves for the next answer (Tab types a tab there).
class CtrlTabLeaves : public QObject {
public:
    CtrlTabLeaves(QObject* parent, std::function<void()> leave) : QObject(parent), m_leave(std::move(leave)) {}
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() != QEvent::KeyPress && e->type() != QEvent::ShortcutOverride)
            return false;
        auto* k = static_cast<QKeyEvent*>(e);
        if (k->key() != Qt::Key_Tab || !(k->modifiers() & Qt::ControlModifier))
            return false;
        e->accept();
        // Leaving moves the keyboard through the problem's inputs: what it starts ends here.
        if (e->type() == QEvent::KeyPress)
            guardedStep("Ctrl+Tab out of an essay", m_leave);
        return true;
    }

private:
    std::function<void()> m_leave;
};

} // namespace

// ================================================================ TTDXEssayControl

TTDXEssayControl::TTDXEssayControl(TTDXEssay* essay, QWidget* parent) : QFrame(parent), m_essay(essay)
{
    setObjectName(QStringLiteral("EssayBox"));
    setFrameStyle(QFrame::Box | QFrame::Plain);
    setLineWidth(1);
    m_editor = new TRichViewEdit(this);
    m_editor->settings().vScrollBarVisible = false;
    m_editor->settingsChanged();
    m_editor->OnChange = [this](TRichViewEdit*) { edited(); };
    // Copied passages keep their equations inside the program; other programs get the text,
    // an equation as its linear text.
    m_editor->OnCopyRichForm = [this](TCustomRichView*) { return SelectionXML(); };
    m_editor->OnPasteRichForm = [this](TRichViewEdit*, const QByteArray& form) { return PasteXML(form); };
    m_editor->OnControlText = [](TCustomRichView*, QWidget* control) { return equationText(control); };
    m_editor->installEventFilter(new FocusWatcher(m_editor, [this](bool in) {
        if (in)
            keyboardEntered();
    }));
    m_editor->installEventFilter(new CtrlTabLeaves(m_editor, [this] {
        if (TTDXProblem* problem = m_essay ? m_essay->Problem() : nullptr)
            problem->FocusNextInput(this, true);
        // The essay as the step's only answer is its own next one: the keyboard goes on to
        // the window's next control that takes Tab instead.
        if (QWidget* f = QApplication::focusWidget(); !f || f == this || isAncestorOf(f))
            focusPastThis();
    }));
    setMinimumHeight(MinHeight);
    resize(300, MinHeight);
}

void TTDXEssayControl::focusPastThis()
{
    for (QWidget* w = nextInFocusChain(); w && w != this; w = w->nextInFocusChain()) {
        if (isAncestorOf(w) || !(w->focusPolicy() & Qt::TabFocus) || !w->isVisible() || !w->isEnabled())
            continue;
        w->setFocus(Qt::TabFocusReason);
        return;
    }
}

TTDXEssayControl::~TTDXEssayControl()
{
    // The editor and its equations go while this control's members still exist: their focus
    // and change events reach it on the way.
    m_editor->OnChange = nullptr;
    m_editor->OnCopyRichForm = nullptr;
    m_editor->OnPasteRichForm = nullptr;
    m_closing = true;
    delete m_editor;
}

void TTDXEssayControl::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setPen(m_borderColor);
    p.drawRect(rect().adjusted(0, 0, -1, -1));
}

void TTDXEssayControl::resizeEvent(QResizeEvent* e)
{
    QFrame::resizeEvent(e);
    m_editor->setGeometry(rect().adjusted(1, 1, -1, -1));
    // A box never shown (a print's) gets no resize of its editor on its own: the text is laid
    // out at the editor's new width before its height is measured.
    TRVReportHelper::sendPendingResizes(m_editor);
    FitHeight();
}

void TTDXEssayControl::SetReadOnly(bool on)
{
    m_editor->setReadOnly(on);
    TTDXProblem* problem = m_essay ? m_essay->Problem() : nullptr;
    m_borderColor = on ? QColor(128, 128, 128) : color::toQColor(problem ? problem->ActiveBorderColor : TColor(0xCC6633));
    // The equations read only with the text.
    for (int i = 0; i < m_editor->itemCount(); ++i)
        if (auto* item = m_editor->RVData().item(i)->asControl())
            if (auto* eq = qobject_cast<TTDXEqEditor*>(item->control()))
                eq->SetReadOnly(on);
    update();
}

bool TTDXEssayControl::ReadOnly() const
{
    return m_editor->readOnly();
}

bool TTDXEssayControl::IsEmpty() const
{
    const int n = m_editor->itemCount();
    if (n == 0)
        return true;
    return n == 1 && m_editor->RVData().item(0)->isText() && m_editor->RVData().itemText(0).isEmpty();
}

TTDXEqEditor* TTDXEssayControl::CreateEquationEditor()
{
    auto* eq = new EssayEquation();
    // In the font of the answer's first text style.
    eq->SetEqFont(AnswerEqFont(m_editor));
    eq->SetAutoSize(true);
    eq->setAutoFillBackground(true);
    eq->HighlightColor = palette().color(QPalette::Highlight);
    TKvEqDocument* doc = eq->EqDocument();
    doc->SetUseSymbolFont(false);
    doc->SetItalicizeVariables(false);
    doc->SetInterpretFunctions(false);
    // Superscripts and subscripts are allowed everywhere in an essay's equation.
    doc->Authoring = true;
    if (TTDXProblem* problem = m_essay ? m_essay->Problem() : nullptr) {
        doc->SIComma = problem->SICommaFormatting;
        doc->SICommaChar = problem->SICommaChar;
        doc->SICommaDecimal = problem->SICommaDecimal;
    }
    eq->installEventFilter(new FocusWatcher(eq, [this, eq](bool in) { editorEntered(eq, in); }));
    // Ctrl+Tab in an equation of the text goes on in the text just after it (Tab moves
    // between the places of the equation).
    eq->installEventFilter(new CtrlTabLeaves(eq, [this, eq] { leaveEquation(eq); }));
    eq->OnChanged = [this](TKvEqEditor*) {
        if (m_closing)
            return;
        // A grown equation makes its line taller.
        m_editor->format();
        edited();
    };
    return eq;
}

void TTDXEssayControl::editorEntered(TTDXEqEditor* editor, bool in)
{
    if (m_closing)
        return;
    QPalette pal = editor->palette();
    pal.setColor(QPalette::Base, in ? QColor(255, 251, 240) : QColor(Qt::white));
    editor->setPalette(pal);
    static_cast<EssayEquation*>(editor)->SetActive(in);
    m_active = in ? editor : nullptr;
    if (in)
        keyboardEntered();
}

void TTDXEssayControl::leaveEquation(TTDXEqEditor* editor)
{
    for (int i = 0; i < m_editor->itemCount(); ++i) {
        const TRVControlItemInfo* item = m_editor->RVData().item(i)->asControl();
        if (!item || item->control() != editor)
            continue;
        m_editor->setCaretPos(m_editor->itemToPosition(i, 1));
        m_editor->setFocus(Qt::OtherFocusReason);
        return;
    }
}

void TTDXEssayControl::keyboardEntered()
{
    // The problem's arrow marker points at the essay that has the keyboard.
    if (TTDXProblem* problem = m_essay ? m_essay->Problem() : nullptr; problem && !m_closing && !problem->Printing)
        problem->PlaceArrowMarker();
}

TTDXEqEditor* TTDXEssayControl::InsertEquation()
{
    if (m_editor->readOnly())
        return nullptr;
    TTDXEqEditor* eq = nullptr;
    try {
        eq = CreateEquationEditor();
        auto item = std::make_unique<TRVControlItemInfo>(rvkind::ProblemControl, eq);
        item->setTextStyleNo(0);
        item->text = EquationItemName;
        m_editor->insertItem(std::move(item));
        eq->setFocus(Qt::OtherFocusReason);
        m_active = eq;
        return eq;
    } catch (const std::exception&) {
        m_active = nullptr;
        return nullptr;
    }
}

void TTDXEssayControl::SetUpWriter(TRichViewXML& writer)
{
    writer.RichView = m_editor;
    writer.SaveBackground = false;
    writer.SaveStyles = false;
    writer.SaveStyleNames = true;
    writer.UseStyleNames = true;
    writer.OnSaveControl = [](TRichViewXML*, const QString&, QWidget* control) { return equationText(control); };
}

void TTDXEssayControl::SetUpReader(TRichViewXML& reader, TCustomRichView* into)
{
    m_loadedEquations = 0;
    reader.RichView = into;
    reader.UseStyleNames = true;
    reader.StyleLoadingMode = slmIgnore;
    reader.OnLoadControl = [this](TRichViewXML*, QString& name, const QString& s) -> QWidget* {
        if (name != EquationItemName || m_loadedEquations >= MaxEquations)
            return nullptr;
        ++m_loadedEquations;
        TTDXEqEditor* eq = CreateEquationEditor();
        try {
            eq->SetText(s);
        } catch (const std::exception&) {
            // an equation that does not read stays empty
        }
        return eq;
    };
}

QString TTDXEssayControl::GetXML()
{
    TRichViewXML writer{TRichViewXML::WriterOnly()};
    SetUpWriter(writer);
    return QString::fromUtf8(writer.SaveToBytes());
}

QByteArray TTDXEssayControl::SelectionXML()
{
    if (!m_editor->hasSelection())
        return {};
    TRichViewXML writer{TRichViewXML::WriterOnly()};
    SetUpWriter(writer);
    TRichViewXML::ItemRange range;
    m_editor->positionToItem(m_editor->selStart(), range.fromItem, range.fromOffset);
    m_editor->positionToItem(m_editor->selEnd(), range.toItem, range.toOffset);
    writer.SaveRange = range;
    try {
        return writer.SaveToBytes();
    } catch (const std::exception&) {
        return {};
    }
}

PictureBudget& TTDXEssayControl::Pictures()
{
    // The pictures of the answer belong to the problem's document; an answer box of no
    // problem has a document's budget of its own.
    if (m_essay && m_essay->Problem())
        return m_essay->Problem()->Pictures();
    if (!m_ownPictures) {
        m_ownPictures = std::make_unique<PictureBudget>(TTDXProblem::MaxDocumentPixels, TTDXProblem::MaxDocumentCells);
        m_ownPictures->OnRefused = [](const QString& reason) { qWarning("%s", qUtf8Printable(reason)); };
    }
    return *m_ownPictures;
}

bool TTDXEssayControl::PasteXML(const QByteArray& form)
{
    if (m_editor->readOnly() || form.size() > MaxXmlLength)
        return false;
    // Read apart, with the answer's style sheet and the limits of a load, then moved in.
    TCustomRichView scratch;
    scratch.setStyle(m_editor->style());
    TRichViewXML reader(Pictures());
    SetUpReader(reader, &scratch);
    reader.FormatAfterLoad = false;
    reader.LoadBackground = false;
    try {
        reader.LoadFromBytes(form);
    } catch (const std::exception&) {
        return false;
    }
    if (scratch.itemCount() > MaxPastedItems)
        return false;
    std::vector<std::unique_ptr<TCustomRVItemInfo>> items;
    while (scratch.itemCount() > 0) {
        std::unique_ptr<TCustomRVItemInfo> item = scratch.RVData().takeItem(0);
        // A control the answer cannot hold (anything but an equation) is left out.
        if (const TRVControlItemInfo* ci = item->asControl(); ci && !ci->control())
            continue;
        items.push_back(std::move(item));
    }
    if (items.empty())
        return false;
    m_editor->insertItems(std::move(items));
    return true;
}

bool TTDXEssayControl::LoadXML(const QString& text, QString* why)
{
    if (text.size() > MaxXmlLength) {
        if (why)
            *why = QStringLiteral("it is longer than %1 characters").arg(numtext::formatInt(MaxXmlLength));
        return false;
    }
    TRichViewXML reader(Pictures());
    SetUpReader(reader, m_editor);
    try {
        reader.LoadFromBytes(text.toUtf8());
    } catch (const std::exception& e) {
        if (why)
            *why = exceptionText(e);
        m_editor->format();
        FitHeight();
        return false;
    }
    m_editor->format();
    FitHeight();
    return true;
}

bool TTDXEssayControl::SetXML(const QString& text, QString* why)
{
    m_editor->clearAll();
    return LoadXML(text, why);
}

void TTDXEssayControl::edited()
{
    if (TTDXProblem* problem = m_essay ? m_essay->Problem() : nullptr)
        problem->InputChanged();
    FitHeight();
}

void TTDXEssayControl::FitHeight()
{
    if (m_fitting)
        return;
    const QScopedValueRollback guard(m_fitting, true);
    TTDXProblem* problem = m_essay ? m_essay->Problem() : nullptr;
    if (!m_editor->isFormatted())
        m_editor->format();
    int h = m_editor->documentHeight() + 10;
    if (m_editor->needsHScroll())
        h += 20;
    const int client = m_editor->height();
    if (h == client || (MinHeight >= h && MinHeight >= client))
        return;
    resize(width(), std::max(MinHeight, h + 2));
    if (TCustomRichView* view = TTDXNamedObject::FindRichView(parentWidget())) {
        view->format();
        if (problem && !problem->Printing) {
            problem->UpdateLayout();
            problem->PlaceArrowMarker();
        }
    }
}

QList<int> TTDXEssayControl::printLineBreaks() const
{
    QList<int> breaks;
    const RVDocLayout* layout = m_editor->isFormatted() ? m_editor->layout() : nullptr;
    if (!layout)
        return breaks;
    // The top of each line after the first, as the box shows it (the editor inside its border,
    // scrolled to where it stands).
    const int top = m_editor->viewport()->mapTo(this, QPoint(0, 0)).y() + m_editor->settings().topMargin - m_editor->vScrollPos();
    for (std::size_t i = 1; i < layout->lines.size(); ++i)
        breaks.append(top + layout->lines[i].top);
    return breaks;
}

void TTDXEssayControl::printDraw(QPainter* painter, QRect part)
{
    if (!painter)
        return;
    QPainter& p = *painter;
    p.save();
    p.setClipRect(part, Qt::IntersectClip);
    p.fillRect(part, Qt::white);
    // The border as the screen paints it: the outermost pixel all round, a pixel wide.
    const QColor border = m_borderColor;
    p.fillRect(QRect(0, 0, width(), 1), border);
    p.fillRect(QRect(0, height() - 1, width(), 1), border);
    p.fillRect(QRect(0, 0, 1, height()), border);
    p.fillRect(QRect(width() - 1, 0, 1, height()), border);
    // The editor's text where the box shows it, scrolled as it stands.
    const QPoint at = m_editor->viewport()->mapTo(this, QPoint(0, 0));
    const QPoint scroll(m_editor->hScrollPos(), m_editor->vScrollPos());
    const QRect inside = part.intersected(QRect(at, m_editor->viewport()->size()));
    if (!inside.isEmpty()) {
        p.setClipRect(inside, Qt::IntersectClip);
        m_editor->paintDocument(p, at - scroll, inside.translated(scroll - at), true);
    }
    p.restore();
}

// ================================================================ TTDXEssay

TTDXEssay::TTDXEssay(TTDXObjectHolder* owner) : TTDXInputObject(owner)
{
    ElementName = QStringLiteral("essay");
}

TTDXEssay::~TTDXEssay() = default;

TTDXMessage* TTDXEssay::SampleAnswer()
{
    if (!m_sample)
        m_sample = NewMessage();
    return m_sample.get();
}

void TTDXEssay::SetProblem(TTDXProblem* problem)
{
    TTDXInputObject::SetProblem(problem);
    if (m_sample)
        m_sample->SetProblem(problem);
}

void TTDXEssay::ReadXML(const TDomElement& element)
{
    TTDXInputObject::ReadXML(element);
    for (const auto& childPtr : element.children())
        if (childPtr->isElement() && childPtr->name() == u"sampleanswermsg") {
            SampleAnswer()->ClearSteps();
            SampleAnswer()->ReadXML(*childPtr);
        }
}

void TTDXEssay::WriteXML(TDomElement& element)
{
    TTDXInputObject::WriteXML(element);
    if (m_sample && m_sample->StepCount() > 0)
        m_sample->WriteXML(*element.appendElement(QStringLiteral("sampleanswermsg")));
}

void TTDXEssay::RenameElement(const QString& oldName, const QString& newName)
{
    if (m_sample)
        m_sample->RenameStep(oldName, newName);
}

void TTDXEssay::GetResponse(Value& value)
{
    value = Value::fromText(Response);
}

void TTDXEssay::GetOutput(Value& value)
{
    QString text;
    if (HasSampleAnswer()) {
        TCustomRichView scratch;
        m_sample->RenderSteps(&scratch);
        text = scratch.RVData().plainText();
    }
    value = Value::fromText(text);
}

void TTDXEssay::ShowSampleAnswer()
{
    TTDXProblem* problem = Problem();
    if (!HasSampleAnswer()) {
        ui::UiService::current().messageBox(QStringLiteral("Sample answer is not provided for essay ") + Name(),
                                            QString(), ui::MessageType::Information, ui::MessageButtons::Ok,
                                            problem ? problem->DisplayPanel() : nullptr);
        return;
    }
    if (!problem)
        return;
    problem->ClosePopup();
    TTDXPopupSwitches switches;
    switches.ThirdPicture = true;
    TTDXPopupService& service = TTDXPopupService::current();
    QDialog* form = service.CreateMessagePopup(problem->DisplayPanel(), *m_sample, switches);
    problem->SetOpenPopup(form);
    service.ShowPopup(form, false);
}

QWidget* TTDXEssay::CreateControl(TCustomRichView* richView, const QStringList&, const QString& propName)
{
    if (Problem())
        Problem()->AddPossiblePoints(GetPoints());
    auto* box = new TTDXEssayControl(this);
    if (richView)
        box->Editor()->setStyle(richView->style());
    box->PropertyName = propName;
    if (!ascii::equal(propName, u"output"))
        m_box = box;
    return box;
}

void TTDXEssay::PlaceControl(TCustomRichView*, TRVControlItemInfo& item)
{
    item.percentWidth = 100;
    auto* box = qobject_cast<TTDXEssayControl*>(item.control());
    if (!box)
        return;
    TTDXProblem* problem = Problem();
    if (ascii::equal(box->PropertyName, u"output")) {
        box->Editor()->clearAll();
        if (m_sample)
            m_sample->RenderSteps(box->Editor());
        if (!(problem && problem->Printing))
            box->FitHeight();
        box->SetReadOnly(true);
        return;
    }
    if (!Response.isEmpty() && box->IsEmpty())
        showSavedAnswer(*box);
    box->SetReadOnly(answerBoxReadOnly());
}

void TTDXEssay::showSavedAnswer(TTDXEssayControl& box)
{
    QString why;
    const bool read = box.SetXML(Response, &why);
    m_savedAnswer = Response;
    m_savedAnswerShown = box.GetXML();
    if (!read && Response != m_unreadAnswer) {
        m_unreadAnswer = Response;
        if (TTDXProblem* problem = Problem())
            problem->LogBoundReached(
                QStringLiteral("The saved answer of <%1> is not shown (%2); it is kept as it was saved.").arg(Name(), why));
    }
}

QString TTDXEssay::answerIn(TTDXEssayControl& box) const
{
    QString xml = box.GetXML();
    // What the box shows of a saved answer it could not show whole (pictures past the budget,
    // tables nested too deeply, a text that does not read) is not the answer.
    if (!m_savedAnswer.isEmpty() && Response == m_savedAnswer && xml == m_savedAnswerShown)
        return Response;
    return xml;
}

bool TTDXEssay::answerBoxReadOnly() const
{
    const TTDXProblem* problem = Problem();
    return Finished || (problem && problem->ReviewMode);
}

// The sample-answer display is never the student's answer: checking and storing look at the
// answer box only.
TTDXEssayControl* TTDXEssay::answerBox(TTDXControlInfo& info) const
{
    auto* box = qobject_cast<TTDXEssayControl*>(info.Control.data());
    return box && !ascii::equal(box->PropertyName, u"output") ? box : nullptr;
}

bool TTDXEssay::IsInputControl(TTDXControlInfo& info)
{
    return answerBox(info) != nullptr;
}

QWidget* TTDXEssay::GetFocusControl(TTDXControlInfo& info)
{
    if (TTDXEssayControl* box = answerBox(info)) {
        // An equation being written in the text has the keyboard for the essay: the essay
        // counts as focused then too.
        if (TTDXEqEditor* equation = box->ActiveEditor(); equation && equation->hasFocus())
            return equation;
        return box->Editor();
    }
    return TTDXInputObject::GetFocusControl(info);
}

void TTDXEssay::GetHintOffset(QWidget* control, int& offset, bool& found)
{
    // The arrow points at the middle of the essay box, whichever of its parts has the keyboard.
    QWidget* w = control;
    while (w && !qobject_cast<TTDXEssayControl*>(w))
        w = w->parentWidget();
    if (!w || !control) {
        TTDXInputObject::GetHintOffset(control, offset, found);
        return;
    }
    offset = control->mapFrom(w, QPoint(0, w->height() / 2)).y();
    found = true;
}

bool TTDXEssay::IsEmpty(TTDXControlInfo& info)
{
    TTDXEssayControl* box = answerBox(info);
    return !box || box->IsEmpty();
}

TTDXCheckStatus TTDXEssay::CheckAnswer(TTDXControlInfo& info)
{
    TTDXInputObject::CheckAnswer(info);
    TTDXEssayControl* box = answerBox(info);
    if (!box)
        return csNoAnswer;
    // In review mode the stored answer stays what it was.
    if (!Problem() || Problem()->CanStoreResponse())
        Response = answerIn(*box);
    return box->IsEmpty() ? csNoAnswer : csUngraded;
}

void TTDXEssay::StoreResponse(TTDXControlInfo& info)
{
    TTDXEssayControl* box = answerBox(info);
    if (box && Problem() && Problem()->CanStoreResponse())
        Response = answerIn(*box);
    Checked = true;
}

void TTDXEssay::ClearAnswer(TTDXControlInfo& info)
{
    TTDXInputObject::ClearAnswer(info);
    if (TTDXEssayControl* box = answerBox(info)) {
        box->Editor()->clearAll();
        box->Editor()->format();
        box->SetReadOnly(answerBoxReadOnly());
    }
}

void TTDXEssay::FinishControl(TTDXControlInfo& info)
{
    TTDXInputObject::FinishControl(info);
    TTDXEssayControl* box = answerBox(info);
    if (!box)
        return;
    // The keyboard leaves a box that no longer takes text (for the problem's panel, as a done
    // answer field gives it).
    const bool hadKeys = box->isAncestorOf(QApplication::focusWidget());
    box->SetReadOnly(true);
    TTDXProblem* problem = Problem();
    if (hadKeys && problem && problem->DisplayPanel())
        problem->DisplayPanel()->setFocus(Qt::OtherFocusReason);
}

void TTDXEssay::ResetControl(TTDXControlInfo& info)
{
    TTDXInputObject::ResetControl(info);
    if (TTDXEssayControl* box = answerBox(info))
        box->SetReadOnly(answerBoxReadOnly());
}

std::unique_ptr<TDomElement> TTDXEssay::WriteReviewData(TDomElement&)
{
    auto data = xml::XmlNode::createElement(QStringLiteral("data"));
    if (Response.isEmpty())
        return data;
    xml::XmlParser parser;
    std::unique_ptr<xml::XmlDocument> doc = parser.parse(Response.toUtf8());
    if (!doc || !doc->documentElement())
        throw Exception(QStringLiteral("The answer of essay %1 is not rich text.").arg(Name()));
    data->appendChild(doc->documentElement()->clone());
    return data;
}

void TTDXEssay::ReadReviewData(const TDomElement& element)
{
    if (const xml::XmlNode* rvxml = element.firstChildElementIgnoreCase(u"rvxml"))
        Response = rvxml->toXml();
}

bool TTDXEssayControl::event(QEvent* e)
{
    return deliverGuarded(*this, *e, [&] { return QFrame::event(e); });
}

} // namespace rir
