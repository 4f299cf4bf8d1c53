// How an XY graph turns its description into the state of a graph control, and what it attaches
// to the control: the extra ticks, the enlarge button and double click with the enlarged window,
// the click that opens a tool window, and the export popup.
#include "graph/FormXYGrapher.h"
#include "platform/LogCaught.h"
#include "graph/KvGraphPart.h"
#include "graphobjects/RIRDataGraph.h"
#include "graphobjects/RIRXYGraph.h"
#include "graphobjects/ZoomButton.h"

#include "expr/RIRExpression.h"
#include "platform/Exception.h"
#include "platform/imaging/ImageCodecs.h"
#include "platform/ui/UiService.h"
#include "problem/KeyboardFollow.h"
#include "problem/RIRProblem.h"

#include <QFile>
#include <QMenu>
#include <cmath>

namespace rir {

namespace {

constexpr TColor AxisColor = 0x404040;  // RGB(64, 64, 64)
constexpr TColor GridColor = 0xCCCCCC;  // RGB(204, 204, 204)

// Maps a stored axis place to the control's origin. apMin gives aoMinimum, apMax gives aoMaximum,
// and anything else falls to aoZero.
TKvGraphAxisOrigin axisPlace(TTDXAxisPlace p)
{
    return p == apMin ? aoMinimum : p == apMax ? aoMaximum : aoZero;
}

// The label font keeps the axis's current point size when that size is positive, and falls back to
// 8 otherwise. The title font is always 9 points in the given family.
void setAxisFonts(TKvGraphAxis& axis, const QString& labelFont, const QString& titleFontName)
{
    axis.SetLabelFont(Font(labelFont, axis.LabelFont().size() > 0 ? axis.LabelFont().size() : 8));
    axis.SetTitleFont(Font(titleFontName, 9));
}

// Reads a table by the size's index, so gsCustom must not reach it: the tables hold four entries.
// PixelSize returns early for gsCustom. For example, gsMedium gives 150 normally and 100 as a
// calculator-style height.
int sizeSide(TTDXXYGraphSize size, bool ti82Height)
{
    static const int normal[] = {105, 150, 230, 320};
    static const int ti82[] = {70, 100, 140, 210};
    return ti82Height ? ti82[size] : normal[size];
}

// The calculator-screen style: labels in a fixed-pitch font and without spacing, no grid, no
// arrow beyond the maximum, inverted ticks, an outline, and no titles on the x and y axes.
void applyCalculatorStyle(TTDXXYGraphControl& control, const QString& titleFontName)
{
    TKvGraphAxis& ax = control.AxisX();
    TKvGraphAxis& ay = control.AxisY();
    TKvGraphAxis& alt = control.AltAxisY();
    // The calculator look ignores the graph's own Anisotropic, SquareGraph and Grid fields and
    // always turns them off.
    control.SetIsotropic(false);
    control.SetSquareGraph(false);
    control.SetShowGrid(false);
    for (TKvGraphAxis* a : {&ax, &ay, &alt}) {
        setAxisFonts(*a, QStringLiteral("Courier New"), titleFontName);
        a->SetShowMaxArrow(false);
        a->SetLabelSpacing(0);
    }
    control.SetMargins(6, 15, 15, 2);
    control.SetShowOutline(true);
    control.SetOutlineColor(clBlack);
    ax.SetTickStyle(tkInverted);
    ay.SetTickStyle(tkInverted);
    // The alternate y axis keeps normal ticks, while the x and y axes point theirs inward.
    alt.SetTickStyle(tkNormal);
    ax.SetTitle(QString());
    ay.SetTitle(QString());
}

} // namespace

// A custom size is returned as stored. Every other size is square, except that the calculator
// style takes the shorter height from its own table. For example, gsLarge gives 230x230, or
// 230x140 in the calculator style.
QSize TTDXXYGraph::PixelSize() const
{
    if (Size == gsCustom)
        return QSize(Width, Height);
    const int w = sizeSide(Size, false);
    return QSize(w, Style == gsTI82 ? sizeSide(Size, true) : w);
}

void TTDXXYGraph::ConfigureGraphControl(TTDXXYGraphControl& control, bool withZoomButton)
{
    // The student's drawn objects and answer markers carry tag -1 and stay, and so do the
    // finished drawings of earlier steps (tag 1): a control placed again as later text joins
    // its frame keeps what was drawn on it. They are kept as the student's while the rest goes.
    std::vector<TKvGraphPart*> finished;
    for (int i = 0; i < control.PartCount(); ++i)
        if (TKvGraphPart* part = control.GetPart(i); part && part->tag() == 1)
            finished.push_back(part);
    // ClearPartsExcept spares only one tag. The tag-1 parts are collected first, retagged -1 so
    // the clear spares them, and given tag 1 back afterwards.
    for (TKvGraphPart* part : finished)
        part->setTag(-1);
    control.ClearPartsExcept(-1);
    // Restoring tag 1 keeps the finished drawings apart from the student's own parts;
    // CopyPartsByTag in the enlarged window copies both tags.
    for (TKvGraphPart* part : finished)
        part->setTag(1);
    // The alternate y axis is hidden on every configuration. The later steps still keep its range,
    // title and labels in step with the y axis.
    control.AltAxisY().SetVisible(false);
    control.AxisY().SetVisible(!Y.HideAxis);
    control.AxisX().SetVisible(!X.HideAxis);
    // An axis uses its enlarged settings only when the control is an enlarged view and the axis's
    // EnlargedTicks is set. Zoomed stores that choice so BuildTicks can read it later, when the
    // axis builds its tick list.
    const bool enlargedX = control.Enlarged && X.EnlargedTicks;
    const bool enlargedY = control.Enlarged && Y.EnlargedTicks;
    control.AxisX().Zoomed = enlargedX;
    control.AxisY().Zoomed = enlargedY;

    const Font titleFont(QStringLiteral("Times New Roman"), 10);
    control.SetTitleFont(titleFont);
    const QSize size = PixelSize();
    // Negative custom sizes are clamped to 0. The control keeps its current position; only its
    // size changes.
    control.setGeometry(control.x(), control.y(), std::max(size.width(), 0), std::max(size.height(), 0));
    if (Style == gsTI82)
        applyCalculatorStyle(control, titleFont.name());
    else
        ApplyPlainStyle(control, titleFont.name(), enlargedX, enlargedY);
    control.SetTitlePosition(TitleAtTop ? tpTop : tpBottom);
    control.SetGridColor(GridColor);
    // The title is expanded anew on each configuration, so it shows the current variable values;
    // "title" is how the load log names it.
    control.SetTitle(Expand(Title, QStringLiteral("title")));

    // SetAxisScales runs after the style step, so the alternate axis title it sets replaces the
    // one ApplyPlainStyle gave. In the calculator style it sets that axis's label spacing to 0
    // once more.
    SetAxisScales(control, enlargedX, enlargedY);
    SetAxisLabelling(control, enlargedX, enlargedY);
    AddComponentsTo(control);
    // CreateEnlargedWindow passes false, so an enlarged view gets no enlarge button or double
    // click of its own.
    if (withZoomButton)
        AddZoomButton(control);
    else
        DropZoomButton(control);

    // An authoring tool handles clicks on the graph itself.
    if ((HasDataGraph() || HasInteractions()) && !(Problem() && Problem()->AuthoringMode))
        control.OnGraphClick = [this](TTDXXYGraphControl& sender, double, double) { GraphClick(sender); };
    else
        control.OnGraphClick = nullptr;

    // The drawn objects are handed over again on every configuration, but only when the control
    // has a graph manager.
    if (!m_drawObjects.empty() && control.Manager())
        LoadDrawObjects(*control.Manager());
    // Changed comes last, once the settings, parts and handlers are all in place.
    control.Changed();
}

void TTDXXYGraph::ApplyPlainStyle(TTDXXYGraphControl& control, const QString& titleFontName, bool enlargedX,
                                  bool enlargedY)
{
    TKvGraphAxis& ax = control.AxisX();
    TKvGraphAxis& ay = control.AxisY();
    TKvGraphAxis& alt = control.AltAxisY();
    // Anisotropic is stored inverted: the default false gives an isotropic control.
    control.SetIsotropic(!Anisotropic);
    control.SetSquareGraph(SquareGraph);
    control.SetShowGrid(Grid);
    for (TKvGraphAxis* a : {&ax, &ay, &alt})
        setAxisFonts(*a, QStringLiteral("Arial"), titleFontName);
    ax.SetShowMinArrow(X.MinArrow);
    ax.SetShowMaxArrow(X.MaxArrow);
    // The alternate axis copies the y axis's arrows.
    for (TKvGraphAxis* a : {&ay, &alt}) {
        a->SetShowMinArrow(Y.MinArrow);
        a->SetShowMaxArrow(Y.MaxArrow);
    }
    // Hiding an axis's ticks also hides its labels through a spacing of 0. For example, with
    // HideTicks true and LabelSpacing 2, the normal view gets 0, while an enlarged view with
    // HideTicksEnlarged false gets LabelSpacingEnlarged.
    ax.SetLabelSpacing(enlargedX ? (X.HideTicksEnlarged ? 0 : X.LabelSpacingEnlarged)
                                 : (X.HideTicks ? 0 : X.LabelSpacing));
    ay.SetLabelSpacing(enlargedY ? (Y.HideTicksEnlarged ? 0 : Y.LabelSpacingEnlarged)
                                 : (Y.HideTicks ? 0 : Y.LabelSpacing));
    // This copies the y axis's spacing only after that spacing has been set above, so the two
    // lines must stay in this order.
    alt.SetLabelSpacing(ay.LabelSpacing());
    control.SetMargins(17, 17, 17, 17);
    control.SetShowOutline(false);
    for (TKvGraphAxis* a : {&ax, &ay, &alt})
        a->SetTickStyle(tkNormal);
    ax.SetTitle(Expand(X.Title, AxisMistakeName(true, QStringLiteral("title"))));
    ay.SetTitle(Expand(Y.Title, AxisMistakeName(false, QStringLiteral("title"))));
    // The alternate axis takes the already expanded y title, so the text is not expanded a second
    // time here.
    alt.SetTitle(ay.Title());
}

void TTDXXYGraph::SetAxisScales(TTDXXYGraphControl& control, bool enlargedX, bool enlargedY)
{
    TKvGraphAxis& ax = control.AxisX();
    TKvGraphAxis& ay = control.AxisY();
    TKvGraphAxis& alt = control.AltAxisY();
    ax.SetColor(AxisColor);
    // Each setting goes through EvaluateSetting, where a failure is reported and yields 0. The
    // attribute names the setting in the load log, for example "xaxis min".
    const auto setting = [this](const QString& text, const QString& settingName, bool isX, const QString& attribute) {
        return EvaluateSetting(text, settingName, AxisMistakeName(isX, attribute));
    };
    const QString min = QStringLiteral("min"), max = QStringLiteral("max"), tick = QStringLiteral("tickspacing"),
                  enlarged = QStringLiteral("tickspacingenlarged");
    ax.SetRange(setting(X.Min, QStringLiteral("xmin"), true, min), setting(X.Max, QStringLiteral("xmax"), true, max));
    // Only the tick spacing for the current view is evaluated. An error in the other spacing text
    // is therefore not reported during this configuration.
    ax.SetTickSpacing(enlargedX ? setting(X.TickSpacingEnlarged, QStringLiteral("x enlarged view tick spacing"), true, enlarged)
                                : setting(X.TickSpacing, QStringLiteral("x tick spacing"), true, tick));
    ax.SetAltTitlePos(X.AltTitle);
    ay.SetColor(AxisColor);
    ay.SetRange(setting(Y.Min, QStringLiteral("ymin"), false, min), setting(Y.Max, QStringLiteral("ymax"), false, max));
    ay.SetTickSpacing(enlargedY ? setting(Y.TickSpacingEnlarged, QStringLiteral("y enlarged view tick spacing"), false, enlarged)
                                : setting(Y.TickSpacing, QStringLiteral("y tick spacing"), false, tick));
    ay.SetAltTitlePos(Y.AltTitle);
    alt.SetColor(AxisColor);
    // The y range is evaluated a second time for the alternate axis rather than copied from the y
    // axis.
    alt.SetRange(setting(Y.Min, QStringLiteral("ymin"), false, min), setting(Y.Max, QStringLiteral("ymax"), false, max));
    // Copied from the y axis, so the alternate axis also follows the enlarged choice of y tick
    // spacing.
    alt.SetTickSpacing(ay.TickSpacing());
    alt.SetTitle(Expand(Y.Title, AxisMistakeName(false, QStringLiteral("title"))));
    if (Style == gsTI82)
        alt.SetLabelSpacing(0);
}

void TTDXXYGraph::SetAxisLabelling(TTDXXYGraphControl& control, bool enlargedX, bool enlargedY)
{
    TKvGraphAxis& ax = control.AxisX();
    TKvGraphAxis& ay = control.AxisY();
    TKvGraphAxis& alt = control.AltAxisY();
    ax.SetValueFormat(enlargedX ? X.FormatEnlarged : X.Format);
    ay.SetValueFormat(enlargedY ? Y.FormatEnlarged : Y.Format);
    // The alternate axis always uses the normal y format, even in an enlarged view.
    alt.SetValueFormat(Y.Format);
    if (Problem()) {
        TTDXProblem* problem = Problem();
        // The problem pointer is captured when the control is configured. Without a problem, the
        // handler is left unset.
        control.OnFormatNumber = [problem](TKvCustomGraph& sender, double v, const QString& format) {
            return problem->FormatNumberEvent(&sender, format, v);
        };
    } else {
        control.OnFormatNumber = nullptr;
    }

    // Location is where each axis line stands. Origin, set below, is where its labels are counted
    // from. The alternate axis always stands at the maximum.
    ax.SetLocation(axisPlace(X.Location));
    ay.SetLocation(axisPlace(Y.Location));
    alt.SetLocation(aoMaximum);
    ax.SetOrigin(axisPlace(enlargedX ? X.LabelOriginEnlarged : X.LabelOrigin));
    ay.SetOrigin(axisPlace(enlargedY ? Y.LabelOriginEnlarged : Y.LabelOrigin));
    alt.SetOrigin(axisPlace(Y.LabelOrigin));

    // The tick lists are cleared and the handlers installed again. The extra ticks and bar labels
    // are then rebuilt from the current values the next time each axis builds its list.
    ax.ClearTickList();
    ay.ClearTickList();
    ax.OnBuildTickList = [this](TKvGraphAxis& axis, TKvGraphTickList& list, bool& processDefault) {
        BuildXTicks(axis, list, processDefault);
    };
    ay.OnBuildTickList = [this](TKvGraphAxis& axis, TKvGraphTickList& list, bool& processDefault) {
        BuildYTicks(axis, list, processDefault);
    };
}

void TTDXXYGraph::AddComponentsTo(TTDXXYGraphControl& control)
{
    // A part that cannot be added reports its own message and is skipped.
    auto add = [this, &control](TTDXXYGraphComponent& c) {
        try {
            c.AddToGraph(control);
        } catch (const Exception& e) {
            if (Problem())
                Problem()->ShowError(e.message());
        }
    };
    // When the graph has any region, every plot is added, including hidden ones. Otherwise only
    // the visible plots are added.
    for (const auto& p : m_plots)
        if (p->Visible || !m_regions.empty())
            add(*p);
    // After the plots come the visible labels, then regions, then shapes. The data graph is added
    // last and outside the error handling of `add`.
    for (auto* list : {&m_labels, &m_regions, &m_shapes})
        for (const auto& c : *list)
            if (c->Visible)
                add(*c);
    if (m_dataGraph)
        m_dataGraph->AddToControl(control);
}

void TTDXXYGraph::BuildXTicks(TKvGraphAxis& axis, TKvGraphTickList& list, bool& processDefault)
{
    BuildTicks(axis, list, processDefault, true);
}

void TTDXXYGraph::BuildYTicks(TKvGraphAxis& axis, TKvGraphTickList& list, bool& processDefault)
{
    BuildTicks(axis, list, processDefault, false);
}

void TTDXXYGraph::BuildTicks(TKvGraphAxis& axis, TKvGraphTickList& list, bool& processDefault, bool isX)
{
    const TTDXXYAxisSettings& settings = isX ? X : Y;
    // Hidden ticks only switch off the axis's own ticks; the extra ticks below are still added.
    // Zoomed was set by ConfigureGraphControl, so an enlarged view uses HideTicksEnlarged.
    processDefault = !(axis.Zoomed ? settings.HideTicksEnlarged : settings.HideTicks);
    const auto& ticks = isX ? m_xTicks : m_yTicks;
    for (std::size_t i = 0; i < ticks.size(); ++i) {
        const auto& tick = ticks[i];
        // Named as the element stands among its like: "xtick", or "xtick[2]" of several.
        const QString element = isX ? QStringLiteral("xtick") : QStringLiteral("ytick");
        // Ticks are numbered from 1. A single tick is logged as "xtick"; the third of several is
        // logged as "xtick[3]".
        const QString place = ticks.size() == 1 ? element : QStringLiteral("%1[%2]").arg(element).arg(i + 1);
        try {
            TTDXExpression e = TTDXExpression::CreateSubstituting(Problem());
            e.SetText(tick->Value);
            double v = 0;
            try {
                // A value that does not evaluate is logged under the tick's name, and that tick
                // alone is skipped.
                v = e.EvaluateValue().toDouble();
            } catch (const std::exception& error) {
                LogEvaluationMistake(WrittenAs(place + QStringLiteral(" value"), tick->Value), error,
                                     QStringLiteral("the tick is not drawn"));
                continue;
            }
            QString label;
            if (!tick->LabelText.isEmpty()) {
                label = Expand(tick->LabelText, WrittenAs(place + QStringLiteral(" label"), tick->LabelText));
            } else {
                // The tick's own format is used when it holds more than spaces, then the axis
                // format, then "#.--". For example, a tick format of "  " with an empty axis
                // format gives "#.--".
                QString format = tick->Format.trimmed().isEmpty() ? settings.Format : tick->Format;
                if (format.isEmpty())
                    format = QStringLiteral("#.--");
                label = FormatNumber(format, v);
            }
            // Align and TickType are passed as their enum positions.
            list.AddTick(label, int(tick->Align), v, int(tick->TickType), tick->HideGrid);
        } catch (const Exception&) {
            // a tick whose value or label fails is left out
        }
    }
    // Bar labels go only on the x axis, and only visible plots add them.
    if (!isX)
        return;
    for (const auto& p : m_plots) {
        if (!p->Visible)
            continue;
        try {
            p->AddBarTicks(list);
        } catch (const Exception&) {
            // A plot whose bars do not evaluate adds no ticks; the others still do.
        }
    }
}

void TTDXXYGraph::AddZoomButton(TTDXXYGraphControl& control)
{
    // zbNone removes any existing button and the double click, the same as passing no button at
    // all.
    if (ZoomButton == zbNone) {
        DropZoomButton(control);
        return;
    }
    // A configuration may run while the button's own click is handled (an enlarged window
    // closed with OK), so the button is kept from one configuration to the next.
    auto* button = qobject_cast<TZoomButton*>(control.EnlargeButton.data());
    // The button is parented to the control, so it goes with the control. The graph is the
    // connection's context, so the click is no longer delivered once the graph is destroyed.
    if (!button) {
        button = new TZoomButton(&control);
        control.EnlargeButton = button;
        button->setToolTip(QStringLiteral("Click to enlarge graph"));
        QObject::connect(button, &QAbstractButton::clicked, this,
                         guarded("A graph's enlarge button", [this, button] { Enlarge(button); }));
    }
    // The double-click handler is installed again on each configuration, because DropZoomButton
    // clears it.
    control.OnDblClick = [this](TTDXXYGraphControl& sender) { EnlargeOnDoubleClick(&sender); };
    const bool north = ZoomButton == zbNorthEast || ZoomButton == zbNorthWest;
    // The button shares the title row when its corner is on the title's side. For example,
    // zbSouthWest with the title at the bottom gives north == false == TitleAtTop. Both insets
    // then equal the button's width.
    const bool inTitleRow = north == TitleAtTop;
    control.SetTitleInsetLeft(inTitleRow ? button->width() : 0);
    control.SetTitleInsetRight(inTitleRow ? button->width() : 0);
    button->SetCorner(ZoomButton == zbNorthEast   ? TZoomButton::NorthEast
                      : ZoomButton == zbNorthWest ? TZoomButton::NorthWest
                      : ZoomButton == zbSouthEast ? TZoomButton::SouthEast
                                                  : TZoomButton::SouthWest);
    button->show();
}

void TTDXXYGraph::DropZoomButton(TTDXXYGraphControl& control)
{
    // The button is hidden at once but deleted later, since the drop can happen while its own
    // click is being handled.
    if (QWidget* button = control.EnlargeButton.data()) {
        button->hide();
        button->deleteLater();
    }
    control.EnlargeButton.clear();
    control.OnDblClick = nullptr;
    control.SetTitleInsetLeft(0);
    control.SetTitleInsetRight(0);
}

void TTDXXYGraph::EnlargeOnDoubleClick(QObject* sender)
{
    // This is the reverse of the condition that installs OnGraphClick: a graph with a data graph
    // or interactions opens its tool window on a click instead.
    if (!HasDataGraph() && !HasInteractions())
        Enlarge(sender);
}

std::unique_ptr<TFrmXYGrapher> TTDXXYGraph::CreateEnlargedWindow(QObject* sender)
{
    // Owned by the graph it enlarges, and shown on top of its window: a window of the
    // control, which closes with it.
    auto window = std::make_unique<TFrmXYGrapher>(qobject_cast<QWidget*>(sender));
    // Titled after the graph it shows.
    const QString title = Expand(Title, QStringLiteral("title")).simplified();
    window->setWindowTitle(title.isEmpty() ? QStringLiteral("Graph Window") : title);
    TTDXXYGraphControl* graph = window->Graph();
    // Enlarged must be set before configuring, so the enlarged tick settings apply. The click
    // handler is cleared after ConfigureGraphControl, because that call may install it.
    graph->Enlarged = true;
    ConfigureGraphControl(*graph, false);
    graph->OnGraphClick = nullptr;
    // The sender is a graph control or a control on one (the enlarge button).
    TTDXXYGraphControl* source = nullptr;
    // The enlarge button was made with the control as its parent, so walking up from the sender
    // reaches the control.
    for (QObject* o = sender; o && !source; o = o->parent())
        source = dynamic_cast<TTDXXYGraphControl*>(o);
    // Copies the student's parts (-1), the finished drawings (1) and the parts tagged 2.
    if (source)
        graph->CopyPartsByTag(source, {-1, 1, 2});
    if (Style == gsTI82) {
        const QSize s = PixelSize();
        // A zero height gives a ratio of 1. For example, gsLarge in the calculator style is
        // 230x140: the ratio is about 1.643, so h = round(350 / 1.643) = 213, giving a panel of at
        // least 350x213.
        const double ratio = s.height() > 0 ? double(s.width()) / s.height() : 1.0;
        const double h = ratio > 0 && std::isfinite(ratio) ? std::nearbyint(350.0 / ratio) : 350.0;
        window->pnlGraph->setMinimumSize(350, int(std::clamp(h, 1.0, 4096.0)));
        window->resize(100, 100);
    }
    return window;
}

void TTDXXYGraph::Enlarge(QObject* sender)
{
    // A request handler replaces the built-in window completely; nothing else is shown.
    if (OnEnlargeRequest) {
        OnEnlargeRequest(*this);
        return;
    }
    std::unique_ptr<TFrmXYGrapher> window = CreateEnlargedWindow(sender);
    if (OnEnlargedShow)
        OnEnlargedShow(*window);
    // The window runs modally here. OnEnlargedOK runs only when the window was accepted.
    const int result = ui::UiService::current().execDialog(*window);
    if (result == QDialog::Accepted && OnEnlargedOK)
        OnEnlargedOK(*window);
    // The window had the keyboard: closed with OK or Escape, it gives it back to the problem's
    // first answer box.
    window.reset();
    if (TTDXProblem* problem = Problem())
        KeyboardBackToFirstInput(*problem);
}

void TTDXXYGraph::GraphClick(TTDXXYGraphControl& control)
{
    if (!Problem())
        return;
    // A data graph takes precedence over interactions.
    if (HasDataGraph())
        Problem()->ShowDataGrapherWindow(this, &control);
    else if (HasInteractions())
        Problem()->ShowInteractionsWindow(this, &control);
}

void TTDXXYGraph::ShowPopupMenu(TTDXXYGraphControl& control, QPoint clientPoint)
{
    // One parentless menu is made on first use and shared by every control of the graph. Its
    // actions act on whichever control the menu was last opened on.
    if (!m_popupMenu) {
        m_popupMenu = new QMenu();
        m_popupMenu->addAction(QStringLiteral("Save GIF Image..."), this,
                               guarded("A graph's Save GIF Image", [this] { SaveAsGif(); }));
        m_popupMenu->addAction(QStringLiteral("Copy to Clipboard"), this,
                               guarded("A graph's Copy to Clipboard", [this] { CopyToClipboard(); }));
    }
    m_popupControl = &control;
    // The address is kept separately from the guarded pointer, so a control being destroyed can
    // still be matched by its address.
    m_popupKey = &control;
    m_popupMenu->popup(control.mapToGlobal(clientPoint));
}

namespace {

QImage pictureOf(TTDXXYGraphControl& control)
{
    // The picture is at least 1x1 and starts white, because the control is composed over it.
    QImage image(std::max(control.width(), 1), std::max(control.height(), 1), QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    control.ComposeTo(painter);
    return image;
}

} // namespace

void TTDXXYGraph::CopyToClipboard()
{
    // Does nothing once the control the menu was opened on is gone.
    if (m_popupControl)
        ui::UiService::current().setClipboardImage(pictureOf(*m_popupControl));
}

bool TTDXXYGraph::SaveAsGif()
{
    // The question and its box stand over the window of the graph the menu was opened on.
    QWidget* owner = m_popupControl.data();
    const QString name = ui::UiService::current().saveFileName(QStringLiteral("Save Graph as GIF image"),
                                                               QStringLiteral("GIF Image|*.gif"), QStringLiteral(".gif"),
                                                               owner);
    // The control is checked again after the file dialog, since it may have been destroyed while
    // the dialog was open.
    if (name.isEmpty() || !m_popupControl)
        return false;
    const QByteArray gif = imagecodecs::encodeGif(pictureOf(*m_popupControl));
    QFile file(name);
    // An empty encoding, a file that does not open or a short write each show an error over the
    // graph's window and return false.
    if (gif.isEmpty() || !file.open(QIODevice::WriteOnly) || file.write(gif) != gif.size()) {
        ui::UiService::current().showError(QStringLiteral("The graph could not be saved to %1.").arg(name), owner);
        return false;
    }
    return true;
}

} // namespace rir
