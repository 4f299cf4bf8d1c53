// TTDXLayoutManager: the layout section of a problem document (how windows map to frames on
// screen). It owns the frames, makes one frame panel per frame when the problem is displayed
// and places the panels on the display panel by one of seven arrangements. The unit's text
// helpers (FindTextStyle, TextToRVXML and the escapes of rich-text XML) live here too.
#pragma once

#include "platform/richview/RVStyle.h"
#include "problem/RIRElement.h"
#include "problem/TDXFramePanel.h"

#include <QFont>
#include <QPointer>
#include <QString>
#include <memory>
#include <optional>
#include <vector>

class QWidget;

namespace rir {

class TTDXFramePanel;
class TTDXLayoutManager;
class TTDXWindow;
class TRVStyle;

enum TTDXLayoutType { ltFull, ltTopBottom, ltLeftRight, ltSplitTop, ltSplitLeft, ltSplitRight, ltSplitBottom };

class TTDXFrame : public TTDXElement {
public:
    explicit TTDXFrame(TTDXLayoutManager* manager);
    ~TTDXFrame() override;

    QString WindowName;
    int X = 0;
    int Y = 0;
    int Width = 0;
    int Height = 0;
    int MinLines = 0;

    // The panel made by the last display (owned by the display panel), or none.
    TTDXFramePanel* Panel() const { return m_panel.data(); }
    void SetPanel(TTDXFramePanel* panel) { m_panel = panel; }
    // The window of that name, looked up while still unresolved; only a window is taken.
    TTDXWindow* GetWindow();
    // (MinLines, or 6 when none) lines less 2 pixels.
    int MinHeight(int lineHeight) const;

    void Clear() override;
    void ReadXML(const TDomElement& element) override;
    void WriteXML(TDomElement& element) override;

    // The largest number of lines a frame may ask to keep.
    static constexpr int MaxMinLines = 1000;

private:
    TTDXWindow* m_window = nullptr;
    QPointer<TTDXFramePanel> m_panel;
};

class TTDXLayoutManager : public TTDXElement {
public:
    explicit TTDXLayoutManager(TTDXProblem* problem);
    ~TTDXLayoutManager() override;

    TTDXLayoutType LayoutType = ltTopBottom;
    int CharWidth = 10;
    int LineHeight = 10;
    int LastWidth = 0;
    int LastHeight = 0;

    static const QStringList& LayoutNames();

    void ReadXML(const TDomElement& element) override;
    void WriteXML(TDomElement& element) override;
    // Empties the text of every frame's panel; the frames stay.
    void Clear() override;
    void ElementRemoved(const QString& name) override;

    TTDXFrame* AddFrame();
    int FrameCount() const { return int(m_frames.size()); }
    TTDXFrame* GetFrame(int index) const;

    // Looks up the windows of the frames once the whole document is read, and warns about
    // frames whose window does not exist.
    void ResolveWindows();
    // Whether a frame names a window the document does not hold (said once, at load).
    bool NamesAMissingWindow() const;

    // CreatePanels, then Layout.
    void BuildPanels(QWidget* displayPanel);
    // One new frame panel per frame on the display panel (a panel of an earlier display goes).
    void CreatePanels(QWidget* displayPanel);
    // Places the panels on the display panel by the layout type.
    void Layout(QWidget* displayPanel);
    void AdjustScrollBars();
    // The panel of the first frame showing the window, or none.
    TTDXFramePanel* FindPanel(TTDXWindow* window) const;
    // The frame whose panel holds the widget, or none.
    TTDXFrame* FindFrameHolding(const QWidget* widget) const;
    // Active border around the panel holding the control; the others inactive or none.
    void HighlightFrames(const QWidget* control);
    // The arrangement the frames get: the layout type, or the simpler one it falls back to when
    // there are fewer frames than it arranges (fewer than 2: full; 2 of a three-frame
    // arrangement: topbottom). Screen and paper both use it.
    TTDXLayoutType ArrangedType() const;
    // The width the printer gives the text of a window (page width 558) in the arrangement the
    // frames get, 0 when the window is shown in no frame the arrangement uses.
    int GetPrintWidth(const QString& windowName) const;
    // Width and height of "x" in text style 0 of the problem's style sheet.
    void Measure();

private:
    std::vector<std::unique_ptr<TTDXFrame>> m_frames;
    // The font measured last (the layout runs at every step shown; the font seldom changes),
    // and the text style it was made from: the same style makes the same font.
    std::optional<QFont> m_measuredFont;
    std::optional<RVTextStyle> m_measuredStyle;
};

// The index of the first text style named so (any case), or -1.
int FindTextStyle(const TRVStyle& sheet, const QString& name);
// A text escaped for the text of a rich-text XML element ("&", "<", ">" as entities, every
// character below 32 or above 127 as a character reference), each line of a multi-line text
// becoming its own text element ("&#13;&#10;" becomes "</text><text>").
QString TextToRVXML(const QString& text);
// A text escaped for an attribute value of rich-text XML (also the double quote).
QString RVXMLAttr(const QString& text);
// A complete text element: <text textstyle=".." parastyle="..">escaped text</text>; empty
// style names are left out.
QString RVXMLTextElement(const QString& text, const QString& textStyle = QString(),
                         const QString& paraStyle = QString());

} // namespace rir
