// Printed pages as vector recordings. A page picture is recorded in printer pixels at the
// printer's resolution; since a QPicture keeps only the box of what was drawn, the page's
// width, height and resolution are kept beside it. Replaying a QPicture scales it by the
// target's dots per inch / 96, which drawing a page divides out. Painting on a QPicture wipes
// its recording, and replaying one recording into another moves its text against its pictures
// (the replay places text by the font's rounded metrics), so drawing more on a page records
// the new drawing apart, after the page's earlier recordings, and a page is replayed recording
// by recording. Pages can be saved to a file and loaded again.
// A large picture drawn on many pages (one metafile picture that is costly to print, at every
// place it stands) is kept by the pages themselves rather than in their recordings: a
// recording would write its pixels again at every place, and read them back as an image of
// its own each time, so that the printer's file held one copy per place. A page keeps the
// image beside the recording it was drawn into and draws it right after that recording's
// drawing, where it was drawn, within the clip it was drawn in; every page that shows the same
// image hands the printer the same image, which a PDF file holds once.
#pragma once

#include <QHash>
#include <QImage>
#include <QPainterPath>
#include <QPicture>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <QTransform>

#include <memory>
#include <vector>

class QPainter;
class QPdfWriter;
class QPrinter;
namespace rir {

namespace files {
class WholeFileWriter;
}

class PagePicture {
public:
    PagePicture(int width, int height, int dpiX, int dpiY);
    ~PagePicture();
    PagePicture(const PagePicture&) = default;
    PagePicture& operator=(const PagePicture&) = default;

    int Width() const { return m_width; }
    int Height() const { return m_height; }
    int DpiX() const { return m_dpiX; }
    int DpiY() const { return m_dpiY; }
    // The page's recordings, in the order they were drawn.
    const std::vector<QPicture>& Recordings() const { return m_recordings; }

    // An image a page keeps beside its recordings, drawn after the drawing of recording
    // `recording`: `target` under `transform` (from the painter's coordinates to the page's),
    // within `clip` (in the page's coordinates) when `clipped`.
    // An image held deflated (PackImages).
    struct PackedImage;
    struct KeptImage {
        size_t recording = 0;
        QTransform transform;
        QRectF target;
        bool clipped = false;
        QPainterPath clip;
        QImage image;   // null while packed
        std::shared_ptr<const PackedImage> packed;
    };
    const std::vector<KeptImage>& KeptImages() const { return m_images; }
    // The image of `kept`, unpacked when it is held packed: the last ones unpacked (up to 64 MB)
    // stay unpacked, so that the pages drawn in turn that show one image draw the same image,
    // which a PDF file holds once. Null when its bytes do not unpack.
    static QImage ImageOf(const KeptImage& kept);
    // Holds the images the page keeps of `minBytes` and more deflated, a page kept for later (an
    // answer page) taking a few percent of what their pixels take; the images pages share are
    // packed once (`packed`, by their cache key, kept by the caller for the pages of one print).
    // An image that deflates to more than half of its bytes stays as it is.
    void PackImages(QHash<qint64, std::shared_ptr<const PackedImage>>& packed, qint64 minBytes);
    // Draws `image` stretched into `target`: on a page's recording being drawn, the page keeps
    // the image itself (see above); on any other device the painter draws it.
    static void DrawKeptImage(QPainter& painter, const QRectF& target, const QImage& image);
    // Lets go of the images of page files held for pages still to be read back (a print that
    // has ended).
    static void ForgetKeptImages();
    // The image files a page file saved by this print names, and letting go of one read back
    // (no page still to be drawn shows it).
    static QStringList KeptImageFiles(const QString& pageFile);
    static void ForgetKeptImage(const QString& imageFile);

    // A painter drawing on the page in printer pixels; with keepDrawing over the page's earlier
    // drawing, which stays as it was, else on an empty page. The page is complete when the
    // painter has ended.
    std::unique_ptr<QPainter> Begin(bool keepDrawing);
    // Replays the page stretched into the target rectangle of any painter; false when a
    // recording does not replay whole (what it holds could not be read back).
    bool DrawInto(QPainter& painter, const QRectF& target) const;
    // Whether every recording replays whole (played onto a scratch pixel).
    bool Replays() const;

    // Raises rir::Exception when the file cannot be written or read, or is not a page. The
    // images a page keeps are written once for every page file of the same folder, beside
    // them ("image-N.bin"), and pages loaded while one is still held in memory share it.
    void Save(const QString& fileName) const;
    static std::unique_ptr<PagePicture> Load(const QString& fileName);

private:
    std::vector<QPicture> m_recordings;
    std::vector<KeptImage> m_images;
    int m_width, m_height, m_dpiX, m_dpiY;
};

// The one printer of the process: its output and settings are the platform's; it prints in
// full-page mode, to a PDF file when no printer is installed.
QPrinter& ProcessPrinter();
// The name of the selected printer, or "PDF" when it prints to a file.
QString ProcessPrinterName();
// Turns the process printer's paper (errors ignored).
void SetProcessPrinterLandscape(bool landscape);
// Whether the printer writes a PDF file but has no file to write yet.
bool PrinterNeedsFileName(const QPrinter& printer);
// Whether the printer writes a file (a PDF) rather than sending pages to a printer.
bool PrinterWritesFile(const QPrinter& printer);

// One printer document: begun by the constructor, ended on every path (exceptions included),
// so that a printer is never left in the middle of a job. A document that could not begin
// raises rir::Exception and leaves the printer ready for the next one.
// A printer that writes a PDF file writes it through a file of its own that checks every
// write: a target that is neither a regular file nor a new one (a folder, a pipe, a device)
// is refused before it is opened, and the file takes the place of the target only once it is
// complete (Finish), so a failed print leaves no cut file behind. Pictures are stored
// losslessly.
class PrinterDocument {
public:
    explicit PrinterDocument(QPrinter& printer);
    ~PrinterDocument();
    PrinterDocument(const PrinterDocument&) = delete;
    PrinterDocument& operator=(const PrinterDocument&) = delete;

    QPainter& Painter() { return *m_painter; }
    // Starts the next page; false when the printer refused it.
    bool NewPage();
    // Ends the document; raises rir::Exception when it could not be written completely (a
    // document that is not finished is thrown away by the destructor).
    void Finish();

private:
    QPrinter& m_printer;
    QString m_fileName;
    std::unique_ptr<files::WholeFileWriter> m_file;
    std::unique_ptr<QPdfWriter> m_pdf;
    std::unique_ptr<QPainter> m_painter;
};

// Raises rir::Exception when `fileName` names something other than a regular file (a folder,
// a pipe, a device): a file that is printed to is a regular file or a new one.
void CheckPrintTarget(const QString& fileName);

// Ends a job the printer still counts as running although nothing paints on it (a failed
// start leaves it so, and every later change of its settings would then be refused).
void ReleasePrinter(QPrinter& printer);

} // namespace rir
