/*
 * Draws an accounting table as a grid of self-painted cells and edits its input cells in place.
 * TTDXAccountingGrid reads layout, colours and cell contents from a TTDXAccountingTable set with
 * SetTable, and lets the editor show only on input cells. TTDXAccountingInPlaceEdit is a
 * right-aligned field for amounts, or a read-only pick list for account cells that opens on a
 * click, a printable key, F4 or Alt+arrow. Text moves between editor and cell through GetEditText
 * and SetEditText; hyphens appear as DisplayDash on screen and are turned back when stored.
 * printNarrowTo narrows the columns for paper and sets a wrap flag that both row heights and
 * drawCell follow.
 */
#include "objects/RIRAccountingGrid.h"

#include "objects/RIRAccountingTable.h"
#include "platform/ui/UiService.h"
#include "problem/RIRObjectManager.h"
#include "problem/RIRProblem.h"
#include "utils/KvStrUtils.h"

#include <QFile>
#include <QFileDialog>
#include <QFocusEvent>
#include <QFontMetrics>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>
#include <cmath>

namespace rir {

QString ToDisplayDashes(QString text)
{
    // The argument is taken by value, so the caller's string is left unchanged. Every '-' becomes
    // DisplayDash.
    return text.replace(u'-', DisplayDash);
}

QString FromDisplayDashes(QString text)
{
    // The reverse mapping, so a DisplayDash in the text, whatever its origin, comes back as '-'.
    return text.replace(DisplayDash, u'-');
}

namespace {

constexpr TColor WrongMarkColor = 0x2423BF; // RGB(191, 35, 36)

QColor qc(TColor c) { return color::toQColor(c); }

} // namespace

// ---------------------------------------------------------------- the editor

TTDXAccountingInPlaceEdit::TTDXAccountingInPlaceEdit(TKvCustomGrid* grid) : TKvInplaceEditList(grid)
{
    // The edit draws no frame of its own; paintEvent draws a rectangle in FrameColor instead.
    setFrame(false);
    setTextMargins(1, 1, 1, 1);
}

void TTDXAccountingInPlaceEdit::SetAlignment(int value)
{
    // 1 aligns right and 2 centres; any other value aligns left. All three are vertically centred,
    // and an unchanged value returns early.
    if (value == m_alignment)
        return;
    m_alignment = value;
    setAlignment(value == 1 ? Qt::AlignRight | Qt::AlignVCenter
                            : value == 2 ? Qt::AlignHCenter | Qt::AlignVCenter : Qt::AlignLeft | Qt::AlignVCenter);
}

void TTDXAccountingInPlaceEdit::KeyPress(QChar& Key)
{
    // A typed hyphen becomes DisplayDash before the base handles it, so the editor's text matches
    // what GetEditText supplies; SetEditText turns it back.
    if (Key == u'-')
        Key = DisplayDash;
    TKvInplaceEditList::KeyPress(Key);
}

void TTDXAccountingInPlaceEdit::DoDropDownKeys(int& Key, TShiftState Shift)
{
    // Unlike the base, this also handles keypad Enter. When the list is closed, these keys are
    // left untouched for the grid.
    if ((Key == Qt::Key_Return || Key == Qt::Key_Enter || Key == Qt::Key_Escape) && !(Shift & Qt::AltModifier)) {
        if (ListVisible()) {
            CloseUp(Key != Qt::Key_Escape);
            Key = 0;
        }
        return;
    }
    // The list opens on a key meant for it, showing the cell's account: F4, or Alt with Down
    // or Up (which close it again, picking). The arrow keys alone move between the cells.
    if (Key == Qt::Key_F4 && EditStyle() == TEditStyle::esPickList && !(Shift & (Qt::AltModifier | Qt::ControlModifier))) {
        if (ListVisible())
            CloseUp(true);
        else
            DropDown();
        Key = 0;
        return;
    }
    TKvInplaceEditList::DoDropDownKeys(Key, Shift);
}

void TTDXAccountingInPlaceEdit::ProcessKey(QKeyEvent* e)
{
    if (EditStyle() == TEditStyle::esPickList && !ListVisible()
        && !(e->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))) {
        const QChar typed = TKvCustomGrid::TypedChar(e);
        // Space (0x20), DEL and control characters do not open the list.
        if (!typed.isNull() && typed.unicode() > 0x20 && typed.unicode() != 0x7F) {
            DropDown();
            // A search begins with the list.
            PickList()->SearchText.clear();
        }
    }
    // With the list open the key goes to it: a letter looks for the first account it begins.
    TKvInplaceEditList::ProcessKey(e);
}

void TTDXAccountingInPlaceEdit::DblClick()
{
    // Double-clicking an account cell neither cycles its items nor runs the base handling.
    if (EditStyle() == TEditStyle::esPickList)
        return;
    TKvInplaceEditList::DblClick();
}

void TTDXAccountingInPlaceEdit::mousePressEvent(QMouseEvent* e)
{
    if (e->button() == Qt::LeftButton && EditStyle() == TEditStyle::esPickList
        && !ButtonRect().contains(e->position().toPoint())) {
        if (ListVisible())
            CloseUp(false);
        else
            DropDown();
        e->accept();
        return;
    }
    TKvInplaceEditList::mousePressEvent(e);
}

void TTDXAccountingInPlaceEdit::paintEvent(QPaintEvent* e)
{
    // The frame is drawn last, over the edge of the base's drawing.
    TKvInplaceEditList::paintEvent(e);
    QPainter p(this);
    p.setPen(qc(FrameColor));
    p.setBrush(Qt::NoBrush);
    p.drawRect(rect().adjusted(0, 0, -1, -1));
}

// ---------------------------------------------------------------- the grid

TTDXAccountingGrid::TTDXAccountingGrid(bool outputMode, bool responseMode, QWidget* parent)
    : TKvDrawGrid(parent), OutputMode(outputMode), ResponseMode(responseMode)
{
    SetDefaultRowHeight(18);
    SetGridLineWidth(0);
    SetFixedCols(0);
    SetFixedRows(0);
    // Only the listed options already set are kept, and goTabs is added; every other option is
    // cleared.
    SetOptions((Options() & (goFixedVertLine | goFixedHorzLine | goRowSizing | goRowSelect | goAlwaysShowEditor
                             | goThumbTracking))
               | goTabs);
    SetBorderStyle(TBorderStyle::bsNone);
    SetDefaultDrawing(false);
    SetScrollBars(TScrollStyle::ssNone);
    SetBorderWidth(0);
    // -1 everywhere: no selection is highlighted.
    SetSelection({-1, -1, -1, -1});
    m_menu = new QMenu(this);
    // Each menu action works on the in-place editor and does nothing when there is none.
    m_cut = m_menu->addAction(QStringLiteral("Cut"), [this] {
        guardEvent([this] {
            if (InplaceEditor())
                InplaceEditor()->CutToClipboard();
        });
    });
    m_cut->setShortcut(QKeySequence(QStringLiteral("Ctrl+X")));
    m_copy = m_menu->addAction(QStringLiteral("Copy"), [this] {
        guardEvent([this] {
            if (InplaceEditor())
                InplaceEditor()->CopyToClipboard();
        });
    });
    m_copy->setShortcut(QKeySequence(QStringLiteral("Ctrl+C")));
    m_paste = m_menu->addAction(QStringLiteral("Paste"), [this] {
        guardEvent([this] {
            if (InplaceEditor())
                InplaceEditor()->PasteFromClipboard();
        });
    });
    m_paste->setShortcut(QKeySequence(QStringLiteral("Ctrl+V")));
    m_delete = m_menu->addAction(QStringLiteral("Delete"), [this] {
        guardEvent([this] {
            if (InplaceEditor())
                InplaceEditor()->ClearSelection();
        });
    });
    m_menu->addSeparator();
    m_selectAll = m_menu->addAction(QStringLiteral("Select All"), [this] {
        guardEvent([this] {
            if (InplaceEditor())
                InplaceEditor()->selectAll();
        });
    });
    m_selectAll->setShortcut(QKeySequence(QStringLiteral("Ctrl+A")));
    m_save = m_menu->addAction(QStringLiteral("Save Table..."), [this] { guardEvent([this] { SaveTable(); }); });
    // The enabled states are refreshed each time the menu opens.
    connect(m_menu, &QMenu::aboutToShow, this, [this] { updateMenu(); });
    SetPopupMenu(m_menu);
    // Entering the grid moves to the first input cell, as focusOnEntry finds it.
    OnEnter = [this](TKvCustomGrid*) { focusOnEntry(); };
    setMouseTracking(true);
}

TTDXAccountingGrid::~TTDXAccountingGrid()
{
    SetPopupMenu(nullptr);
}

void TTDXAccountingGrid::updateMenu()
{
    TKvInplaceEdit* editor = InplaceEditor();
    const bool selected = editor && !editor->isHidden() && editor->hasSelectedText();
    m_cut->setEnabled(selected);
    m_copy->setEnabled(selected);
    m_delete->setEnabled(selected);
    // Cut, Copy and Delete need a shown editor with selected text, and Paste needs a shown editor
    // and non-empty clipboard text. Select All and Save Table stay enabled.
    m_paste->setEnabled(editor && !editor->isHidden() && !ui::UiService::current().clipboardText().isEmpty());
}

void TTDXAccountingGrid::SetTable(TTDXAccountingTable* table)
{
    m_table = table;
    // A null table makes Rebuild return at once, so the grid keeps its previous sizes.
    Rebuild();
}

void TTDXAccountingGrid::Rebuild()
{
    if (!m_table)
        return;
    // Updating stops ColWidthsChanged from writing the widths being set back into the table. It is
    // reset on an exception before the exception is rethrown.
    Updating = true;
    m_wrapsOnPaper = false;
    try {
        // The grid keeps at least one row and one column even when the table is empty.
        SetRowCount(std::max(1, m_table->RowCount()));
        SetColCount(std::max(1, m_table->ColCount()));
        const QFontMetrics fm(font());
        const int mWidth = fm.horizontalAdvance(u'm');
        for (int i = 0; i < m_table->ColCount(); ++i)
            SetColWidths(i, int(std::nearbyint(m_table->Column(i)->Width * mWidth)));
        for (int r = 0; r < m_table->RowCount(); ++r) {
            // Each row is as tall as its tallest cell extent, but never less than MinRowHeight.
            int h = MinRowHeight;
            for (int c = 0; c < m_table->ColCount(); ++c)
                h = std::max(h, CellExtent(c, r).height());
            SetRowHeights(r, h);
        }
        CellColor = m_table->BackColor;
        SetColor(m_table->BackColor);
        SetBorderColor(m_table->BorderColor);
        if (BorderWidth() != m_table->BorderWidth)
            SetBorderWidth(std::clamp(m_table->BorderWidth, 0, 100));
        if (AutoSize)
            adjustSize();
    } catch (...) {
        Updating = false;
        throw;
    }
    Updating = false;
    update();
}

void TTDXAccountingGrid::adjustSize()
{
    // Summed in 64 bits so that many large columns or rows cannot overflow int before the clamp.
    qint64 w = 2 * BorderWidth(), h = 2 * BorderWidth();
    for (int i = 0; i < ColCount(); ++i)
        w += ColWidths(i);
    for (int i = 0; i < RowCount(); ++i)
        h += RowHeights(i);
    // A widget cannot be larger than this.
    constexpr qint64 limit = 16777215;
    resize(int(std::min(w, limit)), int(std::min(h, limit)));
}

QSize TTDXAccountingGrid::CellExtent(int ACol, int ARow) const
{
    QFont f = font();
    const TTDXAccountingCell* cell = CellAt(ACol, ARow);
    if (cell) {
        f.setBold(cell->Bold);
        f.setItalic(cell->Italic);
    }
    const QFontMetrics fm(f);
    // An empty cell is measured as one space, so its row still gets a line's height.
    const QString text = cell && !cell->Text.isEmpty() ? cell->Text : QStringLiteral(" ");
    // One line, and no more of it than a cell could ever show.
    const QString line = text.left(1000);
    const int tw = fm.horizontalAdvance(line);
    const int th = fm.height();
    // An empty slot counts no borders, indent, underline or inset.
    if (!cell)
        return {tw + LeftMargin + RightMargin, TopMargin + th + BottomMargin};
    // The extra height leaves room for the one or two lines drawCell draws under the text, which
    // are 3 pixels apart.
    const int underline = cell->Underline == ulSingle ? 3 : cell->Underline == ulDouble ? 5 : 0;
    const int w = std::abs(cell->Border.Left) + tw + LeftMargin + IndentStep * cell->Indent + RightMargin
                  + 2 * InputInset + std::abs(cell->Border.Right);
    const int h = std::abs(cell->Border.Top) + TopMargin + th + BottomMargin + underline + 2 * InputInset
                  + std::abs(cell->Border.Bottom);
    return {w, h};
}

// Measures a cell the way drawCell lays it out, for use by printNarrowTo. A DisplayText error is
// measured as the same "!!ERROR" that drawCell shows.
TTDXAccountingGrid::PaperCell TTDXAccountingGrid::paperCell(int ACol, int ARow)
{
    PaperCell out;
    const TTDXAccountingCell* cell = CellAt(ACol, ARow);
    if (!cell)
        return out;
    bool currency = false, parenRoom = false;
    try {
        out.text = DisplayText(ACol, ARow, &currency, &parenRoom);
    } catch (const std::exception&) {
        out.text = QStringLiteral("!!ERROR");
    }
    out.font = font();
    out.font.setBold(cell->Bold);
    out.font.setItalic(cell->Italic);
    const QFontMetrics fm(out.font);
    // Around the text, as a cell paints it: its borders, margins, insets and indent, a currency
    // sign and the room of a ")".
    out.around = std::abs(cell->Border.Left) + std::abs(cell->Border.Right) + LeftMargin + RightMargin + 2 * InputInset +
                 IndentStep * cell->Indent + 1;
    if (currency)
        out.around += fm.horizontalAdvance(CurrencySign(m_table->Problem() ? m_table->Problem()->CurrencyType : currDollar));
    if (parenRoom)
        out.around += fm.horizontalAdvance(u')');
    // line is the whole text on one line; word is the widest space-separated word, which is the
    // narrowest width that wrapping can reach.
    out.line = fm.horizontalAdvance(out.text.left(1000));
    for (const QString& word : out.text.left(1000).split(u' ', Qt::SkipEmptyParts))
        out.word = std::max(out.word, fm.horizontalAdvance(word));
    return out;
}

int TTDXAccountingGrid::printNarrowTo(int width)
{
    const int cols = ColCount();
    qint64 frame = 2 * BorderWidth(), total = frame;
    std::vector<int> have(static_cast<std::size_t>(cols)), line(have.size(), 0), word(have.size(), 0);
    for (int c = 0; c < cols; ++c)
        total += have[std::size_t(c)] = ColWidths(c);
    // If the table already fits the width (borders included), or there is no table, nothing
    // changes and the current width is returned.
    if (!m_table || total <= width)
        return this->width();
    // What each column's text needs on one line, and at the least, its longest word on a line
    // of its own (a cell that spans columns is left to them).
    for (int r = 0; r < RowCount(); ++r)
        for (int c = 0; c < cols; ++c) {
            const TTDXAccountingCell* cell = CellAt(c, r);
            if (!cell || std::max(1, cell->ColSpan) > 1)
                continue;
            const PaperCell pc = paperCell(c, r);
            line[std::size_t(c)] = std::max(line[std::size_t(c)], pc.around + pc.line);
            word[std::size_t(c)] = std::max(word[std::size_t(c)], pc.around + pc.word);
        }
    qint64 onOneLine = frame, atLeast = frame;
    for (int c = 0; c < cols; ++c) {
        // Needs are capped at what each column already has, and the word need is capped at the
        // line need, so that from <= upTo holds for every column.
        line[std::size_t(c)] = std::min(have[std::size_t(c)], line[std::size_t(c)]);
        word[std::size_t(c)] = std::min(line[std::size_t(c)], word[std::size_t(c)]);
        onOneLine += line[std::size_t(c)];
        atLeast += word[std::size_t(c)];
    }
    // Each column starts from what it cannot do without, and the room left goes to those that
    // give up most: its text on one line first, then the rest of its own width. Text that no
    // longer fits one line wraps between its words.
    const std::vector<int>& from = onOneLine <= width ? line : word;
    const std::vector<int>& upTo = onOneLine <= width ? have : line;
    qint64 base = frame, spare = 0;
    for (int c = 0; c < cols; ++c) {
        base += from[std::size_t(c)];
        spare += upTo[std::size_t(c)] - from[std::size_t(c)];
    }
    // Worked example, with frame 0 and a width of 150: two columns of 100 need lines of 80 and 100
    // and words of 40 and 50. onOneLine is 180 > 150, so from is (40, 50) and upTo is (80, 100);
    // base is 90, spare is 90 and give is 60. Column 0 gets 40+60*40/90 = 66 and column 1 gets
    // 50+60*50/90 = 83.
    const qint64 give = std::clamp<qint64>(width - base, 0, spare);
    // Updating keeps the paper widths out of the table's stored widths while SetColWidths runs.
    Updating = true;
    m_wrapsOnPaper = onOneLine > width;
    for (int c = 0; c < cols; ++c) {
        const qint64 more = upTo[std::size_t(c)] - from[std::size_t(c)];
        // Integer division rounds down, so the total may come out a few pixels short of width.
        // When width is below base, the columns keep only their from widths and the table stays
        // wider than width.
        SetColWidths(c, from[std::size_t(c)] + int(spare > 0 ? give * more / spare : 0));
    }
    // Row heights are recomputed only when some text must wrap; otherwise the heights from Rebuild
    // stay.
    if (m_wrapsOnPaper)
        for (int r = 0; r < RowCount(); ++r) {
            int h = MinRowHeight;
            for (int c = 0; c < cols; ++c) {
                const TTDXAccountingCell* cell = CellAt(c, r);
                const QSize extent = CellExtent(c, r);
                if (!cell || std::max(1, cell->ColSpan) > 1) {
                    h = std::max(h, extent.height());
                    continue;
                }
                const PaperCell pc = paperCell(c, r);
                const QFontMetrics fm(pc.font);
                // The nearly unbounded height lets boundingRect return the full height of the text
                // word-wrapped to the column's text width.
                const int lines = fm.boundingRect(QRect(0, 0, std::max(1, ColWidths(c) - pc.around), 1 << 20),
                                                  Qt::TextWordWrap, pc.text.left(1000))
                                      .height();
                // The single line in the cell's extent is replaced by the wrapped height, never
                // less than one line.
                h = std::max(h, extent.height() - fm.height() + std::max(lines, fm.height()));
            }
            SetRowHeights(r, h);
        }
    Updating = false;
    adjustSize();
    return this->width();
}

TTDXAccountingCell* TTDXAccountingGrid::CellAt(int ACol, int ARow) const
{
    // Null without a table; otherwise whatever the table's CellOrNull gives.
    return m_table ? m_table->CellOrNull(ACol, ARow) : nullptr;
}

void TTDXAccountingGrid::FocusCellIfMoved(int ACol, int ARow)
{
    // Only refocuses when the target differs from the current cell.
    if (Col() != ACol || Row() != ARow)
        FocusCell(ACol, ARow, true);
}

void TTDXAccountingGrid::TakeKeyboardBack()
{
    setFocus(Qt::OtherFocusReason);
    focusOnEntry();
}

void TTDXAccountingGrid::Finish()
{
    // With goEditing gone, CanEditShow refuses every cell, and HideEditor takes down the shown
    // editor.
    SetOptions(Options() & ~(goEditing | goAlwaysShowEditor));
    setToolTip(QStringLiteral("Answered"));
    // Lets MouseMove show per-cell hints from now on.
    ShowHints = true;
    HideEditor(true);
    update();
}

bool TTDXAccountingGrid::EditorHoldsText() const
{
    TKvInplaceEdit* editor = InplaceEditor();
    return editor && !editor->isHidden() && !editor->text().isEmpty();
}

bool TTDXAccountingGrid::showsCorrect() const
{
    return m_table && m_table->ProblemShowsCorrectAnswers();
}

// OutputMode always shows the key; the response display never does otherwise.
bool TTDXAccountingGrid::showsKey() const
{
    // The response display shows what the student entered also once the answers are shown.
    return OutputMode || (showsCorrect() && !ResponseMode);
}

bool TTDXAccountingGrid::finishedInteractive() const
{
    return m_table && m_table->Finished && !OutputMode && !ResponseMode;
}

void TTDXAccountingGrid::focusInEvent(QFocusEvent* e)
{
    TKvCustomGrid::focusInEvent(e);
    // Given the keyboard while its window was not active, the grid gets it only with the
    // window's activation, which is no entry: standing on no input cell yet, it goes to the
    // first one then.
    const TTDXAccountingCell* current = m_table ? m_table->CellOrNull(Col(), Row()) : nullptr;
    // Only focus arriving with the window's activation counts, and only when the current cell is
    // not an input and the table is not a finished interactive one.
    if (e->reason() == Qt::ActiveWindowFocusReason && !(current && current->IsInput()) && !finishedInteractive())
        focusOnEntry();
}

void TTDXAccountingGrid::focusOnEntry()
{
    // Does nothing while the correct answers are shown, or when the table has no input cell.
    if (!m_table || showsCorrect())
        return;
    for (int r = 0; r < m_table->RowCount(); ++r) {
        int c = 0;
        while (c < m_table->ColCount()) {
            const TTDXAccountingCell* cell = m_table->Cell(c, r);
            if (cell && cell->IsInput()) {
                FocusCellIfMoved(c, r);
                return;
            }
            // Columns covered by a spanning cell are skipped: a cell at column 0 with ColSpan 3 is
            // followed by column 3.
            c += cell ? std::max(1, cell->ColSpan) : 1;
        }
    }
}

int TTDXAccountingGrid::ColSpan(int ACol, int ARow)
{
    const TTDXAccountingCell* cell = CellAt(ACol, ARow);
    return cell ? std::max(1, cell->ColSpan) : 1;
}

// The editor sits inside the cell's borders, plus InputInset for input cells, which is the same
// box drawCell outlines. Borders can be negative, hence abs.
void TTDXAccountingGrid::GetEditorInsets(int ACol, int ARow, QMargins& Insets)
{
    const TTDXAccountingCell* cell = CellAt(ACol, ARow);
    if (!cell) {
        Insets = QMargins();
        return;
    }
    const int extra = cell->IsInput() ? InputInset : 0;
    Insets = QMargins(std::abs(cell->Border.Left) + extra, std::abs(cell->Border.Top) + extra,
                      std::abs(cell->Border.Right) + extra, std::abs(cell->Border.Bottom) + extra);
}

bool TTDXAccountingGrid::FindNextCell(bool Backward, int& ACol, int& ARow)
{
    if (!m_table || ColCount() < 1 || RowCount() < 1)
        return false;
    const int startCol = Col(), startRow = Row();
    int c = startCol, r = startRow;
    bool wrapped = false;
    // One more step than there are cells bounds the walk even if the wrap check never stops it.
    const qint64 limit = qint64(ColCount()) * RowCount() + 1;
    for (qint64 step = 0; step < limit; ++step) {
        if (Backward) {
            if (--c < 0) {
                c = ColCount() - 1;
                if (--r < 0) {
                    r = RowCount() - 1;
                    wrapped = true;
                }
            }
        } else {
            if (++c >= ColCount()) {
                c = 0;
                if (++r >= RowCount()) {
                    r = 0;
                    wrapped = true;
                }
            }
        }
        // The walk stops once it wraps back to or past the start. For example, in 3 columns by 2
        // rows starting at (1, 0), the order is (2,0), (0,1), (1,1), (2,1), (0,0), and it ends at
        // (1,0), so the start cell itself is never returned.
        if (wrapped && (Backward ? (c <= startCol && r <= startRow) : (c >= startCol && r >= startRow)))
            return false;
        const TTDXAccountingCell* cell = CellAt(c, r);
        if (cell && cell->IsInput()) {
            ACol = c;
            ARow = r;
            return true;
        }
    }
    return false;
}

void TTDXAccountingGrid::Click()
{
    TKvDrawGrid::Click();
    // After the base click, the problem places its arrow marker.
    if (m_table && m_table->Problem())
        m_table->Problem()->PlaceArrowMarker();
}

void TTDXAccountingGrid::EditorCellEntered(bool byMouse)
{
    // A click into an account cell opens its list; a key that moves there does not (it opens
    // on a key meant for it, see TTDXAccountingInPlaceEdit::DoDropDownKeys).
    auto* editor = dynamic_cast<TTDXAccountingInPlaceEdit*>(InplaceEditor());
    const TTDXAccountingCell* cell = CellAt(Col(), Row());
    // Only a mouse entry opens the list, and only on a shown account-cell editor whose list is
    // closed.
    if (byMouse && editor && cell && cell->CellType == ctInputList && editor->EditStyle() == TEditStyle::esPickList
        && !editor->ListVisible() && !editor->isHidden())
        editor->DropDown();
}

TKvInplaceEdit* TTDXAccountingGrid::CreateEditor()
{
    auto* editor = new TTDXAccountingInPlaceEdit(this);
    editor->OnGetPickListItems = [this](int c, int r, QStringList& items) { getPickListItems(c, r, items); };
    // Falls back to black when there is no problem.
    editor->FrameColor = m_table && m_table->Problem() ? m_table->Problem()->ActiveAccountingColor : clBlack;
    return editor;
}

void TTDXAccountingGrid::getPickListItems(int ACol, int ARow, QStringList& items)
{
    // The list is emptied first, so a cell that is not an account cell gets no items.
    items.clear();
    const TTDXAccountingCell* cell = CellAt(ACol, ARow);
    if (!cell || cell->CellType != ctInputList)
        return;
    bool hasBlank = false;
    if (const QStringList* list = m_table->FindList(cell->ListName))
        for (const QString& item : *list) {
            const QString text = m_table->ExpandText(item);
            hasBlank = hasBlank || text.trimmed().isEmpty();
            items << text;
        }
    // A blank first row is added when none of the items is blank, and SetEditText undoes this
    // offset: [Cash, Land] becomes ["", Cash, Land].
    if (!hasBlank)
        items.prepend(QString());
}

bool TTDXAccountingGrid::CanEditShow()
{
    const TTDXAccountingCell* cell = CellAt(Col(), Row());
    const bool can = TKvDrawGrid::CanEditShow() && cell && cell->IsInput() && (Options() & goEditing);
    // When the editor may not show, a shown editor is hidden so that it does not stay over a cell
    // that cannot be edited.
    if (!can && InplaceEditor() && !InplaceEditor()->isHidden())
        HideEditor(false);
    return can;
}

bool TTDXAccountingGrid::SelectCell(int ACol, int ARow)
{
    const TTDXAccountingCell* cell = CellAt(ACol, ARow);
    // Only input cells can become current.
    return TKvDrawGrid::SelectCell(ACol, ARow) && cell && cell->IsInput();
}

// Also configures the editor as a side effect: amounts are right-aligned and typed, while account
// cells are left-aligned and read-only, so they change only through their list.
TEditStyle TTDXAccountingGrid::GetEditStyle(int ACol, int ARow)
{
    const TTDXAccountingCell* cell = CellAt(ACol, ARow);
    auto* editor = dynamic_cast<TTDXAccountingInPlaceEdit*>(InplaceEditor());
    if (cell && cell->CellType == ctInputField) {
        if (editor) {
            editor->SetAlignment(1);
            editor->setReadOnly(false);
        }
        return TEditStyle::esSimple;
    }
    if (cell && cell->CellType == ctInputList) {
        if (editor) {
            editor->SetAlignment(0);
            editor->setReadOnly(true);
        }
        return TEditStyle::esPickList;
    }
    return TEditStyle::esSimple;
}

QString TTDXAccountingGrid::GetEditText(int ACol, int ARow)
{
    const TTDXAccountingCell* cell = CellAt(ACol, ARow);
    QString text;
    if (cell) {
        switch (cell->CellType) {
        // Amounts and text get display dashes; list cells show their response's list text, and
        // lookups their raw text. Any other cell type gives an empty string.
        case ctInputField: text = ToDisplayDashes(cell->Response); break;
        case ctText: text = ToDisplayDashes(cell->Text); break;
        case ctInputList: text = cell->ResponseListText(); break;
        case ctLookup: text = cell->Text; break;
        }
    }
    // Reading a cell for its editor changes no answer.
    return text;
}

void TTDXAccountingGrid::SetEditText(int ACol, int ARow, const QString& Value)
{
    TTDXAccountingCell* cell = CellAt(ACol, ARow);
    if (cell && cell->CellType == ctInputField) {
        cell->Response = FromDisplayDashes(Value);
    } else if (cell && cell->CellType == ctInputList) {
        auto* editor = dynamic_cast<TTDXAccountingInPlaceEdit*>(InplaceEditor());
        // The chosen item is updated only once the list is loaded, because the row index has no
        // meaning before that.
        if (editor && editor->PickListLoaded()) {
            const int index = editor->PickList()->ItemIndex();
            bool ownBlank = false;
            if (const QStringList* list = m_table->FindList(cell->ListName))
                for (const QString& item : *list)
                    ownBlank = ownBlank || m_table->ExpandText(item).trimmed().isEmpty();
            // With the list's own blank, rows match list items. Otherwise row 0 is the added
            // blank, so row 0 gives -1, row 2 ("Land" in ["", Cash, Land]) gives 1, and no row
            // (-1) stays -1.
            cell->ChosenItem = ownBlank ? index : std::max(-1, index - 1);
        }
    }
    // The problem learns of every stored edit before the base handling runs.
    if (m_table && m_table->Problem())
        m_table->Problem()->InputChanged();
    TKvDrawGrid::SetEditText(ACol, ARow, Value);
}

void TTDXAccountingGrid::KeyDown(int& Key, TShiftState Shift)
{
    // Alt+Down (or Up) and F4 on an account cell whose editor is closed open its list; the
    // arrow keys alone move between the cells.
    const TTDXAccountingCell* cell = CellAt(Col(), Row());
    const bool listKey = ((Key == Qt::Key_Up || Key == Qt::Key_Down) && (Shift & Qt::AltModifier)) || Key == Qt::Key_F4;
    if (listKey && cell && cell->CellType == ctInputList && (Options() & goEditing)) {
        // The editor may be hidden (Escape hides it), so it is shown first. The key is consumed
        // even when no editor appears.
        ShowEditor();
        if (auto* editor = dynamic_cast<TTDXAccountingInPlaceEdit*>(InplaceEditor()); editor && !editor->isHidden())
            editor->DropDown();
        Key = 0;
        return;
    }
    TKvDrawGrid::KeyDown(Key, Shift);
}

void TTDXAccountingGrid::KeyPress(QChar& Key)
{
    if (Key == QChar(0x1B)) {
        // Escape closes the editor and is swallowed, leaving the cell outlined twice as
        // keyboardHere in drawCell.
        HideEditor(true);
        Key = QChar();
        return;
    }
    TKvDrawGrid::KeyPress(Key);
}

QString TTDXAccountingGrid::CellHint(int ACol, int ARow) const
{
    const TTDXAccountingCell* cell = CellAt(ACol, ARow);
    if (!cell)
        return QString();
    if (OutputMode)
        return cell->ErrorText;
    // On a finished table, a wrong input cell's hint shows the response's list text, or "nothing"
    // when that is empty.
    if (m_table->Finished && cell->IsInput() && !cell->IsCellCorrect()) {
        const QString answer = cell->ResponseListText();
        return QStringLiteral("You answered: ") + (answer.isEmpty() ? QStringLiteral("nothing") : answer);
    }
    return cell->ErrorText;
}

void TTDXAccountingGrid::MouseMove(TShiftState Shift, int X, int Y)
{
    TKvDrawGrid::MouseMove(Shift, X, Y);
    // No hints are shown until Finish sets ShowHints, and none while the editor is shown.
    if (!ShowHints)
        return;
    if (InplaceEditor() && !InplaceEditor()->isHidden()) {
        setToolTip(QString());
        return;
    }
    int c = -1, r = -1;
    MouseToCell(X, Y, c, r);
    // Moving to another cell hides the old tooltip, so that it does not linger with the wrong
    // text.
    if (c != LastHintCol || r != LastHintRow) {
        QToolTip::hideText();
        LastHintCol = c;
        LastHintRow = r;
    }
    setToolTip(CellHint(c, r));
}

void TTDXAccountingGrid::ColWidthsChanged()
{
    if (!Updating && m_table) {
        // The reverse of Rebuild: 85 pixels with an "m" of 10 gives 8.5. The width is kept at
        // least 1 so the division cannot be by zero. Skipped while Updating.
        const int mWidth = std::max(1, QFontMetrics(font()).horizontalAdvance(u'm'));
        for (int i = 0; i < m_table->ColCount() && i < ColCount(); ++i)
            m_table->Column(i)->Width = double(ColWidths(i)) / mWidth;
    }
    TKvDrawGrid::ColWidthsChanged();
}

// ---------------------------------------------------------------- painting

QString TTDXAccountingGrid::DisplayText(int ACol, int ARow, bool* currency, bool* parenRoom)
{
    // Both out flags are reset first, and either may be null. currency asks drawCell to draw the
    // sign apart, and parenRoom asks it to keep the width of a ")" free at the right.
    if (currency)
        *currency = false;
    if (parenRoom)
        *parenRoom = false;
    TTDXAccountingCell* cell = CellAt(ACol, ARow);
    if (!cell)
        return QString();
    TTDXProblem* problem = m_table->Problem();
    const TTDXAccountingCell* source = cell->Source();
    // Shows the source's raw text or correct list text instead of any values.
    if (m_table->ShowAnswerExpressions) {
        if (cell->CellType == ctLookup || cell->CellType == ctInputList)
            return source->CorrectListText();
        return source->Text;
    }
    // live covers an unfinished table and both display modes; a finished interactive table takes
    // the other branches.
    const bool live = !m_table->Finished || OutputMode || ResponseMode;
    const bool number = cell->CellType == ctInputField || (cell->CellType == ctText && cell->IsNumber);
    if (number) {
        std::optional<double> value;
        QString text;
        if (cell->CellType == ctInputField && live) {
            // Showing the key gives the correct value, or a blank when the source has no
            // expression.
            if (showsKey()) {
                if (source->Text.trimmed().isEmpty())
                    text = QStringLiteral(" ");
                else
                    value = source->CorrectValue();
            } else if (!cell->Response.isEmpty()) {
                text = cell->Response;
            } else {
                // "nothing" marks an entry left out; a cell right empty (none is asked for) stays blank.
                text = ResponseMode && !cell->IsCellCorrect() ? QStringLiteral("nothing") : QStringLiteral(" ");
            }
        } else if (cell->CellType == ctInputField) {
            if (source->Text.trimmed().isEmpty())
                text = QStringLiteral(" ");
            else if (cell->IsCellCorrect())
                value = m_table->ReadAmount(*cell);
            else
                value = source->CorrectValue();
        } else {
            if (cell->Text.trimmed().isEmpty())
                text = QStringLiteral(" ");
            else
                value = cell->CorrectValue();
        }
        if (value) {
            TKvNumberFormat record = ScanNumberText(cell->EffectiveFormat());
            // For a currency format, the '$' is removed and the format is scanned again, so the
            // number prints without the sign, which drawCell draws at the left edge.
            if (record.Currency) {
                QString format = cell->EffectiveFormat();
                format.remove(u'$');
                record = ScanNumberText(format);
                if (currency)
                    *currency = true;
            }
            double x = *value;
            // A correct finished answer marked IgnoreNegative takes the sign of the correct value:
            // an entered 500 against a correct -500 shows -500.
            if (cell->IgnoreNegative && cell->IsCellCorrect() && finishedInteractive() && !source->Text.trimmed().isEmpty()) {
                const double correct = source->CorrectValue();
                if ((x < 0) != (correct < 0))
                    x = -x;
            }
            if (parenRoom)
                *parenRoom = (cell->Align == caRight && x >= 0) || (x < 0 && !record.NegParens);
            text = problem ? problem->FormatNumberRec(record, x) : FormatNumberByRecord(record, x);
        }
        // A formatted minus also shows as DisplayDash.
        return ToDisplayDashes(text);
    }
    if (cell->CellType == ctInputList) {
        if (live) {
            if (showsKey())
                return source->CorrectListText();
            const QString r = cell->ResponseListText();
            return r.isEmpty() && ResponseMode && !cell->IsCellCorrect() ? QStringLiteral("nothing") : r;
        }
        // Finished: a correct choice shows the response, and a wrong one shows the correct choice.
        return cell->IsCellCorrect() ? cell->ResponseListText() : source->CorrectListText();
    }
    const QString shown = cell->ShownText();
    // Only text cells get display dashes; lookups and other types show as they are.
    return cell->CellType == ctText ? ToDisplayDashes(shown) : shown;
}

// The fill is drawn first unless it is clNone. Each side's width is its number of lines. r and b
// are exclusive, so r-1 and b-1 are the last pixels: a bottom of -3 draws at b-1 and b-3, leaving
// a gap between them.
void TTDXAccountingGrid::PaintCellFrame(QPainter& p, const QRect& rect, int left, int top, int right, int bottom,
                                        TColor fill, TColor line)
{
    if (fill != clNone)
        p.fillRect(rect, qc(fill));
    if (line == clNone || (left == 0 && top == 0 && right == 0 && bottom == 0))
        return;
    p.save();
    p.setPen(QPen(qc(line), 1));
    // Which of |w| lines to draw: all for a positive width, outermost and innermost for a negative one.
    auto drawn = [](int w, int i) { return w > 0 || i == 0 || i == -w - 1; };
    const int l = rect.left(), t = rect.top(), r = rect.left() + rect.width(), b = rect.top() + rect.height();
    for (int i = 0; i < std::abs(top); ++i)
        if (drawn(top, i))
            p.drawLine(l, t + i, r - 1, t + i);
    for (int i = 0; i < std::abs(bottom); ++i)
        if (drawn(bottom, i))
            p.drawLine(l, b - 1 - i, r - 1, b - 1 - i);
    for (int i = 0; i < std::abs(left); ++i)
        if (drawn(left, i))
            p.drawLine(l + i, t, l + i, b - 1);
    for (int i = 0; i < std::abs(right); ++i)
        if (drawn(right, i))
            p.drawLine(r - 1 - i, t, r - 1 - i, b - 1);
    p.restore();
}

void TTDXAccountingGrid::DrawCell(int ACol, int ARow, const QRect& Rect, TGridDrawState State)
{
    TKvDrawGrid::DrawCell(ACol, ARow, Rect, State);
    QPainter* p = Canvas();
    // Cells with no table cell keep only the base drawing.
    if (!p || !CellAt(ACol, ARow))
        return;
    p->save();
    try {
        // The cell that has the keyboard while no editor stands on it (Escape closed it).
        const bool keyboardHere = (State & gdFocused) && (!InplaceEditor() || InplaceEditor()->isHidden());
        // A std::exception thrown while drawing shows its message in the cell rather than leaving
        // the paint; the painter is restored in either case.
        drawCell(*p, ACol, ARow, Rect, keyboardHere);
    } catch (const std::exception& e) {
        p->drawText(Rect, Qt::AlignLeft | Qt::AlignVCenter, QString::fromUtf8(e.what()));
    }
    p->restore();
}

void TTDXAccountingGrid::drawCell(QPainter& p, int ACol, int ARow, const QRect& rect, bool keyboardHere)
{
    TTDXAccountingCell* cell = CellAt(ACol, ARow);
    TTDXProblem* problem = m_table->Problem();
    bool currency = false, parenRoom = false;
    QString text;
    try {
        text = DisplayText(ACol, ARow, &currency, &parenRoom);
        // The error text is reset on every paint, so CellHint always reports the latest error.
        cell->ErrorText.clear();
    } catch (const std::exception& e) {
        text = QStringLiteral("!!ERROR");
        cell->ErrorText = QString::fromUtf8(e.what());
        currency = parenRoom = false;
    }
    const TTDXCellBorder& b = cell->Border;
    // Background and frame.
    TColor fill = cell->Fill != clNone ? cell->Fill : CellColor;
    // Input cells of a finished table, and those in output mode, are filled with the answered
    // colour; the others get InputFill inside the box.
    const bool answered = cell->IsInput() && (m_table->Finished || OutputMode);
    if (answered)
        fill = problem ? problem->AnsweredColor : TColor(0xF1E2D9);
    PaintCellFrame(p, rect, b.Left, b.Top, b.Right, b.Bottom, fill, cell->BorderColour);
    const QRect box = rect.adjusted(std::abs(b.Left) + InputInset, std::abs(b.Top) + InputInset,
                                    -(std::abs(b.Right) + InputInset), -(std::abs(b.Bottom) + InputInset));
    if (cell->IsInput() && !answered)
        p.fillRect(box, qc(InputFill));
    // The text area.
    QFont f = font();
    f.setBold(cell->Bold);
    f.setItalic(cell->Italic);
    p.setFont(f);
    const QFontMetrics fm(f);
    QRect area = rect;
    const bool readOnly = problem && !problem->CanStoreResponse();
    // A ConditionalIndent cell is indented only when answers are shown, the table is finished, a
    // display mode is on, or responses cannot be stored.
    const bool indent =
        !cell->ConditionalIndent || showsCorrect() || m_table->Finished || OutputMode || ResponseMode || readOnly;
    if (indent)
        area.setLeft(area.left() + IndentStep * cell->Indent);
    area.setLeft(area.left() + std::abs(b.Left) + LeftMargin);
    area.setTop(area.top() + std::abs(b.Top) + TopMargin);
    area.setRight(area.right() - (std::abs(b.Right) + RightMargin));
    area.setBottom(area.bottom() - std::abs(b.Bottom));
    area.adjust(InputInset, InputInset, -InputInset, -InputInset);
    const QColor textColor = qc(clWindowText);
    p.setPen(textColor);
    if (currency) {
        const QString sign(CurrencySign(problem ? problem->CurrencyType : currDollar));
        // The currency sign sits at the left of the text area, and the text then starts after it.
        p.drawText(area, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, sign);
        area.setLeft(area.left() + fm.horizontalAdvance(sign));
    }
    if (parenRoom)
        area.setRight(area.right() - fm.horizontalAdvance(u')'));
    const int align = cell->Align == caRight ? Qt::AlignRight : cell->Align == caCenter ? Qt::AlignHCenter : Qt::AlignLeft;
    // Laid out narrower for paper, a text wider than its cell wraps between its words rather
    // than losing its end.
    const bool wraps = m_wrapsOnPaper && fm.horizontalAdvance(text) > area.width();
    // Text that does not wrap is elided at the right to fit the area.
    const QString shown = wraps ? text.left(1000) : fm.elidedText(text, Qt::ElideRight, std::max(0, area.width()));
    p.drawText(area, align | Qt::AlignTop | (wraps ? Qt::TextWordWrap : Qt::TextSingleLine), shown);
    if (cell->ShowEll && cell->Align == caLeft && !wraps) {
        const int textRight = area.left() + fm.horizontalAdvance(shown);
        QFont bold = f;
        bold.setBold(true);
        p.setFont(bold);
        const QFontMetrics bm(bold);
        const QString dot = QStringLiteral(". ");
        // Dot leaders fill from the right edge back to the text's end: 60 pixels of room with
        // 6-pixel ". " pairs draw 10 of them, capped at 2000.
        const int n = std::max(0, (area.right() - textRight) / std::max(1, bm.horizontalAdvance(dot)));
        p.drawText(area, Qt::AlignRight | Qt::AlignTop | Qt::TextSingleLine, dot.repeated(std::min(n, 2000)));
        p.setFont(f);
    }
    if (cell->Underline != ulNone) {
        const int y = rect.top() + rect.height() - (InputInset - 1) - std::abs(b.Bottom) - BottomMargin - 3;
        const int x1 = rect.left() + std::abs(b.Left) + LeftMargin;
        const int x2 = rect.left() + rect.width() - (std::abs(b.Right) + RightMargin);
        p.drawLine(x1, y, x2, y);
        if (cell->Underline == ulDouble)
            p.drawLine(x1, y - 3, x2, y - 3);
    }
    if (cell->IsInput()) {
        if (m_table->Finished || OutputMode) {
            // Only finished interactive tables mark wrong answers, with a 5-pixel triangle in the
            // top-right corner.
            if (!cell->IsCellCorrect() && !OutputMode && !ResponseMode) {
                const int r = rect.left() + rect.width() - 1, t = rect.top();
                const QPolygon tri({QPoint(r, t), QPoint(r - 5, t), QPoint(r, t + 5)});
                p.setPen(qc(WrongMarkColor));
                p.setBrush(qc(WrongMarkColor));
                p.drawPolygon(tri);
            }
        } else {
            // Open input cells are outlined in the problem's active border colour, or a fixed
            // colour without a problem.
            p.setPen(qc(problem ? problem->ActiveBorderColor : TColor(0xCC6633)));
            p.setBrush(Qt::NoBrush);
            p.drawRect(box.adjusted(0, 0, -1, -1));
            // The keyboard's cell shows also without its editor: its outline is doubled.
            if (keyboardHere)
                p.drawRect(box.adjusted(1, 1, -2, -2));
        }
    }
}

// ---------------------------------------------------------------- export

QString TTDXAccountingGrid::ExportText()
{
    if (!m_table)
        return QString();
    // Each cell is exported with its editor text, with display dashes turned back into hyphens.
    return m_table->ExportText([this](int c, int r) { return FromDisplayDashes(GetEditText(c, r)); });
}

void TTDXAccountingGrid::SaveTableTo(const QString& fileName)
{
    const QByteArray bytes = ExportText().toUtf8();
    QFile file(fileName);
    // A failed open, a short write or a failed flush throws, with the file's error text.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size() || !file.flush())
        throw Exception(QStringLiteral("Cannot write the file %1: %2").arg(fileName, file.errorString()));
    file.close();
}

void TTDXAccountingGrid::SaveTable()
{
    QFileDialog dialog(this);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setNameFilter(QStringLiteral("CSV files (*.csv)"));
    dialog.setDefaultSuffix(QStringLiteral("csv"));
    // A cancelled dialog, or one with no selected file, saves nothing.
    if (ui::UiService::current().execDialog(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    const QString fileName = dialog.selectedFiles().first();
    // If saving throws, the exception leaves this method before the message is shown.
    SaveTableTo(fileName);
    ui::UiService::current().showMessage(QStringLiteral("File ") + fileName + QStringLiteral(" has been saved."), this);
}

} // namespace rir
