#include "host/RIRPrinter.h"

#include "platform/Exception.h"
#include "host/FormPrintPreview.h"
#include "platform/AsciiCase.h"
#include "platform/NumberText.h"
#include "platform/Random.h"
#include "platform/fonts/FontFaces.h"
#include "platform/imaging/Graphic.h"
#include "platform/imaging/PictureBudget.h"
#include "platform/imaging/PrintPictures.h"
#include "platform/printing/PagePicture.h"
#include "platform/richview/RVControlItemInfo.h"
#include "platform/richview/RVReportHelper.h"
#include "platform/ui/UiService.h"
#include "problem/PlacingReportsPause.h"
#include "problem/RIRObjectManager.h"
#include "problem/RIRLayoutManager.h"
#include "problem/RIRProblem.h"
#include "richtext/RichViewXML.h"
#include "utils/KvStrUtils.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFontMetrics>
#include <QHash>
#include <QImage>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QTextLayout>
#include <QWidget>

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <numeric>

namespace rir {

namespace {

constexpr int ScreenDpi = 96;

// Lines of a text, each its own paragraph of rich-text XML.
QString plainTextToRVXML(const QString& text)
{
    QString body;
    QString normalized = text;
    normalized.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
    for (const QString& line : normalized.split(u'\n'))
        body += RVXMLTextElement(line);
    return QStringLiteral("<rvxml><document>") + body + QStringLiteral("</document></rvxml>");
}

// Inches of `pixels` at `dpi`, rounded up to a hundredth.
QString inchesAtLeast(int pixels, int dpi)
{
    return QString::number(((qint64(pixels) * 100 + dpi - 1) / dpi) / 100.0, 'f', 2);
}

// A line of an item below a kept print header that does not fit what the header leaves: the
// print is made again without the header.
struct HeaderLeavesNoRoom {
    int line;
    QString where;
};

// Sets a QImage's dots per inch.
void setDpi(QImage& image, int dpiX, int dpiY)
{
    image.setDotsPerMeterX(int(std::lround(dpiX / 0.0254)));
    image.setDotsPerMeterY(int(std::lround(dpiY / 0.0254)));
}

} // namespace

TTDXPrinter::TTDXPrinter(QObject* owner) : QObject(owner) {}

TTDXPrinter::~TTDXPrinter()
{
    m_surface.reset();
    m_answerSurface.reset();
    DeletePageFiles();
}

QPrinter* TTDXPrinter::Printer() const
{
    return m_printer ? m_printer : &ProcessPrinter();
}

int TTDXPrinter::Across(double inches) const
{
    return int(std::lround(inches * m_dpiX));
}

int TTDXPrinter::Down(double inches) const
{
    return int(std::lround(inches * m_dpiY));
}

QFont TTDXPrinter::PrinterFont(const QString& face, int points) const
{
    // Sized in pixels of the printer: a point size would be resolved again at 96 dots per inch
    // inside a page picture.
    QFont f(fontfaces::resolveFamily(face));
    f.setPixelSize(std::max(1, int(std::lround(points * m_dpiY / 72.0))));
    return f;
}

// ---------------------------------------------------------------- page store

int TTDXPrinter::PageCount() const
{
    if (m_assignmentMode)
        return int(m_pageFiles.size() + m_pages.size());
    return int(m_pages.size());
}

void TTDXPrinter::ClearPages()
{
    m_surface.reset();
    m_answerSurface.reset();
    m_pageY = 0;
    m_answerY = 0;
    m_pages.clear();
    m_answerPages.clear();
    m_packedAnswers.clear();
}

void TTDXPrinter::CloseSurface()
{
    if (m_surface) {
        m_surface->end();
        m_surface.reset();
    }
}

void TTDXPrinter::SavePageFile()
{
    CloseSurface();
    if (m_pages.empty())
        return;
    ++m_pageFileCounter;
    const QString path =
        m_scratchFolder + QStringLiteral("/page") + QStringLiteral("%1").arg(m_pageFileCounter, 3, 10, QChar(u'0')) +
        QStringLiteral(".wmf");
    try {
        m_pages.back()->Save(path);
    } catch (const std::exception& e) {
        // The teacher asked for the print, not for its scratch files: the print and where it
        // goes are named first, the scratch file's own reason after them.
        throw Exception(QStringLiteral("%1 could not be made: a scratch file of the print could not be written: %2")
                            .arg(PrintName(), exceptionText(e)));
    }
    m_pageFiles << path;
    m_pages.pop_back();
}

QString TTDXPrinter::PrintName() const
{
    if (m_previewing)
        return QStringLiteral("The print preview");
    const QPrinter* printer = Printer();
    if (!printer->outputFileName().isEmpty())
        return QStringLiteral("The print to the file \"%1\"").arg(printer->outputFileName());
    return QStringLiteral("The print on the printer \"%1\"").arg(printer->printerName());
}

void TTDXPrinter::FreeReports(TTDXProblem* problem, const std::function<void()>& free)
{
    // Polish requests still posted for the print's controls are delivered before they go, so
    // that freeing them does not make Qt search its queue once per control.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::PolishRequest); // nested-loop-allowed: polish requests only, no input, timer or reply
    const TTDXObjectManager::FreeingControls freeing(problem ? problem->ObjectManager() : nullptr);
    free();
}

void TTDXPrinter::CheckAccount()
{
    if (PrintPictures* print = PrintPictures::current(); print && print->refused())
        throw ItemTooCostly{print->refusal()};
}

void TTDXPrinter::StopItem(const QString& why) const
{
    // The teacher learns which item: its number and title.
    QString label = QuestionLabel.trimmed();
    if (label.endsWith(u'.'))
        label.chop(1);
    QString item = label.isEmpty() ? QStringLiteral("The problem") : QStringLiteral("Item %1").arg(label);
    if (!m_renderTitle.trimmed().isEmpty())
        item += QStringLiteral(" (\"%1\")").arg(m_renderTitle.trimmed());
    QString text = QStringLiteral("We're sorry. This item cannot be printed. %1 %2.").arg(item, why);
    // A print header leaves the item less of every page: the teacher learns how much it takes.
    if (m_headerPicture && m_headerHeight > 0)
        text += QStringLiteral(" The print header takes %1 of each page's %2 inches of text.")
                    .arg(m_headerHeight / double(m_dpiY), 0, 'f', 1)
                    .arg((m_H + m_headerHeight) / double(m_dpiY), 0, 'f', 1);
    qWarning("Printing stopped: %s", qUtf8Printable(text));
    throw TTDXPrinterAbortException(text);
}

void TTDXPrinter::AccountForNewPage()
{
    CheckAccount();
    if (PrintPictures* print = PrintPictures::current()) {
        print->pageDone();
        if (!print->takePage())
            throw ItemTooCostly{print->refusal()};
    }
}

void TTDXPrinter::NewPage(int pageCounter)
{
    AccountForNewPage();
    CloseSurface();
    if (m_assignmentMode && !m_pages.empty())
        SavePageFile();
    m_pages.push_back(std::make_unique<PagePicture>(m_W, m_H, m_dpiX, m_dpiY));
    m_surface = m_pages.back()->Begin(false);
    m_pageY = 0;
    if (pageCounter > 0 && !QuestionLabel.isEmpty())
        DrawQuestionLabel(*m_surface, 0, true);
}

void TTDXPrinter::DrawQuestionLabel(QPainter& p, int y, bool continued) const
{
    p.save();
    const QFont font = PrinterFont(QStringLiteral("Times New Roman"), 11);
    p.setFont(font);
    p.setPen(Qt::black);
    // The label stays in the margin column, left of the frames: wrapped between its words, and
    // a word wider than the column broken where it reaches the column's edge. It takes what the
    // page leaves below `y` (above "(cont.)" on a continued page); the lines laid out stop
    // there, and what does not fit is said once per print.
    const int labelWidth = int(std::lround(0.9 * Across(0.75)));
    const QFontMetricsF fm(font, p.device());
    const qreal room = m_H - (continued ? fm.height() : 0);
    QTextOption wrap(Qt::AlignLeft);
    wrap.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    QTextLayout layout(QuestionLabel, font, p.device());
    layout.setTextOption(wrap);
    layout.beginLayout();
    qreal next = y;
    int fitting = 0;
    bool cut = false;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(labelWidth);
        line.setPosition(QPointF(0, next));
        next += line.height();
        // The first line stands whatever the room; a later one only inside it.
        if (fitting > 0 && next > room) {
            cut = true;
            break;
        }
        ++fitting;
    }
    layout.endLayout();
    qreal bottom = y;
    qsizetype printed = 0;
    for (int i = 0; i < fitting; ++i) {
        const QTextLine line = layout.lineAt(i);
        line.draw(&p, QPointF(0, 0));
        bottom = line.y() + line.height();
        printed = line.textStart() + line.textLength();
    }
    if (continued)
        p.drawText(QRect(0, int(std::ceil(bottom)), labelWidth, m_H), Qt::AlignLeft | Qt::AlignTop,
                   QStringLiteral("(cont.)"));
    p.restore();
    if (cut && !m_labelCutSaid) {
        m_labelCutSaid = true;
        const QString item = m_assignmentMode ? QStringLiteral("item %1").arg(QuestionLabel) : QStringLiteral("the problem");
        const QString label = QuestionLabel.simplified();
        qWarning("%s", qUtf8Printable(QStringLiteral("Printing %1: the label \"%2\" does not fit its margin column on "
                                                     "the page: %3 of its %4 characters print, up to \"%5\"; the rest "
                                                     "is left out.")
                                          .arg(item, CutText(label, 60), numtext::formatInt(printed),
                                               numtext::formatInt(QuestionLabel.size()),
                                               CutText(QuestionLabel.left(printed).simplified().right(40), 40))));
    }
}

void TTDXPrinter::DeletePageFiles()
{
    for (const QString& f : m_pageFiles)
        QFile::remove(f);
    m_pageFiles.clear();
}

// ---------------------------------------------------------------- prepare

void TTDXPrinter::LoadHeaderReport(TRVReportHelper& report, const QString& text, const QString& errorText,
                                   PictureBudget& pictures)
{
    TReportRichView& view = report.RichView();
    TRVStyle* sheet = view.style();
    if (!sheet->textStyles.empty()) {
        sheet->textStyles[0].fontName = QStringLiteral("Times New Roman");
        sheet->textStyles[0].size = 10;
    }
    RVViewSettings& s = view.settings();
    s.leftMargin = s.rightMargin = s.topMargin = s.bottomMargin = 0;
    try {
        TRichViewXML x(pictures);
        x.RichView = &view;
        if (text.left(7) == QStringLiteral("<rvxml>")) {
            x.UseStyleNames = true;
            x.StyleLoadingMode = slmReplace;
            x.LoadFromBytes(text.toUtf8());
        } else {
            x.LoadFromBytes(plainTextToRVXML(text).toUtf8());
        }
    } catch (const std::exception& e) {
        ui::UiService::current().showError(errorText + QStringLiteral("\r\nError: ") + exceptionText(e));
        throw;
    }
}

std::unique_ptr<PagePicture> TTDXPrinter::RecordHeader(TRVReportHelper& report, int height, const QString& errorText)
{
    auto picture = std::make_unique<PagePicture>(m_W, m_H, m_dpiX, m_dpiY);
    report.formatNextPage(height);
    {
        auto p = picture->Begin(false);
        report.drawPage(0, *p, QPoint(0, 0), height);
    }
    if (picture->Replays())
        return picture;
    // What the header holds could not be kept in the page's recording: printing goes on
    // without the header, as after a header that does not read.
    const QString why = QStringLiteral("The header's drawing could not be recorded for the page.");
    qWarning("%s %s", qUtf8Printable(errorText), qUtf8Printable(why));
    ui::UiService::current().showError(errorText + QStringLiteral("\r\nError: ") + why);
    return nullptr;
}

std::unique_ptr<PictureBudget> TTDXPrinter::NewPictureBudget()
{
    auto budget = std::make_unique<PictureBudget>(TTDXProblem::MaxDocumentPixels, TTDXProblem::MaxDocumentCells);
    budget->setMaxFileBytes(TTDXProblem::MaxDocumentFileBytes);
    // Outside a load: the reason goes to the player's output.
    budget->OnRefused = [](const QString& reason) { qWarning("%s", qUtf8Printable(reason)); };
    return budget;
}

PictureBudget& TTDXPrinter::OwnPictures()
{
    if (!m_ownPictures)
        m_ownPictures = NewPictureBudget();
    return *m_ownPictures;
}

PictureBudget& TTDXPrinter::QuestionHeaderPictures(const QString& text)
{
    if (!m_questionHeaderPictures || text != m_questionHeaderText) {
        m_questionHeaderPictures = NewPictureBudget();
        m_questionHeaderText = text;
    }
    return *m_questionHeaderPictures;
}

void TTDXPrinter::LogFittedToPaper(const TRVReportHelper& report, const QString& where)
{
    for (const QString& what : report.fittedToPaper())
        qWarning("%s", qUtf8Printable(QStringLiteral("Printing %1: %2.").arg(where, what)));
}

int TTDXPrinter::ItemLineHeight()
{
    // A line of text style 0 of each item's style sheet, laid out as its frames are (with their
    // padding above and below the text); the tallest of them. Items of one sheet are measured
    // once.
    std::vector<const TRVStyle*> sheets;
    const auto add = [&sheets](const TTDXProblem* p) {
        const TRVStyle* sheet = p && p->StyleSheet() ? p->StyleSheet() : &TTDXProblem::DefaultStyleSheet();
        if (std::find(sheets.begin(), sheets.end(), sheet) == sheets.end())
            sheets.push_back(sheet);
    };
    if (m_assignmentMode)
        for (const TTDXProblem* p : m_assignmentProblems)
            add(p);
    else
        add(m_problem);
    // Items that come as the print takes them are measured as each comes (RequireRoomBelowHeader).
    if (sheets.empty())
        add(nullptr);
    int tallest = 0;
    for (const TRVStyle* sheet : sheets) {
        TRVReportHelper line;
        TReportRichView& view = line.RichView();
        view.setStyle(const_cast<TRVStyle*>(sheet));
        view.settings().topMargin = FramePaddingTop;
        view.settings().bottomMargin = FramePaddingBottom;
        TRichViewXML x(OwnPictures());
        x.RichView = &view;
        x.ProgramText = true;
        x.LoadFromBytes(QByteArrayLiteral("<rvxml><document><text>0</text></document></rvxml>"));
        line.init(m_reference.get(), m_W);
        line.formatNextPage(m_H);
        tallest = std::max(tallest, line.lastPageHeight());
    }
    return tallest;
}

void TTDXPrinter::RenderHeader()
{
    OwnPictures().clear();
    m_headerHeight = 0;
    m_headerPicture.reset();
    if (m_printHeader.isEmpty())
        return;
    try {
        const QString errorText = QStringLiteral("An error occurred processing the print header.");
        TRVReportHelper report;
        LoadHeaderReport(report, m_printHeader, errorText, m_problem ? m_problem->Pictures() : OwnPictures());
        report.init(m_reference.get(), m_W);
        // Decided once per print: a header is kept when it ends on the page and leaves room
        // below it, after the problem spacing, for at least one line of the items' own text
        // in its frame; otherwise it takes the path of a header that does not read, rather
        // than failing the first item as too long.
        report.formatNextPage(m_H);
        const bool ends = report.finished();
        const int height = report.lastPageHeight() + Down(0.25);
        report.unformatLastPage();
        const int line = ItemLineHeight();
        if (!ends) {
            RefuseHeader(QStringLiteral("The header is taller than the page: the header does not end on the page, "
                                        "whose text is %1 inches high.")
                             .arg(QString::number(m_H / double(m_dpiY), 'f', 2)));
            return;
        }
        if (m_H - height < line) {
            RefuseHeader(QStringLiteral("The header leaves the problems no room on the page: %1, less than one line "
                                        "(%2 inches).")
                             .arg(HeaderFigures(height), inchesAtLeast(line, m_dpiY)));
            return;
        }
        auto picture = RecordHeader(report, m_H, errorText);
        if (!picture)
            return;
        LogFittedToPaper(report, QStringLiteral("the print header"));
        m_headerHeight = height;
        m_headerPicture = std::move(picture);
        m_H -= m_headerHeight;
    } catch (const std::exception&) {
        // The box was shown; printing goes on without the header.
        m_headerHeight = 0;
        m_headerPicture.reset();
    }
}

void TTDXPrinter::RefuseHeader(const QString& why)
{
    const QString errorText = QStringLiteral("An error occurred processing the print header.");
    qWarning("%s %s", qUtf8Printable(errorText), qUtf8Printable(why));
    ui::UiService::current().showError(errorText + QStringLiteral("\r\nError: ") + why);
}

QString TTDXPrinter::HeaderFigures(int headerHeight) const
{
    // In hundredths of an inch: the page's text at most what it is, the header at least what it
    // takes, so that what is left, their difference, is never more than the page leaves.
    const qint64 page = qint64(m_H) * 100 / m_dpiY;
    const qint64 header = std::min<qint64>(page, (qint64(headerHeight) * 100 + m_dpiY - 1) / m_dpiY);
    const auto inches = [](qint64 hundredths) { return QString::number(hundredths / 100.0, 'f', 2); };
    return QStringLiteral("it is %1 inches high with the space below it, and leaves %2 of the page's %3 inches of text")
        .arg(inches(header), inches(page - header), inches(page));
}

void TTDXPrinter::RequireRoomBelowHeader(const TRVReportHelper& report, const QString& where) const
{
    if (!m_headerPicture || m_headerHeight <= 0)
        return;
    // A line taller than a page without the header is cut wherever it stands; any other must
    // go whole to a page below the header.
    const int line = report.tallestWholeLine(m_H + m_headerHeight);
    if (line > m_H)
        throw HeaderLeavesNoRoom{line, where};
}

void TTDXPrinter::RenderPages()
{
    if (m_assignmentMode) {
        RenderAssignment();
    } else {
        m_renderTitle = ItemTitle;
        RenderProblem();
    }
}

void TTDXPrinter::Prepare()
{
    QPrinter* printer = Printer();
    m_dpiX = std::max(1, printer->resolution());
    m_dpiY = m_dpiX;
    const QRect full = printer->pageLayout().fullRectPixels(m_dpiX);
    m_physWidth = full.width();
    m_physHeight = full.height();
    m_reference = std::make_unique<QImage>(1, 1, QImage::Format_RGB32);
    setDpi(*m_reference, m_dpiX, m_dpiY);
    m_H = m_physHeight - Down(TopMargin + BottomMargin);
    m_W = m_physWidth - Across(LeftMargin + RightMargin);
    m_placements.clear();
    m_labelCutSaid = false;
    // The pictures of controls and the bitmaps reduced for paper are made once per picture
    // and size for the pages drawn here, which keep what they show.
    PrintPictures pictures;
    const PrintPictures::Scope printing(&pictures);
    // Equal metafile pictures are played once for the pages drawn here, which keep what they
    // need of them.
    m_lastCost = {};
    struct ReleaseReference {
        TTDXPrinter* self;
        PrintPictures& pictures;
        ~ReleaseReference()
        {
            self->m_lastCost = {pictures.pixelsMade(), pictures.controlsMade(), pictures.pagesMade()};
            self->m_reference.reset();
            self->m_questionHeaderPictures.reset();
            self->m_questionHeaderText.clear();
            Graphic::ForgetPrintedMetafiles();
        }
    } release{this, pictures};
    // What the print changes of a problem's controls (their answers stored, the print's own
    // controls made) is not reported to the placing walks one control at a time: a field placed
    // thousands of times would hear of each of its placements from each; the walks visit every
    // control once after the print.
    const PlacingReportsPause placing;
    RenderHeader();
    // The pages of a single print that was refused are let go at once, with their pictures.
    struct DropPagesUnlessMade {
        TTDXPrinter* self;
        bool made = false;
        ~DropPagesUnlessMade()
        {
            if (!made && !self->m_assignmentMode)
                self->ClearPages();
        }
    } drop{this};
    try {
        RenderPages();
    } catch (const HeaderLeavesNoRoom& tall) {
        // Decided once per print: the header is left out, and the pages are made again
        // without it.
        const int header = m_headerHeight;
        m_H += m_headerHeight;
        m_headerHeight = 0;
        m_headerPicture.reset();
        RefuseHeader(QStringLiteral("The header leaves the problems no room on the page: %1, less than the tallest "
                                    "line of %2 (%3 inches).")
                         .arg(HeaderFigures(header), tall.where, inchesAtLeast(tall.line, m_dpiY)));
        m_placements.clear();
        RenderPages();
    }
    drop.made = true;
}

// ---------------------------------------------------------------- assignments

void TTDXPrinter::RenderAssignment()
{
    DeletePageFiles();
    ClearPages();
    m_pageFileCounter = 0;
    m_pageY = 0;
    m_answerY = 0;
    struct CloseAnswers {
        TTDXPrinter* self;
        ~CloseAnswers()
        {
            if (self->m_answerSurface)
                self->m_answerSurface->end();
            self->m_answerSurface.reset();
        }
    } closeAnswers{this};
    // The items ahead are foretold from those printed of the same source.
    QStringList sources;
    if (m_items->Source)
        for (const int index : m_itemOrder)
            sources << m_items->Source(index);
    PrintForecast forecast(sources);
    // Where each problem prints last: past it, nothing to come shows the pictures of its items.
    QStringList problems;
    for (qsizetype at = 0; at < qsizetype(m_itemOrder.size()); ++at)
        problems << (m_items->Problem ? m_items->Problem(m_itemOrder[std::size_t(at)]) : sources.value(at));
    QHash<QString, std::size_t> lastOf;
    for (qsizetype at = 0; at < problems.size(); ++at)
        if (!problems[at].isEmpty())
            lastOf.insert(problems[at], std::size_t(at));
    PrintPictures* const print = PrintPictures::current();
    for (std::size_t i = 0; i < m_itemOrder.size(); ++i) {
        const int index = m_itemOrder[i];
        QuestionLabel = QStringLiteral("%1.").arg(int(i) + 1);
        m_renderTitle = m_assignmentTitles.value(qsizetype(index));
        m_problem = nullptr;
        // The print as a whole is asked for room before the item is loaded: one that has none
        // left stops here, before the item's cost is spent, and so does one whose items ahead
        // would pass it, naming the item that would.
        if (print && !print->startItem())
            StopItem(print->refusal());
        int ahead = int(i);
        if (const QString why = print ? forecast.refusal(int(i), *print, &ahead) : QString(); !why.isEmpty()) {
            QuestionLabel = QStringLiteral("%1.").arg(ahead + 1);
            m_renderTitle = m_assignmentTitles.value(qsizetype(m_itemOrder[std::size_t(ahead)]));
            StopItem(why);
        }
        const qint64 questionsFrom = QuestionPosition(), answersFrom = AnswerPosition();
        const int answerPagesFrom = AnswerPageCount();
        {
            // The item goes back once its pages and answers are drawn, also when the print
            // stops.
            struct Release {
                const ItemSource& items;
                int index;
                ~Release()
                {
                    if (items.Release)
                        items.Release(index);
                }
            } release{*m_items, index};
            m_problem = m_items->Load(index);
            RenderProblem();
            if (!m_placements.empty() && m_placements.back().Problem == m_problem)
                m_placements.back().Answers = m_answerObjectNames;
            if (AnswerSheet && m_problem) {
                try {
                    RenderAnswerItem(m_problem);
                } catch (const ItemTooCostly& costly) {
                    StopItem(costly.why);
                }
            }
        }
        m_problem = nullptr;
        if (print) {
            // Items that share pages take their share of them: the height from where the item
            // began to where the next begins.
            PrintPictures::Taken taken = print->itemTaken();
            taken.questionShare = PageShare(QuestionPosition() - questionsFrom);
            taken.answerShare = PageShare(AnswerPosition() - answersFrom);
            taken.answerPages = AnswerPageCount() - answerPagesFrom;
            taken.questionPages = taken.pages - taken.answerPages;
            forecast.itemDone(int(i), taken);
            // An item of no known problem may share its pictures with any item to come.
            const QString& problem = problems.value(qsizetype(i));
            print->itemDone(problem.isEmpty() || lastOf.value(problem) > i);
        }
    }
    if (!m_pages.empty())
        SavePageFile();
    if (m_answerSurface) {
        m_answerSurface->end();
        m_answerSurface.reset();
    }
    if (!m_answerPages.empty())
        m_answerPages.back()->PackImages(m_packedAnswers, PackedFromBytes);
}

qint64 TTDXPrinter::QuestionPosition() const
{
    return qint64(std::max(PageCount() - 1, 0)) * m_H + m_pageY;
}

qint64 TTDXPrinter::AnswerPosition() const
{
    return qint64(std::max(AnswerPageCount() - 1, 0)) * m_H + m_answerY;
}

qint64 TTDXPrinter::PageShare(qint64 height) const
{
    return m_H > 0 ? std::max<qint64>(0, height) * PrintPictures::Taken::WholePage / m_H : 0;
}

void TTDXPrinter::RenderAnswerItem(TTDXProblem* p)
{
    const bool wereEmpty = m_answerPages.empty();
    const auto newAnswerPage = [this] {
        AccountForNewPage();
        if (m_answerSurface)
            m_answerSurface->end();
        // A finished answer page stays in memory, its large pictures packed.
        if (!m_answerPages.empty())
            m_answerPages.back()->PackImages(m_packedAnswers, PackedFromBytes);
        m_answerPages.push_back(std::make_unique<PagePicture>(m_W, m_H, m_dpiX, m_dpiY));
        m_answerSurface = m_answerPages.back()->Begin(false);
        m_answerY = 0;
    };
    if (m_answerPages.empty())
        newAnswerPage();

    auto owned = std::make_unique<TRVReportHelper>();
    struct Free {
        TTDXProblem* p;
        std::unique_ptr<TRVReportHelper>& report;
        ~Free() { FreeReports(p, [this] { report.reset(); }); }
    } free{p, owned};
    TRVReportHelper& report = *owned;
    TReportRichView& view = report.RichView();
    view.setStyle(p->StyleSheet());
    view.settings().topMargin = 0;
    view.settings().bottomMargin = 0;
    view.OnControlNeeded = [p](TCustomRichView* v, const QString& name, QWidget*& control) {
        p->ControlNeeded(v, name, control);
    };
    report.OnPrintComponent = [p](TRVReportHelper*, TRVControlItemInfo& item, QImage& picture) {
        p->PaintObjectControl(picture, item.control());
    };
    {
        const bool wasPrinting = p->Printing;
        p->Printing = true;
        struct Restore {
            TTDXProblem* p;
            bool was;
            ~Restore() { p->Printing = was; }
        } restore{p, wasPrinting};
        QString body;
        if (p->ProblemType != rirSocraticEx && ascii::equal(p->MetaValue(QStringLiteral("notest")), u"yes")) {
            body = RVXMLTextElement(QStringLiteral("N/A"));
        } else {
            for (const QString& name : m_answerObjectNames)
                body += QStringLiteral("<control>") + TextToRVXML(name + QStringLiteral(".output")) +
                        QStringLiteral("</control>");
        }
        if (!p->Correlation.trimmed().isEmpty())
            body += RVXMLTextElement(QStringLiteral("Correlation: ") + p->Correlation.trimmed());
        // An item without answers still shows its label on the sheet.
        if (body.isEmpty())
            body = RVXMLTextElement(QStringLiteral(" "));
        try {
            p->XMLToRichView(&view, QStringLiteral("<rvxml><document>") + body + QStringLiteral("</document></rvxml>"));
        } catch (const std::exception&) {
            // an answer that cannot be shown leaves its place empty
        }
    }
    CheckAccount();

    // The answers stand right of the labels' indent and end where the content does.
    const int indent = Across(0.5);
    const int width = std::max(1, m_W - indent);
    FitShareWidthControls(report, width, m_dpiX);
    report.init(m_reference.get(), width);
    report.setPageHeight(m_H);
    RequireRoomBelowHeader(report, QStringLiteral("the answers of item \"%1\"").arg(QuestionLabel));
    int y = m_answerY;
    bool first = true;
    bool retried = false;
    int itemPage = 0;
    QFont font = PrinterFont(QStringLiteral("Times New Roman"), 10);
    if (p->StyleSheet() && !p->StyleSheet()->textStyles.empty())
        font = PrinterFont(p->StyleSheet()->textStyles[0].fontName, p->StyleSheet()->textStyles[0].size);
    while (!report.finished()) {
        if (!first) {
            newAnswerPage();
            y = 0;
        }
        report.formatNextPage(m_H - y);
        if (first && !retried && !wereEmpty && !(report.finished() && report.lastPageHeight() <= m_H - y)) {
            report.unformatLastPage();
            newAnswerPage();
            y = 0;
            retried = true;
            continue;
        }
        first = false;
        ++itemPage;
        QPainter& s = *m_answerSurface;
        s.save();
        s.setFont(font);
        s.setPen(Qt::black);
        const QFontMetrics fm(font);
        s.drawText(QRect(0, y, indent, m_H), Qt::AlignLeft | Qt::AlignTop, QuestionLabel);
        if (itemPage > 1)
            s.drawText(QRect(0, y + fm.height(), indent, m_H), Qt::AlignLeft | Qt::AlignTop, QStringLiteral("(cont.)"));
        s.restore();
        report.drawPage(report.pagesCount() - 1, s, QPoint(indent, y), m_H - y);
        m_answerY = y + report.lastPageHeight() + Down(0.25);
    }
    CheckAccount();
}

// ---------------------------------------------------------------- drawing pages

const PagePicture* TTDXPrinter::QuestionPage(int index, std::unique_ptr<PagePicture>& loaded) const
{
    if (m_assignmentMode && index < int(m_pageFiles.size())) {
        loaded = PagePicture::Load(m_pageFiles[index]);
        return loaded.get();
    }
    const int memIndex = m_assignmentMode ? index - int(m_pageFiles.size()) : index;
    if (memIndex >= 0 && memIndex < int(m_pages.size()))
        return m_pages[size_t(memIndex)].get();
    return nullptr;
}

QString TTDXPrinter::FooterText(int index) const
{
    const int questions = PageCount();
    if (index < questions)
        return questions == 1 ? QString() : QStringLiteral("Page %1 of %2").arg(index + 1).arg(questions);
    const int answers = AnswerPageCount();
    return answers == 1 ? QString()
                        : QStringLiteral("Answers - Page %1 of %2").arg(index - questions + 1).arg(answers);
}

QRect TTDXPrinter::PageRect(int index, double scale, int dpiX, int dpiY) const
{
    const int left = int(std::lround(dpiX * LeftMargin * scale));
    const int top = int(std::lround(scale * dpiY * TopMargin));
    int offset = 0;
    if (m_headerPicture && m_headerHeight > 0)
        offset = int(std::lround(scale * m_headerHeight * dpiY / double(m_dpiY)));
    const int w = int(std::lround(scale * m_W * dpiX / double(m_dpiX)));
    const int h = int(std::lround(scale * m_H * dpiY / double(m_dpiY)));
    return QRect(left, top + offset, w, h);
}

bool TTDXPrinter::DrawPage(QPainter& canvas, double scale, int index)
{
    std::unique_ptr<PagePicture> loaded;
    const PagePicture* page = nullptr;
    if (index < PageCount())
        page = QuestionPage(index, loaded);
    else if (index - PageCount() < AnswerPageCount())
        page = m_answerPages[size_t(index - PageCount())].get();
    if (!page)
        return true;
    bool whole = true;
    const QPaintDevice* device = canvas.device();
    const int X = device ? std::max(1, device->logicalDpiX()) : ScreenDpi;
    const int Y = device ? std::max(1, device->logicalDpiY()) : ScreenDpi;
    const int left = int(std::lround(X * LeftMargin * scale));
    const int top = int(std::lround(scale * Y * TopMargin));
    if (m_headerPicture && m_headerHeight > 0) {
        const QRect hr(left, top, int(std::lround(scale * m_headerPicture->Width() * X / double(m_dpiX))),
                       int(std::lround(scale * m_headerPicture->Height() * Y / double(m_dpiY))));
        whole = m_headerPicture->DrawInto(canvas, hr);
    }
    QRect pr = PageRect(index, scale, X, Y);
    pr.setSize(QSize(int(std::lround(scale * page->Width() * X / double(page->DpiX()))),
                     int(std::lround(scale * page->Height() * Y / double(page->DpiY())))));
    whole = page->DrawInto(canvas, pr) && whole;

    const QString footer = FooterText(index);
    if (footer.isEmpty())
        return whole;
    canvas.save();
    QFont f(fontfaces::resolveFamily(u"Times New Roman"));
    f.setPixelSize(std::max(1, int(std::lround(Y * 11 * scale / 72.0))));
    canvas.setFont(f);
    canvas.setPen(Qt::black);
    const QFontMetrics fm(f, device);
    const int textWidth = fm.horizontalAdvance(footer);
    const int textHeight = fm.height();
    canvas.drawText(QPoint(pr.left() + (pr.width() - textWidth) / 2, pr.top() + pr.height() + textHeight + fm.ascent()),
                    footer);
    canvas.restore();
    return whole;
}

void TTDXPrinter::DrawPageToBitmap(QImage& bitmap, int index, double scale)
{
    const int w = std::max(1, int(std::lround(m_physWidth * scale * ScreenDpi / double(m_dpiX))));
    const int h = std::max(1, int(std::lround(scale * m_physHeight * ScreenDpi / double(m_dpiY))));
    // The page is drawn at least twice as large as the screen's size and then reduced by
    // averaging its pixels: drawn small at once, the controls' pictures on it (a screen pixel
    // of them is a few pixels wide) would give a pixel of the page only every third or
    // fourth of their pixels, dropping their one-pixel lines.
    const int k = std::min(8, int(std::ceil(2 / std::max(scale, 0.25))));
    QImage large(w * k, h * k, QImage::Format_RGB32);
    setDpi(large, ScreenDpi * k, ScreenDpi * k);
    large.fill(Qt::white);
    {
        QPainter p(&large);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::TextAntialiasing);
        DrawPage(p, scale, index);
    }
    bitmap = large.scaled(w, h, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    setDpi(bitmap, ScreenDpi, ScreenDpi);
}

double TTDXPrinter::FitScale(int width, int height) const
{
    const auto axis = [](qint64 screen, int dpi, int physical) -> double {
        const qint64 num = screen * dpi;
        const qint64 den = qint64(physical) * ScreenDpi;
        if (num > INT_MAX || den > INT_MAX || den <= 0)
            return 1.0;
        return double(num) / double(den);
    };
    return std::min(axis(width, m_dpiX, m_physWidth), axis(height, m_dpiY, m_physHeight));
}

// ---------------------------------------------------------------- printing

bool TTDXPrinter::Print(QWidget* owner)
{
    QPrinter& printer = *Printer();
    // A printer that writes a file asks for the file first (the preview's Print comes here
    // without the print dialog).
    if (PrinterNeedsFileName(printer) && !ConfirmPrintDialog(owner))
        return false;
    PrinterDocument document(printer);
    const int total = PageCount() + AnswerPageCount();
    // The images of page files are held from the first page that shows them to the last: the
    // pages that share one hand the printer the same image, and the others are given back.
    QHash<QString, int> lastShown;
    if (m_assignmentMode)
        for (int i = 0; i < int(m_pageFiles.size()); ++i)
            for (const QString& image : PagePicture::KeptImageFiles(m_pageFiles[i]))
                lastShown.insert(image, i);
    for (int i = 0; i < total; ++i) {
        if (i > 0 && !document.NewPage())
            throw Exception(QStringLiteral("The printer could not start a new page."));
        // A page whose drawing does not replay whole never prints as if it had.
        if (!DrawPage(document.Painter(), 1.0, i))
            throw Exception(QStringLiteral("Page %1 could not be printed: its drawing could not be read back whole.").arg(i + 1));
        if (m_assignmentMode && i < int(m_pageFiles.size()))
            for (const QString& image : PagePicture::KeptImageFiles(m_pageFiles[i]))
                if (lastShown.value(image) == i)
                    PagePicture::ForgetKeptImage(image);
    }
    document.Finish();
    return true;
}

std::vector<TTDXPrinter::TextLine> TTDXPrinter::WrapText(const QString& text, const QFont& font, QPaintDevice* device,
                                                         qreal width)
{
    std::vector<TextLine> lines;
    const QFontMetricsF fm(font, device);
    // Each character is measured once: a line is broken by adding up the advances of its
    // characters, never by laying out again what came before.
    std::array<qreal, 256> latin{};
    latin.fill(-1);
    QHash<char32_t, qreal> others;
    const auto advance = [&](qsizetype at, qsizetype size) {
        const char32_t c = size == 2 ? QChar::surrogateToUcs4(text[at], text[at + 1]) : text[at].unicode();
        if (c < latin.size()) {
            qreal& a = latin[c];
            if (a < 0)
                a = fm.horizontalAdvance(text[at]);
            return a;
        }
        auto it = others.find(c);
        if (it == others.end())
            it = others.insert(c, size == 2 ? fm.horizontalAdvance(text.mid(at, 2)) : fm.horizontalAdvance(text[at]));
        return *it;
    };
    const qsizetype n = text.size();
    for (qsizetype paragraph = 0;;) {
        qsizetype end = paragraph;
        while (end < n && text[end] != u'\r' && text[end] != u'\n')
            ++end;
        if (end == paragraph)
            lines.push_back({paragraph, 0});
        for (qsizetype start = paragraph; start < end;) {
            qreal x = 0;
            qsizetype afterBlank = -1;
            qsizetype at = start;
            while (at < end) {
                const qsizetype size = text[at].isHighSurrogate() && at + 1 < end && text[at + 1].isLowSurrogate() ? 2 : 1;
                const qreal a = advance(at, size);
                const bool blank = text[at] == u' ' || text[at] == u'\t';
                // Blanks at a line's end take no room; a line holds at least one character.
                if (!blank && at > start && x + a > width)
                    break;
                x += a;
                at += size;
                if (blank)
                    afterBlank = at;
            }
            const qsizetype stop = at < end && afterBlank > start ? afterBlank : at;
            lines.push_back({start, stop - start});
            start = stop;
        }
        if (end >= n)
            break;
        paragraph = end + (text[end] == u'\r' && end + 1 < n && text[end + 1] == u'\n' ? 2 : 1);
    }
    return lines;
}

bool TTDXPrinter::PrintText(const QString& text, QWidget* owner)
{
    if (!ConfirmPrintDialog(owner))
        return false;
    QPrinter& printer = *Printer();
    if (PrinterNeedsFileName(printer))
        return false;
    // Laid out for the paper chosen, in its printer pixels, before anything is printed.
    const int dpi = std::max(1, printer.resolution());
    const QRect full = printer.pageLayout().fullRectPixels(dpi);
    const auto pixels = [dpi](double inches) { return int(std::lround(inches * dpi)); };
    const int left = pixels(LeftMargin);
    const int top = pixels(TopMargin);
    const int width = std::max(1, full.width() - pixels(LeftMargin + RightMargin));
    const int height = std::max(1, full.height() - pixels(TopMargin + BottomMargin));
    QImage reference(1, 1, QImage::Format_RGB32);
    setDpi(reference, dpi, dpi);
    QFont face(fontfaces::resolveFamily(u"Times New Roman"));
    face.setPixelSize(std::max(1, int(std::lround(11 * dpi / 72.0))));
    const QFontMetricsF fm(face, &reference);
    const std::vector<TextLine> lines = WrapText(text, face, &reference, width);
    const qreal spacing = std::max<qreal>(1, fm.lineSpacing());
    const qsizetype perPage =
        std::max<qsizetype>(1, qsizetype(std::floor((height - fm.ascent() - fm.descent()) / spacing)) + 1);
    const qsizetype pages = (qsizetype(lines.size()) + perPage - 1) / perPage;
    if (pages > PrintPictures::PrintPages)
        throw Exception(QStringLiteral("The text takes %1 pages on this paper, more than the %2 a print may take; "
                                       "nothing was printed.")
                            .arg(numtext::formatInt(pages), numtext::formatInt(PrintPictures::PrintPages)));
    PrinterDocument document(printer);
    QPainter& painter = document.Painter();
    painter.setFont(face);
    painter.setPen(Qt::black);
    for (qsizetype i = 0; i < qsizetype(lines.size()); ++i) {
        const qsizetype row = i % perPage;
        if (i > 0 && row == 0 && !document.NewPage())
            throw Exception(QStringLiteral("The printer could not start a new page."));
        const TextLine& line = lines[size_t(i)];
        if (line.length > 0)
            painter.drawText(QPointF(left, top + fm.ascent() + row * spacing), text.mid(line.start, line.length));
    }
    document.Finish();
    return true;
}

void TTDXPrinter::ShowPreview()
{
    Prepare();
    if (OnShowPreview) {
        OnShowPreview(*this);
        return;
    }
    TfrmPrintPreview preview(DialogOwner());
    preview.SetPrinter(this);
    ui::UiService::current().execDialog(preview);
}

namespace {
bool standardPrintDialog(QPrinter& printer, QWidget* owner)
{
    QPrintDialog dialog(&printer, owner);
    return ui::UiService::current().execDialog(dialog) == QDialog::Accepted;
}
} // namespace

QWidget* TTDXPrinter::DialogOwner() const
{
    // The control's own widget: a dialog of it shows on top of the window that holds the
    // control, and counts as a window of the control (what would replace the problem waits
    // for it; closing the control closes it).
    return qobject_cast<QWidget*>(parent());
}

bool TTDXPrinter::ConfirmPrintDialog(QWidget* owner)
{
    QPrinter& printer = *Printer();
    // A job left running by an earlier failure would make the dialog's settings refused.
    ReleasePrinter(printer);
    return OnPrintDialog ? OnPrintDialog(printer) : standardPrintDialog(printer, owner ? owner : DialogOwner());
}

void TTDXPrinter::PrintWithDialog()
{
    if (!ConfirmPrintDialog())
        return;
    Prepare();
    Print();
}

QString TTDXPrinter::PrintAssignment(const std::vector<TTDXProblem*>& problems, QWidget* progressForm, bool preview)
{
    ItemSource items;
    items.Count = int(problems.size());
    items.Load = [&problems](int index) { return problems[size_t(index)]; };
    // A problem named again prints alike.
    items.Source = [&problems](int index) {
        const TTDXProblem* p = problems[size_t(index)];
        return p ? QStringLiteral("problem@%1").arg(quintptr(p), 0, 16) : QString();
    };
    m_assignmentProblems = problems;
    return PrintAssignment(items, progressForm, preview);
}

QString TTDXPrinter::PrintAssignment(const ItemSource& items, QWidget* progressForm, bool preview)
{
    // The problems of a list given whole are forgotten afterwards on every path.
    struct ForgetProblems {
        TTDXPrinter* self;
        ~ForgetProblems() { self->m_assignmentProblems.clear(); }
    } forgetProblems{this};
    if (!preview && !ConfirmPrintDialog())
        return CancelledText();
    TTDXProblem* const single = m_problem;
    m_scratchFolder = CreateScratchFolder(QStringLiteral("KORV"));
    m_assignmentMode = true;
    struct Finish {
        TTDXPrinter* self;
        TTDXProblem* single;
        ~Finish()
        {
            self->CloseSurface();
            self->m_assignmentMode = false;
            self->m_previewing = false;
            self->m_pages.clear();
            self->DeletePageFiles();
            if (!self->m_scratchFolder.isEmpty())
                QDir(self->m_scratchFolder).removeRecursively();
            self->m_scratchFolder.clear();
            PagePicture::ForgetKeptImages();
            // The assignment's problems belong to the caller and may go now.
            self->m_assignmentProblems.clear();
            self->m_assignmentTitles.clear();
            self->m_items = nullptr;
            self->m_itemOrder.clear();
            // A later single print prints the problem the panel shows.
            self->m_problem = single;
        }
    } finish{this, single};
    m_previewing = preview;
    m_items = &items;
    m_assignmentTitles = AssignmentTitles;
    m_assignmentTitles.resize(qsizetype(std::max(items.Count, 0)));
    m_itemOrder.resize(size_t(std::max(items.Count, 0)));
    std::iota(m_itemOrder.begin(), m_itemOrder.end(), 0);
    // The scramble orders the items before any is loaded; each keeps its title.
    if (Scramble) {
        const std::int64_t n = std::int64_t(m_itemOrder.size());
        for (std::int64_t j = 0; j < n; ++j) {
            const std::int64_t k = Random::instance().uniformIndex(n);
            std::swap(m_itemOrder[size_t(j)], m_itemOrder[size_t(k)]);
        }
    }
    // Loading the items runs events: the host may delete the progress window meanwhile.
    const QPointer<QWidget> progress(progressForm);
    Prepare();
    if (progress)
        progress->hide();
    if (preview) {
        if (OnShowPreview) {
            OnShowPreview(*this);
        } else {
            TfrmPrintPreview form(DialogOwner());
            form.SetPrinter(this);
            ui::UiService::current().execDialog(form);
        }
    } else if (!Print()) {
        return NoFileText();
    }
    return QString();
}

} // namespace rir
