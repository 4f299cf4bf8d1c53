// TTDXXYGraph: the problem object of an "xygraph" element, a coordinate graph whose axes,
// ticks, parts and data sets come from the problem's variables. The object keeps expression
// texts only; every configuration of one of its graph controls evaluates them anew, so the
// picture follows the current values. It is never graded: graders that draw on it attach to
// its current control.
//
// A graph read from a document takes the reader's defaults, which differ from those of a newly
// constructed one (no grid, small, an axis element without "labelspacing" labels only its ends,
// an axis element without "min", "max" or "tickspacing" evaluates them to 0).
//
// The parts of the graph (plots, labels, regions, shapes) are TTDXXYGraphComponent objects
// owned by the graph; a kind registers a maker for its element (RegisterComponentKind) and the
// reader creates it from the element.
#pragma once

#include "graph/KvGraphPt.h"
#include "graph/TDXXYGraphControl.h"
#include "problem/RIRNamedObject.h"

#include <QMenu>
#include <QPointer>
#include <functional>
#include <memory>
#include <vector>



namespace rir {

class TTDXXYGraph;
class TTDXDataGraph;
class TGraphManager;
class TTDXXYPlotLinear;
struct TTDXPlotLinkInfo;

// Base of the XY graph and the number line: the colour every part is drawn in passes here.
class TTDXXYGraphBase : public TTDXNamedObject {
    Q_OBJECT
public:
    using TTDXNamedObject::TTDXNamedObject;
    virtual TColor MapColor(TColor color) { return color; }
};

// One part of an XY graph: a plot, label, region or shape.
class TTDXXYGraphComponent {
public:
    enum Kind { ckPlot, ckLabel, ckRegion, ckShape };

    explicit TTDXXYGraphComponent(TTDXXYGraph* graph) : m_graph(graph) {}
    virtual ~TTDXXYGraphComponent() = default;

    TTDXXYGraph* Graph() const { return m_graph; }
    virtual Kind ComponentKind() const = 0;

    // Where the component stands in its graph's element, as the load log names it ("plot[2]",
    // "label"); empty for one made in code.
    QString Place;
    // How the log names an attribute of the component: "plot[2] fx" (by its kind for one made
    // in code: "label x").
    QString MistakeName(const QString& attribute) const
    {
        static const char* const kinds[] = {"plot", "label", "region", "shape"};
        return (Place.isEmpty() ? QString::fromLatin1(kinds[ComponentKind()]) : Place) + u' ' + attribute;
    }
    // "hide", "label" and "title" of every component.
    bool Visible = true;
    QString LabelText;
    QString Title;

    // The component in a few words, for error messages and lists.
    virtual QString GetDescription() const { return QString(); }
    virtual void ReadXML(const TDomElement& element);
    // Calls `visit` with each attribute read as an expression that the component draws with,
    // and its text as read ("fx", "x^2+1").
    virtual void VisitExpressions(const std::function<void(const QString& attribute, const QString& text)>& visit) const
    {
        Q_UNUSED(visit);
    }
    // Writes the component's attributes and children on its element (already named).
    virtual void WriteXML(TDomElement& element);
    // Adds the component's parts to a graph control being configured.
    virtual void AddToGraph(TTDXXYGraphControl& control) = 0;
    virtual void ClearComputedValue() {}
    // Labels of the x axis the part adds (a histogram's bar labels); none by default.
    virtual void AddBarTicks(TKvGraphTickList& list) { Q_UNUSED(list); }

private:
    TTDXXYGraph* m_graph;
};

// Makes a component for an element of the graph: "plot" (by its "type"), "label", "region",
// "shape". Kinds register here; an element without a maker is skipped.
using TTDXXYComponentMaker = std::function<std::unique_ptr<TTDXXYGraphComponent>(TTDXXYGraph* graph)>;

enum TTDXXYGraphSize { gsSmall, gsMedium, gsLarge, gsXLarge, gsCustom };
enum TTDXXYGraphStyle { gsNormal, gsTI82 };
enum TTDXZoomButton { zbNone, zbNorthEast, zbNorthWest, zbSouthEast, zbSouthWest };
enum TTDXAxisPlace { apZero, apMin, apMax };

// An extra tick of one axis.
class TTDXXYGraphTick {
public:
    enum TickKind { tkNone, tkMinor, tkMajor };
    enum TickAlign { taLeft, taRight, taCenter };
    QString Value;
    QString LabelText;
    QString Format;
    TickKind TickType = tkNone;
    TickAlign Align = taLeft;
    bool HideGrid = false;

    void ReadXML(const TDomElement& element);
    void WriteXML(TDomElement& element) const;
};

// A variable's value from before an interaction changed it.
struct TTDXXYGraphVarValue {
    QString Name;
    rir::Value Value;
};

// The settings of one axis.
struct TTDXXYAxisSettings {
    QString Min, Max;
    QString TickSpacing = QStringLiteral("1"), TickSpacingEnlarged = QStringLiteral("1");
    int LabelSpacing = 2, LabelSpacingEnlarged = 2;
    QString Title;
    QString Format = QStringLiteral("#.--"), FormatEnlarged = QStringLiteral("#.--");
    // XBelow for x, YVertical for y.
    bool AltTitle = false;
    TTDXAxisPlace Location = apZero;
    TTDXAxisPlace LabelOrigin = apZero, LabelOriginEnlarged = apZero;
    bool EnlargedTicks = false;
    bool HideTicks = false, HideTicksEnlarged = false;
    bool MinArrow = false, MaxArrow = true;
    bool HideAxis = false;
};

class TTDXXYGraph : public TTDXXYGraphBase {
    Q_OBJECT
public:
    explicit TTDXXYGraph(TTDXObjectHolder* owner);
    ~TTDXXYGraph() override;

    // The most parts, extra ticks and kept drawn objects one graph reads; more fail the graph.
    static constexpr int MaxChildren = 10000;

    // ---- fields ----
    bool Grid = true;
    TTDXXYGraphSize Size = gsSmall;
    int Width = 230, Height = 230;
    TTDXXYGraphStyle Style = gsNormal;
    TTDXXYAxisSettings X, Y;
    QString Title;
    bool Anisotropic = false;
    bool SquareGraph = false;
    TTDXZoomButton ZoomButton = zbNorthEast;
    bool TitleAtTop = false;
    QStringList GraphLinks;
    bool InInteraction = false;
    // Set and cleared by an object that draws on the graph; nothing here reads it.
    bool Attached = false;
    std::function<void(QDialog& window)> OnEnlargedShow;
    std::function<void(QDialog& window)> OnEnlargedOK;
    std::function<void(TTDXXYGraph& sender)> OnEnlargeRequest;

    // ---- components ----
    static void RegisterComponentKind(const QString& key, TTDXXYComponentMaker maker);
    // Appends a component to the list of its kind; the graph owns it.
    TTDXXYGraphComponent* AddComponent(std::unique_ptr<TTDXXYGraphComponent> component);
    int PlotCount() const { return int(m_plots.size()); }
    TTDXXYGraphComponent* Plot(int i) const { return m_plots.at(std::size_t(i)).get(); }
    int LabelCount() const { return int(m_labels.size()); }
    TTDXXYGraphComponent* Label(int i) const { return m_labels.at(std::size_t(i)).get(); }
    int RegionCount() const { return int(m_regions.size()); }
    TTDXXYGraphComponent* Region(int i) const { return m_regions.at(std::size_t(i)).get(); }
    int ShapeCount() const { return int(m_shapes.size()); }
    TTDXXYGraphComponent* Shape(int i) const { return m_shapes.at(std::size_t(i)).get(); }
    // The first plot whose label equals the name in any case, else none.
    TTDXXYGraphComponent* PlotByName(const QString& name) const;
    // The last plot whose label equals the name in any case, other than `other`, else none.
    TTDXXYGraphComponent* LastPlotByName(const QString& name, const TTDXXYGraphComponent* other = nullptr) const;
    // Where the data plots labelled name1 and name2 (the last of each name, two different
    // plots) first cross, segment by segment; (NaN, NaN) when they do not or are no data plots.
    TKvGraphPt DataPlotIntersection(const QString& name1, const QString& name2) const;
    // The ends of a linear plot's line at the graph's y range (steep lines) or x range; false
    // when a and b are both 0 or an evaluation fails.
    bool LinearPlotEndPoints(TTDXXYPlotLinear& plot, TKvGraphPt& p1, TKvGraphPt& p2);
    // "[graph:]plot[.XX|YY|XY|YX]": the graph name picks another XY graph of the problem, the
    // link type is XX when absent or unknown; true when the plot was found.
    bool ParsePlotLink(const QString& text, TTDXPlotLinkInfo& info) const;
    // What is wrong with the plot links of an interaction of this graph, as the load log says
    // it (a graph or a plot that is not there, a link type that is none of the four), "; "
    // between links; empty when every link marks a plot.
    QString PlotLinkMistakes(const QStringList& links) const;

    // ---- extra ticks ----
    int XTickCount() const { return int(m_xTicks.size()); }
    TTDXXYGraphTick* XTick(int i) const { return m_xTicks.at(std::size_t(i)).get(); }
    int YTickCount() const { return int(m_yTicks.size()); }
    TTDXXYGraphTick* YTick(int i) const { return m_yTicks.at(std::size_t(i)).get(); }
    // A new tick appended (negative index) or inserted at the index.
    TTDXXYGraphTick* AddXTick(int index);
    TTDXXYGraphTick* AddYTick(int index);

    // ---- objects drawn in advance, kept as their "object" elements ----
    int DrawObjectCount() const { return int(m_drawObjects.size()); }
    const TDomElement& DrawObject(int i) const { return *m_drawObjects.at(std::size_t(i)); }
    // Hands the drawn objects to a control's graph manager; the edit objects that turn them
    // into graph objects register through DrawObjectLoader.
    void LoadDrawObjects(TGraphManager& manager);
    static inline std::function<void(TTDXXYGraph& graph, const TDomElement& object, TGraphManager& manager)>
        DrawObjectLoader;

    // ---- data graph ----
    TTDXDataGraph* GetDataGraph();
    bool HasDataGraph() const;
    // Some plot has an interaction that is not empty.
    bool HasInteractions() const;

    // ---- links ----
    int GraphLinkCount() const { return int(GraphLinks.size()); }
    TTDXXYGraph* GraphLink(int i) const;

    // ---- graphers ----
    void AddGrapher(TTDXNamedObject* grapher);
    int GrapherCount() const { return int(m_graphers.size()); }
    TTDXNamedObject* Grapher(int i) const { return m_graphers.at(std::size_t(i)).data(); }

    // ---- controls ----
    int ControlCount() const { return int(m_controlList.size()); }
    TTDXXYGraphControl* Control(int i) const { return m_controlList.at(std::size_t(i)).control.data(); }
    TTDXXYGraphControl* InlineControl() const { return m_inlineControl.data(); }
    TTDXXYGraphControl* PrintControl() const { return m_printControl.data(); }
    TTDXXYGraphControl* GetGraphControl() const;

    // ---- interactions ----
    void BeginInteraction();
    void EndInteraction() { InInteraction = false; }
    void RememberVariable(const QString& name);
    rir::Value RememberedValue(const QString& name) const;
    void RestoreVariables();
    // The texts of every plot interaction: a line "comments = value" per parameter whose
    // variable (with comments) moved from its remembered value, in the current and in the
    // remembered value. ClearParamTexts empties them.
    void DescribeChangedParams();
    void ClearParamTexts();

    // ---- configuration, enlarging, export ----
    // Rebuilds a control from the description; any number of times on the same control.
    void ConfigureGraphControl(TTDXXYGraphControl& control, bool withZoomButton);
    // The pixel size of the graph in its style.
    QSize PixelSize() const;
    // The tick-list handlers of the axes.
    void BuildXTicks(TKvGraphAxis& axis, TKvGraphTickList& list, bool& processDefault);
    void BuildYTicks(TKvGraphAxis& axis, TKvGraphTickList& list, bool& processDefault);
    void AddZoomButton(TTDXXYGraphControl& control);
    // No enlarge button, no double click and no title indents.
    void DropZoomButton(TTDXXYGraphControl& control);
    void EnlargeOnDoubleClick(QObject* sender);
    void Enlarge(QObject* sender);
    void EnlargeCurrent() { Enlarge(GetGraphControl()); }
    void GraphClick(TTDXXYGraphControl& control);
    // The export popup at a client point of the control.
    void ShowPopupMenu(TTDXXYGraphControl& control, QPoint clientPoint);
    QMenu* PopupMenu() const { return m_popupMenu; }
    TTDXXYGraphControl* PopupControl() const { return m_popupControl.data(); }
    void CopyToClipboard();
    // Asks for a file name and writes the picture there as GIF; false when nothing was written.
    bool SaveAsGif();
    // Makes the enlarged window for a control (configured, parts copied); Enlarge shows it.
    std::unique_ptr<class TFrmXYGrapher> CreateEnlargedWindow(QObject* sender);

    // ---- object operations ----
    TColor MapColor(TColor color) override { return Style == gsTI82 ? TColor(0) : color; }
    void ReadXML(const TDomElement& element) override;
    void WriteXML(TDomElement& element) override;
    void InitControl(TCustomRichView* richView, QWidget* control, int& vShift) override;
    void ClearComputedValue() override;
    void Clear() override;
    void ResetAnswer() override;
    QWidget* CreateControl(TCustomRichView* richView, const QStringList& params, const QString& propName) override;
    bool IsInputControl(TTDXControlInfo&) override { return false; }
    bool IsOutputObject() override { return true; }

    // The value of a setting's expression; an error goes to the problem's error list as
    // "Error in object %s setting %s" and its own message, and gives 0; with `what` ("xaxis
    // min") the load log names it too, unless the load said its text does not read.
    double EvaluateSetting(const QString& text, const QString& settingName, const QString& what = QString());
    // How the load log names an axis's attribute: "xaxis min".
    static QString AxisMistakeName(bool isX, const QString& attribute);
    // The text with the problem's references expanded (the text itself without a problem).
    QString Expand(const QString& text) const;
    // The same for a text of the graph's own (its title, an axis title): where it cannot be
    // expanded it is shown as written, and `what` is named once.
    QString Expand(const QString& text, const QString& what) const;
    QString FormatNumber(const QString& format, double x) const;

private:
    void ReadAxis(const TDomElement& element, TTDXXYAxisSettings& axis, bool isX);
    // Says once per load that `part` of the graph's element gives a type none of `names`
    // ("plot type "functon": not one of data, function, ...; the plot is not drawn").
    void logUnknownType(const TDomElement& graph, const TDomElement& part, const QStringList& names,
                        const QString& outcome) const;
    // The plot types the graph knows ("function", "data" ...), in the order of their names.
    static QStringList plotTypeNames();
    void WriteAxis(TDomElement& element, const TTDXXYAxisSettings& axis, bool isX) const;
    void BuildTicks(TKvGraphAxis& axis, TKvGraphTickList& list, bool& processDefault, bool isX);
    // The steps of ConfigureGraphControl. The normal style: the graph's own grid, arrows, label
    // spacing and axis titles.
    void ApplyPlainStyle(TTDXXYGraphControl& control, const QString& titleFontName, bool enlargedX, bool enlargedY);
    // Each axis's colour, range and tick spacing (those of the enlarged view when enlarged).
    void SetAxisScales(TTDXXYGraphControl& control, bool enlargedX, bool enlargedY);
    // How the axes write their values, where the axes and their labels stand, and the extra ticks.
    void SetAxisLabelling(TTDXXYGraphControl& control, bool enlargedX, bool enlargedY);
    // The visible plots (every plot when there are regions), labels, regions and shapes, and the
    // data graph.
    void AddComponentsTo(TTDXXYGraphControl& control);
    void ControlDestroyed(QObject* control);

    std::vector<std::unique_ptr<TTDXXYGraphComponent>> m_plots, m_labels, m_regions, m_shapes;
    std::vector<std::unique_ptr<TTDXXYGraphTick>> m_xTicks, m_yTicks;
    std::vector<std::unique_ptr<TDomElement>> m_drawObjects;
    std::unique_ptr<TTDXDataGraph> m_dataGraph;
    std::vector<QPointer<TTDXNamedObject>> m_graphers;
    // Each control with its identity: a control being destroyed (a plain QWidget by the time
    // it says so) is found by its address, never read through the typed pointer.
    struct ControlEntry {
        const QObject* key;
        QPointer<TTDXXYGraphControl> control;
    };
    std::vector<ControlEntry> m_controlList;
    QPointer<TTDXXYGraphControl> m_inlineControl, m_printControl;
    std::vector<TTDXXYGraphVarValue> m_remembered;
    QPointer<QMenu> m_popupMenu;
    QPointer<TTDXXYGraphControl> m_popupControl;
    const QObject* m_popupKey = nullptr;
};

} // namespace rir
