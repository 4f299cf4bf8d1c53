// A document's pixels and table cells are counted where they are made, whatever road made
// them: a figure placed many times whose expression fails, a graph placed many times, one
// picture shown by many image lists (hotspots, bullets, in the problem's text and in an
// essay's answer read from review data), one picture held by many figures, many tables in many
// steps, many pictures from the expression server. Each road of
// a few kilobytes that once held hundreds of megabytes holds no more than the document's
// account lets it, and what the account refused is named where its refusals are.
#include "FigureSupport.h"
#include "common/RunLengthBmp.h"
#include "net/GifMaker.h"
#include "net/TestServer.h"
#include "objects/DisplayObjectsSupport.h"

#include "figures/PictureElem.h"
#include "figures/RIRMathImage.h"
#include "graph/KvGraphFrame.h"
#include "objects/RIREssay.h"
#include "platform/imaging/PictureBudget.h"
#include "problem/RIRObjectManager.h"
#include "problem/RIRProblem.h"

#include <QtEndian>

#include <malloc.h>

using namespace figtest;
using rirtest::runLengthBmp;

namespace {

// The bytes the heap holds now (small blocks and large mapped ones alike).
qint64 heapInUse()
{
    const struct mallinfo2 m = mallinfo2();
    return qint64(m.uordblks) + qint64(m.hblkhd);
}

// A problem of `steps` steps shown one after another, each with its rich text (the whole
// `rvxml` content: `bullets` and `document`).
QByteArray problemOfSteps(const QString& objects, const QStringList& steps)
{
    QString windows, controller;
    for (int i = 0; i < steps.size(); ++i) {
        windows += QStringLiteral("<step name=\"s%1\"><rvxml>%2</rvxml></step>").arg(i).arg(steps[i]);
        controller += QStringLiteral("<display step=\"s%1\"/>").arg(i);
    }
    return QStringLiteral("<rir version=\"4.0\"><meta name=\"problemtype\" value=\"exercise\"/><objects>%1</objects>"
                          "<windows><window name=\"w\">%2</window></windows><layout type=\"full\"><frame window=\"w\"/>"
                          "</layout><controller>%3</controller></rir>")
        .arg(objects, windows, controller)
        .toUtf8();
}

QString repeated(const QString& text, int times)
{
    return text.repeated(times);
}

QString figurePlacedWith(const QString& failing, int times)
{
    return QStringLiteral("<figure name=\"f\" width=\"2000\" height=\"2000\" aashapes=\"no\"><rectangle originx=\"0\" "
                          "originy=\"0\" width=\"%1\" height=\"10\" fill=\"fSolid\" color=\"clBlack\" backcolor=\"clBlack\"/>"
                          "</figure>")
        .arg(failing)
        + QStringLiteral("|<document>") + repeated(QStringLiteral("<control>f</control>"), times) + QStringLiteral("</document>");
}

// `count` small figures, each holding `picture` (the bytes of a picture file) and placed once.
QString figuresHolding(const QByteArray& picture, int count)
{
    const QString data = EncodeBase64Lines(picture).join(QStringLiteral("\r\n"));
    QString figures, placed;
    for (int i = 0; i < count; ++i) {
        figures += QStringLiteral("<figure name=\"p%1\" width=\"40\" height=\"40\"><picture originx=\"0\" originy=\"0\" "
                                  "width=\"40\" height=\"40\">%2</picture></figure>")
                       .arg(i)
                       .arg(data);
        placed += QStringLiteral("<control>p%1</control>").arg(i);
    }
    return figures + QStringLiteral("|<document>") + placed + QStringLiteral("</document>");
}

// A server answering every picture request with one GIF of `side` x `side`.
struct PictureServer {
    rirtest::TestServer server;
    std::string gif;

    explicit PictureServer(int side)
    {
        const GifColorType black{0, 0, 0}, white{255, 255, 255};
        rirtest::GifFrame frame;
        frame.width = frame.height = side;
        frame.pixels.assign(std::size_t(side) * side, 1);
        frame.pixels[0] = 0;
        const QByteArray b = rirtest::makeGif(side, side, {black, white}, {frame});
        gif.assign(b.constData(), std::size_t(b.size()));
        server.route("GET", "/pondrel", [this](const httplib::Request& req, httplib::Response& res) {
            if (req.has_param("fontsize"))
                res.set_content(gif, "image/gif");
            else
                res.set_content("x", "text/plain");
        });
        server.start();
    }
};

struct Road {
    const char* name;
    // What the document holds: its objects and then, after a bar, each step's rich text
    // (steps separated by a second bar).
    QString content;
    // Said of what the account refused (empty: nothing is refused).
    QString refusal;
    // The essay "es" answered with this rich text, as review data gives it.
    QString essayAnswer;
    // Every math image asks this server.
    bool mathServer = false;
};

} // namespace

// Each road of a document of a few kilobytes keeps what it shows within a small part of the
// 512 MB a document may take: before the account was kept where the pixels and cells are
// made, each of these held from 300 MB to over a gigabyte.
TEST(DocumentAccount, EveryRoadKeepsTheDocumentsPixelsAndCellsInItsAccount)
{
    const QString bmp = QString::fromLatin1(runLengthBmp(2000, 2000).toHex().toUpper());
    const QString hotspot = QStringLiteral("<hotspot img=\"%1\"/>").arg(bmp);
    const QString tables = repeated(QStringLiteral("<table rows=\"316\" cols=\"316\"></table>"), 10);
    const QString essay = QStringLiteral("<essay name=\"es\"/>|<document><control>es</control></document>");
    const QList<Road> roads = {
        {"a figure whose size expression names nothing, placed 30 times", figurePlacedWith(QStringLiteral("nosuch"), 30),
         QStringLiteral("figure f, 2000 x 2000 pixels) is not drawn whole"), {}},
        {"a figure whose size expression divides by zero, placed 30 times", figurePlacedWith(QStringLiteral("1/0"), 30),
         QStringLiteral("figure f, 2000 x 2000 pixels) is not drawn whole"), {}},
        // The load names the name where it stands; the drawing says nothing more.
        {"a figure whose size names no variable, placed 30 times", figurePlacedWith(QStringLiteral("~nosuch"), 30), {}, {}},
        {"one picture as 30 hotspots", QStringLiteral("|<document>%1</document>").arg(repeated(hotspot, 30)), {}, {}},
        {"one picture in the bullets of 16 steps",
         QStringLiteral("|") + repeated(QStringLiteral("<bullets><img>%1</img></bullets><document><bullet img=\"0\"/></document>|").arg(bmp), 16).chopped(1),
         {}, {}},
        {"one picture as 16 hotspots of an essay's answer from review data", essay, {},
         QStringLiteral("<rvxml><document>%1</document></rvxml>").arg(repeated(hotspot, 16))},
        {"ten tables of 316 x 316 cells in each of three steps",
         QStringLiteral("|") + repeated(QStringLiteral("<document>%1<text>x</text></document>|").arg(tables), 3).chopped(1),
         QStringLiteral("A table (316 x 316 cells) is not shown: the tables of a document may have 250000 cells together"), {}},
        {"a graph of 2048 x 2048 placed 30 times",
         QStringLiteral("<xygraph name=\"g\" size=\"custom\" width=\"2048\" height=\"2048\" grid=\"1\" title=\"y\">"
                        "<xaxis min=\"-8\" max=\"8\"/><yaxis min=\"-8\" max=\"8\"/>"
                        "<plot type=\"function\" fx=\"x^2\"/><region x=\"0\" y=\"4\" color=\"clYellow\"/></xygraph>|<document>%1</document>")
             .arg(repeated(QStringLiteral("<control>g</control>"), 30)),
         {}, {}},
        {"one 8-bit picture of 4000 x 4000 in 40 figures", figuresHolding(runLengthBmp(4000, 4000), 40), {}, {}},
        {"one server picture of 2048 x 2048 shown 30 times",
         QStringLiteral("<mathimage name=\"m\" expr=\"x\" forceimage=\"1\"/>|<document>%1</document>")
             .arg(repeated(QStringLiteral("<control>m</control>"), 30)),
         {}, {}, true},
    };
    constexpr qint64 MB = 1024 * 1024;
    for (const Road& road : roads) {
        SCOPED_TRACE(road.name);
        std::unique_ptr<PictureServer> server = road.mathServer ? std::make_unique<PictureServer>(2048) : nullptr;
        const qint64 before = heapInUse();
        {
            objtest::Shown s;
            QStringList parts = road.content.split(u'|');
            const QString objects = parts.takeFirst();
            s.p.LoadFromBytes(problemOfSteps(objects, parts));
            if (server)
                s.p.Pondrel = server->server.url(QStringLiteral("/pondrel"));
            if (!road.essayAnswer.isEmpty())
                dynamic_cast<TTDXEssay*>(s.p.FindObject(QStringLiteral("es")))->Response = road.essayAnswer;
            s.p.Display(&s.panel);
            // Each graph painted, as scrolling through the text paints it.
            for (QWidget* w : s.panel.findChildren<QWidget*>())
                if (auto* graph = dynamic_cast<TKvCustomGraph*>(w))
                    graph->Picture();
            const qint64 held = heapInUse() - before;
            EXPECT_LT(held, 160 * MB) << held / MB << " MB";
            const QStringList refused = s.p.LoadLog().filter(QStringLiteral("is not"));
            if (road.refusal.isEmpty()) {
                EXPECT_TRUE(refused.isEmpty()) << refused.join(u'\n').toStdString();
            } else {
                EXPECT_TRUE(!refused.isEmpty() && refused[0].contains(road.refusal))
                    << s.p.LoadLog().join(u'\n').toStdString();
            }
        }
    }
}
