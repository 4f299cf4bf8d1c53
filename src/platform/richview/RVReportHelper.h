// Pagination of rich text for printing: the content of a report view is laid out at the
// width of a drawing surface and cut into pages of given heights, between lines, between
// table rows and between the lines of a control that shows text, honouring page breaks; each
// page can then be drawn on a printer page.
#pragma once

#include "platform/imaging/Graphic.h"
#include "platform/richview/CustomRichView.h"

#include <QImage>
#include <QStringList>

#include <cmath>
#include <functional>
#include <memory>
#include <vector>

class QPaintDevice;
class QPainter;
class QWidget;

namespace rir {

class TRVControlItemInfo;

class TRVReportHelper {
public:
    TRVReportHelper();
    ~TRVReportHelper();

    // The view holding the content (never shown); its margins and style sheet apply.
    TReportRichView& RichView() { return *m_view; }

    // Lays the content out for `device` at `width` pixels of that device. Without a device
    // the drawing surface is the screen (96 dots per inch).
    void init(QPaintDevice* device, int width);
    // Cuts the next page of `height` device pixels; true when content is left after it. A line
    // that does not fit in that height leaves the page empty (lastPageHeight 0) and starts the
    // next page whole; a line taller than a whole page (setPageHeight), or that does not fit
    // the page after an empty one, is cut there.
    bool formatNextPage(int height);
    // The height of a whole page in device pixels (0: not known).
    void setPageHeight(int height) { m_pageHeight = height; }
    // The tallest piece of the text that a page takes whole (a line, or a table row that does
    // not break), in device pixels, among those not taller than `most` (taller ones are cut
    // wherever they stand); 0 when there is none.
    int tallestWholeLine(int most) const;
    // The height in device pixels of the piece of the text the next page starts with (a line,
    // or a table row that does not break; the rest of one a page cut); 0 when nothing is left.
    int nextLineHeight() const;
    bool finished() const;
    int pagesCount() const { return int(m_pages.size()); }
    // Device pixels the last formatted page uses.
    int lastPageHeight() const;
    // Takes back the last formatted page.
    void unformatLastPage();
    // Discards all formatting.
    void reset();
    // What the last init drew smaller than its own size to fit the paper, one text each:
    // a picture narrowed to its line, a table laid out at its room's width with its columns
    // narrowed, or drawn smaller as a whole (controls fit themselves and are not named).
    QStringList fittedToPaper() const;
    // Draws page `pageNo` (from 0) with its top-left corner at `at`, clipped to `height`
    // device pixels (0: the page's own height).
    void drawPage(int pageNo, QPainter& p, QPoint at, int height = 0);

    // Document rows (96 dots per inch, margins included) of a formatted page.
    struct Page {
        int top = 0;
        int bottom = 0;
    };
    const std::vector<Page>& pages() const { return m_pages; }
    int documentHeight() const;
    // The whole text's height in device pixels.
    int documentPixelHeight() const { return int(std::ceil(documentHeight() * scaleY())); }
    // The cells looked at while finding where the tables may break across pages (at init):
    // each table's cells once, and for a cell holding a table the cells of its row.
    qint64 breakWork() const { return m_breakWork; }

    // Sends the resize a hidden widget and the widgets in it are owed, each before the widgets
    // in it, as showing them would send them (controls of a report are never shown).
    static void sendPendingResizes(QWidget* widget);
    // Resizes a control of a report to `width` and lets it lay itself out for it: a control
    // whose height follows its width (a list of choices, a written answer) takes that height.
    static void giveWidth(QWidget& control, int width);
    // Where a control's picture of `picture` pixels is drawn in its place on the page: the whole
    // place, unless the picture has another shape; then as large as fits with its proportions.
    static QRectF pictureTarget(const QRect& place, const QSize& picture);

    // Asked for the picture of each control while printing; without it the control's widget
    // is drawn as it looks. The picture handed in is a placeholder whose device pixel ratio
    // is the one the page asks for (pictureRatio); an answer that leaves it as it is draws
    // nothing, and a null picture (a control that could not be drawn) prints as
    // fallbackPicture, with a warning that names the control.
    std::function<void(TRVReportHelper* sender, TRVControlItemInfo& item, QImage& picture)> OnPrintComponent;

    // Pictures of controls are made with up to this many pixels a screen pixel: sharp on
    // paper, and a few megabytes at most for a control as large as a page.
    static constexpr double MaxPictureRatio = 4.0;
    // A control drawn smaller than its size to fit the paper that is still taller than a page
    // is seen whole on no page, and on each at a fraction of its size: its picture takes this
    // many pixels a pixel of its place, as a page shows on the screen at its full size, rather
    // than MaxPictureRatio. At the sharp ratio each such control would be a picture of more
    // than a page at 384 dots per inch: seconds and a hundred megabytes each for an answer of
    // a kilobyte or two, for detail the paper shows at a fraction of its size anyway.
    static constexpr double OversizeControlRatio = 1.0;
    // A control drawn smaller than its size (fitted to the paper) takes only the pixels of its
    // place: down to this many a pixel of its own.
    static constexpr double MinPictureRatio = 1.0 / 64;
    // And with at most this many pixels: a larger control is pictured at fewer pixels a pixel
    // of its own (fewer than one, for a control larger than that on screen), so that a page
    // recording keeps and replays its picture whole. Printed metafile pictures made images
    // take the same bound.
    static constexpr qint64 MaxPicturePixels = Graphic::MaxPrintPixels;
    // The ratio a picture request asks for (1 for an image made elsewhere).
    static double pictureRatio(const QImage& request);
    // The control drawn on white, with what is in it, at `ratio` pixels a pixel of its own
    // (less for a large control, see MaxPicturePixels); null when it cannot be made.
    static QImage controlPicture(QWidget& control, double ratio);
    // A picture of something of `size` that `draw` paints in its own pixels, on white, at
    // `ratio` pixels a pixel of its own, as controlPicture makes them (the same pixels for
    // the same size and ratio); null when it cannot be made.
    static QImage drawnPicture(QSize size, double ratio, const std::function<void(QPainter&)>& draw);
    // Whether every pixel of the picture is the same (a null picture is not blank).
    static bool isBlank(const QImage& picture);
    // What prints in the place of a control that cannot be drawn: white, framed in red, with
    // both diagonals, the lines wider on a large box (drawFallback draws it into a rectangle).
    // A box larger than MaxFallbackSide either way is made at most that large, keeping its
    // proportions.
    static QImage fallbackPicture(QSize size);
    // A control that shows the crossed box on the screen (its picture was refused) says so by
    // this property (true); the page then draws the box in its place at once, as lines, and
    // never asks for a picture of it.
    static constexpr const char* CrossedBoxProperty = "crossedBox";
    // A control that shows lines of text (a written answer) says where its picture may be cut
    // across pages: its invokable method of this name, `QList<int> printLineBreaks() const`,
    // answers the heights in its own pixels between its lines. Pages then break there, as
    // between the lines of the text around it, rather than through a line of its text.
    static constexpr const char* LineBreaksMethod = "printLineBreaks";
    // A control that can draw itself on paper offers `void printDraw(QPainter* painter, QRect
    // part)`, drawing `part` (in its own pixels) at that place of the painter: it goes to paper
    // as that drawing rather than as a picture, so that its text stays text on the page (a
    // written answer). Only the part a page shows is asked for.
    static constexpr const char* DrawMethod = "printDraw";
    // A control wider than its place on paper that can lay itself out narrower (a journal)
    // offers `int printNarrowTo(int width)`: it is asked to, before the text is laid out
    // again, and is drawn smaller only by what it still needs beyond its place.
    static constexpr const char* NarrowMethod = "printNarrowTo";
    static constexpr int MaxFallbackSide = 4096;
    static void drawFallback(QPainter& painter, const QRect& rect);

private:
    void collectBreaks();
    // Gives every control laid out in `doc` its polish and the resizes it is owed (a control of
    // a report is never shown); true when one took another size.
    bool settleControls(const RVDocLayout& doc);
    // Gives every control in a table cell of `doc` that takes a share of its cell the width the
    // layout gave it; true when one took a new width.
    static bool fitCellShareControls(const RVDocLayout& doc, int depth);
    // Asks each control, in the text and in its tables, that is drawn smaller than its size to
    // fit and can lay itself out narrower (NarrowMethod) to do so; true when one changed its
    // size.
    static bool narrowControls(const RVDocLayout& doc);
    double scaleX() const { return m_dpiX / 96.0; }
    double scaleY() const { return m_dpiY / 96.0; }

    std::unique_ptr<TReportRichView> m_view;
    std::unique_ptr<RVDocLayout> m_layout;
    std::vector<int> m_breaks;      // allowed page tops, ascending
    std::vector<int> m_forced;      // page tops forced by page breaks
    qint64 m_breakWork = 0;
    std::vector<Page> m_pages;
    int m_width96 = 0;
    int m_pageHeight = 0;
    int m_dpiX = 96, m_dpiY = 96;
};

} // namespace rir
