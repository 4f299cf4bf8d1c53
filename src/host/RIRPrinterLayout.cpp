// How one problem goes onto printed pages: its layout frames, each boxed, arranged after the
// problem's layout type; the question label in the left margin and the question header above
// the frames; below them the trailer with the popup steps' texts, the table of answers and the
// correlation line. A problem whose part runs over more than 40 pages stops the print.
#include "host/RIRPrinter.h"

#include "platform/Exception.h"
#include "platform/AsciiCase.h"
#include "platform/Color.h"
#include "platform/NumberText.h"
#include "platform/imaging/PictureBudget.h"
#include "platform/imaging/PrintPictures.h"
#include "platform/printing/PagePicture.h"
#include "platform/richview/RVControlItemInfo.h"
#include "platform/richview/RVReportHelper.h"
#include "platform/richview/RVTableItemInfo.h"
#include "platform/ui/UiService.h"
#include "problem/RIRAnswerKinds.h"
#include "problem/RIRLayoutManager.h"
#include "problem/RIRMessage.h"
#include "problem/RIRObjectManager.h"
#include "problem/RIRPopupStep.h"
#include "problem/RIRProblem.h"
#include "problem/RIRStep.h"
#include "problem/RIRWindowManager.h"
#include "problem/RVControlIterator.h"
#include "problem/TDXFramePanel.h"
#include "richtext/RichViewXML.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace rir {

namespace {

constexpr int ScreenDpi = 96;
const QString QuestionHeaderError = QStringLiteral("An error occurred processing the question header.");

QString document(const QString& body)
{
    return QStringLiteral("<rvxml><document>") + body + QStringLiteral("</document></rvxml>");
}

// Gives every control of a report's text that is as wide as a share of the text that width
// before the text is laid out, and lets it lay itself out for it; every other control wider
// than its text is laid out scaled down to fit. The controls of a print are
// never shown, so no resize reaches them on its own, and one whose height follows its width
// (a list of choices, a written answer) would keep the height it had at its first width.
class ShareWidthFitter : public TRVControlIterator {
public:
    explicit ShareWidthFitter(int textWidth) : m_textWidth(textWidth) {}
    void VisitControl(TCustomRVItemInfo& item) override
    {
        auto* ci = item.asControl();
        QWidget* control = ci ? ci->control() : nullptr;
        // On paper a control wider than its text is drawn smaller rather than cut.
        if (ci)
            ci->fitToTextWidth = true;
        // Controls in table cells take a share of their cell, which only the layout knows:
        // the report gives them theirs.
        if (!control || ci->percentWidth <= 0 || RVData != &View->RVData())
            return;
        const int width = std::max(0, m_textWidth * std::min(ci->percentWidth, 100) / 100 - 2 * ci->spacing);
        if (width == control->width())
            return;
        TRVReportHelper::giveWidth(*control, width);
    }

private:
    int m_textWidth;
};

} // namespace

void FitShareWidthControls(TRVReportHelper& report, int printWidth, int dpi)
{
    TReportRichView& view = report.RichView();
    const int width96 = int(std::lround(printWidth * double(ScreenDpi) / std::max(1, dpi)));
    ShareWidthFitter(width96 - view.settings().leftMargin - view.settings().rightMargin).Execute(&view);
}

class TTDXProblemRender {
public:
    TTDXProblemRender(TTDXPrinter& printer, TTDXProblem* problem) : pr(printer), P(problem) {}
    ~TTDXProblemRender()
    {
        TTDXPrinter::FreeReports(P, [this] {
            frames.clear();
            trailer.reset();
            questionHeader.reset();
        });
    }

    void run();

private:
    using Report = TRVReportHelper;
    // One column of a column group: its frames stacked, drawn one after another.
    struct Column {
        std::vector<int> frames;
        int x = 0;
        int width = 0;
        std::size_t current = 0;
        int pagesOfCurrent = 0;
        int end = 0; // where its drawing ended on the last page it drew
    };

    void makeFrameReports();
    // Parts one below the other; a part is columns side by side, a column frames stacked.
    using Part = std::vector<std::vector<int>>;
    // The frames of the layout type as they stand on paper: rows of columns side by side.
    std::vector<Part> rows() const;
    int frameWidth(int frame) const;
    int columnWidth(const std::vector<int>& frames) const;
    void fitWidths();
    int boxPenWidth() const;
    int trailerWidth() const;
    // The answers of the table that would have less than half their width in the room beside
    // the label (`besideLabel` wide, spacing included) go to a row of their own below it.
    static void placeWideAnswersBelowTheLabel(TRVTableItemInfo& table, int besideLabel);
    void makeTrailer();
    void loadTrailer(const QString& body);
    void addPopupTexts();
    void addAnswerTable();
    void initAll();
    void openPage();
    void layout();
    void keepTogether(const std::vector<Part>& parts, bool header);
    void head();
    int frameRun(int frame, int x, int y, bool continueAtStart, bool checkBeforeRaise);
    // Where a continuation page of the reports starts: at `y`, or at the page's top when the
    // line one of them goes on with fits a page but not below `y`.
    int startOfContinuation(int y, const std::vector<Report*>& reports) const;
    int columnGroup(std::vector<Column> columns, int y, bool continueAtStart, bool sharedBoxes);
    void placeTrailer(int y, bool forced);
    void raiseCounter(bool checkBefore = false);
    void frameBox(int x, int width, int top, int bottom, bool topLine, bool bottomLine);
    Report* frame(int i) const
    {
        return i >= 0 && i < int(frames.size()) ? frames[size_t(i)].get() : nullptr;
    }
    static bool hasContent(Report* r) { return r && !r->finished(); }
    // The frames' reports and the trailer's.
    std::vector<const Report*> allReports() const
    {
        std::vector<const Report*> all;
        for (const auto& f : frames)
            if (f)
                all.push_back(f.get());
        all.push_back(trailer.get());
        return all;
    }
    bool trailerHasContent() const { return pr.m_popupTextsMade || pr.m_answerTableMade; }
    // How the log names the item.
    QString itemName() const
    {
        return pr.QuestionLabel.isEmpty() ? QStringLiteral("the problem") : QStringLiteral("item \"%1\"").arg(pr.QuestionLabel);
    }
    QPainter& surface() { return *pr.m_surface; }
    int H() const { return pr.m_H; }

    TTDXPrinter& pr;
    TTDXProblem* P;
    int n = 0;
    std::vector<std::unique_ptr<Report>> frames;
    std::vector<int> widths;
    std::unique_ptr<Report> trailer;
    std::unique_ptr<Report> questionHeader;
    int controlsBefore = 0;
    int ys = 0;
    int counter = 0;
    int L = 0, G = 0, spacing = 0;
};

void TTDXProblemRender::raiseCounter(bool checkBefore)
{
    if (checkBefore) {
        if (counter > TTDXPrinter::MaxProblemPages)
            throw TTDXPrinterAbortException(QStringLiteral("We're sorry. This item cannot be printed."));
        ++counter;
        return;
    }
    if (++counter > TTDXPrinter::MaxProblemPages)
        throw TTDXPrinterAbortException(QStringLiteral("We're sorry. This item cannot be printed."));
}

void TTDXProblemRender::makeFrameReports()
{
    TTDXLayoutManager* lm = P->LayoutManager();
    for (int i = 0; i < n; ++i) {
        TTDXFrame* f = lm->GetFrame(i);
        int width = 0;
        if (!pr.m_assignmentMode && f->Panel() && f->Panel()->View() && f->Panel()->isVisible())
            width = f->Panel()->View()->width();
        else
            width = lm->GetPrintWidth(f->WindowName);
        if (width <= 0) {
            // A frame the arrangement does not show is not printed either.
            widths.push_back(0);
            frames.push_back(nullptr);
            continue;
        }
        auto r = std::make_unique<Report>();
        TReportRichView& v = r->RichView();
        v.setStyle(P->StyleSheet());
        v.settings().topMargin = TTDXPrinter::FramePaddingTop;
        v.settings().leftMargin = TTDXPrinter::FramePaddingLeft;
        v.settings().bottomMargin = TTDXPrinter::FramePaddingBottom;
        v.settings().clientTextWidth = true;
        v.settings().rvfAutoSaveControls = false;
        TTDXProblem* p = P;
        v.OnControlNeeded = [p](TCustomRichView* view, const QString& name, QWidget*& control) {
            p->ControlNeeded(view, name, control);
        };
        r->OnPrintComponent = [p](Report*, TRVControlItemInfo& item, QImage& picture) {
            p->PaintObjectControl(picture, item.control());
        };
        widths.push_back(int(qint64(width) * pr.m_dpiX / ScreenDpi));
        frames.push_back(std::move(r));
    }
    fitWidths();
}

std::vector<TTDXProblemRender::Part> TTDXProblemRender::rows() const
{
    switch (P->LayoutManager()->ArrangedType()) {
    case ltFull:
        return {{{0}}};
    case ltTopBottom:
        return {{{0}}, {{1}}};
    case ltLeftRight: {
        Part all;
        for (int i = 0; i < n; ++i)
            all.push_back({i});
        return {all};
    }
    case ltSplitTop:
        return {{{0}, {1}}, {{2}}};
    case ltSplitLeft:
        return {{{0, 2}, {1}}};
    case ltSplitRight:
        return {{{0}, {1, 2}}};
    case ltSplitBottom:
        return {{{0}}, {{1}, {2}}};
    }
    return {};
}

int TTDXProblemRender::frameWidth(int frame) const
{
    return frame >= 0 && frame < int(widths.size()) ? widths[size_t(frame)] : 0;
}

int TTDXProblemRender::columnWidth(const std::vector<int>& frames) const
{
    int width = 0;
    for (int f : frames)
        width = std::max(width, frameWidth(f));
    return width;
}

void TTDXProblemRender::fitWidths()
{
    // The frames keep their width on paper where it fits beside the label column; frames
    // that stand side by side and are wider together than the page share its width in
    // proportion to their own, so no text or border runs off the paper.
    const int available = pr.m_W - L - boxPenWidth();
    for (const Part& row : rows()) {
        int sum = 0, columns = 0;
        for (const std::vector<int>& column : row)
            if (const int w = columnWidth(column); w > 0) {
                sum += w;
                ++columns;
            }
        const int room = available - std::max(0, columns - 1) * G;
        if (sum <= room || sum <= 0)
            continue;
        for (const std::vector<int>& column : row)
            for (int f : column)
                if (f >= 0 && f < int(widths.size()))
                    widths[size_t(f)] = int(qint64(widths[size_t(f)]) * std::max(1, room) / sum);
    }
}

int TTDXProblemRender::boxPenWidth() const
{
    return std::max(1, int(std::lround(pr.m_dpiY / double(ScreenDpi))));
}

int TTDXProblemRender::trailerWidth() const
{
    // The trailer stands right of the label column, as the frames do.
    return std::max(1, pr.m_W - L);
}

void TTDXProblemRender::loadTrailer(const QString& body)
{
    // The trailer's table is the print's own: it takes nothing from the document's cells.
    TReportRichView& v = trailer->RichView();
    if (P) {
        P->XMLToRichView(&v, document(body), true);
    } else {
        TRichViewXML x(pr.OwnPictures());
        x.RichView = &v;
        x.ProgramText = true;
        x.LoadFromBytes(document(body).toUtf8());
    }
}

void TTDXProblemRender::makeTrailer()
{
    trailer = std::make_unique<Report>();
    TReportRichView& v = trailer->RichView();
    static TRVStyle defaultSheet = TTDXProblem::DefaultStyleSheet();
    v.setStyle(P ? P->StyleSheet() : &defaultSheet);
    v.settings().topMargin = 0;
    v.settings().bottomMargin = 0;
    if (P) {
        TTDXProblem* p = P;
        v.OnControlNeeded = [p](TCustomRichView* view, const QString& name, QWidget*& control) {
            p->ControlNeeded(view, name, control);
        };
        trailer->OnPrintComponent = [p](Report*, TRVControlItemInfo& item, QImage& picture) {
            p->PaintObjectControl(picture, item.control());
        };
    }
    if (P && !P->PrintQuestionHeader.isEmpty()) {
        questionHeader = std::make_unique<Report>();
        try {
            pr.LoadHeaderReport(*questionHeader, P->PrintQuestionHeader, QuestionHeaderError,
                                pr.QuestionHeaderPictures(P->PrintQuestionHeader));
        } catch (const std::exception&) {
            // the box was shown; the header keeps what was loaded
        }
    }
}

void TTDXProblemRender::addPopupTexts()
{
    TTDXObjectManager* om = P->ObjectManager();
    bool any = false;
    // The popups of the frames only: a popup text may place popups of its own (its own popup
    // again, or one whose text places this one), which are not walked, so the trailer ends.
    const int placedInFrames = om->ControlCount();
    for (int i = controlsBefore; i < placedInFrames; ++i) {
        TTDXControlInfo* info = om->GetControlInfo(i);
        auto* popup = info ? dynamic_cast<TTDXPopupStep*>(info->NamedObject) : nullptr;
        if (!popup || popup->IsWebLink || popup->NoPrint || (popup->InvisibleTest && P->TestMode))
            continue;
        any = true;
        pr.m_popupTextsMade = true;
        if (!popup->HasMessage())
            continue;
        const QStringList steps = popup->GetMessage().Steps;
        for (const QString& name : steps) {
            TTDXStep* step = P->FindStep(name);
            if (!step)
                continue;
            try {
                loadTrailer(RVXMLTextElement(QStringLiteral(" ")) + RVXMLTextElement(popup->GetTooltip()) +
                            QStringLiteral("<break width=\"1\" color=\"8421504\"/>"));
                P->LoadStepText(&trailer->RichView(), *step, false, nlNextLine);
            } catch (const std::exception&) {
                // a popup step that cannot be shown is left out
            }
        }
    }
    if (any)
        loadTrailer(RVXMLTextElement(QStringLiteral(" ")));
}

void TTDXProblemRender::addAnswerTable()
{
    pr.m_answerObjectNames.clear();
    TTDXObjectManager* om = P->ObjectManager();
    const bool readOnly = P->ReviewMode;
    QStringList listed;
    for (int i = controlsBefore; i < om->ControlCount(); ++i) {
        TTDXControlInfo* info = om->GetControlInfo(i);
        TTDXNamedObject* o = info ? info->NamedObject : nullptr;
        if (!o)
            continue;
        const bool input = o->IsAnswerBox(*info);
        if (input)
            pr.m_answerObjectNames << o->Name();
        // With the answers asked for, every input; otherwise what the student finished and got
        // wrong (in a read-only problem also what was left unfinished), essays aside.
        const bool shown = pr.QuestionAnswers ? input
                                              : !(o->IsCorrect() || (!o->IsFinished() && !readOnly) ||
                                                  ascii::equal(o->ElementName, kindname::Essay));
        if (!shown)
            continue;
        listed << o->Name() + (pr.QuestionAnswers ? QStringLiteral(".output") : QStringLiteral(".response"));
    }
    if (!pr.m_assignmentMode && P->ProblemType == rirSocraticEx)
        return;
    const QString correlation = pr.m_assignmentMode && !P->Correlation.trimmed().isEmpty() && !pr.AnswerSheet
                                    ? RVXMLTextElement(QStringLiteral("Correlation: ") + P->Correlation.trimmed())
                                    : QString();
    // An item with no answer to show (only text and popups, say) gets neither a label nor an
    // empty row of answers, with the answers asked for or not.
    if (listed.isEmpty()) {
        if (!correlation.isEmpty())
            loadTrailer(correlation);
        return;
    }
    QString label;
    int labelWidth = 0;
    if (pr.QuestionAnswers) {
        label = listed.size() < 2 ? QStringLiteral("Answer: ") : QStringLiteral("Answers: ");
        labelWidth = listed.size() < 2 ? 60 : 70;
    } else {
        // Its words are held together: the label keeps its line beside an answer of any width.
        label = QStringLiteral("YOU") + QChar(0xA0) + QStringLiteral("ANSWERED: ");
        labelWidth = 130;
    }
    const int rows = int(listed.size());
    const int tableWidth = int(std::lround(0.8 * trailerWidth() * ScreenDpi / double(pr.m_dpiX)));
    QString body = QStringLiteral("<table rows=\"%1\" cols=\"2\" width=\"%2\" borderwidth=\"0\" cellborderwidth=\"0\">")
                       .arg(rows)
                       .arg(tableWidth);
    for (int r = 0; r < rows; ++r) {
        body += QStringLiteral("<row><cell");
        if (r == 0)
            body += QStringLiteral(" width=\"%1\"").arg(labelWidth);
        body += u'>' + RVXMLTextElement(r == 0 ? label : QString()) + QStringLiteral("</cell><cell>");
        body += QStringLiteral("<control>") + TextToRVXML(listed[r]) + QStringLiteral("</control>");
        body += QStringLiteral("</cell></row>");
    }
    body += QStringLiteral("</table>") + correlation;
    TCustomRVData& text = trailer->RichView().RVData();
    const int before = text.itemCount();
    try {
        loadTrailer(body);
    } catch (const std::exception&) {
        // an answer control that cannot be made leaves its cell empty
    }
    for (int i = before; i < text.itemCount(); ++i)
        if (auto* table = dynamic_cast<TRVTableItemInfo*>(text.item(i))) {
            placeWideAnswersBelowTheLabel(*table, tableWidth - labelWidth);
            // An answer wider than its room is drawn smaller to that room.
            for (int r = 0; r < table->rowCount(); ++r)
                for (int c = 0; c < table->colCount(); ++c)
                    if (TRVTableCellData* cell = table->cell(r, c))
                        for (int k = 0; k < cell->itemCount(); ++k)
                            if (TRVControlItemInfo* answer = cell->item(k)->asControl())
                                answer->fitToTextWidth = answer->narrowsOnPaper = true;
        }
    pr.m_answerTableMade = true;
}

void TTDXProblemRender::placeWideAnswersBelowTheLabel(TRVTableItemInfo& table, int besideLabel)
{
    // What the cells' spacing, padding and borders take of the room beside the label.
    const int chrome = 2 * std::max(0, table.borderWidth) + 2 * std::max(0, table.borderHSpacing) +
                       std::max(0, table.cellHSpacing) +
                       2 * (2 * std::max(0, table.cellPadding) + 2 * std::max(0, table.cellBorderWidth));
    const int room = besideLabel - chrome;
    for (int r = 0; r < table.rowCount(); ++r) {
        TRVTableCellData* value = table.cell(r, 1);
        if (!value || value->itemCount() != 1)
            continue;
        TRVControlItemInfo* answer = value->item(0)->asControl();
        QWidget* control = answer ? answer->control() : nullptr;
        if (!control)
            continue;
        // Its own width, as it has taken it once polished.
        control->ensurePolished();
        const int own = std::max(control->width(), control->minimumWidth());
        if (2 * room >= own)
            continue;
        // Drawn beside the label at less than half its width it would not read: it takes a
        // row of its own below, across the table.
        table.insertRow(r + 1);
        table.mergeCells(r + 1, 0, 1, 2);
        table.cell(r + 1, 0)->appendItem(value->takeItem(0));
        value->addText(QStringLiteral(" "), 0);
        ++r;
    }
}

void TTDXProblemRender::initAll()
{
    // A line taller than a page is cut where it stands; any other goes whole to a page.
    for (std::size_t i = 0; i < frames.size(); ++i)
        if (frames[i]) {
            FitShareWidthControls(*frames[i], widths[i], pr.m_dpiX);
            frames[i]->init(pr.m_reference.get(), widths[i]);
            frames[i]->setPageHeight(H());
            pr.RequireRoomBelowHeader(*frames[i], itemName());
        }
    trailer->init(pr.m_reference.get(), trailerWidth());
    trailer->setPageHeight(H());
    pr.RequireRoomBelowHeader(*trailer, itemName());
    if (questionHeader) {
        // A header whose drawing cannot be kept in a page is left out, with its error box.
        questionHeader->init(pr.m_reference.get(), pr.m_W);
        if (!pr.RecordHeader(*questionHeader, pr.m_H, QuestionHeaderError))
            questionHeader.reset();
        else
            questionHeader->init(pr.m_reference.get(), pr.m_W);
    }
}

void TTDXProblemRender::openPage()
{
    if (pr.m_assignmentMode && !pr.m_pages.empty()) {
        pr.CloseSurface();
        pr.m_surface = pr.m_pages.back()->Begin(true);
    } else {
        pr.NewPage(0);
    }
    if (pr.m_pageY > 0)
        pr.m_pageY += spacing;
}

void TTDXProblemRender::frameBox(int x, int width, int top, int bottom, bool topLine, bool bottomLine)
{
    QPainter& s = surface();
    s.save();
    QColor c = P ? color::toQColor(P->InActiveBorderColor) : QColor(Qt::gray);
    if (!c.isValid())
        c = Qt::gray;
    QPen pen(c);
    pen.setWidth(boxPenWidth());
    pen.setCapStyle(Qt::SquareCap);
    s.setPen(pen);
    const int right = x + width;
    s.drawLine(x, top, x, bottom);
    s.drawLine(right, top, right, bottom);
    if (topLine)
        s.drawLine(x, top, right, top);
    if (bottomLine)
        s.drawLine(x, bottom, right, bottom);
    s.restore();
}

void TTDXProblemRender::head()
{
    const int y0 = pr.m_pageY;
    if (y0 >= 1 && !questionHeader) {
        QPainter& s = surface();
        s.save();
        s.setPen(QPen(QColor(128, 128, 128), 1));
        s.drawLine(0, y0 - G, pr.m_W, y0 - G);
        s.restore();
    }
    counter = 0;
    ys = y0;
    pr.m_placements.push_back({P, pr.QuestionLabel, pr.PageCount() - 1, y0, {}});
    if (questionHeader) {
        questionHeader->formatNextPage(H() - y0);
        questionHeader->drawPage(0, surface(), QPoint(0, y0), H() - y0);
        ys = y0 + questionHeader->lastPageHeight() + G;
    }
    if (!pr.QuestionLabel.isEmpty())
        pr.DrawQuestionLabel(surface(), ys, false);
}

int TTDXProblemRender::frameRun(int index, int x, int y, bool continueAtStart, bool checkBeforeRaise)
{
    Report* r = frame(index);
    int bottom = y;
    if (!r)
        return bottom;
    const int continueY = continueAtStart ? y : 0;
    bool first = true;
    bool boxTop = true;
    while (!r->finished()) {
        if (!first) {
            pr.NewPage(counter);
            y = startOfContinuation(continueY, {r});
        }
        first = false;
        r->formatNextPage(H() - y);
        raiseCounter(checkBeforeRaise);
        const bool done = r->finished();
        // A first line that does not fit what is left of the page goes whole to the next page:
        // the frame's box starts there.
        if (!done && r->lastPageHeight() == 0)
            continue;
        r->drawPage(r->pagesCount() - 1, surface(), QPoint(x, y), H() - y);
        bottom = y + r->lastPageHeight();
        frameBox(x, widths[size_t(index)], y, done ? bottom : H(), boxTop, done);
        boxTop = false;
    }
    return bottom;
}

int TTDXProblemRender::columnGroup(std::vector<Column> columns, int y, bool continueAtStart, bool sharedBoxes)
{
    const int continueY = continueAtStart ? y : 0;
    int bottom = y;
    bool firstRound = true;
    const auto columnDone = [this](const Column& c) {
        for (std::size_t i = c.current; i < c.frames.size(); ++i)
            if (hasContent(frame(c.frames[i])))
                return false;
        return true;
    };
    while (true) {
        bool allDone = true;
        for (const Column& c : columns)
            allDone = allDone && columnDone(c);
        if (allDone)
            break;
        if (!firstRound) {
            pr.NewPage(counter);
            std::vector<Report*> next;
            for (const Column& c : columns)
                if (c.current < c.frames.size())
                    next.push_back(frame(c.frames[c.current]));
            y = startOfContinuation(continueY, next);
        }
        raiseCounter();
        int roundBottom = y;
        bool anyLeft = false;
        for (Column& c : columns) {
            int cy = y;
            bool drewOnPage = false;
            while (c.current < c.frames.size()) {
                const int fi = c.frames[c.current];
                Report* r = frame(fi);
                if (!hasContent(r)) {
                    // a stacked frame with nothing to print draws nothing; the column goes on
                    ++c.current;
                    c.pagesOfCurrent = 0;
                    if (drewOnPage)
                        cy = c.end + G;
                    continue;
                }
                if (cy >= H()) {
                    anyLeft = true;
                    break;
                }
                r->formatNextPage(H() - cy);
                const bool done = r->finished();
                if (!done && r->lastPageHeight() == 0) {
                    // its first line goes whole to the next page, where its box starts
                    anyLeft = true;
                    c.end = H();
                    break;
                }
                r->drawPage(r->pagesCount() - 1, surface(), QPoint(c.x, cy), H() - cy);
                c.end = cy + r->lastPageHeight();
                if (!sharedBoxes)
                    frameBox(c.x, widths[size_t(fi)], cy, done ? c.end : H(), c.pagesOfCurrent == 0, done);
                ++c.pagesOfCurrent;
                drewOnPage = true;
                roundBottom = std::max(roundBottom, c.end);
                if (!done) {
                    anyLeft = true;
                    c.end = H();
                    break;
                }
                ++c.current;
                c.pagesOfCurrent = 0;
                cy = c.end + G;
            }
        }
        if (sharedBoxes) {
            int lower = y;
            bool allFinished = true;
            for (const Column& c : columns) {
                const bool done = columnDone(c);
                allFinished = allFinished && done;
                lower = std::max(lower, done ? c.end : H());
            }
            for (const Column& c : columns)
                frameBox(c.x, c.width, y, lower, firstRound, allFinished);
        }
        bottom = roundBottom;
        firstRound = false;
        if (!anyLeft) {
            bool done = true;
            for (const Column& c : columns)
                done = done && columnDone(c);
            if (done)
                break;
        }
    }
    return bottom;
}

int TTDXProblemRender::startOfContinuation(int y, const std::vector<Report*>& reports) const
{
    // Drawn on at the problem's start height, a line that fits a page but not what is left
    // below that height would be cut: that page takes the text from its top.
    for (Report* r : reports)
        if (hasContent(r) && r->nextLineHeight() > H() - y && r->nextLineHeight() <= H())
            return 0;
    return y;
}

void TTDXProblemRender::placeTrailer(int y, bool forced)
{
    if (!trailerHasContent() && !forced) {
        pr.m_pageY = y;
        return;
    }
    if (y > H()) {
        pr.NewPage(counter);
        y = 0;
    }
    counter = 0;
    int bottom = y;
    bool first = true;
    while (!trailer->finished()) {
        if (!first) {
            pr.NewPage(counter);
            y = 0;
        }
        trailer->formatNextPage(H() - y);
        if (first && !(trailer->finished() && trailer->lastPageHeight() <= H() - y) && y > 0) {
            pr.NewPage(counter);
            trailer->unformatLastPage();
            y = 0;
            trailer->formatNextPage(H());
        }
        first = false;
        raiseCounter();
        trailer->drawPage(trailer->pagesCount() - 1, surface(), QPoint(L, y), H() - y);
        bottom = y + trailer->lastPageHeight();
        y = 0;
    }
    pr.m_pageY = bottom;
}

void TTDXProblemRender::keepTogether(const std::vector<Part>& parts, bool header)
{
    if (!pr.m_assignmentMode || (pr.m_pageFileCounter == 0 && pr.m_pageY <= 0))
        return;
    int y = pr.m_pageY;
    bool fitsAll = true;
    const auto fits = [this](Report* r, int h) {
        if (h <= 0)
            return false;
        r->formatNextPage(h);
        return r->finished() && r->lastPageHeight() <= h;
    };
    if (header && questionHeader) {
        fitsAll = fits(questionHeader.get(), H() - y);
        y += questionHeader->lastPageHeight() + G;
    }
    for (const Part& part : parts) {
        if (!fitsAll)
            break;
        int tallest = 0;
        for (const std::vector<int>& column : part) {
            int cy = y;
            for (int fi : column) {
                Report* r = fi < 0 ? trailer.get() : frame(fi);
                if (!r || (fi < 0 && !trailerHasContent()))
                    continue;
                if (cy > y)
                    cy += G;
                if (!fits(r, H() - cy))
                    fitsAll = false;
                cy += r->lastPageHeight();
            }
            tallest = std::max(tallest, cy - y);
        }
        y += tallest + G;
    }
    if (!fitsAll)
        pr.NewPage(0);
    initAll();
}

void TTDXProblemRender::layout()
{
    constexpr int Trailer = -1;
    const auto column = [this](std::vector<int> fs) {
        Column c;
        c.frames = std::move(fs);
        // As wide as its widest frame, so a stacked frame never reaches into the next column.
        c.width = columnWidth(c.frames);
        return c;
    };
    const auto placeColumns = [this](std::vector<Column>& cs) {
        int x = L;
        for (Column& c : cs) {
            c.x = x;
            x += c.width + G;
        }
    };
    int bottom = 0;
    switch (P->LayoutManager()->ArrangedType()) {
    case ltFull:
        keepTogether({{{0}}, {{Trailer}}}, true);
        head();
        bottom = frameRun(0, L, ys, true, false);
        break;
    case ltTopBottom: {
        keepTogether({{{0}}, {{1}}, {{Trailer}}}, true);
        head();
        int y = frameRun(0, L, ys, true, true) + G;
        if (y >= H()) {
            pr.NewPage(counter);
            y = 0;
        }
        counter = 0;
        bottom = frameRun(1, L, y, false, false);
        break;
    }
    case ltLeftRight: {
        keepTogether({{{0}, {1}}, {{Trailer}}}, true);
        head();
        std::vector<Column> cs;
        for (int i = 0; i < n; ++i)
            if (frame(i))
                cs.push_back(column({i}));
        placeColumns(cs);
        bottom = columnGroup(cs, ys, true, false);
        break;
    }
    case ltSplitTop: {
        keepTogether({{{0}, {1}}, {{2}}, {{Trailer}}}, false);
        head();
        std::vector<Column> cs{column({0}), column({1})};
        placeColumns(cs);
        int y = columnGroup(cs, ys, true, true) + G;
        counter = 0;
        if (y > H()) {
            pr.NewPage(0);
            y = 0;
        }
        bottom = frameRun(2, L, y, false, false);
        break;
    }
    case ltSplitLeft:
    case ltSplitRight: {
        const bool left = P->LayoutManager()->ArrangedType() == ltSplitLeft;
        keepTogether(left ? std::vector<Part>{{{0, 2}, {1}}, {{Trailer}}} : std::vector<Part>{{{0}, {1, 2}}, {{Trailer}}},
                     false);
        head();
        std::vector<Column> cs = left ? std::vector<Column>{column({0, 2}), column({1})}
                                      : std::vector<Column>{column({0}), column({1, 2})};
        placeColumns(cs);
        bottom = columnGroup(cs, ys, false, false);
        break;
    }
    case ltSplitBottom: {
        keepTogether({{{0}}, {{1}, {2}}, {{Trailer}}}, false);
        head();
        int y = frameRun(0, L, ys, true, true) + G;
        counter = 0;
        if (y > H()) {
            pr.NewPage(0);
            y = 0;
        }
        std::vector<Column> cs{column({1}), column({2})};
        placeColumns(cs);
        bottom = columnGroup(cs, y, false, true);
        break;
    }
    }
    placeTrailer(bottom + G, false);
}

void TTDXProblemRender::run()
{
    L = pr.Across(0.75);
    G = pr.Down(pr.Gap);
    spacing = pr.Down(0.25);
    if (!pr.m_assignmentMode) {
        pr.ClearPages();
        if (P)
            P->StoreResponses();
    }
    pr.m_answerTableMade = false;
    pr.m_popupTextsMade = false;
    if (!pr.m_assignmentMode)
        pr.m_answerObjectNames.clear();

    struct Restore {
        TTDXProblem* p;
        bool printing, printAll;
        TTDXStep* step;
        ~Restore()
        {
            if (p) {
                p->Printing = printing;
                p->PrintAll = printAll;
                p->SetCurrentStep(step);
            }
        }
    } restore{P, P && P->Printing, P && P->PrintAll, P ? P->CurrentStep() : nullptr};
    if (P)
        P->Printing = true;

    n = P ? P->LayoutManager()->FrameCount() : 0;
    if (P && pr.m_assignmentMode && P->ProblemType != rirSocraticEx &&
        ascii::equal(P->MetaValue(QStringLiteral("notest")), u"yes"))
        n = 0;
    pr.m_answerObjectNames.clear();
    QString why;
    if (!P)
        why = QStringLiteral("it could not be loaded");
    else if (P->LayoutManager()->FrameCount() < 1)
        why = QStringLiteral("its layout has no frame");
    else if (n < 1)
        why = QStringLiteral("it is not to be printed (notest)");
    if (n > 0) {
        makeFrameReports();
        // A problem none of whose frames has room on paper prints the notice, never a bare label.
        if (std::none_of(frames.begin(), frames.end(), [](const auto& f) { return bool(f); })) {
            why = QStringLiteral("none of its frames is arranged by its layout");
            frames.clear();
            widths.clear();
            n = 0;
        }
    }
    makeTrailer();
    if (n < 1) {
        const QString notice = P ? QStringLiteral("Sorry, the layout for this question is not suitable for printing.")
                                 : QStringLiteral("Sorry, there was an error loading this question.");
        qWarning("%s", qUtf8Printable(QStringLiteral("Printing %1: \"%2\" is printed in its place, since %3.")
                                          .arg(itemName(), notice, why)));
        loadTrailer(RVXMLTextElement(notice));
    } else {
        controlsBefore = P->ObjectManager()->ControlCount();
        if ((P->HomeworkMode || pr.EveryStep) && pr.m_assignmentMode && !P->ReviewMode) {
            // Every step of a homework item, or of any item when asked, is printed.
            P->SetCurrentStep(nullptr);
            P->PrintAll = true;
        }
        std::vector<TCustomRichView*> views;
        for (auto& f : frames)
            views.push_back(f ? &f->RichView() : nullptr);
        try {
            P->RenderAllSteps(views);
            for (TCustomRichView* v : views)
                if (v)
                    P->PrepareViewControls(v);
        } catch (const std::exception& e) {
            ui::UiService::current().showError(
                QStringLiteral("An error occurred while playing a problem.#13#10%1").arg(exceptionText(e)));
        }
        addPopupTexts();
        addAnswerTable();
    }
    // The controls the print made for the item are counted: past its share it stops here.
    TTDXPrinter::CheckAccount();

    initAll();
    // Decided before any page is drawn: a part taller than the most pages a part may take
    // (a page holds at most its height of it) stops the print at once.
    for (const Report* r : allReports())
        if (qint64(r->documentPixelHeight()) > qint64(TTDXPrinter::MaxProblemPages + 1) * H())
            throw TTDXPrinterAbortException(QStringLiteral("We're sorry. This item cannot be printed."));
    for (const auto& f : frames)
        if (f)
            TTDXPrinter::LogFittedToPaper(*f, itemName());
    TTDXPrinter::LogFittedToPaper(*trailer, itemName());
    if (questionHeader)
        TTDXPrinter::LogFittedToPaper(*questionHeader, QStringLiteral("the question header of %1").arg(itemName()));
    openPage();
    if (n < 1) {
        trailer->formatNextPage(H() - pr.m_pageY);
        if (!(trailer->finished() && trailer->lastPageHeight() <= H() - pr.m_pageY))
            pr.NewPage(0);
        trailer->init(pr.m_reference.get(), trailerWidth());
        head();
        placeTrailer(ys, true);
    } else {
        layout();
    }
}

void TTDXPrinter::RenderProblem()
{
    struct Close {
        TTDXPrinter* self;
        // The page's recording is complete only once its painter has ended.
        ~Close() { self->CloseSurface(); }
    } close{this};
    // Each item may take its share of the print's account (an assignment's item began as it
    // was asked for room).
    if (PrintPictures* print = PrintPictures::current(); print && !m_assignmentMode)
        print->startItem();
    TTDXProblemRender render(*this, m_problem);
    try {
        render.run();
        CheckAccount();
    } catch (const TTDXPrinterAbortException&) {
        StopItem(QStringLiteral("takes more than %1 pages").arg(MaxProblemPages));
    } catch (const ItemTooCostly& costly) {
        StopItem(costly.why);
    }
}

} // namespace rir
