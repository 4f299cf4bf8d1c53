// The first page of a PDF file as the tests look at it: its pixels (poppler's pdftoppm) and
// where its words stand (pdftotext's boxes), both at 100 dots per inch.
#pragma once

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QImage>
#include <QPageSize>
#include <QPrinter>
#include <QProcess>
#include <QRectF>
#include <QRegularExpression>
#include <QString>

#include <vector>

namespace rirtest {

// Page 1 of a PDF at 100 dots per inch (written to stem.png).
inline QImage firstPageAt100Dpi(const QString& pdf, const QString& stem)
{
    QProcess ppm;
    ppm.start(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("100"), QStringLiteral("-f"),
                                           QStringLiteral("1"), QStringLiteral("-l"), QStringLiteral("1"),
                                           QStringLiteral("-png"), QStringLiteral("-singlefile"), pdf, stem});
    ppm.waitForFinished(60000);
    return QImage(stem + QStringLiteral(".png")).convertToFormat(QImage::Format_RGB32);
}

// The box of each word of page 1 at 100 dots per inch (of a word found twice, the last).
inline QHash<QString, QRectF> firstPageWordsAt100Dpi(const QString& pdf)
{
    QHash<QString, QRectF> words;
    QProcess text;
    text.start(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), QStringLiteral("-f"), QStringLiteral("1"),
                                             QStringLiteral("-l"), QStringLiteral("1"), pdf, QStringLiteral("-")});
    text.waitForFinished(60000);
    static const QRegularExpression word(
        QStringLiteral("<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"([0-9.]+)\" yMax=\"([0-9.]+)\">([^<]*)</word>"));
    const double k = 100.0 / 72.0;
    for (auto it = word.globalMatch(QString::fromUtf8(text.readAllStandardOutput())); it.hasNext();) {
        const auto m = it.next();
        words.insert(m.captured(5), QRectF(QPointF(m.captured(1).toDouble() * k, m.captured(2).toDouble() * k),
                                           QPointF(m.captured(3).toDouble() * k, m.captured(4).toDouble() * k)));
    }
    return words;
}

// A word of a PDF page and its box at 100 dots per inch.
struct PdfWord {
    QString text;
    QRectF box;
};

// The words of every page of a PDF, page by page, with their boxes at 100 dots per inch.
inline std::vector<std::vector<PdfWord>> pageWordsAt100Dpi(const QString& pdf)
{
    std::vector<std::vector<PdfWord>> pages;
    QProcess text;
    text.start(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), pdf, QStringLiteral("-")});
    text.waitForFinished(60000);
    static const QRegularExpression item(QStringLiteral(
        "<page |<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"([0-9.]+)\" yMax=\"([0-9.]+)\">([^<]*)</word>"));
    const double k = 100.0 / 72.0;
    for (auto it = item.globalMatch(QString::fromUtf8(text.readAllStandardOutput())); it.hasNext();) {
        const auto m = it.next();
        if (m.captured(5).isEmpty() && m.captured(1).isEmpty()) {
            pages.emplace_back();
            continue;
        }
        if (pages.empty())
            pages.emplace_back();
        pages.back().push_back({m.captured(5), QRectF(QPointF(m.captured(1).toDouble() * k, m.captured(2).toDouble() * k),
                                                      QPointF(m.captured(3).toDouble() * k, m.captured(4).toDouble() * k))});
    }
    return pages;
}

// Every page of a PDF at `dpi` dots per inch (written to pdf-page-N.png beside it).
inline std::vector<QImage> pdfPages(const QString& pdf, int dpi)
{
    const QString stem = pdf + QStringLiteral("-page");
    QProcess p;
    p.start(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QString::number(dpi), QStringLiteral("-png"), pdf, stem});
    p.waitForFinished(120000);
    std::vector<QImage> pages;
    const QFileInfo info(stem);
    for (const QString& png : info.dir().entryList({info.fileName() + QStringLiteral("-*.png")}, QDir::Files, QDir::Name))
        pages.emplace_back(info.dir().filePath(png));
    return pages;
}

// A printer that writes the PDF file `pdf` at 300 dots per inch on Letter paper, whole pages.
inline void setUpPdfPrinter(QPrinter& printer, const QString& pdf)
{
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setResolution(300);
    printer.setPageSize(QPageSize(QPageSize::Letter));
    printer.setFullPage(true);
    printer.setOutputFileName(pdf);
}

} // namespace rirtest
