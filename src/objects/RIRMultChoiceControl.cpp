/*
 * Builds the widgets that show a multiple choice: a choice panel (TTDXMCControl) with one answer
 * panel per display position, each holding a glyph button drawn by mcglyph::DrawCell and a rich
 * view of the answer's text, plus a tooltip window that shows the student's answer. The choice
 * panel keeps the keyboard for all answers and tracks a key position and a selected position; in
 * multi-answer mode it uses each panel's Checked flag instead. Every pick is reported through
 * OnSelectionChange. LayoutPanels places the panels in rows of Columns, sizing each row from its
 * panels' HeightForWidth, and each answer panel then splits into glyph and text parts and sets its
 * button on the first line's baseline. After finishing, ShowMarks swaps the button faces for
 * right, wrong and missed marks, and hovering over a wrongly answered choice shows
 * TfrmMultChoiceHint until a 100 ms timer finds the mouse gone.
 */
#include "objects/RIRMultChoiceControl.h"
#include "platform/LogCaught.h"

#include "objects/RIRAnswerControls.h"
#include "objects/RIRMultChoice.h"
#include "platform/richview/CustomRVData.h"
#include "platform/richview/RVControlItemInfo.h"
#include "platform/richview/RVLayout.h"
#include "platform/richview/RVStyle.h"
#include "problem/RIRProblem.h"
#include "problem/RVControlIterator.h"

#include <QApplication>
#include <QCursor>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QRegion>
#include <QScreen>
#include <QScrollBar>
#include <algorithm>

namespace rir {

namespace {

// GlyphPanelWidth is the least width of the glyph column. GlyphPanelHeight is the height of the
// glyph strip when the glyph stands above the text. ButtonHeight is the least button height.
// CaptionOffset is the x at which a caption starts, to the right of the drawn glyph.
constexpr int GlyphPanelWidth = 30;
constexpr int GlyphPanelHeight = 18;
constexpr int ButtonHeight = 15;
constexpr int CaptionOffset = 15;

// The layout of a view's items at a text width.
std::unique_ptr<RVDocLayout> layoutAt(TCustomRichView* view, int textWidth)
{
    // The width is clamped to 1, so a panel narrower than its margins still gets a layout rather
    // than a zero or negative width.
    RVLayoutEngine engine(*view->style());
    return engine.layout(view->RVData(), std::max(1, textWidth));
}

void setupView(TCustomRichView* view)
{
    // Scroll bars are turned off both on the widget and in the rich view's own settings, so the
    // view never scrolls and never gives up width to a bar; the panels size it to fit its content
    // instead.
    view->setFrameShape(QFrame::NoFrame);
    view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view->settings().hScrollBarVisible = false;
    view->settings().vScrollBarVisible = false;
}

// Whether a control item of the view has a width in per cent.
class TMyIterator : public TRVControlIterator {
public:
    bool Found = false;
    // Items that are not controls are skipped, and the walk stops at the first control with a
    // positive percentWidth, so Found means at least one such control exists.
    void VisitControl(TCustomRVItemInfo& item) override
    {
        if (auto* control = item.asControl(); control && control->percentWidth > 0) {
            Found = true;
            Stop();
        }
    }
};

} // namespace

// ---------------------------------------------------------------- glyph cells

void mcglyph::DrawCell(QPainter& p, const QPoint& topLeft, int cell)
{
    // save and restore keep the translation, pens and brushes from leaking into the caller's
    // painter. A cell at or above CheckUp draws a square box; a cell below it draws a circle.
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(topLeft);
    const QColor green(0, 150, 60), red(200, 30, 30), frame(90, 90, 90), grey(170, 170, 170);
    // This relies on the enum order: every check face is numbered at or above CheckUp, and every
    // radio face below it.
    const bool check = cell >= CheckUp;
    const bool disabled = cell == RadioDisabled || cell == CheckDisabled;
    const QRectF box(1.5, 1.5, 12, 12);
    // A disabled cell gets a grey frame on a grey fill, and a missed cell gets a green frame, so a
    // correct answer the student skipped still stands out when no mark is drawn inside.
    p.setPen(QPen(disabled ? grey : cell == RadioMissed || cell == CheckMissed ? green : frame, 1.2));
    p.setBrush(disabled ? QColor(235, 235, 235) : QColor(Qt::white));
    if (check)
        p.drawRect(box);
    else
        p.drawEllipse(box);
    QColor mark;
    switch (cell) {
    case RadioDown: case CheckDown: mark = Qt::black; break;
    case RadioRight: case CheckRight: mark = green; break;
    case RadioWrong: case CheckWrong: mark = red; break;
    case RadioMissed: case CheckMissed: mark = QColor(120, 200, 140); break;
    default: break;
    }
    // Up and Disabled faces fall to the default case and leave mark invalid, so only the empty box
    // is drawn for them. A wrong check gets a cross, every other check a tick, and every radio
    // mark a filled dot.
    if (mark.isValid()) {
        if (check) {
            p.setPen(QPen(mark, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            p.setBrush(Qt::NoBrush);
            if (cell == CheckWrong) {
                p.drawLine(QPointF(4.5, 4.5), QPointF(10.5, 10.5));
                p.drawLine(QPointF(10.5, 4.5), QPointF(4.5, 10.5));
            } else {
                p.drawPolyline(QPolygonF({QPointF(4, 7.5), QPointF(6.5, 10.5), QPointF(11, 4)}));
            }
        } else {
            p.setPen(Qt::NoPen);
            p.setBrush(mark);
            p.drawEllipse(QRectF(4.5, 4.5, 6, 6));
        }
    }
    p.restore();
}

// ---------------------------------------------------------------- small classes

TMyRichView::TMyRichView(QWidget* parent) : TCustomRichView(parent)
{
    settings().vSmallStep = 1;
}

TTDXMCGlyphButton::TTDXMCGlyphButton(QWidget* parent) : QAbstractButton(parent)
{
    // The button is checkable but not auto-exclusive. TTDXMCControl::ButtonClick makes
    // single-answer mode exclusive itself, which also lets a second click on the picked answer
    // take the pick back.
    setCheckable(true);
    setAutoExclusive(false);
    // The choice panel takes the keyboard for all its answers (see TTDXMCControl).
    setFocusPolicy(Qt::NoFocus);
    // The button has its own small caption font, not the answer text's.
    QFont caption(QStringLiteral("DejaVu Sans"));
    caption.setPixelSize(11);
    setFont(caption);
    CaptionFont = caption;
}

int TTDXMCGlyphButton::CurrentFace() const
{
    // SetGlyphs and ShowMarks choose the four faces. Enabled and disabled states each have an up
    // and a down face, so a finished, disabled button can still show a mark.
    if (isEnabled())
        return isChecked() ? FaceDown : FaceUp;
    return isChecked() ? FaceDisabledDown : FaceDisabled;
}

void TTDXMCGlyphButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // The answer with the keyboard stands on a pale ground in a frame of the highlight colour.
    p.fillRect(rect(), KeyMark ? QColor(218, 229, 250) : QColor(Qt::white));
    // Beside answer text the glyph stands on the caption's baseline, else it is centred.
    const int glyphTop = CaptionBaseline >= 0 ? std::max(0, CaptionBaseline - 13) : (height() - 15) / 2;
    mcglyph::DrawCell(p, QPoint(0, glyphTop), CurrentFace());
    if (text().isEmpty())
        return;
    p.setFont(CaptionFont);
    // The caption turns grey only when the button is disabled and GreyedCaption is set. ShowMarks
    // clears GreyedCaption for right and missed answers, so their captions keep CaptionColor.
    const bool greyed = !isEnabled() && GreyedCaption;
    p.setPen(greyed ? QColor(128, 128, 128) : CaptionColor);
    if (CaptionBaseline >= 0)
        p.drawText(QPoint(CaptionOffset + 1, CaptionBaseline), text());
    else
        p.drawText(QRect(CaptionOffset + 1, 0, width() - CaptionOffset - 1, height()),
                   Qt::AlignLeft | Qt::AlignVCenter, text());
    // The frame is drawn last, so it lies over the fill, the glyph and the caption.
    if (KeyMark) {
        p.setPen(QPen(TTDXMCControl::HighlightColor, 1));
        p.setBrush(Qt::NoBrush);
        p.drawRect(rect().adjusted(0, 0, -1, -1));
    }
}

// ---------------------------------------------------------------- answer panel

TTDXMCAnswerPanel::TTDXMCAnswerPanel(TTDXMCControl* control, int position)
    : QWidget(control), m_control(control), m_position(position)
{
    // The text panel starts at 1000×1000 until Arrange gives it its real size. Both the button and
    // the view's viewport carry a "position" property, which filterEvent reads to move the key
    // mark on a press. A choice that is already finished creates its buttons disabled.
    setAutoFillBackground(true);
    m_glyphPanel = new QWidget(this);
    m_glyphPanel->resize(GlyphPanelWidth, GlyphPanelHeight);
    m_textPanel = new QWidget(this);
    m_textPanel->setAutoFillBackground(true);
    QPalette white = m_textPanel->palette();
    white.setColor(QPalette::Window, Qt::white);
    m_textPanel->setPalette(white);
    setPalette(white);
    m_textPanel->resize(1000, 1000);
    m_button = new TTDXMCGlyphButton(m_glyphPanel);
    m_button->setProperty("position", position);
    connect(m_button, &QAbstractButton::clicked, this,
            guarded("The button of a multiple choice's answer", [this] { m_control->ButtonClick(m_button); }));
    m_view = new TMyRichView(m_textPanel);
    setupView(m_view);
    m_view->setFocusPolicy(Qt::NoFocus);
    m_view->viewport()->setProperty("position", position);
    TTDXMultChoice* choice = control->Choice();
    const bool enabled = !(choice && choice->Finished);
    m_glyphPanel->setEnabled(enabled);
    m_button->setEnabled(enabled);
}

QString TTDXMCAnswerPanel::GetCaption() const
{
    // The caption is the position's short label, such as "A." or "2."; it is empty when no choice
    // is attached or when answers carry no labels.
    TTDXMultChoice* choice = m_control->Choice();
    return choice ? choice->ShortLabel(m_position) : QString();
}

void TTDXMCAnswerPanel::SetGlyphs()
{
    TTDXMultChoice* choice = m_control->Choice();
    const bool multi = choice && choice->MultiAnswers;
    // The down face is the same whether the button is enabled or disabled. This undoes any right,
    // wrong or missed faces that ShowMarks left behind.
    m_button->FaceUp = multi ? mcglyph::CheckUp : mcglyph::RadioUp;
    m_button->FaceDisabled = multi ? mcglyph::CheckDisabled : mcglyph::RadioDisabled;
    m_button->FaceDown = m_button->FaceDisabledDown = multi ? mcglyph::CheckDown : mcglyph::RadioDown;
    m_button->update();
}

QFont TTDXMCAnswerPanel::CaptionFont() const
{
    // The style of the answer's first text, else the first text style.
    const TRVStyle* style = m_view->style();
    if (!style || style->textStyleCount() == 0)
        return m_button->CaptionFont;
    const TCustomRVData& data = m_view->RVData();
    for (int i = 0; i < data.itemCount(); ++i) {
        const int styleNo = data.itemStyle(i);
        if (styleNo >= 0 && styleNo < style->textStyleCount())
            return style->textStyle(styleNo).font();
    }
    return style->textStyle(0).font();
}

int TTDXMCAnswerPanel::GlyphWidth() const
{
    // Worked example: a caption "A." measuring 14 pixels gives max(30, 15 + 4 + 14) = 33. A panel
    // without a caption keeps the fixed 30.
    const QString caption = m_button->text();
    if (caption.isEmpty())
        return GlyphPanelWidth;
    return std::max(GlyphPanelWidth, CaptionOffset + 4 + QFontMetrics(CaptionFont()).horizontalAdvance(caption));
}

void TTDXMCAnswerPanel::Arrange()
{
    TTDXMultChoice* choice = m_control->Choice();
    const bool top = choice && choice->DistposTop;
    // With DistposTop, the glyph is an 18-pixel strip across the top and the text fills the rest
    // below it. Otherwise the glyph is a column GlyphWidth wide at the left and the text fills the
    // rest to the right.
    if (top) {
        m_glyphPanel->setGeometry(0, 0, width(), GlyphPanelHeight);
        m_textPanel->setGeometry(0, GlyphPanelHeight, width(), std::max(0, height() - GlyphPanelHeight));
    } else {
        const int glyph = GlyphWidth();
        m_glyphPanel->setGeometry(0, 0, glyph, height());
        m_textPanel->setGeometry(glyph, 0, std::max(0, width() - glyph), height());
    }
    // Resized is set only when the view's size actually changes; it is never cleared here.
    if (m_view->size() != m_textPanel->size()) {
        Resized = true;
        m_view->setGeometry(0, 0, m_textPanel->width(), m_textPanel->height());
    }
}

int TTDXMCAnswerPanel::HeightForWidth(int width)
{
    TTDXMultChoice* choice = m_control->Choice();
    const bool top = choice && choice->DistposTop;
    // This splits the width as Arrange does. Worked example: a width of 300 beside a 30-pixel
    // glyph leaves a 270-pixel view, and 5-pixel margins on each side leave 260 pixels for text.
    const int viewWidth = top ? width : width - GlyphWidth();
    const RVViewSettings& s = m_view->settings();
    const int textWidth = viewWidth - s.leftMargin - s.rightMargin;
    std::unique_ptr<RVDocLayout> layout = layoutAt(m_view, textWidth);
    // An answer without text is as high as one with an empty line: its button stays inside
    // its row, which the next row does not overlap.
    if (m_view->RVData().itemCount() == 0) {
        TCustomRVData line;
        line.addText(QString(), 0);
        layout = RVLayoutEngine(*m_view->style()).layout(line, std::max(1, textWidth));
    }
    int h = s.topMargin + layout->height + s.bottomMargin;
    // When the layout comes out wider than the text width, as when an item cannot wrap, 20 extra
    // pixels are added. The glyph strip's height is added only in top mode, where it stands above
    // the text.
    if (layout->width > std::max(1, textWidth))
        h += 20;
    if (top)
        h += GlyphPanelHeight;
    return h;
}

void TTDXMCAnswerPanel::PlaceButton()
{
    TTDXMultChoice* choice = m_control->Choice();
    // When centred, the button is placed in the middle of the glyph panel and then moved down 5
    // pixels; otherwise it sits 3 pixels from the top.
    const int top = choice && choice->DistalignCenterLeft ? (m_glyphPanel->height() - ButtonHeight) / 2 + 5 : 3;
    // The label in the answer's font, on the baseline of the answer's first line (the view
    // stands at the top of the panel, its text one top margin down).
    const QFont font = CaptionFont();
    m_button->setFont(font);
    m_button->CaptionFont = font;
    // Worked example: top margin 5 and ascent 12 give a baseline of 17. With the button's top at
    // 3, CaptionBaseline is 14 and the height is max(15, 14 + descent 3) = 17, so the caption's
    // descenders fit inside the button. In centred or top modes CaptionBaseline is -1 and
    // paintEvent centres the glyph and caption.
    const int baseline = m_view->settings().topMargin + QFontMetrics(font).ascent();
    const bool besideText = !(choice && (choice->DistalignCenterLeft || choice->DistposTop));
    const int height = std::max(ButtonHeight, besideText ? baseline - top + QFontMetrics(font).descent() : 0);
    m_button->setGeometry(1, top, m_glyphPanel->width() - 2, height);
    m_button->CaptionBaseline = besideText ? baseline - top : -1;
}

void TTDXMCAnswerPanel::resizeEvent(QResizeEvent*)
{
    // Arrange must run first: PlaceButton reads the glyph panel's height and width, which Arrange
    // sets.
    Arrange();
    PlaceButton();
}

// ---------------------------------------------------------------- choice panel

const QColor TTDXMCControl::HighlightColor = QColor(71, 116, 207);

TTDXMCControl::TTDXMCControl(QWidget* parent, TTDXMultChoice* choice) : QWidget(parent), m_choice(choice)
{
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);
    // Tab and a click give the panel the keyboard; it holds it for all its answers.
    setFocusPolicy(Qt::StrongFocus);
}

TTDXMCControl::~TTDXMCControl()
{
    // The hint window and its timer are deleted here, before the base QWidget's destructor runs.
    releaseHint();
}

TTDXProblem* TTDXMCControl::GetProblem() const
{
    return m_choice ? m_choice->Problem() : nullptr;
}

TTDXMCAnswerPanel* TTDXMCControl::GetPanel(int position) const
{
    // An out-of-range position returns nullptr, and callers test for it; this includes any
    // position when there are no panels.
    if (position < 0 || position >= PanelCount())
        return nullptr;
    return m_panels[size_t(position)];
}

TTDXMCAnswerPanel* TTDXMCControl::AddPanel()
{
    // The new panel's position is the index it is about to take. Event filters on its button and
    // on its view's viewport route their key and mouse presses through filterEvent.
    auto* panel = new TTDXMCAnswerPanel(this, PanelCount());
    panel->Button()->installEventFilter(this);
    panel->View()->viewport()->installEventFilter(this);
    m_panels.push_back(panel);
    panel->show();
    return panel;
}

void TTDXMCControl::SetPanelCount(int count)
{
    // A negative count becomes 0. Extra panels are deleted from the end. Every remaining view is
    // cleared and every position renumbered, so the caller must refill the texts afterwards. The
    // key position is clamped into range, and it becomes 0 when no panels are left.
    count = std::max(0, count);
    while (PanelCount() < count)
        AddPanel();
    while (PanelCount() > count) {
        delete m_panels.back();
        m_panels.pop_back();
    }
    for (int i = 0; i < PanelCount(); ++i) {
        TTDXMCAnswerPanel* panel = m_panels[size_t(i)];
        panel->View()->clear();
        panel->View()->settings().vSmallStep = 1;
        panel->SetPosition(i);
        panel->Button()->setProperty("position", i);
        panel->View()->viewport()->setProperty("position", i);
    }
    m_keyPosition = std::clamp(m_keyPosition, 0, std::max(0, count - 1));
    updateKeyMark();
}

void TTDXMCControl::UpdateGlyphs()
{
    for (TTDXMCAnswerPanel* panel : m_panels)
        panel->SetGlyphs();
}

void TTDXMCControl::ButtonClick(TTDXMCGlyphButton* button)
{
    // QAbstractButton has already toggled the checked state by the time clicked fires. In
    // multi-answer mode that state is copied to the panel's Checked flag. In single-answer mode
    // SelectedPosition becomes this position, or -1 when the click took the pick back, and every
    // other button is unchecked.
    const int position = button->property("position").toInt();
    SetKeyPosition(position);
    TTDXMultChoice* choice = Choice();
    if (choice && choice->MultiAnswers) {
        if (TTDXMCAnswerPanel* panel = GetPanel(position))
            panel->Checked = button->isChecked();
    } else {
        SelectedPosition = button->isChecked() ? position : -1;
        for (TTDXMCAnswerPanel* panel : m_panels)
            if (panel->Button() != button)
                panel->Button()->setChecked(false);
    }
    // The callback runs in both modes, even when no choice is attached.
    if (OnSelectionChange)
        OnSelectionChange(choice, this);
}

void TTDXMCControl::ShowMarks()
{
    TTDXMultChoice* choice = Choice();
    if (!choice)
        return;
    TTDXProblem* problem = GetProblem();
    const bool socratic = problem && problem->ProblemType == rirSocraticEx;
    auto mark = [](TTDXMCGlyphButton* b, int face, bool greyed, bool highlight, bool pressed) {
        if (face >= 0)
            b->FaceDisabledDown = b->FaceDown = face;
        b->GreyedCaption = greyed;
        b->CaptionColor = highlight ? HighlightColor : QColor(Qt::black);
        b->setChecked(pressed);
    };
    for (TTDXMCAnswerPanel* panel : m_panels) {
        // Every answer is disabled first; the faces below then show the outcome on the disabled
        // buttons.
        panel->GlyphPanel()->setEnabled(false);
        panel->Button()->setEnabled(false);
    }
    if (choice->MultiAnswers) {
        for (int p = 0; p < PanelCount(); ++p) {
            TTDXMCAnswer* answer = choice->AnswerAt(p);
            if (!answer)
                continue;
            TTDXMCGlyphButton* b = m_panels[size_t(p)]->Button();
            // d means the answer is correct and e that the student selected it. Correct and
            // selected gives a highlighted tick. Selected but wrong gives a greyed cross. Neither
            // gives a plain disabled box. Correct but missed shows the missed face even while
            // unchecked, except in Socratic problems, where it shows as plain.
            const bool d = answer->Correct(), e = answer->Selected;
            if (d && e) {
                mark(b, mcglyph::CheckRight, false, true, true);
            } else if (e) {
                mark(b, mcglyph::CheckWrong, true, false, true);
            } else if (!d) {
                b->FaceUp = mcglyph::CheckDisabled;
                mark(b, -1, true, false, false);
            } else if (socratic) {
                mark(b, -1, true, false, false);
            } else {
                b->FaceUp = b->FaceDisabled = mcglyph::CheckMissed;
                mark(b, mcglyph::CheckMissed, false, true, false);
            }
            b->update();
        }
        return;
    }
    // CorrectIndex returns 0 when no answer is marked, so c then falls on the first answer's
    // position. Worked example: Order {2,0,1}, correct answer 0 and chosen answer 1 give c = 1 and
    // a = 2. Panel 1 then shows RadioMissed, panel 2 shows RadioWrong, and panel 0 stays plain.
    const int c = choice->DisplayPosition(choice->CorrectIndex());
    const int a = choice->Chosen >= 0 && choice->Chosen < choice->AnswerCount() ? choice->DisplayPosition(choice->Chosen)
                                                                                  : -1;
    for (int p = 0; p < PanelCount(); ++p) {
        TTDXMCGlyphButton* b = m_panels[size_t(p)]->Button();
        if (p == c) {
            if (a == c)
                mark(b, mcglyph::RadioRight, false, true, true);
            else if (!socratic)
                mark(b, mcglyph::RadioMissed, false, true, true);
            else
                mark(b, -1, true, false, false);
        } else if (p == a) {
            mark(b, mcglyph::RadioWrong, true, false, true);
        } else {
            mark(b, -1, true, false, false);
        }
        b->update();
    }
}

void TTDXMCControl::EnableAnswers()
{
    TTDXMultChoice* choice = Choice();
    const bool multi = choice && choice->MultiAnswers;
    // Each button's pick is restored from the stored selection: the panel's Checked flag in
    // multi-answer mode, otherwise whether its position equals SelectedPosition. Faces set by
    // ShowMarks stay in place until UpdateGlyphs runs.
    for (int p = 0; p < PanelCount(); ++p) {
        TTDXMCAnswerPanel* panel = m_panels[size_t(p)];
        panel->GlyphPanel()->setEnabled(true);
        TTDXMCGlyphButton* b = panel->Button();
        b->setEnabled(true);
        b->GreyedCaption = true;
        b->CaptionColor = panel->GlyphPanel()->palette().color(QPalette::WindowText);
        b->setChecked(multi ? panel->Checked : p == SelectedPosition);
        b->update();
    }
    HintText.clear();
}

void TTDXMCControl::ClearSelection()
{
    for (TTDXMCAnswerPanel* panel : m_panels) {
        panel->Button()->setChecked(false);
        panel->Checked = false;
    }
    SelectedPosition = -1;
}

void TTDXMCControl::LayoutPanels(int& width, int& height)
{
    // While Updating is set, width and height are returned unchanged.
    if (Updating)
        return;
    const int columns = std::max(1, Columns);
    const int count = PanelCount();
    // Worked example: width 302, 3 columns and 7 panels give 3 rows and colWidth 100. In a full
    // row the last column takes 302 - 200 - 1 = 101. The last row holds one panel of width 100,
    // because its only column is not the row's last column.
    const int rows = (count + columns - 1) / columns;
    const int colWidth = (width - 1) / columns;
    int y = 1;
    for (int r = 0; r < rows; ++r) {
        // A row is at least 10 pixels high and as high as its tallest panel, so every panel in the
        // row gets the same height. Rows start at y = 1 and are 1 pixel apart.
        int rowHeight = 10;
        const int inRow = std::min(columns, count - r * columns);
        std::vector<int> w(static_cast<size_t>(inRow), 0);
        for (int k = 0; k < inRow; ++k) {
            TTDXMCAnswerPanel* panel = m_panels[size_t(r * columns + k)];
            w[size_t(k)] = k == columns - 1 ? width - colWidth * k - 1 : colWidth;
            rowHeight = std::max(rowHeight, panel->HeightForWidth(w[size_t(k)]));
        }
        for (int k = 0; k < inRow; ++k) {
            TTDXMCAnswerPanel* panel = m_panels[size_t(r * columns + k)];
            panel->setGeometry(colWidth * k, y, std::max(0, w[size_t(k)]), rowHeight);
            panel->Arrange();
            panel->PlaceButton();
        }
        y += rowHeight + 1;
    }
    height = std::max(y, 10);
    // The width passed in is kept. Recording it here lets resizeEvent skip a relayout when only
    // the height changes.
    LastLayoutWidth = width;
}

void TTDXMCControl::AdjustHeight()
{
    if (Updating)
        return;
    int w = width(), h = height();
    LayoutPanels(w, h);
    // The resize below fires resizeEvent, but the width then equals LastLayoutWidth, so the layout
    // does not run a second time.
    if (w != width() || h != height()) {
        resize(w, h);
        // The text around the panel is laid out again for its new height.
        if (TCustomRichView* view = TTDXNamedObject::FindRichView(this))
            view->contentChanged();
    }
}

void TTDXMCControl::resizeEvent(QResizeEvent*)
{
    if (width() != LastLayoutWidth)
        AdjustHeight();
}

void TTDXMCControl::keyPressEvent(QKeyEvent* e)
{
    TTDXProblem* problem = GetProblem();
    // While an answer is being checked, every key is swallowed.
    if (problem && problem->Checking()) {
        e->accept();
        return;
    }
    const int key = e->key();
    if (problem && (key == Qt::Key_Return || key == Qt::Key_Enter)) {
        // A held Enter is one press: its repeats neither check again nor move on.
        if (!e->isAutoRepeat())
            AnswerEnterPressed(problem, this);
        e->accept();
        return;
    }
    // Keys with Control, Alt or Meta go to the base class, so they can still act as shortcuts.
    if (e->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) {
        QWidget::keyPressEvent(e);
        return;
    }
    if (key == Qt::Key_Space || key == Qt::Key_Select) {
        // As a click on the answer's button: picks it, or takes the pick back (a disabled
        // button of a finished choice does nothing).
        if (TTDXMCAnswerPanel* panel = GetPanel(m_keyPosition))
            panel->Button()->click();
        e->accept();
        return;
    }
    if (const int to = keyTarget(key); to >= 0) {
        SetKeyPosition(to);
        e->accept();
        return;
    }
    QWidget::keyPressEvent(e);
}

int TTDXMCControl::keyTarget(int key) const
{
    // Left and Right go one answer back or on in the order shown, Up and Down a row of the
    // columns; Home and End to the first and the last answer.
    const int columns = std::max(1, Columns);
    int to;
    switch (key) {
    case Qt::Key_Left: to = m_keyPosition - 1; break;
    case Qt::Key_Right: to = m_keyPosition + 1; break;
    // Worked example: with 2 columns and 5 panels and the key at 3, Down gives 5, which is out of
    // range, so the key stays at 3; Up gives 1.
    case Qt::Key_Up: to = m_keyPosition - columns; break;
    case Qt::Key_Down: to = m_keyPosition + columns; break;
    case Qt::Key_Home: to = 0; break;
    case Qt::Key_End: to = PanelCount() - 1; break;
    default: return -1;
    }
    // At the edge the keyboard stays where it is.
    return to >= 0 && to < PanelCount() ? to : m_keyPosition;
}

void TTDXMCControl::SetKeyPosition(int position)
{
    // Out-of-range positions are ignored, so with no panels nothing changes.
    if (position < 0 || position >= PanelCount())
        return;
    m_keyPosition = position;
    updateKeyMark();
    // The red arrow points at the answer the keyboard is on, moved there by a key or a click.
    if (TTDXProblem* problem = GetProblem(); problem && !problem->Printing)
        problem->PlaceArrowMarker();
}

void TTDXMCControl::updateKeyMark()
{
    // The mark shows only while the choice panel has focus. Only buttons whose mark changes are
    // repainted.
    const bool shown = hasFocus();
    for (TTDXMCAnswerPanel* panel : m_panels) {
        TTDXMCGlyphButton* b = panel->Button();
        const bool mark = shown && panel->Position() == m_keyPosition;
        if (b->KeyMark != mark) {
            b->KeyMark = mark;
            b->update();
        }
    }
}

void TTDXMCControl::focusInEvent(QFocusEvent* e)
{
    QWidget::focusInEvent(e);
    // Coming from another box, the keyboard starts on the answer picked, if one is.
    const Qt::FocusReason reason = e->reason();
    TTDXMultChoice* choice = Choice();
    // Mouse focus is left out, so the key position stays wherever a press put it. The min keeps
    // the position in range if panels were removed.
    if ((reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason || reason == Qt::OtherFocusReason)
        && !(choice && choice->MultiAnswers) && SelectedPosition >= 0)
        m_keyPosition = std::min(SelectedPosition, std::max(0, PanelCount() - 1));
    updateKeyMark();
}

void TTDXMCControl::focusOutEvent(QFocusEvent* e)
{
    QWidget::focusOutEvent(e);
    updateKeyMark();
}

QVariant TTDXMCControl::inputMethodQuery(Qt::InputMethodQuery query) const
{
    // Input-method popups are placed at the answer under the keyboard rather than at the whole
    // panel.
    if (query == Qt::ImCursorRectangle)
        if (TTDXMCAnswerPanel* panel = GetPanel(m_keyPosition))
            return panel->geometry();
    return QWidget::inputMethodQuery(query);
}

// Every event of the choices, and each its filter sees on an answer, is a door into the
// problem (a choice changes the answer; Enter checks it): what it starts ends here.
bool TTDXMCControl::event(QEvent* e)
{
    return deliverGuarded(*this, *e, [&] { return choicesEvent(e); });
}

bool TTDXMCControl::eventFilter(QObject* watched, QEvent* e)
{
    return deliverGuarded(*this, *e, [&] { return filterEvent(watched, e); });
}

bool TTDXMCControl::choicesEvent(QEvent* e)
{
    // Enter belongs to the panel (it checks the answer), not to a default button.
    if (e->type() == QEvent::ShortcutOverride) {
        // Accepting ShortcutOverride makes Qt deliver Enter as a key press to this widget, where
        // keyPressEvent handles it, instead of firing a shortcut.
        auto* k = static_cast<QKeyEvent*>(e);
        if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) {
            e->accept();
            return true;
        }
    }
    return QWidget::event(e);
}

bool TTDXMCControl::filterEvent(QObject* watched, QEvent* e)
{
    // A button's own keys (Space) wait while an answer is being checked, like the panel's.
    if (e->type() == QEvent::KeyPress) {
        TTDXProblem* problem = GetProblem();
        // Returning true drops the key press before the button sees it.
        if (problem && problem->Checking())
            return true;
    }
    // A press on an answer (its button or its text) brings the keyboard's mark there.
    if (e->type() == QEvent::MouseButtonPress && watched->property("position").isValid())
        SetKeyPosition(watched->property("position").toInt());
    // Mouse presses are never consumed, so the button still receives the press and the click that
    // follows.
    return QWidget::eventFilter(watched, e);
}

void TTDXMCControl::enterEvent(QEnterEvent* e)
{
    QWidget::enterEvent(e);
    ShowResponseHint();
}

QPoint TTDXMCControl::HintPosition(const QPoint& below, const QSize& hint, int controlHeight, const QRect& screen)
{
    QPoint pos = below;
    // Worked example: the point lies 5 pixels under a 30-pixel control at y 700, and a 100-pixel
    // hint would end past a screen bottom of 767. The hint moves to 700 - 100 - 30 - 5 = 565, so
    // it ends exactly at the control's top. A hint too wide for the screen is shifted left to end
    // at the screen's right edge.
    if (pos.y() + hint.height() > screen.bottom() + 1)
        pos.ry() -= hint.height() + controlHeight + 5;
    if (pos.x() + hint.width() > screen.right() + 1)
        pos.rx() = screen.right() + 1 - hint.width();
    return pos;
}

void TTDXMCControl::ShowResponseHint()
{
    TTDXMultChoice* choice = Choice();
    TTDXProblem* problem = GetProblem();
    // The hint shows only for a finished, wrong answer outside Socratic problems, and only once
    // while it is visible.
    if (!choice || (problem && problem->ProblemType == rirSocraticEx))
        return;
    if (!choice->Finished || choice->Correct)
        return;
    if (m_hintWindow && m_hintWindow->isVisible())
        return;
    if (!m_hintWindow) {
        // The hint's width limit comes from the first answer's text view, or from the whole panel
        // when there are no answers.
        const int width = PanelCount() > 0 ? GetPanel(0)->View()->width() : this->width();
        m_hintWindow = new TfrmMultChoiceHint(this, width, choice);
    }
    QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen();
    // With no screen found, an 800×800 area is used for placement.
    const QRect area = s ? s->geometry() : QRect(0, 0, 800, 800);
    m_hintWindow->move(HintPosition(mapToGlobal(QPoint(5, height() + 5)), m_hintWindow->size(), height(), area));
    m_hintWindow->show();
    if (!m_hintTimer) {
        m_hintTimer = new QTimer(this);
        m_hintTimer->setInterval(100);
        connect(m_hintTimer, &QTimer::timeout, this, &TTDXMCControl::HintTick);
    }
    // The timer is created once and restarted each time the hint is shown.
    m_hintTimer->start();
}

void TTDXMCControl::HintTick()
{
    // WidgetUnderMouse, when set, replaces the cursor lookup. The hint stays up while the mouse is
    // over the choice panel or any widget inside it.
    QWidget* under = WidgetUnderMouse ? WidgetUnderMouse() : QApplication::widgetAt(QCursor::pos());
    if (under && (under == this || isAncestorOf(under)))
        return;
    if (m_hintWindow)
        m_hintWindow->hide();
    // Window and timer go once this tick has returned.
    if (m_hintTimer) {
        m_hintTimer->stop();
        m_hintTimer->deleteLater();
    }
    if (m_hintWindow)
        m_hintWindow->deleteLater();
}

void TTDXMCControl::releaseHint()
{
    delete m_hintWindow.data();
    delete m_hintTimer.data();
}

// ---------------------------------------------------------------- rich-view panel

TTDXRichViewPanel::TTDXRichViewPanel(QWidget* parent, TTDXProblem* problem)
    : QFrame(parent), m_problem(problem),
      m_sheet(std::make_unique<TRVStyle>(problem && problem->StyleSheet() ? *problem->StyleSheet()
                                                                          : TTDXProblem::DefaultStyleSheet()))
{
    setFrameShape(QFrame::NoFrame);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);
    m_view = new TMyRichView(this);
    setupView(m_view);
    m_view->setStyle(m_sheet.get());
    m_view->setFocusPolicy(Qt::NoFocus);
}

void TTDXRichViewPanel::SetXML(const QString& text)
{
    m_view->clear();
    m_xml = text;
    if (m_problem) {
        try {
            // If the XML cannot be converted, the view is left empty and is still formatted and
            // fitted.
            m_problem->XMLToRichView(m_view, text);
        } catch (const Exception&) {
            m_view->clear();
        }
    }
    m_view->format();
    FitContent();
}

void TTDXRichViewPanel::SetWrap(bool on)
{
    m_wrap = on;
    FitContent();
}

void TTDXRichViewPanel::SetAutoSize(bool on)
{
    m_autoSize = on;
    FitContent();
}

int TTDXRichViewPanel::ContentWidth()
{
    RVLayoutEngine engine(*m_sheet);
    int minWidth = 0, maxWidth = 0;
    // measure reports the least and the natural width of the content. The larger one is used, plus
    // both margins and 8 spare pixels.
    engine.measure(m_view->RVData(), 0, minWidth, maxWidth);
    const RVViewSettings& s = m_view->settings();
    return s.leftMargin + std::max(minWidth, maxWidth) + s.rightMargin + 8;
}

int TTDXRichViewPanel::ContentHeight()
{
    const RVViewSettings& s = m_view->settings();
    // The content is laid out at the panel's current width, so the height depends on the width
    // already being set.
    std::unique_ptr<RVDocLayout> layout = layoutAt(m_view, width() - s.leftMargin - s.rightMargin);
    return s.topMargin + layout->height + s.bottomMargin;
}

bool TTDXRichViewPanel::HasPercentWidthControl()
{
    TMyIterator it;
    it.Execute(m_view);
    return it.Found;
}

void TTDXRichViewPanel::FitContent()
{
    if (!m_autoSize)
        return;
    // p.noWrap == m_wrap means the paragraph still holds the opposite of its target !m_wrap. The
    // sheet is told of a change only when at least one paragraph actually flipped.
    bool changed = false;
    for (RVParaStyle& p : m_sheet->paraStyles) {
        changed = changed || p.noWrap == m_wrap;
        p.noWrap = !m_wrap;
    }
    if (changed)
        m_sheet->changed();
    // When wrapping, the current width is kept; otherwise the natural content width is used. The
    // width is set first so that ContentHeight lays out at the new width, and the height is set
    // second.
    int w = width();
    if (!m_wrap)
        w = ContentWidth();
    resize(w, height());
    resize(w, ContentHeight());
}

void TTDXRichViewPanel::resizeEvent(QResizeEvent* e)
{
    m_view->setGeometry(rect());
    // Wrapped text given a new width: the height follows it.
    if (m_autoSize && m_wrap && !m_fitting && e->size().width() != e->oldSize().width()) {
        const int h = ContentHeight();
        if (h != height()) {
            m_fitting = true;
            resize(width(), h);
            m_fitting = false;
        }
    }
}

// ---------------------------------------------------------------- hint window

const QColor TfrmMultChoiceHint::BackColor = QColor(255, 255, 187);

TfrmMultChoiceHint::TfrmMultChoiceHint(QWidget* owner, int width, TTDXMultChoice* choice)
    : QWidget(owner, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus),
      m_choice(choice), m_maxWidth(width + 36)
{
    // The window never takes activation, focus or mouse events, so clicks pass through it to
    // whatever lies beneath. The width limit is the answer view's width plus 36.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, BackColor);
    setPalette(pal);
    QFont font(QStringLiteral("Times New Roman"));
    font.setPixelSize(13);
    setFont(font);
    setMinimumWidth(100);
    resize(115, 29);
    m_lblStatic = new QLabel(QStringLiteral("You answered:"), this);
    m_lblStatic->setGeometry(7, 4, 79, 15);
    m_lblStatic->setAttribute(Qt::WA_TranslucentBackground);
    m_cornerSize = 5;
    m_panel = new TTDXRichViewPanel(this, choice ? choice->Problem() : nullptr);
    m_panel->setPalette(pal);
    m_panel->View()->setPalette(pal);
    m_panel->View()->settings().backColor = TColor(0x00BBFFFF);
    UpdateContent();
}

void TfrmMultChoiceHint::UpdateContent()
{
    if (!m_choice)
        return;
    // Auto-size stays off while the wrap and the XML are set, so the content is fitted once,
    // unwrapped, when auto-size comes back on.
    m_panel->SetAutoSize(false);
    m_panel->SetWrap(false);
    m_panel->SetXML(m_choice->BuildResponseSummary());
    m_panel->SetAutoSize(true);
    // Worked example: a 300-pixel answer view gives a limit of 336. Content 400 pixels wide is
    // then wrapped at 336. Content holding a per-cent-width control is also wrapped, since such a
    // control has no natural width.
    if (m_maxWidth < m_panel->width() || m_panel->HasPercentWidthControl()) {
        m_panel->SetAutoSize(false);
        m_panel->SetWrap(true);
        m_panel->resize(m_maxWidth, m_panel->height());
        m_panel->SetAutoSize(true);
    }
    // The panel stands 5 pixels from the left and reaches 2 pixels up into the label's box. The
    // window ends 2 pixels below the panel, is 9 pixels wider than it, and is never narrower than
    // 100.
    m_panel->move(5, m_lblStatic->geometry().bottom() + 1 - 2);
    const int h = m_panel->geometry().bottom() + 1 + 2;
    const int w = std::max(minimumWidth(), m_panel->width() + 9);
    resize(w, h);
    QPainterPath path;
    // The mask cuts the window to a rounded shape with corner radius (5 - 2) / 2 = 1.5. The
    // painted outline in paintEvent uses a radius of 2.5.
    path.addRoundedRect(QRectF(0, 0, w + 1, h + 1), (m_cornerSize - 2) / 2.0, (m_cornerSize - 2) / 2.0);
    setMask(QRegion(path.toFillPolygon().toPolygon()));
    update();
}

void TfrmMultChoiceHint::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::black);
    p.setBrush(BackColor);
    const qreal r = m_cornerSize / 2.0;
    p.drawRoundedRect(QRectF(0.5, 0.5, width() - 1, height() - 1), r, r);
}

} // namespace rir
