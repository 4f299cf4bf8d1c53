// Popup steps: reading and writing back, web addresses, meta entries, and the control in a
// shown problem: the popup window, the rollover window, test mode, missing and circular
// steps, web links that are opened or refused, and the control's picture for paper.
#include "DisplayTestSupport.h"
#include "VariableTestSupport.h"
#include "common/TestSupport.h"

#include "platform/richview/RVReportHelper.h"

#include "problem/FormPopupMsg.h"
#include "problem/FormStepsRollover.h"
#include "problem/RIRPopup.h"
#include "problem/RIRPopupImages.h"
#include "problem/RIRPopupStep.h"

#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>

using namespace rir;
using namespace rirtest;

namespace {

QString popupXml(const QString& attrs, const QString& steps = QStringLiteral("more"))
{
    QString message;
    for (const QString& s : steps.split(u',', Qt::SkipEmptyParts))
        message += QStringLiteral("<display step=\"%1\"/>").arg(s);
    return QStringLiteral("<popupstep name=\"P1\" %1>%2</popupstep>")
        .arg(attrs, message.isEmpty() ? QString() : QStringLiteral("<message cw=\"30\">") + message + QStringLiteral("</message>"));
}

QString controlOf(const QString& name)
{
    return QStringLiteral("<control br=\"0\">%1</control>").arg(name);
}

// A shown problem whose first step holds the popup P1; the window "extra" holds the steps
// the popups show.
struct PopupProblem : Shown {
    explicit PopupProblem(const QString& objects, const QString& extraSteps = QString(), bool testMode = false)
    {
        const QString extra = extraSteps.isEmpty()
            ? step(QStringLiteral("more"), QStringLiteral("<text>The area is base times height.</text>"))
            : extraSteps;
        load(problemDoc({{QStringLiteral("w"), step(QStringLiteral("s"), QStringLiteral("<text>Find the area </text>")
                                                                          + controlOf(QStringLiteral("P1")))},
                         {QStringLiteral("extra"), extra}},
                        {QStringLiteral("w")}, {QStringLiteral("s")}, objects));
        p.TestMode = testMode;
        display();
    }
    TTDXPopupStep* popup(const char* name = "P1") const
    {
        return qobject_cast<TTDXPopupStep*>(p.ObjectManager()->FindObject(QString::fromLatin1(name)));
    }
    // The first placed control of the popup in the frame's text.
    TTDXPopupStepPanel* popupPanel() const
    {
        for (int i = 0; i < p.ObjectManager()->ControlCount(); ++i)
            if (auto* c = qobject_cast<TTDXPopupStepPanel*>(p.ObjectManager()->GetControlInfo(i)->Control.data()))
                return c;
        return nullptr;
    }
};

QString popupText(QDialog* form)
{
    auto* popup = qobject_cast<TfrmPopupMsg*>(form);
    return popup ? popup->View()->RVData().plainText() : QString();
}

// Whether the widget, drawn, has a pixel of exactly that colour.
bool hasPixel(QWidget* w, const QColor& colour)
{
    const QImage image = w->grab().toImage();
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixelColor(x, y) == colour)
                return true;
    return false;
}

} // namespace

TEST(PopupSteps, ReadAndWriteBackKeepTheAttributeOrder)
{
    struct Case {
        const char* in;
        const char* out;
    };
    const Case cases[] = {
        // An icon popup: no hyperlink text is written; tooltip and url always are.
        {R"(<popupstep iconindex="3" hyperlinktext="ignored" url="x.org" rollover="yes" noprint="on" points="2"/>)",
         R"(<popupstep points="2" iconindex="3" tooltiptext="" url="x.org" rollover="1" noprint="1"/>)"},
        // A hyperlink popup: no icon index; its own text.
        {R"(<popupstep ishyperlink="true" hyperlinktext="see &amp; learn" iconindex="4" tooltiptext="Tip" isweblink="1" invisibletest="1" overridetooltip="1"/>)",
         R"(<popupstep ishyperlink="1" hyperlinktext="see &amp; learn" tooltiptext="Tip" url="" isweblink="1" invisibletest="1" overridetooltip="1"/>)"},
        // The message is written only when it has steps.
        {R"(<popupstep><message cw="40"><display step="a"/><display step="b"/></message></popupstep>)",
         R"(<popupstep iconindex="0" tooltiptext="" url=""><message cw="40" ch="0"><display step="a"/><display step="b"/></message></popupstep>)"},
        {R"(<popupstep><message cw="40"/><Message><display step="x"/></Message></popupstep>)",
         R"(<popupstep iconindex="0" tooltiptext="" url=""/>)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        auto doc = parseXml(QString::fromUtf8(c.in));
        TTDXPopupStep step(nullptr);
        step.ReadXML(*doc->documentElement());
        EXPECT_EQ(written(&step), QString::fromUtf8(c.out));
    }
    // Made at run time, a popup is an icon without a picture that hides in tests.
    TTDXPopupStep fresh(nullptr);
    EXPECT_EQ(written(&fresh), QStringLiteral(R"(<popupstep iconindex="-1" tooltiptext="" url="" invisibletest="1"/>)"));
}

TEST(PopupSteps, WebAddressesKeepHttpAndHttpsAndRefuseOtherSchemes)
{
    const std::pair<const char*, const char*> cases[] = {
        {"example.org/page", "http://example.org/page"},
        {"HTTP://Example.org", "HTTP://Example.org"},
        {"https://example.org/a?b=1", "https://example.org/a?b=1"},
        {"HttpS://example.org", "HttpS://example.org"},
        {"example.org:8080/x", "http://example.org:8080/x"},
        {"  example.org ", "http://example.org"},
        {"javascript:alert(1)", ""},
        {"file:///etc/passwd", ""},
        {"FILE:C:/x", ""},
        {"ftp://example.org", ""},
        {"", ""},
        {"   ", ""},
    };
    TTDXPopupStep step(nullptr);
    for (const auto& [url, expected] : cases) {
        step.URL = QString::fromUtf8(url);
        EXPECT_EQ(step.WebURL(), QString::fromUtf8(expected)) << url;
    }
}

TEST(PopupSteps, MetaEntriesNameWebLinksAndTheirTitles)
{
    VarProblem f(QStringLiteral(R"(<popupstep name="L1" isweblink="1" ishyperlink="1" hyperlinktext="Tables" url="x.org/t"/>)"
                                R"(<popupstep name="L2" isweblink="1" url="https://y.org"/>)"
                                R"x(<popupstep name="L3" isweblink="1" url="javascript:alert(1)"/>)x"
                                R"(<popupstep name="L4" url="z.org"/>)"));
    f.p.ObjectManager()->AddMetaEntries();
    EXPECT_EQ(f.p.MetaValue(QStringLiteral("url.L1")), QStringLiteral("http://x.org/t"));
    EXPECT_EQ(f.p.MetaValue(QStringLiteral("url.L1.title")), QStringLiteral("Tables"));
    EXPECT_EQ(f.p.MetaValue(QStringLiteral("url.L2")), QStringLiteral("https://y.org"));
    EXPECT_TRUE(f.p.MetaValue(QStringLiteral("url.L2.title")).isEmpty());
    EXPECT_TRUE(f.p.MetaValue(QStringLiteral("url.L3")).isEmpty());
    EXPECT_TRUE(f.p.MetaValue(QStringLiteral("url.L4")).isEmpty());
}

TEST(PopupSteps, RenamedStepsAreFollowedAndWrittenBack)
{
    PopupProblem s(popupXml(QString(), QStringLiteral("more,other")));
    s.p.RenameElement(QStringLiteral("MORE"), QStringLiteral("detail"));
    EXPECT_EQ(s.popup()->GetMessage().Steps, (QStringList{QStringLiteral("detail"), QStringLiteral("other")}));
}

TEST(PopupSteps, ClickOpensTheStepsInAPopupWindowCaptionedByTheTooltip)
{
    PopupProblem s(popupXml(QStringLiteral(R"(iconindex="2" tooltiptext="Area help")")));
    TTDXPopupStepPanel* panel = s.popupPanel();
    ASSERT_TRUE(panel);
    ASSERT_TRUE(panel->Button());
    EXPECT_FALSE(panel->Label());
    EXPECT_EQ(panel->size(), QSize(25, 25));
    EXPECT_EQ(panel->descent(), 7);
    EXPECT_EQ(panel->Button()->toolTip(), QStringLiteral("Area help"));
    EXPECT_EQ(panel->cursor().shape(), Qt::PointingHandCursor);

    QTest::mouseClick(panel->Button(), Qt::LeftButton);
    QDialog* form = panel->PopupForm();
    ASSERT_TRUE(form);
    EXPECT_TRUE(form->isVisible());
    EXPECT_FALSE(form->isModal());
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Area help"));
    EXPECT_TRUE(popupText(form).contains(QStringLiteral("base times height")));

    // A second click replaces the window; hiding the popups closes it.
    QPointer<QDialog> first(form);
    QTest::mouseClick(panel->Button(), Qt::LeftButton);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(first);
    ASSERT_TRUE(panel->PopupForm());
    s.p.ObjectManager()->ClosePopupSteps();
    EXPECT_FALSE(panel->PopupForm());
    EXPECT_TRUE(s.boxTexts().isEmpty());
}

TEST(PopupSteps, HyperlinkPopupShowsItsTextAndTheDefaultCaption)
{
    PopupProblem s(popupXml(QStringLiteral(R"(ishyperlink="1" hyperlinktext="a &lt;rule&gt;")")));
    TTDXPopupStepPanel* panel = s.popupPanel();
    ASSERT_TRUE(panel && panel->Label());
    EXPECT_EQ(panel->Label()->text(), QStringLiteral("a <rule>"));
    EXPECT_TRUE(hasPixel(panel->Label(), QColor(0, 0, 255)));
    EXPECT_TRUE(panel->Label()->font().underline());
    EXPECT_EQ(panel->descent(), QFontMetrics(panel->Label()->font()).descent());
    QTest::mouseClick(panel->Label(), Qt::LeftButton);
    ASSERT_TRUE(panel->PopupForm());
    EXPECT_EQ(panel->PopupForm()->windowTitle(), QStringLiteral("More Info"));
}

TEST(PopupSteps, AnEmptyMessageSaysSoAndOpensNothing)
{
    PopupProblem s(popupXml(QString(), QString()));
    QTest::mouseClick(s.popupPanel()->Button(), Qt::LeftButton);
    EXPECT_FALSE(s.popupPanel()->PopupForm());
    EXPECT_EQ(s.boxTexts(), QStringList{QStringLiteral("No steps are associated with this popup")});
}

TEST(PopupSteps, MissingStepsAreLeftOutOfThePopupWindowAndLoggedOnceAtLoad)
{
    PopupProblem s(popupXml(QString(), QStringLiteral("more,gone")));
    const QString line = QStringLiteral("[Warning] Object <P1> (popupstep), message, display step=\"gone\": Step with the "
                                        "name gone can not be found.");
    EXPECT_EQ(s.p.LoadLog().count(line), 1) << s.p.LoadLog().join(u'\n').toStdString();
    for (int click = 0; click < 2; ++click)
        QTest::mouseClick(s.popupPanel()->Button(), Qt::LeftButton);
    ASSERT_TRUE(s.popupPanel()->PopupForm());
    EXPECT_TRUE(popupText(s.popupPanel()->PopupForm()).contains(QStringLiteral("base times height")));
    EXPECT_EQ(s.p.LoadLog().count(line), 1);
    EXPECT_TRUE(s.boxTexts().isEmpty());
}

TEST(PopupSteps, InTestModeAHiddenPopupDoesNothing)
{
    // Hidden in tests: the icon takes no room, the hyperlink is plain text, clicks do nothing.
    {
        PopupProblem s(popupXml(QStringLiteral(R"(invisibletest="1" tooltiptext="tip")")), QString(), true);
        TTDXPopupStepPanel* panel = s.popupPanel();
        ASSERT_TRUE(panel);
        EXPECT_EQ(panel->size(), QSize(0, 0));
        EXPECT_TRUE(panel->toolTip().isEmpty());
        s.popup()->Click(panel);
        EXPECT_FALSE(panel->PopupForm());
    }
    {
        PopupProblem s(popupXml(QStringLiteral(R"(invisibletest="1" ishyperlink="1" hyperlinktext="more")")), QString(), true);
        TTDXPopupStepPanel* panel = s.popupPanel();
        ASSERT_TRUE(panel && panel->Label());
        EXPECT_GT(panel->width(), 0);
        EXPECT_FALSE(panel->Label()->font().underline());
        EXPECT_FALSE(hasPixel(panel->Label(), QColor(0, 0, 255)));
        EXPECT_EQ(panel->cursor().shape(), Qt::ArrowCursor);
        QTest::mouseClick(panel->Label(), Qt::LeftButton);
        EXPECT_FALSE(panel->PopupForm());
    }
    // Read without "invisibletest", a popup stays active in tests.
    PopupProblem s(popupXml(QString()), QString(), true);
    EXPECT_TRUE(s.popup()->IsActive());
    QTest::mouseClick(s.popupPanel()->Button(), Qt::LeftButton);
    EXPECT_TRUE(s.popupPanel()->PopupForm());
}

TEST(PopupSteps, IconsOutsideTheListShowTheFirstPicture)
{
    for (int index : {5, -3, 0}) {
        PopupProblem s(popupXml(QStringLiteral("iconindex=\"%1\"").arg(index)));
        EXPECT_EQ(s.popupPanel()->Button()->icon().pixmap(25, 25).toImage(), popupimages::PopupIcon(0).toImage()) << index;
    }
    PopupProblem s(popupXml(QStringLiteral("iconindex=\"3\"")));
    EXPECT_EQ(s.popupPanel()->Button()->icon().pixmap(25, 25).toImage(), popupimages::PopupIcon(3).toImage());
    EXPECT_NE(popupimages::PopupIcon(3).toImage(), popupimages::PopupIcon(0).toImage());
}

TEST(PopupSteps, RolloverShowsTheStepsWhileThePointerIsOver)
{
    PopupProblem s(popupXml(QStringLiteral(R"(rollover="1" tooltiptext="tip")"), QStringLiteral("more,gone&lt;x&gt;")));
    TTDXPopupStepPanel* panel = s.popupPanel();
    ASSERT_TRUE(panel);
    EXPECT_TRUE(panel->toolTip().isEmpty()); // a rollover has no hint
    QEvent enter(QEvent::Enter);
    QCoreApplication::sendEvent(panel->Button(), &enter);
    TfrmStepsRollover* rollover = panel->RolloverForm();
    ASSERT_TRUE(rollover);
    EXPECT_TRUE(rollover->isVisible());
    EXPECT_TRUE(rollover->testAttribute(Qt::WA_ShowWithoutActivating));
    EXPECT_TRUE(rollover->windowFlags().testFlag(Qt::WindowTransparentForInput));
    ASSERT_TRUE(panel->Timer());
    EXPECT_EQ(panel->Timer()->interval(), 100);
    const QPoint control = panel->mapToGlobal(QPoint(0, 0));
    EXPECT_EQ(rollover->pos(), QPoint(control.x(), control.y() + panel->height() + 20));
    EXPECT_EQ(rollover->width(), rollover->CharWidth * 30 + 10);
    EXPECT_EQ(rollover->Current, 1);
    // A missing step is named in its place, its name kept as text.
    const QString text = rollover->TextPanel->View()->RVData().plainText();
    EXPECT_TRUE(text.contains(QStringLiteral("base times height")));
    EXPECT_TRUE(text.contains(QStringLiteral("Step with the name gone<x> can not be found.")));

    // While the pointer is over the control the window stays; elsewhere it goes.
    panel->WidgetUnderMouse = [panel] { return panel->Button(); };
    panel->RolloverTick();
    ASSERT_TRUE(panel->RolloverForm());
    panel->WidgetUnderMouse = [&s] { return &s.panel; };
    panel->RolloverTick();
    EXPECT_FALSE(panel->RolloverForm());
    EXPECT_FALSE(panel->Timer());

    // Leaving the button closes it at once.
    QCoreApplication::sendEvent(panel->Button(), &enter);
    ASSERT_TRUE(panel->RolloverForm());
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(panel->Button(), &leave);
    EXPECT_FALSE(panel->RolloverForm());
}

TEST(PopupSteps, RolloverNearTheBottomOfTheScreenOpensAboveItsControl)
{
    PopupProblem s(popupXml(QStringLiteral(R"(rollover="1")")));
    TTDXPopupStepPanel* panel = s.popupPanel();
    const QPoint control = panel->mapToGlobal(QPoint(0, 0));
    // The screen ends just below the control.
    s.boxes.setScreenGeometry(QRect(0, control.y() - 500, 1280, 500 + panel->height() + 30));
    panel->ShowPopup();
    TfrmStepsRollover* rollover = panel->RolloverForm();
    ASSERT_TRUE(rollover);
    EXPECT_EQ(rollover->y() + rollover->height(), control.y());
}

TEST(PopupSteps, CircularPopupsOpenOneAtATime)
{
    // P1 shows a step holding P2, which shows a step holding P1.
    PopupProblem s(popupXml(QString(), QStringLiteral("more"))
                       + QStringLiteral(R"(<popupstep name="P2"><message><display step="back"/></message></popupstep>)"),
                   step(QStringLiteral("more"), QStringLiteral("<text>See also </text>") + controlOf(QStringLiteral("P2")))
                       + step(QStringLiteral("back"), QStringLiteral("<text>Back to </text>") + controlOf(QStringLiteral("P1"))));
    QPointer<TTDXPopupStepPanel> outer = s.popupPanel();
    ASSERT_TRUE(outer);
    QTest::mouseClick(outer->Button(), Qt::LeftButton);
    ASSERT_TRUE(outer->PopupForm());
    auto panelsIn = [](QWidget* w) { return w->findChildren<TTDXPopupStepPanel*>(); };
    const auto inFirst = panelsIn(outer->PopupForm());
    ASSERT_EQ(inFirst.size(), 1);
    EXPECT_EQ(inFirst[0]->Step(), s.popup("P2"));
    QTest::mouseClick(inFirst[0]->Button(), Qt::LeftButton);
    ASSERT_TRUE(inFirst[0]->PopupForm());
    const auto inSecond = panelsIn(inFirst[0]->PopupForm());
    ASSERT_EQ(inSecond.size(), 1);
    EXPECT_EQ(inSecond[0]->Step(), s.popup("P1"));
    QTest::mouseClick(inSecond[0]->Button(), Qt::LeftButton);
    EXPECT_TRUE(inSecond[0]->PopupForm());
    s.p.ObjectManager()->ClosePopupSteps();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(outer);
    EXPECT_FALSE(outer->PopupForm());
}

TEST(PopupSteps, WebLinksOpenOnlyWebAddresses)
{
    struct Case {
        const char* url;
        const char* opened; // empty: nothing is opened and a warning is shown
    };
    const Case cases[] = {
        {"https://example.org/t", "https://example.org/t"},
        {"example.org", "http://example.org"},
        {"javascript:alert(1)", ""},
        {"file:///etc/passwd", ""},
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        PopupProblem s(popupXml(QStringLiteral(R"(isweblink="1" ishyperlink="1" hyperlinktext="Table" url="%1")")
                                    .arg(QString::fromUtf8(c.url))));
        QTest::mouseClick(s.popupPanel()->Label(), Qt::LeftButton);
        EXPECT_FALSE(s.popupPanel()->PopupForm());
        if (*c.opened) {
            EXPECT_EQ(s.boxes.openedUrls(), QStringList{QString::fromUtf8(c.opened)});
            EXPECT_TRUE(s.boxTexts().isEmpty());
        } else {
            EXPECT_TRUE(s.boxes.openedUrls().isEmpty());
            ASSERT_EQ(s.boxTexts().size(), 1);
        }
    }
    // A host that listens for links opens the page itself.
    PopupProblem s(popupXml(QStringLiteral(R"(isweblink="1" ishyperlink="1" hyperlinktext="Table" url="https://x.org")")));
    QStringList seen;
    s.p.OnLinkClicked = [&](TTDXProblem*, const QString& link, const QString& text) { seen << link << text; };
    QTest::mouseClick(s.popupPanel()->Label(), Qt::LeftButton);
    EXPECT_EQ(seen, (QStringList{QStringLiteral("https://x.org"), QStringLiteral("Table")}));
    EXPECT_TRUE(s.boxes.openedUrls().isEmpty());
}

namespace {

// Whether the picture has a pixel other than white.
bool inked(const QImage& picture)
{
    const QImage pixels = picture.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < pixels.height(); ++y)
        for (int x = 0; x < pixels.width(); ++x)
            if (pixels.pixel(x, y) != qRgb(255, 255, 255))
                return true;
    return false;
}

// The picture a page asks of the control, at four pixels a pixel of its own (as a page at
// 384 dots per inch and more does).
QImage paperPicture(TTDXProblem& p, QWidget* control)
{
    QImage picture(1, 1, QImage::Format_ARGB32);
    picture.setDevicePixelRatio(4);
    p.PaintObjectControl(picture, control);
    return picture;
}

} // namespace

// A popup's link or icon goes to paper as its widget draws itself when it does (the picture
// of the control shown on the panel, and of one made for a print and never shown, are those
// of their widgets, pixel for pixel), and the same whatever its widget did or did not do: its
// content hidden, its paints never reaching it, a window that hides it, its own updates or its
// window's stopped.
TEST(PopupSteps, APopupsPaperPictureIsDrawnFromWhatItShowsWhateverItsWidgetDid)
{
    // Swallows every paint of the widgets it watches.
    struct NoPaints : QObject {
        bool eventFilter(QObject*, QEvent* e) override { return e->type() == QEvent::Paint; }
    };
    struct State {
        const char* what;
        std::function<void(TTDXPopupStepPanel&, QWidget& window, QObject& noPaints)> set;
    };
    const auto content = [](TTDXPopupStepPanel& panel) {
        return panel.Label() ? static_cast<QWidget*>(panel.Label()) : static_cast<QWidget*>(panel.Button());
    };
    const State states[] = {
        {"never shown", [](TTDXPopupStepPanel&, QWidget&, QObject&) {}},
        {"its content hidden", [&](TTDXPopupStepPanel& panel, QWidget&, QObject&) { content(panel)->hide(); }},
        {"its paints swallowed",
         [&](TTDXPopupStepPanel& panel, QWidget&, QObject& noPaints) {
             panel.installEventFilter(&noPaints);
             content(panel)->installEventFilter(&noPaints);
         }},
        {"in a hidden window",
         [](TTDXPopupStepPanel& panel, QWidget& window, QObject&) {
             panel.setParent(&window);
             window.hide();
         }},
        {"its updates stopped", [](TTDXPopupStepPanel& panel, QWidget&, QObject&) { panel.setUpdatesEnabled(false); }},
        {"in a window whose updates are stopped",
         [](TTDXPopupStepPanel& panel, QWidget& window, QObject&) {
             panel.setParent(&window);
             window.setUpdatesEnabled(false);
         }},
    };
    for (const char* look : {R"(ishyperlink="1" hyperlinktext="Hint")", R"(iconindex="1")"}) {
        SCOPED_TRACE(look);
        PopupProblem s(popupXml(QString::fromLatin1(look)));
        TTDXPopupStepPanel* shown = s.popupPanel();
        ASSERT_TRUE(shown);
        const QImage screen = TRVReportHelper::controlPicture(*shown, 4);
        ASSERT_TRUE(inked(screen));
        EXPECT_EQ(paperPicture(s.p, shown), screen);
        for (const State& state : states) {
            SCOPED_TRACE(state.what);
            QString name = QStringLiteral("P1");
            auto* made = qobject_cast<TTDXPopupStepPanel*>(s.p.ObjectManager()->CreateItemControl(nullptr, name, {}));
            ASSERT_TRUE(made);
            const std::unique_ptr<TTDXPopupStepPanel> owned(made);
            const QImage drawn = TRVReportHelper::controlPicture(*made, 4);
            ASSERT_TRUE(inked(drawn));
            QWidget window;
            NoPaints noPaints;
            state.set(*made, window, noPaints);
            const QImage picture = paperPicture(s.p, made);
            EXPECT_TRUE(inked(picture));
            EXPECT_EQ(picture, drawn);
            EXPECT_EQ(picture.size(), made->size() * 4);
            if (made->parent() == &window)
                made->setParent(nullptr);
        }
    }
}

// A picture that comes out blank while its control shows something (a link drawn white on
// its white face) is a fault the print names; an icon a test hides shows nothing and prints
// nothing, without a word.
TEST(PopupSteps, ABlankPaperPictureOfAPopupThatShowsSomethingIsLogged)
{
    {
        PopupProblem s(popupXml(QStringLiteral(R"(ishyperlink="1" hyperlinktext="Hint" invisibletest="1")")), QString(),
                       true);
        TTDXPopupStepPanel* panel = s.popupPanel();
        ASSERT_TRUE(panel && panel->Label());
        QPalette white = panel->Label()->palette();
        white.setColor(QPalette::WindowText, Qt::white);
        panel->Label()->setPalette(white);
        LogCapture log;
        EXPECT_FALSE(inked(paperPicture(s.p, panel)));
        EXPECT_EQ(log.captured.filter(QStringLiteral("came out blank")),
                  QStringList{QStringLiteral("Printing: the control of P1 came out blank on paper, though it shows the "
                                             "link \"Hint\".")});
    }
    PopupProblem s(popupXml(QStringLiteral(R"(iconindex="1" invisibletest="1")")), QString(), true);
    ASSERT_TRUE(s.popupPanel());
    ASSERT_EQ(s.popupPanel()->size(), QSize(0, 0));
    LogCapture log;
    EXPECT_FALSE(inked(paperPicture(s.p, s.popupPanel())));
    EXPECT_TRUE(log.captured.filter(QStringLiteral("came out blank")).isEmpty()) << log.captured.join(u'\n').toStdString();
}
