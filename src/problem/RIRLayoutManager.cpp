/*
 * Reads, writes and arranges the frames of a problem's layout. The manager reads one frame per
 * frame child element; each frame names a window that is looked up by name only when first needed,
 * after the whole document is read. BuildPanels creates one panel per frame on the display panel,
 * then Layout sizes and places the panels by the arranged type, which falls back to a simpler type
 * when there are too few frames. Measure caches the character width and line height that Layout
 * uses for minimum heights. The file ends with helpers that escape text into the rich view's XML
 * form.
 */
#include "problem/RIRLayoutManager.h"

#include "problem/DocumentReading.h"

#include "platform/AsciiCase.h"
#include "platform/NumberText.h"
#include "platform/richview/CustomRichView.h"
#include "platform/richview/RVStyle.h"
#include "platform/xmldom/XmlNode.h"
#include "problem/RIRProblem.h"
#include "problem/RIRWindowManager.h"
#include "problem/TDXFramePanel.h"

#include <QFontMetrics>
#include <QWidget>
#include <algorithm>

namespace rir {

namespace {

// Sizes of the document are bounded, so that no placement arithmetic overflows.
constexpr int MaxFrameSize = 100000;

// Placement works in long long and narrows here: a negative size from a very narrow control gives
// 0, a huge one gives MaxFrameSize.
int clampSize(long long v)
{
    return int(std::clamp<long long>(v, 0, MaxFrameSize));
}

} // namespace

// ---------------------------------------------------------------- TTDXFrame

TTDXFrame::TTDXFrame(TTDXLayoutManager* manager) : TTDXElement(manager) {}

TTDXFrame::~TTDXFrame()
{
    // The panel shows this frame's text only; it goes with the frame.
    delete m_panel.data();
}

// The window is kept once found; while it is not found, each call searches again, so a window
// registered later is still picked up.
TTDXWindow* TTDXFrame::GetWindow()
{
    if (!m_window)
        if (TTDXProblem* problem = GetProblem())
            m_window = dynamic_cast<TTDXWindow*>(problem->FindElement(WindowName));
    return m_window;
}

int TTDXFrame::MinHeight(int lineHeight) const
{
    // MinLines of 0 or less means 6 lines, and larger values are capped at MaxMinLines. For
    // example, MinLines 3 with a line height of 16 gives 3*16-2 = 46.
    const long long lines = MinLines > 0 ? std::min(MinLines, MaxMinLines) : 6;
    return clampSize(lines * lineHeight - 2);
}

void TTDXFrame::Clear()
{
    if (m_panel)
        m_panel->ClearText();
}

void TTDXFrame::ReadXML(const TDomElement& element)
{
    // An absent attribute gives 0. Width and height may end in %, which is dropped, so "40%" and
    // "40" both read as 40.
    X = AttrToInt(element.getAttribute(u"x"), 0);
    Y = AttrToInt(element.getAttribute(u"y"), 0);
    MinLines = AttrToInt(element.getAttribute(u"minlines"), 0);
    Width = AttrToPercent(element.getAttribute(u"width"), 0);
    Height = AttrToPercent(element.getAttribute(u"height"), 0);
    WindowName = element.getAttribute(u"window");
    // The window is looked up once the whole document is read (ResolveWindows), so that a
    // layout section may come before the windows section.
    m_window = nullptr;
}

// Only window, minlines and width are written, the last two only when not 0; x, y and height are
// not written.
void TTDXFrame::WriteXML(TDomElement& element)
{
    element.setAttribute(QStringLiteral("window"), WindowName);
    if (MinLines != 0)
        element.setAttribute(QStringLiteral("minlines"), numtext::formatInt(MinLines));
    if (Width != 0)
        element.setAttribute(QStringLiteral("width"), numtext::formatInt(Width));
}

// ---------------------------------------------------------------- TTDXLayoutManager

TTDXLayoutManager::TTDXLayoutManager(TTDXProblem* problem) : TTDXElement(problem) {}

TTDXLayoutManager::~TTDXLayoutManager() = default;

// The order matches TTDXLayoutType: ReadXML turns a name's position into the type, and WriteXML
// uses the type as an index into these names.
const QStringList& TTDXLayoutManager::LayoutNames()
{
    static const QStringList names{QStringLiteral("full"),      QStringLiteral("topbottom"),  QStringLiteral("leftright"),
                                   QStringLiteral("splittop"),  QStringLiteral("splitleft"),  QStringLiteral("splitright"),
                                   QStringLiteral("splitbottom")};
    return names;
}

void TTDXLayoutManager::ReadXML(const TDomElement& element)
{
    const AttributeReading reading(GetProblem(), element, [] { return QStringLiteral("Layout"); });
    // An unknown type name is noted and ltTopBottom is used; an absent one gives ltTopBottom
    // without a note, since NameIndex notes only non-empty text.
    LayoutType = TTDXLayoutType(NameIndex(element.getAttribute(u"type"), LayoutNames(), ltTopBottom));
    // Only element children named frame (any case) are read, and each appends a frame, so frames
    // keep document order.
    for (const auto& childPtr : element.children()) {
        const xml::XmlNode& child = *childPtr;
        if (child.isElement() && ascii::equal(child.name(), u"frame"))
            AddFrame()->ReadXML(child);
    }
}

void TTDXLayoutManager::WriteXML(TDomElement& element)
{
    element.setAttribute(QStringLiteral("type"), LayoutNames().at(LayoutType));
    for (const auto& frame : m_frames)
        frame->WriteXML(*element.appendElement(QStringLiteral("frame")));
}

void TTDXLayoutManager::Clear()
{
    for (const auto& frame : m_frames)
        frame->Clear();
}

void TTDXLayoutManager::ElementRemoved(const QString&)
{
    // A removed window is looked up again on demand.
}

TTDXFrame* TTDXLayoutManager::AddFrame()
{
    m_frames.push_back(std::make_unique<TTDXFrame>(this));
    return m_frames.back().get();
}

TTDXFrame* TTDXLayoutManager::GetFrame(int index) const
{
    if (index < 0 || index >= FrameCount())
        return nullptr;
    return m_frames[size_t(index)].get();
}

// Called once the whole document is read. Each frame whose window is not found is logged as a
// warning; without a problem nothing is logged.
void TTDXLayoutManager::ResolveWindows()
{
    TTDXProblem* problem = GetProblem();
    for (const auto& frame : m_frames)
        if (!frame->GetWindow() && problem)
            problem->LogWarning(QStringLiteral("Window <%1> referenced in layout section does not exist.")
                                    .arg(frame->WindowName));
}

bool TTDXLayoutManager::NamesAMissingWindow() const
{
    return std::any_of(m_frames.begin(), m_frames.end(), [](const auto& frame) { return !frame->GetWindow(); });
}

// Panels are created first because Layout places only frames that have a panel.
void TTDXLayoutManager::BuildPanels(QWidget* displayPanel)
{
    CreatePanels(displayPanel);
    Layout(displayPanel);
}

void TTDXLayoutManager::CreatePanels(QWidget* displayPanel)
{
    TTDXProblem* problem = GetProblem();
    for (const auto& frame : m_frames) {
        // Any earlier panel is deleted first, so repeated calls replace panels rather than add
        // more.
        delete frame->Panel();
        // Without a display panel there is nothing to show the frames on.
        if (!displayPanel)
            continue;
        auto* panel = new TTDXFramePanel(displayPanel);
        panel->SetProblem(problem);
        frame->SetPanel(panel);
        panel->setPalette(displayPanel->palette());
        panel->show();
        panel->SetBorderColor(problem ? problem->InActiveBorderColor : clSilver);
    }
}

void TTDXLayoutManager::Measure()
{
    TTDXProblem* problem = GetProblem();
    if (!problem || !problem->StyleSheet())
        return;
    const RVTextStyle& style = problem->StyleSheet()->textStyle(0);
    // Two caches: an unchanged style returns at once, and a changed style with the same font keeps
    // the measured sizes, so only a change of font measures again.
    if (m_measuredStyle && *m_measuredStyle == style)
        return;
    m_measuredStyle = style;
    const QFont font = style.font();
    if (m_measuredFont && *m_measuredFont == font)
        return;
    const QFontMetrics fm(font);
    // Both are kept at least 1, so sizes derived from them never come out as zero.
    CharWidth = std::max(1, fm.horizontalAdvance(QStringLiteral("x")));
    LineHeight = std::max(1, fm.height());
    m_measuredFont = font;
}

void TTDXLayoutManager::Layout(QWidget* c)
{
    Measure();
    if (!c)
        return;
    // When the control's size changes, the vertical scroll bars are hidden first so that a bar
    // left from the old size does not take width from the new placement; AdjustScrollBar sets them
    // again at the end.
    if (c->width() != LastWidth || c->height() != LastHeight) {
        for (const auto& frame : m_frames)
            if (frame->Panel())
                frame->Panel()->HideVScrollBar();
        LastWidth = c->width();
        LastHeight = c->height();
    }
    // Only the first three frames are placed; any further frame's panel stays where it is.
    TTDXFramePanel* p0 = m_frames.size() > 0 ? m_frames[0]->Panel() : nullptr;
    TTDXFramePanel* p1 = m_frames.size() > 1 ? m_frames[1]->Panel() : nullptr;
    TTDXFramePanel* p2 = m_frames.size() > 2 ? m_frames[2]->Panel() : nullptr;
    if (!p0)
        return;
    const long long cw = c->width();
    const long long ch = c->contentsRect().height();
    const long long ccw = c->contentsRect().width();
    // Half of the width left after three 10-pixel gaps. For example, a width of 430 gives columns
    // of 200 at x 10 and x 220.
    const long long w = (cw - 30) / 2;
    const auto minHeight = [this](int frame) -> long long { return m_frames[size_t(frame)]->MinHeight(LineHeight); };
    std::vector<TTDXFramePanel*> placed;
    const auto place = [&placed](TTDXFramePanel* p, long long l, long long t, long long wd, long long ht) {
        if (!p)
            return;
        p->SetBounds(int(std::clamp<long long>(l, -MaxFrameSize, MaxFrameSize)),
                     int(std::clamp<long long>(t, -MaxFrameSize, MaxFrameSize)), clampSize(wd), clampSize(ht));
        placed.push_back(p);
    };
    const auto content = [](TTDXFramePanel* p) -> long long { return p ? p->GetContentHeight() : 0; };
    // A frame whose text is measured is first given the whole height at its width. Its text's
    // height follows the width alone, so a frame that stands at that width already keeps its
    // height until it is placed: resized to the whole height and back, its view would place
    // the controls round what it shows twice at every step.
    const auto measured = [&](TTDXFramePanel* p, long long l, long long t, long long wd) {
        if (p && p->width() != clampSize(wd))
            place(p, l, t, wd, ch);
    };

    // ArrangedType, not LayoutType, decides, so a split type with only two frames is laid out as
    // top-bottom. A panel that is missing is skipped by place.
    switch (ArrangedType()) {
    case ltFull:
        place(p0, 10, 0, cw - 20, ch);
        break;
    case ltTopBottom: {
        measured(p0, 10, 0, cw - 20);
        // The top frame gets its text's height, but never so much that the bottom frame falls
        // below its minimum. For example, ch 500, content 600 and minHeight(1) 94 give h =
        // min(600, 386) = 386, and the bottom frame starts at 396 with height 104.
        const long long h = std::max<long long>(0, std::min(content(p0), ch - 20 - minHeight(1)));
        place(p0, 10, 0, cw - 20, h);
        place(p1, 10, h + 10, ccw - 20, ch - h - 10);
        break;
    }
    case ltLeftRight:
        place(p0, 10, 0, w, ch);
        place(p1, w + 20, 0, w, ch);
        break;
    case ltSplitTop: {
        measured(p0, 10, 0, w);
        measured(p1, w + 20, 0, w);
        const long long h =
            std::max<long long>(0, std::min(std::max(content(p0), content(p1)), ch - 20 - minHeight(2)));
        place(p0, 10, 0, w, h);
        place(p1, w + 20, 0, w, h);
        place(p2, 10, h + 10, ccw - 20, ch - h - 10);
        break;
    }
    case ltSplitLeft: {
        measured(p0, 10, 0, w);
        const long long h = std::max<long long>(0, std::min(content(p0), ch - 20 - minHeight(2)));
        place(p0, 10, 0, w, h);
        place(p2, 10, h + 10, w, ch - h - 10);
        place(p1, w + 20, 0, w, ch);
        break;
    }
    case ltSplitRight: {
        place(p0, 10, 0, w, ch);
        measured(p1, w + 20, 0, w);
        const long long h = std::max<long long>(0, std::min(content(p1), ch - 20 - minHeight(2)));
        place(p1, w + 20, 0, w, h);
        place(p2, w + 20, h + 10, w, ch - h - 10);
        break;
    }
    case ltSplitBottom: {
        measured(p0, 10, 0, cw - 20);
        const long long h =
            std::max<long long>(0, std::min(content(p0), ch - 20 - std::max(minHeight(1), minHeight(2))));
        place(p0, 10, 0, cw - 20, h);
        const long long a = cw - 30;
        // A positive Width on frame 2 sets the right column's width and the left column takes the
        // rest. For example, a = 400 with Width 150 gives 250 and 150, while Width 0 gives 200 and
        // 200.
        const long long wr = m_frames[2]->Width > 0 ? std::min<long long>(m_frames[2]->Width, MaxFrameSize) : a / 2;
        const long long wl = a - wr;
        place(p1, 10, h + 10, wl, ch - h - 10);
        place(p2, wl + 20, h + 10, wr, ch - h - 10);
        break;
    }
    }
    // A panel may be placed twice, once to measure and once for real, so duplicates are removed
    // and each placed panel adjusts its scroll bar once.
    std::sort(placed.begin(), placed.end());
    placed.erase(std::unique(placed.begin(), placed.end()), placed.end());
    for (TTDXFramePanel* p : placed)
        p->AdjustScrollBar(true);
}

void TTDXLayoutManager::AdjustScrollBars()
{
    for (const auto& frame : m_frames)
        if (frame->Panel())
            frame->Panel()->AdjustScrollBar(true);
}

// Gives the panel of the first frame showing the window; this is null while panels have not been
// built.
TTDXFramePanel* TTDXLayoutManager::FindPanel(TTDXWindow* window) const
{
    if (!window)
        return nullptr;
    for (const auto& frame : m_frames)
        if (frame->GetWindow() == window)
            return frame->Panel();
    return nullptr;
}

TTDXFrame* TTDXLayoutManager::FindFrameHolding(const QWidget* widget) const
{
    if (!widget)
        return nullptr;
    for (const auto& frame : m_frames)
        if (TTDXFramePanel* p = frame->Panel(); p && p->isAncestorOf(widget))
            return frame.get();
    return nullptr;
}

void TTDXLayoutManager::HighlightFrames(const QWidget* control)
{
    TTDXProblem* problem = GetProblem();
    for (const auto& frame : m_frames) {
        TTDXFramePanel* p = frame->Panel();
        if (!p)
            continue;
        // The frame holding the control gets the active colour. The others get the inactive
        // colour, or their own panel colour so that no border shows when the problem hides
        // inactive borders.
        if (control && p->isAncestorOf(control))
            p->SetBorderColor(problem ? problem->ActiveBorderColor : clBlue);
        else if (!problem || problem->ShowInactiveBorder)
            p->SetBorderColor(problem ? problem->InActiveBorderColor : clSilver);
        else
            p->SetBorderColor(p->PanelColor());
    }
}

TTDXLayoutType TTDXLayoutManager::ArrangedType() const
{
    const int frames = FrameCount();
    if (frames < 2)
        return ltFull;
    // Split types need three frames; with exactly two, top-bottom is used.
    if (frames < 3 && LayoutType >= ltSplitTop)
        return ltTopBottom;
    return LayoutType;
}

int TTDXLayoutManager::GetPrintWidth(const QString& windowName) const
{
    // Window names are matched without regard to case, and the first matching frame decides.
    int index = -1;
    for (int i = 0; i < FrameCount(); ++i)
        if (ascii::equal(m_frames[size_t(i)]->WindowName, windowName)) {
            index = i;
            break;
        }
    if (index < 0)
        return 0;
    // The arranged type has as many frames as it arranges.
    switch (ArrangedType()) {
    case ltFull:
        return index == 0 ? 538 : 0;
    case ltTopBottom:
        return index <= 1 ? 538 : 0;
    case ltLeftRight:
        return index <= 1 ? 264 : 0;
    case ltSplitTop:
        return index <= 1 ? 264 : index == 2 ? 538 : 0;
    case ltSplitLeft:
    case ltSplitRight:
        return index <= 2 ? 264 : 0;
    case ltSplitBottom: {
        if (index == 0)
            return 538;
        if (index > 2)
            return 0;
        const int width = m_frames[2]->Width;
        if (width <= 0)
            return 264;
        // With a set width the two lower frames share 528. For example, Width 200 gives 328 to
        // frame 1 and 200 to frame 2.
        return index == 1 ? 528 - width : width;
    }
    }
    return 0;
}

// ---------------------------------------------------------------- text helpers

int FindTextStyle(const TRVStyle& sheet, const QString& name)
{
    return sheet.findTextStyle(name);
}

namespace {

// Besides the markup characters, every character below 32 or above 127 becomes a decimal character
// reference, so a CR LF pair becomes &#13;&#10;, which the callers below look for.
QString escapeMarkup(const QString& text, bool attribute)
{
    QString out;
    out.reserve(text.size() + 16);
    for (const QChar ch : text) {
        const char16_t c = ch.unicode();
        if (c == u'&')
            out += QLatin1String("&amp;");
        else if (c == u'<')
            out += QLatin1String("&lt;");
        else if (c == u'>')
            out += QLatin1String("&gt;");
        else if (attribute && c == u'"')
            out += QLatin1String("&quot;");
        else if (c < 32 || c > 127)
            out += QLatin1String("&#") + numtext::formatInt(c) + u';';
        else
            out += ch;
    }
    return out;
}

} // namespace

QString TextToRVXML(const QString& text)
{
    QString out = escapeMarkup(text, false);
    // Each CR LF pair closes the text element and opens a new one; a lone CR or LF stays a
    // reference.
    out.replace(QLatin1String("&#13;&#10;"), QLatin1String("</text><text>"));
    return out;
}

QString RVXMLAttr(const QString& text)
{
    return escapeMarkup(text, true);
}

QString RVXMLTextElement(const QString& text, const QString& textStyle, const QString& paraStyle)
{
    QString open = QStringLiteral("<text");
    if (!textStyle.isEmpty())
        open += QStringLiteral(" textstyle=\"") + RVXMLAttr(textStyle) + u'"';
    if (!paraStyle.isEmpty())
        open += QStringLiteral(" parastyle=\"") + RVXMLAttr(paraStyle) + u'"';
    open += u'>';
    // Each line of a multi-line text opens a text element of its own, in the same style.
    QString body = escapeMarkup(text, false);
    QString close = QStringLiteral("</text>");
    QString lineOpen = QStringLiteral("<text");
    if (!textStyle.isEmpty())
        lineOpen += QStringLiteral(" textstyle=\"") + RVXMLAttr(textStyle) + u'"';
    // Continuation lines keep the text style but not the paragraph style, and are marked as not
    // starting a new paragraph.
    lineOpen += QStringLiteral(" newpara=\"0\">");
    body.replace(QLatin1String("&#13;&#10;"), close + lineOpen);
    return open + body + close;
}

} // namespace rir
