// Math images: the held-form answer rewritten, the XML attributes, and the control set up
// against a loopback expression server.
#include "FigureSupport.h"
#include "net/GifMaker.h"
#include "net/TestServer.h"

#include "equation/KvEqLabel.h"
#include "figures/RIRMathImage.h"
#include "figures/Textelem.h"
#include "net/MathClient.h"
#include "platform/net/BindHost.h"
#include "platform/richview/CustomRichView.h"
#include "platform/richview/RVReportHelper.h"
#include "problem/RIRObjectManager.h"
#include "problem/RIRProblem.h"
#include "problem/RIRVariable.h"
#include "common/TestSupport.h"

#include <functional>

using namespace figtest;
using rirtest::TestServer;

namespace {

struct MathServer {
    TestServer server;
    std::string text = "HoldForm[x^2]";
    std::string textType = "text/plain";
    std::string gif;
    std::vector<std::string> queries;

    MathServer()
    {
        server.route("GET", "/pondrel", [this](const httplib::Request& req, httplib::Response& res) {
            queries.push_back(req.target);
            const bool image = req.has_param("fontsize");
            if (image) {
                if (gif.empty()) {
                    res.status = 500;
                    return;
                }
                res.set_content(gif, "image/gif");
            } else {
                res.set_content(text, textType.c_str());
            }
        });
        server.start();
    }
    QString url() const { return server.url(QStringLiteral("/pondrel")); }
};

std::string smallGif()
{
    const GifColorType black{0, 0, 0}, white{255, 255, 255};
    rirtest::GifFrame f;
    f.width = 6;
    f.height = 3;
    f.pixels.assign(18, 0);
    const QByteArray b = rirtest::makeGif(6, 3, {black, white}, {f});
    return std::string(b.constData(), std::size_t(b.size()));
}

// The image's control, made and set up as the problem text does.
std::unique_ptr<QWidget> shownImage(TTDXMathImage& image)
{
    std::unique_ptr<QWidget> widget(image.CreateControl(nullptr, {}, QString()));
    int shift = 0;
    image.InitControl(nullptr, widget.get(), shift);
    return widget;
}

} // namespace

TEST(MathImage, StripHoldForm)
{
    const struct {
        const char* in;
        const char* out;
    } rows[] = {
        {"x^2", "x^2"},
        {"HoldForm[x^2]", "(x^2)"},
        {"a+HoldForm[f[g]]+1", "a+(f[g])+1"},
        {"HoldForm[HoldForm[y]]", "((y))"},
        {"HoldForm[a]*HoldForm[b]", "(a)*(b)"},
        {"1+HoldForm[open", "1+"},
        {"holdform[x]", "holdform[x]"},
    };
    for (const auto& r : rows)
        EXPECT_EQ(StripHoldForm(QString::fromLatin1(r.in)), QString::fromLatin1(r.out)) << r.in;
    // Deep nesting stays bounded.
    QString deep;
    for (int i = 0; i < 2000; ++i)
        deep += QStringLiteral("HoldForm[");
    EXPECT_EQ(StripHoldForm(deep + QStringLiteral("z") + QString(2000, u']')).count(u'('), 2000);
}

TEST(MathImage, XmlAttributes)
{
    auto doc = xml::XmlParser::parseBytes("<mathimage expr=\"~a+1\" eval=\"yes\" plotheight=\"150\" offset=\"-5\"/>");
    TTDXMathImage image(nullptr);
    image.ReadXML(*doc->documentElement());
    EXPECT_TRUE(image.Evaluate);
    EXPECT_FALSE(image.Plot);
    EXPECT_EQ(image.PlotHeight, 150);
    EXPECT_EQ(image.Offset, -5);
    xml::XmlDocument out(QStringLiteral("mathimage"));
    image.WriteXML(*out.documentElement());
    const QString written = out.documentElement()->toXml();
    EXPECT_TRUE(written.contains(QStringLiteral("eval=\"1\"")));
    EXPECT_TRUE(written.contains(QStringLiteral("plotheight=\"150\"")));
    EXPECT_TRUE(written.contains(QStringLiteral("expr=\"~a+1\"")));
    EXPECT_FALSE(written.contains(QStringLiteral("plotwidth")));
    EXPECT_FALSE(written.contains(QStringLiteral("plot=")));
    Value v;
    image.GetPropertyValue(QString(), v);
    EXPECT_EQ(v.toText(), QStringLiteral("~a+1"));
}

// The size of an equation label showing a text.
static QSize LabelSize(const QString& text, bool functions)
{
    TKvEqLabel label;
    label.EqDocument()->SetInterpretFunctions(functions);
    label.SetText(text);
    return label.size();
}

TEST(MathImage, TypesetsTheServersText)
{
    MathServer ms;
    TTDXProblem problem;
    problem.Pondrel = ms.url();
    TTDXMathImage image(nullptr);
    image.SetProblem(&problem);
    image.Expression = QStringLiteral("x^2");
    std::unique_ptr<QWidget> widget = shownImage(image);
    auto* control = static_cast<TMathImageControl*>(widget.get());
    ASSERT_EQ(ms.queries.size(), 1u);
    EXPECT_NE(ms.queries[0].find("HoldForm%5Bx%5E2%5D"), std::string::npos) << ms.queries[0];
    EXPECT_FALSE(control->HasImage());
    EXPECT_EQ(control->Text(), problem.IntervalToMarkup(QStringLiteral("(x^2)")));
    EXPECT_TRUE(control->InterpretFunctions());
    EXPECT_TRUE(problem.Log().isEmpty());
    // As large as an equation label showing the same text, and drawn from its left edge as the
    // label is, so the last glyph is not cut.
    EXPECT_EQ(control->size(), LabelSize(control->Text(), true));
}

TEST(MathImage, PlotAsksOnlyForAPicture)
{
    MathServer ms;
    ms.gif = smallGif();
    TTDXProblem problem;
    problem.Pondrel = ms.url();
    TTDXMathImage image(nullptr);
    image.SetProblem(&problem);
    image.Expression = QStringLiteral("sin(x)");
    image.Plot = true;
    image.PlotWidth = 300;
    image.PlotHeight = 200;
    image.Offset = -5;
    std::unique_ptr<QWidget> widget(image.CreateControl(nullptr, {}, QString()));
    int shift = 0;
    image.InitControl(nullptr, widget.get(), shift);
    auto* control = static_cast<TMathImageControl*>(widget.get());
    ASSERT_EQ(ms.queries.size(), 1u);
    EXPECT_NE(ms.queries[0].find("width=300&height=200"), std::string::npos) << ms.queries[0];
    ASSERT_TRUE(control->HasImage());
    EXPECT_EQ(control->size(), QSize(6, 3));
    EXPECT_EQ(control->descent(), 5);
}

// A math image asks the server once for its expression, however many controls show it (a step
// shown again, a print): the picture it got, or the refusal of the document's account, answers
// the others. Another expression is asked for.
TEST(MathImage, AnExpressionIsAskedOnceWhateverShowsIt)
{
    MathServer ms;
    const GifColorType black{0, 0, 0}, white{255, 255, 255};
    rirtest::GifFrame frame;
    frame.width = frame.height = 4096;
    frame.pixels.assign(std::size_t(4096) * 4096, 1);
    const QByteArray big = rirtest::makeGif(4096, 4096, {black, white}, {frame});
    frame.pixels[0] = 0;
    const QByteArray other = rirtest::makeGif(4096, 4096, {black, white}, {frame});
    TTDXProblem problem;
    problem.Pondrel = ms.url();
    // The account holds one picture of 4096 x 4096, not two.
    TTDXMathImage shown(nullptr), refused(nullptr);
    for (TTDXMathImage* image : {&shown, &refused}) {
        image->SetProblem(&problem);
        image->ForceImage = true;
    }
    shown.Expression = QStringLiteral("a");
    refused.Expression = QStringLiteral("b");
    ms.gif.assign(big.constData(), std::size_t(big.size()));
    std::vector<std::unique_ptr<QWidget>> controls;
    for (int i = 0; i < 3; ++i)
        controls.push_back(shownImage(shown));
    ms.gif.assign(other.constData(), std::size_t(other.size()));
    for (int i = 0; i < 3; ++i)
        controls.push_back(shownImage(refused));
    EXPECT_EQ(ms.queries.size(), 2u);
    const auto control = [&controls](int i) { return static_cast<TMathImageControl*>(controls[std::size_t(i)].get()); };
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(control(i)->HasImage()) << i;
        EXPECT_EQ(control(i)->Image().constBits(), control(0)->Image().constBits()) << i;
        EXPECT_FALSE(control(i)->property(TRVReportHelper::CrossedBoxProperty).toBool()) << i;
        EXPECT_TRUE(control(i + 3)->Refused()) << i;
        EXPECT_EQ(control(i + 3)->size(), QSize(4096, 4096)) << i;
        // Paper draws the crossed box in its place.
        EXPECT_TRUE(control(i + 3)->property(TRVReportHelper::CrossedBoxProperty).toBool()) << i;
    }
    EXPECT_EQ(problem.LoadLog().filter(QStringLiteral("is not shown")).size(), 1) << problem.LoadLog().join(u'\n').toStdString();
    refused.Expression = QStringLiteral("c");
    shownImage(refused);
    EXPECT_EQ(ms.queries.size(), 3u);
}

TEST(MathImage, WithoutPictureShowsTheErrorAndLogsTwoLines)
{
    MathServer ms;
    ms.text = "@@@ [[";
    TTDXProblem problem;
    problem.Pondrel = ms.url();
    TTDXMathImage image(nullptr);
    image.SetProblem(&problem);
    image.Expression = QStringLiteral("q");
    std::unique_ptr<QWidget> widget(image.CreateControl(nullptr, {}, QString()));
    int shift = 0;
    image.InitControl(nullptr, widget.get(), shift);
    auto* control = static_cast<TMathImageControl*>(widget.get());
    if (control->Text() == QStringLiteral("!!Error getting image from Pondrel")) {
        ASSERT_EQ(problem.Log().size(), 2);
        EXPECT_TRUE(problem.Log()[0].endsWith(QStringLiteral("MathImage  received an error sending the following syntax:")));
        EXPECT_TRUE(problem.Log()[1].endsWith(QStringLiteral("q")));
        EXPECT_FALSE(control->InterpretFunctions());
    } else {
        // The equation reader took the odd text: then no picture is asked for.
        EXPECT_EQ(ms.queries.size(), 1u);
    }
    // A server that gives neither text nor picture always ends in the error.
    ms.textType = "text/html";
    image.ForceImage = true;
    image.InitControl(nullptr, widget.get(), shift);
    EXPECT_EQ(control->Text(), QStringLiteral("!!Error getting image from Pondrel"));
    EXPECT_GE(problem.Log().size(), 2);
    // The error text is typeset by the equation reader like any other text.
    EXPECT_TRUE(control->Typeset());
    EXPECT_EQ(control->size(), LabelSize(control->Text(), false));
}

TEST(MathImage, FigureTextAsMathImage)
{
    MathServer ms;
    ms.gif = smallGif();
    TTDXProblem problem;
    problem.Pondrel = ms.url();
    auto figure = ReadFigure(FigureXml(50, 50, QStringLiteral("<text originx=\"10\" originy=\"10\" value=\"y\" mathimage=\"1\"/>")),
                             &problem);
    const QImage image = figure->Render();
    auto* text = static_cast<TTextElement*>(figure->Child(0));
    EXPECT_EQ(text->MeasuredWidth(), 6);
    EXPECT_EQ(text->MeasuredHeight(), 3);
    EXPECT_TRUE(IsDark(image, 10, 37)) << "the picture's top-left corner lies 3 above the position";
    ms.gif.clear();
    figure->Render();
    EXPECT_EQ(text->ShownText(), QStringLiteral("!Error"));
}

namespace {

// A host control whose page is only known when a request is made.
struct HostControl : QObject, rir::net::BindHostSource {
    rir::net::BindHost* page = nullptr;
    rir::net::BindHost* bindHost() const override { return page; }
};

struct Page : rir::net::BindHost {
    QUrl base;
    QUrl baseUrl() const override { return base; }
};

} // namespace

TEST(MathImage, RequestsBindThroughTheProblemsHostControl)
{
    // The server address is relative: only the host control's page makes it reachable, for a
    // math image and for a figure's text shown as a math image alike.
    MathServer ms;
    ms.gif = smallGif();
    TTDXProblem problem;
    problem.Pondrel = QStringLiteral("pondrel");
    Page page;
    page.base = QUrl(ms.server.url(QStringLiteral("/")));
    HostControl control;
    problem.AXControl = &control;
    auto show = [&problem] {
        TTDXMathImage image(nullptr);
        image.SetProblem(&problem);
        image.Expression = QStringLiteral("x^2");
        shownImage(image);
    };
    show();
    EXPECT_TRUE(ms.queries.empty()) << "no page yet: the relative address reaches nothing";
    control.page = &page;
    show();
    ASSERT_EQ(ms.queries.size(), 1u);
    EXPECT_NE(ms.queries[0].find("HoldForm%5Bx%5E2%5D"), std::string::npos) << ms.queries[0];

    auto figure = ReadFigure(FigureXml(50, 50, QStringLiteral("<text originx=\"10\" originy=\"10\" value=\"y\" mathimage=\"1\"/>")),
                             &problem);
    figure->Render();
    EXPECT_EQ(static_cast<TTextElement*>(figure->Child(0))->MeasuredWidth(), 6);
    EXPECT_EQ(ms.queries.size(), 2u);
}

// In authoring view the image is an opaque box of the authoring colour, never smaller than
// 4 by 10 pixels; otherwise it is transparent and exactly as large as its picture.
TEST(MathImage, AuthoringViewMakesAnOpaqueColouredBox)
{
    MathServer ms;
    ms.gif = smallGif(); // 6 by 3 pixels
    const QColor background(255, 204, 153);
    for (bool view : {false, true}) {
        SCOPED_TRACE(view ? "authoring view" : "student view");
        TTDXProblem problem;
        problem.Pondrel = ms.url();
        problem.AuthoringView = view;
        problem.AuthoringVarBackground = color::fromQColor(background);
        TTDXMathImage image(nullptr);
        image.SetProblem(&problem);
        image.Plot = true;
        image.Expression = QStringLiteral("x");
        std::unique_ptr<QWidget> widget(image.CreateControl(nullptr, {}, QString()));
        int shift = 0;
        image.InitControl(nullptr, widget.get(), shift);
        auto* control = static_cast<TMathImageControl*>(widget.get());
        ASSERT_TRUE(control->HasImage());
        EXPECT_FALSE(control->isEnabled());
        EXPECT_EQ(control->Transparent, !view);
        EXPECT_EQ(control->size(), view ? QSize(6, 10) : QSize(6, 3));
        if (view) {
            // Below the picture the box shows its colour.
            QImage shot(control->size(), QImage::Format_ARGB32);
            shot.fill(Qt::transparent);
            control->render(&shot, QPoint(), QRegion(), QWidget::DrawChildren);
            EXPECT_EQ(shot.pixelColor(2, 8), background);
        }
    }
}

// A math variable placed as a control shows its value as a math image does: the server's
// answer for the value text, typeset, or the error text when the server gives nothing.
TEST(MathImage, MathVariablesPlacedAsControlsShowTheServersAnswer)
{
    TTDXMathImage::RegisterMathValueDisplay();
    for (const bool serverAnswers : {true, false}) {
        SCOPED_TRACE(serverAnswers);
        MathServer ms;
        if (!serverAnswers)
            ms.textType = "text/html";
        TTDXProblem p;
        p.LoadFromBytes(QByteArrayLiteral("<rir><objects><var name=\"m\" type=\"math\"><constraint><incl>"
                                          "<expr>\"x^2\"</expr></incl></constraint></var></objects></rir>"));
        p.Pondrel = ms.url();
        QWidget host;
        TCustomRichView view(&host);
        view.setStyle(p.StyleSheet());
        p.XMLToRichView(&view, QStringLiteral("<rvxml><document><control>m</control></document></rvxml>"));
        ASSERT_EQ(p.ObjectManager()->ControlCount(), 1);
        auto* control = qobject_cast<TMathImageControl*>(p.ObjectManager()->GetControlInfo(0)->Control.data());
        ASSERT_TRUE(control);
        EXPECT_FALSE(control->isEnabled());
        ASSERT_GE(ms.queries.size(), 1u);
        EXPECT_NE(ms.queries[0].find("HoldForm%5Bx%5E2%5D"), std::string::npos) << ms.queries[0];
        if (serverAnswers) {
            EXPECT_EQ(control->Text(), p.IntervalToMarkup(QStringLiteral("(x^2)")));
            EXPECT_TRUE(p.Log().isEmpty());
        } else {
            EXPECT_EQ(control->Text(), QStringLiteral("!!Error getting image from Pondrel"));
            EXPECT_EQ(p.Log().size(), 2);
        }
        EXPECT_FALSE(control->size().isEmpty());
    }
}

// A server that never answers: the first request of a problem that times out is the last
// that waits. Every road to the server (a math image, a figure's text shown as a math image,
// a variable computed by the server) then fails at once with its usual text, the log says
// why, and the next load of the problem asks the server again.
TEST(MathImage, OneTimedOutRequestStopsTheProblemsLaterRequestsUntilItLoadsAgain)
{
    const QByteArray document = QByteArrayLiteral(
        "<rir><objects><var name=\"m\" type=\"math\" usemma=\"1\"><constraint><incl><expr>\"Expand[x]\"</expr>"
        "</incl></constraint></var></objects></rir>");

    struct Road {
        const char* name;
        std::function<QString(TTDXProblem&)> shown;
        const char* failure;
    };
    const Road roads[] = {
        {"math image",
         [](TTDXProblem& p) {
             TTDXMathImage image(nullptr);
             image.SetProblem(&p);
             image.Expression = QStringLiteral("x^2");
             std::unique_ptr<QWidget> widget = shownImage(image);
             return static_cast<TMathImageControl*>(widget.get())->Text();
         },
         "!!Error getting image from Pondrel"},
        {"figure text",
         [](TTDXProblem& p) {
             auto figure = ReadFigure(
                 FigureXml(50, 50, QStringLiteral("<text originx=\"10\" originy=\"10\" value=\"y\" mathimage=\"1\"/>")), &p);
             figure->Render();
             return static_cast<TTextElement*>(figure->Child(0))->ShownText();
         },
         "!Error"},
        {"server variable",
         [](TTDXProblem& p) {
             p.ObjectManager()->ClearComputedValues();
             return dynamic_cast<TTDXVariable*>(p.FindObject(QStringLiteral("m")))->GetValue().toText();
         },
         "Error: Pondrel did not return text."},
    };
    for (const Road& first : roads) {
        SCOPED_TRACE(first.name);
        TestServer server;
        server.route("GET", "/pondrel", [&server](const httplib::Request&, httplib::Response&) { server.idle(); });
        server.start();
        rirtest::LogCapture log;
        TTDXProblem problem;
        problem.LoadFromBytes(document);
        problem.Pondrel = server.url(QStringLiteral("/pondrel"));
        problem.MathServerTimeoutMs = 200;
        EXPECT_EQ(first.shown(problem), QString::fromLatin1(first.failure));
        EXPECT_EQ(server.requestCount(), 1u);
        EXPECT_TRUE(problem.MathServerLink().TimedOut());
        const QStringList timedOut = log.captured.filter(QStringLiteral("The expression server sent no "));
        ASSERT_EQ(timedOut.size(), 1) << log.captured.join(u'\n').toStdString();
        EXPECT_TRUE(timedOut[0].contains(QStringLiteral("within 0.2 s"))) << timedOut[0].toStdString();
        for (const Road& later : roads) {
            SCOPED_TRACE(later.name);
            EXPECT_EQ(later.shown(problem), QString::fromLatin1(later.failure));
        }
        EXPECT_EQ(server.requestCount(), 1u) << "nothing more is sent";
        // One more line says that requests are no longer sent; the shown errors keep their own.
        EXPECT_EQ(log.captured.filter(QStringLiteral("is not asked")).size(), 1);

        problem.LoadFromBytes(document);
        problem.Pondrel = server.url(QStringLiteral("/pondrel"));
        EXPECT_FALSE(problem.MathServerLink().TimedOut());
        EXPECT_EQ(first.shown(problem), QString::fromLatin1(first.failure));
        EXPECT_EQ(server.requestCount(), 2u) << "a new load asks again";
    }
}
