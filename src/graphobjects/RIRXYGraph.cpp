/*
 * Reads, writes and holds the parts of an XY graph: two axes, extra x and y ticks, the plots,
 * labels, regions and shapes, an optional data graph and copies of drawn objects. Component kinds
 * come from a registry keyed by lower-case element name, with a plot's key extended by its type;
 * ReadXML looks up each child there, reads it, checks its expressions and files it into one of
 * four lists by its ComponentKind. The graph also tracks the controls it creates, keeping an
 * inline and a print one and dropping each as it is destroyed. It holds remembered variable values
 * that RestoreVariables writes back. Most steps that reach the problem check Problem() first and
 * fall back when there is none.
 */
#include "graphobjects/RIRXYGraph.h"

#include "expr/RIRExpression.h"
#include "graph/FormXYGrapher.h"
#include "graph/GraphManager.h"
#include "graphobjects/ChartObjectSupport.h"
#include "graphobjects/RIRDataGraph.h"
#include "graphobjects/RIRXYPlots.h"
#include "platform/AsciiCase.h"
#include "platform/Exception.h"
#include "platform/StringListUtils.h"
#include "platform/richview/CustomRichView.h"
#include "platform/richview/RVStyle.h"
#include "platform/xmldom/XmlNode.h"
#include "problem/DocumentReading.h"
#include "problem/RIRElement.h"
#include "problem/RIRProblem.h"
#include "problem/RIRVariable.h"

#include <QMenu>
#include <QPointer>
#include <map>

namespace rir {

namespace {

// Built on first use, so kinds can be registered from any static setup without depending on
// initialisation order. Keys are lower-case; being a std::map, plotTypeNames lists plot types in
// key order.
std::map<QString, TTDXXYComponentMaker>& componentKinds()
{
    static std::map<QString, TTDXXYComponentMaker> kinds;
    return kinds;
}

// The axis number format assumed when none is given; WriteAxis leaves the attribute out when the
// format equals it.
const QString DefaultFormat = QStringLiteral("#.--");

// The list order fixes the enum value: "zero" is 0, "min" 1, "max" 2; text matching none gives
// apZero.
TTDXAxisPlace placeFromText(const QString& text)
{
    return TTDXAxisPlace(NameIndex(text, {QStringLiteral("zero"), QStringLiteral("min"), QStringLiteral("max")}, apZero));
}

// Anything but apMin gives "max", apZero included, so callers write a place only when it is not
// apZero.
QString placeText(TTDXAxisPlace place)
{
    return place == apMin ? QStringLiteral("min") : QStringLiteral("max");
}

// Indexed by TTDXXYGraphSize both ways: ReadXML turns a name into its index and WriteXML indexes
// by Size, so the order must match the enum.
const QStringList& sizeNames()
{
    static const QStringList names{QStringLiteral("small"), QStringLiteral("medium"), QStringLiteral("large"),
                                   QStringLiteral("xlarge"), QStringLiteral("custom")};
    return names;
}

// Indexed by TTDXZoomButton the same way as the size names.
const QStringList& zoomNames()
{
    static const QStringList names{QStringLiteral("None"), QStringLiteral("North-East"), QStringLiteral("North-West"),
                                   QStringLiteral("South-East"), QStringLiteral("South-West")};
    return names;
}

// Boolean attributes that are always written, whatever their value, use this "1" or "0".
QString one(bool on)
{
    return on ? QStringLiteral("1") : QStringLiteral("0");
}

} // namespace

// ---- components ----

void TTDXXYGraphComponent::ReadXML(const TDomElement& element)
{
    // The attribute is inverted: a missing or false "hide" leaves the component visible.
    Visible = !AttrToBool(element.getAttribute(u"hide"), false);
    LabelText = element.getAttribute(u"label");
    Title = element.getAttribute(u"title").trimmed();
}

void TTDXXYGraphComponent::WriteXML(TDomElement& element)
{
    // Only values that differ from what ReadXML assumes are written, and label and title are
    // stored trimmed.
    if (!Visible)
        element.setAttribute(QStringLiteral("hide"), QStringLiteral("1"));
    if (!LabelText.trimmed().isEmpty())
        element.setAttribute(QStringLiteral("label"), LabelText.trimmed());
    if (!Title.trimmed().isEmpty())
        element.setAttribute(QStringLiteral("title"), Title.trimmed());
}

// ---- ticks ----

void TTDXXYGraphTick::ReadXML(const TDomElement& element)
{
    Value = element.getAttribute(u"value");
    LabelText = element.getAttribute(u"label");
    Format = element.getAttribute(u"format");
    // An unknown or missing type reads as tkNone and an unknown align as taCenter, the same
    // defaults WriteXML leaves out.
    TickType = TickKind(NameIndex(element.getAttribute(u"type"),
                                  {QStringLiteral("none"), QStringLiteral("minor"), QStringLiteral("major")}, tkNone));
    Align = TickAlign(NameIndex(element.getAttribute(u"align"),
                                {QStringLiteral("Left"), QStringLiteral("Right"), QStringLiteral("Center")}, taCenter));
    HideGrid = AttrToBool(element.getAttribute(u"hidegrid"), false);
}

void TTDXXYGraphTick::WriteXML(TDomElement& element) const
{
    // A tick whose value is blank writes no attributes at all, not even its label or type.
    if (Value.trimmed().isEmpty())
        return;
    element.setAttribute(QStringLiteral("value"), Value);
    if (!LabelText.isEmpty())
        element.setAttribute(QStringLiteral("label"), LabelText);
    if (!Format.trimmed().isEmpty())
        element.setAttribute(QStringLiteral("format"), Format);
    // Only the two non-default types and aligns need a name here, since tkNone and taCenter are
    // skipped.
    if (TickType != tkNone)
        element.setAttribute(QStringLiteral("type"), TickType == tkMinor ? QStringLiteral("minor") : QStringLiteral("major"));
    if (Align != taCenter)
        element.setAttribute(QStringLiteral("align"), Align == taLeft ? QStringLiteral("Left") : QStringLiteral("Right"));
    if (HideGrid)
        element.setAttribute(QStringLiteral("hidegrid"), QStringLiteral("1"));
}

// ---- graph ----

TTDXXYGraph::TTDXXYGraph(TTDXObjectHolder* owner) : TTDXXYGraphBase(owner)
{
    ElementName = QStringLiteral("xygraph");
    // A new graph shows both axes from -10 to 10, titled x and y, until ReadXML overrides them.
    X.Min = Y.Min = QStringLiteral("-10");
    X.Max = Y.Max = QStringLiteral("10");
    X.Title = QStringLiteral("x");
    Y.Title = QStringLiteral("y");
}

TTDXXYGraph::~TTDXXYGraph()
{
    // The popup menu pointer is guarded and may already be null. Each live control is disconnected
    // so that its later destruction does not call ControlDestroyed on this deleted graph.
    delete m_popupMenu.data();
    for (const auto& c : m_controlList)
        if (!c.control.isNull())
            disconnect(c.control.data(), nullptr, this, nullptr);
}

void TTDXXYGraph::RegisterComponentKind(const QString& key, TTDXXYComponentMaker maker)
{
    // The key is lower-cased to match the lookup in ReadXML; registering the same key again
    // replaces the earlier maker.
    componentKinds()[ascii::toLower(key)] = std::move(maker);
}

TTDXXYGraphComponent* TTDXXYGraph::AddComponent(std::unique_ptr<TTDXXYGraphComponent> component)
{
    // The raw pointer is taken before the move, because the unique_ptr is empty afterwards; the
    // matching list takes ownership.
    TTDXXYGraphComponent* raw = component.get();
    switch (component->ComponentKind()) {
    case TTDXXYGraphComponent::ckPlot: m_plots.push_back(std::move(component)); break;
    case TTDXXYGraphComponent::ckLabel: m_labels.push_back(std::move(component)); break;
    case TTDXXYGraphComponent::ckRegion: m_regions.push_back(std::move(component)); break;
    case TTDXXYGraphComponent::ckShape: m_shapes.push_back(std::move(component)); break;
    }
    return raw;
}

TTDXXYGraphComponent* TTDXXYGraph::PlotByName(const QString& name) const
{
    // The first plot whose label matches wins; labels are compared with ascii::equal.
    for (const auto& p : m_plots)
        if (ascii::equal(p->LabelText, name))
            return p.get();
    return nullptr;
}

TTDXXYGraphComponent* TTDXXYGraph::LastPlotByName(const QString& name, const TTDXXYGraphComponent* other) const
{
    // Searches from the end and skips other, so a plot can find the latest different plot carrying
    // the same label as itself.
    for (auto it = m_plots.rbegin(); it != m_plots.rend(); ++it)
        if (it->get() != other && ascii::equal((*it)->LabelText, name))
            return it->get();
    return nullptr;
}

namespace {

TTDXXYGraphTick* addTick(std::vector<std::unique_ptr<TTDXXYGraphTick>>& list, int index)
{
    auto tick = std::make_unique<TTDXXYGraphTick>();
    TTDXXYGraphTick* raw = tick.get();
    // A negative or past-the-end index appends; any other index inserts before it. With three
    // ticks, index 3 appends a fourth and index 1 makes the new tick the second.
    if (index < 0 || index >= int(list.size()))
        list.push_back(std::move(tick));
    else
        list.insert(list.begin() + index, std::move(tick));
    return raw;
}

} // namespace

TTDXXYGraphTick* TTDXXYGraph::AddXTick(int index)
{
    return addTick(m_xTicks, index);
}

TTDXXYGraphTick* TTDXXYGraph::AddYTick(int index)
{
    return addTick(m_yTicks, index);
}

void TTDXXYGraph::LoadDrawObjects(TGraphManager& manager)
{
    // Student objects are removed first so that loading again does not double them; without a
    // loader nothing is redrawn.
    manager.DeleteStudentObjects();
    if (DrawObjectLoader)
        for (const auto& object : m_drawObjects)
            DrawObjectLoader(*this, *object, manager);
    // When any drawn objects exist the select tool becomes current, except in review mode.
    if (!m_drawObjects.empty() && !(Problem() && Problem()->ReviewMode))
        manager.SetCurrentTool(gtSelect);
}

TTDXDataGraph* TTDXXYGraph::GetDataGraph()
{
    // Created on first request; HasDataGraph stays false for one never created or left empty, and
    // WriteXML then skips it.
    if (!m_dataGraph)
        m_dataGraph = std::make_unique<TTDXDataGraph>(this);
    return m_dataGraph.get();
}

bool TTDXXYGraph::HasDataGraph() const
{
    return m_dataGraph && !m_dataGraph->IsEmpty();
}

TTDXXYGraph* TTDXXYGraph::GraphLink(int i) const
{
    // Out-of-range indexes, a missing problem, or a name that resolves to something other than an
    // XY graph all give nullptr.
    if (i < 0 || i >= GraphLinks.size() || !Problem())
        return nullptr;
    return dynamic_cast<TTDXXYGraph*>(Problem()->FindObject(GraphLinks[i].trimmed()));
}

void TTDXXYGraph::AddGrapher(TTDXNamedObject* grapher)
{
    // Only the student-drawing grapher draws on a graph.
    if (!grapher || !ascii::equal(grapher->ElementName, u"sdgrapher"))
        return;
    // Each grapher is kept once; a second add of the same pointer does nothing.
    for (const auto& g : m_graphers)
        if (g == grapher)
            return;
    m_graphers.emplace_back(grapher);
}

TTDXXYGraphControl* TTDXXYGraph::GetGraphControl() const
{
    // Printing picks the print control, otherwise the inline one; either may be null once its
    // widget is destroyed.
    return Problem() && Problem()->Printing ? m_printControl.data() : m_inlineControl.data();
}

void TTDXXYGraph::BeginInteraction()
{
    // The flag is set before the plots are told, and only components that are TTDXXYPlot hear
    // about it.
    InInteraction = true;
    for (const auto& p : m_plots)
        if (auto* plot = dynamic_cast<TTDXXYPlot*>(p.get()))
            plot->InteractionStarted();
}

void TTDXXYGraph::RememberVariable(const QString& name)
{
    // Only the first call for a name captures its value, so later calls cannot overwrite the value
    // from before the interaction.
    for (const auto& v : m_remembered)
        if (ascii::equal(v.Name, name))
            return;
    TTDXXYGraphVarValue v;
    v.Name = name;
    // Without a problem the remembered value stays empty.
    if (Problem())
        v.Value = Problem()->GetObjectValue(name, false);
    m_remembered.push_back(std::move(v));
}

rir::Value TTDXXYGraph::RememberedValue(const QString& name) const
{
    for (const auto& v : m_remembered)
        if (ascii::equal(v.Name, name))
            return v.Value;
    // A name never remembered gives an empty Value.
    return rir::Value();
}

void TTDXXYGraph::RestoreVariables()
{
    if (m_remembered.empty())
        return;
    if (Problem()) {
        // Values go back only to names that still resolve to a variable; other names are passed
        // over.
        for (const auto& v : m_remembered)
            if (auto* var = dynamic_cast<TTDXVariable*>(Problem()->FindObject(v.Name)))
                var->SetValue(v.Value);
        // Array values and then every component's computed values are cleared, so everything is
        // recomputed from the restored variables.
        Problem()->ClearArrayValues();
    }
    ClearComputedValue();
    // The list is emptied, so a second restore does nothing until variables are remembered again.
    m_remembered.clear();
}

// ---- reading and writing ----

void TTDXXYGraph::ReadAxis(const TDomElement& e, TTDXXYAxisSettings& axis, bool isX)
{
    // -1 marks spacing that is not set; WriteAxis leaves -1 out.
    axis.LabelSpacing = AttrToInt(e.getAttribute(u"labelspacing"), -1);
    axis.Title = e.getAttribute(u"title");
    axis.Min = e.getAttribute(u"min");
    axis.Max = e.getAttribute(u"max");
    axis.TickSpacing = e.getAttribute(u"tickspacing");
    // The same setting is named "below" on the x axis and "vertical" on the y axis.
    axis.AltTitle = AttrToBool(e.getAttribute(isX ? u"below" : u"vertical"), false);
    axis.Format = AttrOrDefault(e.getAttribute(u"format"), DefaultFormat);
    axis.Location = placeFromText(e.getAttribute(u"location"));
    axis.LabelOrigin = placeFromText(e.getAttribute(u"labelorigin"));
    axis.EnlargedTicks = AttrToBool(e.getAttribute(u"enlargedticks"), false);
    // The enlarged settings are read only when enlarged ticks are on; otherwise the fields keep
    // whatever they held before.
    if (axis.EnlargedTicks) {
        axis.HideTicksEnlarged = AttrToBool(e.getAttribute(u"hideticksenlarged"), false);
        axis.TickSpacingEnlarged = e.getAttribute(u"tickspacingenlarged");
        axis.LabelSpacingEnlarged = AttrToInt(e.getAttribute(u"labelspacingenlarged"), -1);
        axis.FormatEnlarged = AttrOrDefault(e.getAttribute(u"formatenlarged"), DefaultFormat);
        axis.LabelOriginEnlarged = placeFromText(e.getAttribute(u"labeloriginenlarged"));
    }
    // All four expression texts are checked, including the enlarged tick spacing even when
    // enlarged ticks are off.
    CheckExpressionText(AxisMistakeName(isX, QStringLiteral("min")), axis.Min);
    CheckExpressionText(AxisMistakeName(isX, QStringLiteral("max")), axis.Max);
    CheckExpressionText(AxisMistakeName(isX, QStringLiteral("tickspacing")), axis.TickSpacing);
    CheckExpressionText(AxisMistakeName(isX, QStringLiteral("tickspacingenlarged")), axis.TickSpacingEnlarged);
    // Ticks 0 apart are none: the axis shows no tick between its ends.
    if (const std::optional<double> spacing = ConstantValue(axis.TickSpacing); spacing && *spacing <= 0)
        LogLoadMistake(QStringLiteral("%1 tickspacing \"%2\"").arg(e.name(), QuotedText(axis.TickSpacing)),
                       QStringLiteral("not above 0; the axis has no ticks or grid lines between its ends"));
    // Ends the wrong way round draw the axis turned round: said, and drawn as written.
    const std::optional<double> min = ConstantValue(axis.Min), max = ConstantValue(axis.Max);
    // Only constant ends are compared; with min "5" and max "-5" the mistake is logged and the
    // axis is kept as written. An expression end is never compared.
    if (min && max && *min > *max)
        LogLoadMistake(QStringLiteral("%1 min \"%2\" max \"%3\"").arg(e.name(), QuotedText(axis.Min), QuotedText(axis.Max)),
                       QStringLiteral("the minimum is above the maximum; the axis is drawn turned round, from %1 to %2 "
                                      "(a rising line looks falling)")
                           .arg(axis.Min.trimmed(), axis.Max.trimmed()));
}

QString TTDXXYGraph::AxisMistakeName(bool isX, const QString& attribute)
{
    // For example, the x axis and "min" give "xaxis min".
    return (isX ? QStringLiteral("xaxis ") : QStringLiteral("yaxis ")) + attribute;
}

void TTDXXYGraph::ReadXML(const TDomElement& element)
{
    TTDXNamedObject::ReadXML(element);
    Grid = AttrToBool(element.getAttribute(u"grid"), false);
    // A size name that matches none is clamped to index 0, the first of the size names; width and
    // height are read only for the custom size, each defaulting to 230.
    Size = TTDXXYGraphSize(std::max(0, NameIndex(element.getAttribute(u"size"), sizeNames(), gsSmall)));
    if (Size == gsCustom) {
        Width = AttrToInt(element.getAttribute(u"width"), 230);
        Height = AttrToInt(element.getAttribute(u"height"), 230);
    }
    Style = TTDXXYGraphStyle(NameIndex(element.getAttribute(u"style"), {QStringLiteral("normal"), QStringLiteral("ti82")},
                                       gsNormal));
    Title = element.getAttribute(u"title");
    Anisotropic = AttrToBool(element.getAttribute(u"anisotropic"), false);
    SquareGraph = AttrToBool(element.getAttribute(u"squaregraph"), false);
    ZoomButton = TTDXZoomButton(NameIndex(element.getAttribute(u"zoombtn"), zoomNames(), zbNorthEast));
    // Only "top" puts the title at the top; any other text, or none, means below.
    TitleAtTop = NameIndex(element.getAttribute(u"titlepos"), {QStringLiteral("below"), QStringLiteral("top")}, 0) == 1;
    GraphLinks = element.hasAttribute(u"graphlinks") ? strlist::fromCommaText(element.getAttribute(u"graphlinks"))
                                                     : QStringList();
    // The link check is deferred until all names are known; the QPointer stops the callback
    // touching a graph deleted in the meantime, and an empty result means every named link was
    // found.
    if (!GraphLinks.isEmpty())
        DocumentReading::NoteName(element, QStringLiteral("graphlinks"), element.getAttribute(u"graphlinks"),
                                  [graph = QPointer<TTDXXYGraph>(this)] {
                                      QStringList missing;
                                      for (int i = 0; graph && i < graph->GraphLinkCount(); ++i)
                                          if (!graph->GraphLinks[i].trimmed().isEmpty() && !graph->GraphLink(i))
                                              missing << graph->GraphLinks[i].trimmed();
                                      return missing.isEmpty() ? QString()
                                                               : NamesOfList(missing)
                                              + QStringLiteral(" no XY graph; it is not redrawn with this one");
                                  });
    X.MinArrow = AttrToBool(element.getAttribute(u"xminarrow"), false);
    // Both maximum arrows default to shown and both minimum arrows to hidden.
    X.MaxArrow = AttrToBool(element.getAttribute(u"xmaxarrow"), true);
    Y.MinArrow = AttrToBool(element.getAttribute(u"yminarrow"), false);
    Y.MaxArrow = AttrToBool(element.getAttribute(u"ymaxarrow"), true);
    X.HideAxis = AttrToBool(element.getAttribute(u"hidexaxis"), false);
    Y.HideAxis = AttrToBool(element.getAttribute(u"hideyaxis"), false);
    X.HideTicks = AttrToBool(element.getAttribute(u"hidexticks"), false);
    Y.HideTicks = AttrToBool(element.getAttribute(u"hideyticks"), false);

    // Components, ticks and drawn objects count against MaxChildren; axes and the data graph do
    // not. The part after the limit throws, so reading stops there.
    int children = 0;
    auto count = [&] {
        if (++children > MaxChildren)
            throw Exception(QStringLiteral("A graph holds at most %1 parts").arg(MaxChildren));
    };
    for (const TDomElement* child : element.childElements()) {
        if (child->nameIs(u"xaxis")) {
            ReadAxis(*child, X, true);
        } else if (child->nameIs(u"yaxis")) {
            ReadAxis(*child, Y, false);
        } else if (child->nameIs(u"plot") || child->nameIs(u"label") || child->nameIs(u"region")
                   || child->nameIs(u"shape")) {
            // For example, a plot of type "Function" looks up "plot:function", while a label looks
            // up just "label".
            QString key = ascii::toLower(child->name());
            if (key == u"plot")
                key += u':' + ascii::toLower(child->getAttribute(u"type").trimmed());
            const auto it = componentKinds().find(key);
            // An unregistered label, region or shape is dropped without a message.
            if (it == componentKinds().end()) {
                // Only a plot names its kind.
                if (child->nameIs(u"plot"))
                    logUnknownType(element, *child, plotTypeNames(), QStringLiteral("the plot is not drawn"));
                continue;
            }
            // The part is counted before its maker runs, so one whose maker returns null still
            // counts.
            count();
            std::unique_ptr<TTDXXYGraphComponent> component = it->second(this);
            if (!component)
                continue;
            // Place is set after reading and before the expression check, so each check names the
            // attribute and position within this element.
            component->ReadXML(*child);
            component->Place = PlaceInElement(element, *child, QString());
            component->VisitExpressions([&](const QString& attribute, const QString& text) {
                CheckExpressionText(PlaceInElement(element, *child, attribute), text);
            });
            AddComponent(std::move(component));
        } else if (child->nameIs(u"xtick") || child->nameIs(u"ytick")) {
            count();
            (child->nameIs(u"xtick") ? AddXTick(-1) : AddYTick(-1))->ReadXML(*child);
        } else if (child->nameIs(u"datagraph")) {
            GetDataGraph()->ReadXML(*child);
        } else if (child->nameIs(u"drawobjects")) {
            // Only these object types are kept; other children of drawobjects that are not
            // "object" elements are ignored without a message.
            static const char16_t* const types[] = {u"circle",    u"line",   u"region",    u"point", u"parabola",
                                                    u"triangle",  u"rectangle", u"polygon", u"curve3", u"curve4",
                                                    u"arrow1",    u"arrow2", u"text"};
            for (const TDomElement* object : child->childElements()) {
                if (!object->nameIs(u"object"))
                    continue;
                const QString type = object->getAttribute(u"type");
                bool known = false;
                for (const char16_t* t : types)
                    known = known || ascii::equal(type, QStringView(t));
                if (!known) {
                    QStringList names;
                    for (const char16_t* t : types)
                        names << QString::fromUtf16(t);
                    logUnknownType(element, *object, names, QStringLiteral("the object is not drawn"));
                    continue;
                }
                count();
                // The copy takes the object's attributes and its direct children with their
                // attributes; deeper elements and text are not copied, and the copy does not
                // depend on the document tree.
                auto copy = TDomElement::createElement(QStringLiteral("object"));
                for (const auto& a : object->attributes())
                    copy->setAttribute(a.name, a.value);
                // The drawn object's own children (points and the like) go with it.
                for (const TDomElement* sub : object->childElements()) {
                    TDomElement* s = copy->appendElement(sub->name());
                    for (const auto& a : sub->attributes())
                        s->setAttribute(a.name, a.value);
                }
                m_drawObjects.push_back(std::move(copy));
            }
        }
    }
}

void TTDXXYGraph::logUnknownType(const TDomElement& graph, const TDomElement& part, const QStringList& names,
                                 const QString& outcome) const
{
    const QString type = part.getAttribute(u"type");
    const QString place = PlaceInElement(graph, part, QStringLiteral("type"));
    // With no type attribute the message gives only the place; otherwise it adds the quoted type.
    LogLoadMistake(type.isEmpty() ? place : QStringLiteral("%1 \"%2\"").arg(place, QuotedText(type)),
                   QStringLiteral("not one of %1; %2").arg(names.join(QStringLiteral(", ")), outcome));
}

QStringList TTDXXYGraph::plotTypeNames()
{
    static const QString prefix = QStringLiteral("plot:");
    QStringList names;
    // Plot types are the registry keys with the "plot:" prefix removed, listed in the map's key
    // order.
    for (const auto& [key, maker] : componentKinds())
        if (key.startsWith(prefix))
            names << key.mid(prefix.size());
    return names;
}

void TTDXXYGraph::WriteAxis(TDomElement& e, const TTDXXYAxisSettings& axis, bool isX) const
{
    if (axis.LabelSpacing != -1)
        e.setAttribute(QStringLiteral("labelspacing"), QString::number(axis.LabelSpacing));
    // Title, ends and tick spacing are always written, even when empty.
    e.setAttribute(QStringLiteral("title"), axis.Title);
    e.setAttribute(QStringLiteral("min"), axis.Min);
    e.setAttribute(QStringLiteral("max"), axis.Max);
    e.setAttribute(QStringLiteral("tickspacing"), axis.TickSpacing);
    if (axis.AltTitle)
        e.setAttribute(isX ? QStringLiteral("below") : QStringLiteral("vertical"), QStringLiteral("1"));
    if (!ascii::equal(axis.Format, DefaultFormat))
        e.setAttribute(QStringLiteral("format"), axis.Format);
    if (axis.Location != apZero)
        e.setAttribute(QStringLiteral("location"), placeText(axis.Location));
    if (axis.LabelOrigin != apZero)
        e.setAttribute(QStringLiteral("labelorigin"), placeText(axis.LabelOrigin));
    // The enlarged group, tick spacing included, is written only when enlarged ticks are on,
    // matching ReadAxis.
    if (axis.EnlargedTicks) {
        e.setAttribute(QStringLiteral("enlargedticks"), QStringLiteral("1"));
        if (axis.LabelSpacingEnlarged != -1)
            e.setAttribute(QStringLiteral("labelspacingenlarged"), QString::number(axis.LabelSpacingEnlarged));
        e.setAttribute(QStringLiteral("tickspacingenlarged"), axis.TickSpacingEnlarged);
        if (!ascii::equal(axis.FormatEnlarged, DefaultFormat))
            e.setAttribute(QStringLiteral("formatenlarged"), axis.FormatEnlarged);
        if (axis.LabelOriginEnlarged != apZero)
            e.setAttribute(QStringLiteral("labeloriginenlarged"), placeText(axis.LabelOriginEnlarged));
        if (axis.HideTicksEnlarged)
            e.setAttribute(QStringLiteral("hideticksenlarged"), QStringLiteral("1"));
    }
}

void TTDXXYGraph::WriteXML(TDomElement& element)
{
    TTDXNamedObject::WriteXML(element);
    if (Grid)
        element.setAttribute(QStringLiteral("grid"), QStringLiteral("1"));
    // Small is the default and is left out; custom also writes its width and height.
    if (Size != gsSmall)
        element.setAttribute(QStringLiteral("size"), sizeNames()[Size]);
    if (Size == gsCustom) {
        element.setAttribute(QStringLiteral("width"), QString::number(Width));
        element.setAttribute(QStringLiteral("height"), QString::number(Height));
    }
    if (Style == gsTI82)
        element.setAttribute(QStringLiteral("style"), QStringLiteral("ti82"));
    if (TitleAtTop)
        element.setAttribute(QStringLiteral("titlepos"), QStringLiteral("top"));
    element.setAttribute(QStringLiteral("title"), Title);
    if (Anisotropic)
        element.setAttribute(QStringLiteral("anisotropic"), QStringLiteral("1"));
    if (SquareGraph)
        element.setAttribute(QStringLiteral("squaregraph"), QStringLiteral("1"));
    if (ZoomButton != zbNorthEast)
        element.setAttribute(QStringLiteral("zoombtn"), zoomNames()[ZoomButton]);
    if (!GraphLinks.isEmpty())
        element.setAttribute(QStringLiteral("graphlinks"), strlist::commaText(GraphLinks));
    // The arrows are always written as "1" or "0", since ReadXML assumes a different default for
    // the minimum and maximum arrows.
    element.setAttribute(QStringLiteral("xminarrow"), one(X.MinArrow));
    element.setAttribute(QStringLiteral("xmaxarrow"), one(X.MaxArrow));
    element.setAttribute(QStringLiteral("yminarrow"), one(Y.MinArrow));
    element.setAttribute(QStringLiteral("ymaxarrow"), one(Y.MaxArrow));
    if (X.HideAxis)
        element.setAttribute(QStringLiteral("hidexaxis"), QStringLiteral("1"));
    if (Y.HideAxis)
        element.setAttribute(QStringLiteral("hideyaxis"), QStringLiteral("1"));
    if (X.HideTicks)
        element.setAttribute(QStringLiteral("hidexticks"), QStringLiteral("1"));
    if (Y.HideTicks)
        element.setAttribute(QStringLiteral("hideyticks"), QStringLiteral("1"));

    // Axes come first, then plots, labels, regions, shapes, the data graph, the x and y ticks and
    // the drawn objects. Reading files each part by its name, so only the order within each kind
    // carries through.
    WriteAxis(*element.appendElement(QStringLiteral("xaxis")), X, true);
    WriteAxis(*element.appendElement(QStringLiteral("yaxis")), Y, false);
    for (const auto& p : m_plots)
        p->WriteXML(*element.appendElement(QStringLiteral("plot")));
    for (const auto& l : m_labels)
        l->WriteXML(*element.appendElement(QStringLiteral("label")));
    for (const auto& r : m_regions)
        r->WriteXML(*element.appendElement(QStringLiteral("region")));
    for (const auto& s : m_shapes)
        s->WriteXML(*element.appendElement(QStringLiteral("shape")));
    if (HasDataGraph())
        m_dataGraph->WriteXML(*element.appendElement(QStringLiteral("datagraph")));
    for (const auto& t : m_xTicks)
        t->WriteXML(*element.appendElement(QStringLiteral("xtick")));
    for (const auto& t : m_yTicks)
        t->WriteXML(*element.appendElement(QStringLiteral("ytick")));
    // Drawn objects are written back one level deep, the same depth ReadXML copies.
    if (!m_drawObjects.empty()) {
        TDomElement* d = element.appendElement(QStringLiteral("drawobjects"));
        for (const auto& o : m_drawObjects) {
            TDomElement* copy = d->appendElement(QStringLiteral("object"));
            for (const auto& a : o->attributes())
                copy->setAttribute(a.name, a.value);
            for (const TDomElement* sub : o->childElements()) {
                TDomElement* s = copy->appendElement(sub->name());
                for (const auto& a : sub->attributes())
                    s->setAttribute(a.name, a.value);
            }
        }
    }
}

void TTDXXYGraph::ClearComputedValue()
{
    // Every component in all four lists drops its computed values.
    for (auto* list : {&m_plots, &m_labels, &m_regions, &m_shapes})
        for (const auto& c : *list)
            c->ClearComputedValue();
}

void TTDXXYGraph::Clear()
{
    TTDXNamedObject::Clear();
    // Components are destroyed one at a time from the back of each list, shapes first and plots
    // last.
    for (auto* list : {&m_shapes, &m_regions, &m_labels, &m_plots})
        while (!list->empty())
            list->pop_back();
    m_xTicks.clear();
    m_yTicks.clear();
    m_drawObjects.clear();
    m_dataGraph.reset();
    GraphLinks.clear();
}

// Beyond the base reset, the graph is marked not attached and both enlarged-view handlers are
// dropped.
void TTDXXYGraph::ResetAnswer()
{
    TTDXNamedObject::ResetAnswer();
    Attached = false;
    OnEnlargedShow = nullptr;
    OnEnlargedOK = nullptr;
}

// ---- controls ----

QWidget* TTDXXYGraph::CreateControl(TCustomRichView* richView, const QStringList&, const QString&)
{
    auto* control = new TTDXXYGraphControl();
    TakeSurfacesFromDocument(*control, *this);
    if (TTDXProblem* p = Problem()) {
        // The control formats numbers the way the problem does, when there is a problem.
        control->SIComma = p->SICommaFormatting;
        control->SICommaChar = p->SICommaChar;
        control->SICommaDecimal = p->SICommaDecimal;
        control->CurrencyType = int(p->CurrencyType);
    }
    // The raw pointer is stored as the key beside a guarded pointer, so ControlDestroyed can still
    // match the entry after the guarded pointer has gone null.
    m_controlList.push_back({control, control});
    control->OnPaletteHelp = [this](TTDXXYGraphControl&) {
        if (Problem())
            Problem()->FireGraphHelp();
    };
    // A control made while printing becomes the print control; any other becomes the inline
    // control, replacing the previous one in that slot.
    if (Problem() && Problem()->Printing)
        m_printControl = control;
    else
        m_inlineControl = control;
    connect(control, &QObject::destroyed, this, &TTDXXYGraph::ControlDestroyed);
    // In the authoring view the control takes the authoring background and is disabled; elsewhere
    // it is white.
    if (Problem() && Problem()->AuthoringView) {
        control->SetColor(Problem()->AuthoringVarBackground);
        control->setEnabled(false);
    } else {
        control->SetColor(clWhite);
    }
    control->SetPlotColor(clWhite);
    control->resize(200, 200);
    // The hosting text's first style gives the size and style.
    Font font(QStringLiteral("Times New Roman"), 10);
    // Without a rich view or style, the font stays Times New Roman 10; otherwise size, bold and
    // italic come from text style 0 while the family stays.
    if (richView && richView->style()) {
        const RVTextStyle& ts = richView->style()->textStyle(0);
        font.setSize(ts.size);
        font.setBold(ts.bold);
        font.setItalic(ts.italic);
    }
    control->SetGraphFont(font);
    return control;
}

void TTDXXYGraph::ControlDestroyed(QObject* control)
{
    // Besides the destroyed control's entry, any entry whose guarded pointer has already gone null
    // is also removed.
    std::erase_if(m_controlList, [control](const ControlEntry& c) { return c.key == control || c.control.isNull(); });
    // A popup opened for this control is forgotten along with it.
    if (m_popupKey == control) {
        m_popupControl.clear();
        m_popupKey = nullptr;
    }
}

void TTDXXYGraph::InitControl(TCustomRichView*, QWidget* control, int&)
{
    // A widget that is not a graph control is ignored.
    auto* graph = dynamic_cast<TTDXXYGraphControl*>(control);
    if (!graph)
        return;
    // The second argument is false only while printing.
    ConfigureGraphControl(*graph, !(Problem() && Problem()->Printing));
    // The right-click popup is wired only when previewing a test item.
    if (Problem() && Problem()->PreviewTestItem) {
        graph->OnMouseDown = [this](TKvCustomGraph& sender, Qt::MouseButton button, TKvShiftState, int x, int y) {
            if (button == Qt::RightButton)
                ShowPopupMenu(static_cast<TTDXXYGraphControl&>(sender), QPoint(x, y));
        };
    }
}

double TTDXXYGraph::EvaluateSetting(const QString& text, const QString& settingName, const QString& what)
{
    try {
        // The text is evaluated as a substituting expression of the problem and taken as a double.
        TTDXExpression e = TTDXExpression::CreateSubstituting(Problem());
        e.SetText(text);
        const double v = e.EvaluateValue().toDouble();
        return v;
    } catch (const Exception& error) {
        // On failure the mistake is logged only when what is given, the problem shows the object
        // and setting name and then the message, and 0 is returned, so callers cannot tell a
        // failure from a real 0.
        if (!what.isEmpty())
            LogEvaluationMistake(what, error);
        if (TTDXProblem* p = Problem()) {
            p->ShowError(QStringLiteral("Error in object %1 setting %2").arg(Name(), settingName));
            p->ShowError(error.message());
        }
        return 0;
    }
}

QString TTDXXYGraph::Expand(const QString& text) const
{
    // Without a problem the text comes back unexpanded.
    return Problem() ? Problem()->ExpandText(text) : text;
}

QString TTDXXYGraph::Expand(const QString& text, const QString& what) const
{
    return ExpandOrWritten(what, text, true);
}

QString TTDXXYGraph::FormatNumber(const QString& format, double x) const
{
    // Without a problem the format is ignored and the number is written in the default way.
    return Problem() ? Problem()->FormatNumber(format, x) : QString::number(x);
}

} // namespace rir
