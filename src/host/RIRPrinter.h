// TTDXPrinter: turns problems into printed pages. It renders one problem, or every problem of
// an assignment, onto page pictures of the selected printer's printable page (margins 0.65,
// 0.75, 0.6 and 1 inch), keeps them (in memory, or for assignments as page files in a scratch
// folder removed afterwards), adds answer pages on request, and prints all pages as one
// printer document or hands them to the print preview. The print header stands above every
// page; footers count the pages of each kind.
#pragma once

#include "platform/printing/PagePicture.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class QFont;
class QImage;
class QPaintDevice;
class QPainter;
class QPrinter;
class QWidget;

namespace rir {

class PictureBudget;
class TCustomRichView;
class TRVReportHelper;
class TTDXProblem;

class TTDXPrinter : public QObject {
    Q_OBJECT
public:
    explicit TTDXPrinter(QObject* owner = nullptr);
    ~TTDXPrinter() override;

    // ---- margins and gap, inches ----
    double LeftMargin = 0.65, TopMargin = 0.75, BottomMargin = 1.0, RightMargin = 0.6;
    double Gap = 0.125;
    // Most pages a frame run, column group or trailer may take before the print is abandoned.
    static constexpr int MaxProblemPages = 40;
    // The padding of a frame's text on paper, in screen pixels: above, left of and below it.
    static constexpr int FramePaddingTop = 4, FramePaddingLeft = 8, FramePaddingBottom = 4;

    // ---- options ----
    TTDXProblem* Problem() const { return m_problem; }
    void SetProblem(TTDXProblem* problem) { m_problem = problem; }
    const QString& PrintHeader() const { return m_printHeader; }
    void SetPrintHeader(const QString& text)
    {
        if (text != m_printHeader)
            m_printHeader = text;
    }
    QString QuestionLabel;
    // The title of the problem printed alone (its item's, for an item of a list), which an
    // error about it names; an assignment's items take theirs from AssignmentTitles.
    QString ItemTitle;
    // The titles of an assignment's problems, in the order they are given to PrintAssignment
    // (missing or empty: none); they follow the problems through the scramble.
    QStringList AssignmentTitles;
    bool AnswerSheet = false;
    bool QuestionAnswers = false;
    bool Scramble = false;
    // Every item of an assignment prints every step, not only the steps reached (the
    // items' current steps come back afterwards); homework items always do.
    bool EveryStep = false;

    // The printer whose pages are made and which prints them (the process printer unless a
    // caller sets another).
    QPrinter* Printer() const;
    void SetPrinter(QPrinter* printer) { m_printer = printer; }
    // Asked before printing; false cancels (the standard print dialog unless set).
    std::function<bool(QPrinter& printer)> OnPrintDialog;
    // Shows the preview modally (the preview window unless set; tests replace it).
    std::function<void(TTDXPrinter& printer)> OnShowPreview;

    // ---- entry points ----
    void ShowPreview();
    void PrintWithDialog();
    // Prints or previews a list of problems (entries may be none). The progress window is
    // hidden once the pages are built. Empty when it printed or previewed, else why nothing
    // was printed (its print dialog cancelled, no file to print to).
    QString PrintAssignment(const std::vector<TTDXProblem*>& problems, QWidget* progressForm, bool preview);
    // The items of an assignment as the print takes them, one at a time: item `index` (from 0,
    // in the list's order) is loaded as its turn comes (none: it prints its loading-error
    // notice; what Load throws stops the print), and handed back once its pages and its
    // answers are drawn, so that the print holds one item's pictures and controls at a time,
    // whatever its length. Count and Title are asked before any item is loaded.
    struct ItemSource {
        int Count = 0;
        std::function<TTDXProblem*(int index)> Load;
        std::function<void(int index)> Release;
        // What item `index` is made from (its problem file, its problem on the server), asked
        // before any item is loaded: items of one source print alike, so those printed tell
        // what the others will take. Empty, or none: not known.
        std::function<QString(int index)> Source;
        // The problem item `index` shows, also for an item that prints as the student left it
        // (which tells nothing of the others): the items of one problem show the same pictures,
        // which the print keeps for them while one is still to come. Empty, or none: Source.
        std::function<QString(int index)> Problem;
    };
    QString PrintAssignment(const ItemSource& items, QWidget* progressForm, bool preview);
    void Prepare();
    static QString CancelledText() { return QStringLiteral("The print was cancelled; nothing was printed."); }
    static QString NoFileText() { return QStringLiteral("No file to print to was given; nothing was printed."); }
    // Sends every page to the printer as one document, ended on every path; false when the
    // file to print to was asked for and not given (nothing printed). A dialog it opens is
    // owned by `owner` (the window it opens from; none: DialogOwner()).
    bool Print(QWidget* owner = nullptr);
    // The print dialog (or OnPrintDialog), owned by `owner` and shown on top of it (none:
    // DialogOwner()); true when confirmed.
    bool ConfirmPrintDialog(QWidget* owner = nullptr);
    // The window the printer's own windows (the print dialog, the preview) open over: that of
    // the widget the printer belongs to; none when it belongs to no widget.
    QWidget* DialogOwner() const;
    void ClearPages();
    // Prints `text` on the printer's paper (the paper of every print), inside the margins of
    // the problem pages, in their text face: each of its lines (parted by CR LF, CR or LF)
    // from the left margin, a line wider than the page going on on the next printed lines,
    // every character of it (broken after a blank where there is one, else between two
    // characters). The print dialog (or OnPrintDialog) is asked first, owned by `owner`; false
    // when it was cancelled or no file to print to was given. A text that would take more
    // than the pages a print may take raises, nothing printed.
    bool PrintText(const QString& text, QWidget* owner = nullptr);
    // Where each printed line of `text` begins in it and how many characters it holds, for
    // lines `width` printer pixels wide in `font` measured on `device`: a line of the text
    // that is wider is broken after its last blank that leaves the part before within the
    // width, else before the character that would pass it. Linear in the text's length.
    struct TextLine {
        qsizetype start = 0, length = 0;
    };
    static std::vector<TextLine> WrapText(const QString& text, const QFont& font, QPaintDevice* device, qreal width);

    int PageCount() const;
    int AnswerPageCount() const { return int(m_answerPages.size()); }
    // Draws page `index` (question pages first, then answer pages) on any painter; false when
    // its drawing could not be replayed whole.
    bool DrawPage(QPainter& canvas, double scale, int index);
    void DrawPageToBitmap(QImage& bitmap, int index, double scale);
    double FitScale(int width, int height) const;

    // ---- what a page looks like (used by DrawPage) ----
    // "Page %d of %d" or "Answers - Page %d of %d"; empty when the kind has one page.
    QString FooterText(int index) const;
    // Where the page picture goes on a target of those dots per inch at that scale (below the
    // print header, when there is one).
    QRect PageRect(int index, double scale, int dpiX, int dpiY) const;

    // ---- measured state ----
    int PhysicalWidth() const { return m_physWidth; }
    int PhysicalHeight() const { return m_physHeight; }
    int DpiX() const { return m_dpiX; }
    int DpiY() const { return m_dpiY; }
    int ContentWidth() const { return m_W; }
    int ContentHeight() const { return m_H; }
    int HeaderHeight() const { return m_headerHeight; }
    bool AssignmentMode() const { return m_assignmentMode; }
    const QString& ScratchFolder() const { return m_scratchFolder; }
    const QStringList& PageFiles() const { return m_pageFiles; }
    // The problems of the assignment given as a list (one printed from an ItemSource holds
    // none: its items come and go as they print).
    const std::vector<TTDXProblem*>& AssignmentProblems() const { return m_assignmentProblems; }
    // Each problem rendered last, in order: its label, where on its first page it started
    // (page index, y in printer pixels) and the names of its answer objects printed (those
    // its item shows on the answer sheet). An item an item source handed back may be gone:
    // its problem then only tells the items apart.
    struct Placement {
        TTDXProblem* Problem = nullptr;
        QString Label;
        int Page = 0;
        int Y = 0;
        QStringList Answers;
    };
    const std::vector<Placement>& RenderedPlacements() const { return m_placements; }
    // What the last print took of its account: the pixels made for paper, the controls made
    // to picture them and the pages begun (a refused print: up to where it stopped).
    struct Cost {
        qint64 Pixels = 0;
        qint64 Controls = 0;
        qint64 Pages = 0;
    };
    const Cost& LastCost() const { return m_lastCost; }
    bool AnswerTableMade() const { return m_answerTableMade; }
    bool PopupTextsMade() const { return m_popupTextsMade; }
    const QStringList& AnswerObjectNames() const { return m_answerObjectNames; }
    // Length in printer pixels: inches across / down.
    int Across(double inches) const;
    int Down(double inches) const;

    // Question page `index` (from 0): in memory, or read from its page file into `loaded`;
    // null past the last.
    const PagePicture* QuestionPage(int index, std::unique_ptr<PagePicture>& loaded) const;

private:
    friend class TTDXProblemRender;
    // What the print's account refused for the item being rendered (why, as it ends a
    // sentence).
    struct ItemTooCostly {
        QString why;
    };
    // ---- shared page operations ----
    void NewPage(int pageCounter);
    void CloseSurface();
    void SavePageFile();
    // How an error names the print being made: the file or the printer it goes to.
    QString PrintName() const;
    void DrawQuestionLabel(QPainter& p, int y, bool continued) const;
    QFont PrinterFont(const QString& face, int points) const;
    // A header is outside input: its pictures take from `pictures`, a document's budget.
    void LoadHeaderReport(TRVReportHelper& report, const QString& text, const QString& errorText, PictureBudget& pictures);
    // The first page of a header (laid out `height` printer pixels high at most) drawn into a
    // page picture; none, with the header's error box, when the drawing does not replay.
    std::unique_ptr<PagePicture> RecordHeader(TRVReportHelper& report, int height, const QString& errorText);
    // The budget of the pictures of headers and texts printed without a problem (a
    // document's), afresh at each print.
    PictureBudget& OwnPictures();
    // The budget of the pictures of the question header `text` (a document's): the items of a
    // print that print the same header share it, so that its pictures are read and decoded
    // once per print; another header takes a budget of its own in its place.
    PictureBudget& QuestionHeaderPictures(const QString& text);
    // A document's budget of its own, whose refusals go to the log.
    static std::unique_ptr<PictureBudget> NewPictureBudget();
    // The log names what a report laid out for paper drew smaller to fit it, a line each,
    // after "Printing `where`: ".
    static void LogFittedToPaper(const TRVReportHelper& report, const QString& where);
    // The height on the page, in printer pixels, of one line of text style 0 of the items
    // printed, in a frame with its padding (of the tallest, for an assignment).
    int ItemLineHeight();
    void RenderHeader();
    // Leaves the print header out, with its error box saying `why`.
    void RefuseHeader(const QString& why);
    // Below a kept header, every line of the report that is not taller than a page without it
    // must fit what the header leaves, or it would be cut across pages: otherwise the render
    // stops (HeaderLeavesNoRoom) and the print is made again without the header. `where` names
    // the item for the header's error box.
    void RequireRoomBelowHeader(const TRVReportHelper& report, const QString& where) const;
    // The figures of a refused header, in inches: what it takes, what it leaves of the page's
    // text and that text's height.
    QString HeaderFigures(int headerHeight) const;
    void RenderPages();
    // Frees the reports of an item (their controls among them), the controls' records dropped
    // in one pass. Every control made waits for its polish request; the requests are handed
    // out first, in one pass too, or freeing each control would look for its own among all.
    static void FreeReports(TTDXProblem* problem, const std::function<void()>& free);
    // Stops the print at the item being rendered when the print's account refused what it
    // asked for (ItemTooCostly, which StopItem turns into the print's refusal).
    static void CheckAccount();
    // A page, of questions or answers, begins: the account is checked, the page before is
    // done with, and the new one is taken from the print's pages (past them the print stops
    // at the item being rendered, as CheckAccount stops it).
    static void AccountForNewPage();
    // Stops the print: "We're sorry. This item cannot be printed." naming the item (its label
    // and title) and saying `why` ("takes more than 40 pages").
    [[noreturn]] void StopItem(const QString& why) const;
    void RenderProblem();
    void RenderAssignment();
    void RenderAnswerItem(TTDXProblem* p);
    // How far down the question pages, and the answer pages, the print has come: the height of
    // the pages before the current one and what is used of it, in printer pixels.
    qint64 QuestionPosition() const;
    qint64 AnswerPosition() const;
    // A height in millionths of a page of text.
    qint64 PageShare(qint64 height) const;
    void DeletePageFiles();

    TTDXProblem* m_problem = nullptr;
    QString m_printHeader;
    QPrinter* m_printer = nullptr;

    std::vector<std::unique_ptr<PagePicture>> m_pages;
    // Answer pages stay in memory: the pictures of each (those of PackedFromBytes and more) are
    // packed once it is finished (PagePicture::PackImages), those they share once.
    std::vector<std::unique_ptr<PagePicture>> m_answerPages;
    static constexpr qint64 PackedFromBytes = 1 << 20;
    QHash<qint64, std::shared_ptr<const PagePicture::PackedImage>> m_packedAnswers;
    std::unique_ptr<PagePicture> m_headerPicture;
    std::unique_ptr<PictureBudget> m_ownPictures;
    std::unique_ptr<PictureBudget> m_questionHeaderPictures;
    QString m_questionHeaderText;
    std::unique_ptr<QPainter> m_surface;       // of the current question page
    std::unique_ptr<QPainter> m_answerSurface; // of the current answer page
    std::unique_ptr<QImage> m_reference;       // the printer's resolution, for layout

    int m_physWidth = 0, m_physHeight = 0, m_dpiX = 96, m_dpiY = 96;
    int m_H = 0, m_W = 0;
    int m_headerHeight = 0;
    bool m_answerTableMade = false, m_popupTextsMade = false;
    bool m_assignmentMode = false;
    bool m_previewing = false; // an assignment's pages are made for the preview
    QString m_scratchFolder;
    int m_pageFileCounter = 0;
    int m_pageY = 0, m_answerY = 0;
    QStringList m_pageFiles;
    std::vector<TTDXProblem*> m_assignmentProblems;
    QStringList m_assignmentTitles;
    // The items being printed, and the order they print in (the list's, or scrambled).
    const ItemSource* m_items = nullptr;
    std::vector<int> m_itemOrder;
    // The title of the problem being rendered.
    QString m_renderTitle;
    QStringList m_answerObjectNames;
    std::vector<Placement> m_placements;
    Cost m_lastCost;
    // The question label was cut in the margin column of this print, and the log said so.
    mutable bool m_labelCutSaid = false;
};

// Gives the controls of the report's text that are as wide as a share of the text that width
// for a print `printWidth` printer pixels wide at `dpi`, and lets them lay themselves out for
// it, before the text is laid out.
void FitShareWidthControls(TRVReportHelper& report, int printWidth, int dpi);

} // namespace rir
