// The tool palette of a drawing graph: a small borderless panel with the tool buttons (select,
// point, line, the two parabolas, circle, region fill), the solid and dashed line-style
// buttons, Delete, Clear All and Help, and in the horizontal layout a line with the cursor
// position. It drives one graph manager and follows it: the current tool's button is shown
// pressed, and the style and delete buttons follow the selection. A problem chooses which tool
// buttons appear through a list of keywords. The button faces are drawn here.
#pragma once

#include "platform/Color.h"

#include <QAbstractButton>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <memory>

class QLabel;

namespace rir {

// The keywords of the palette's tool buttons, in the order they show: a list of them (any
// case) picks the buttons (SetToolKeywords).
inline const QStringList& GraphToolKeywords()
{
    static const QStringList keywords{QStringLiteral("point"),  QStringLiteral("line"),   QStringLiteral("parabup"),
                                      QStringLiteral("parabside"), QStringLiteral("circle"), QStringLiteral("region"),
                                      QStringLiteral("style")};
    return keywords;
}

class TGraphManager;
class ImageBitmap32;
class Component;

// The pictures a palette button can show.
enum class TPaletteFace {
    Select, Point, Line, ParabolaVert, ParabolaSide, Circle, Fill, Solid, Dashed, Delete, ClearAll, Help
};

// A button with a drawn face: raised, lighter under the mouse, sunken when down. Buttons of a
// group (GroupIndex > 0) stay down when clicked and pressing one raises the others of its
// group; a second click raises it again, so all of a group may be up.
class TPaletteButton : public QAbstractButton {
public:
    TPaletteButton(TPaletteFace face, int groupIndex, QWidget* parent);
    TPaletteFace Face() const { return m_face; }
    int GroupIndex() const { return m_groupIndex; }
    bool Down() const { return isChecked(); }
    // Down or up; pressing raises the others of the group.
    void SetDown(bool down);
    // Set by the palette's layout: 1 when the keywords place the button.
    int Tag = 0;

    QSize sizeHint() const override { return size(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void nextCheckState() override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    TPaletteFace m_face;
    int m_groupIndex;
};

// Draws a button face (or the "style" caption picture) into the rectangle.
void DrawPaletteFace(QPainter& painter, const QRect& rect, TPaletteFace face, bool down, bool hot, bool enabled);
void DrawStyleCaption(QPainter& painter, const QRect& rect);

class TfrmGraphPalette : public QWidget {
public:
    explicit TfrmGraphPalette(QWidget* parent = nullptr);
    ~TfrmGraphPalette() override;

    TGraphManager* Manager() const { return m_manager; }
    // Drives the manager (or none) and takes over its tool and position events. A manager
    // freed before the palette leaves it with none.
    void SetManager(TGraphManager* manager);
    bool Vertical() const { return m_vertical; }
    // 41 x 296 beside a graph, or 197 x 72 under it.
    void SetVertical(bool vertical);
    const QStringList& ToolKeywords() const { return m_toolKeywords; }
    // Comma text of the tool buttons to show ("point", "line", "parabup", "parabside",
    // "circle", "region", "style"; any case, separated by commas or blanks); empty shows all.
    // The buttons are laid out again only when the text differs, ignoring case.
    void SetToolKeywords(const QString& text);
    TColor Color() const { return m_color; }
    void SetColor(TColor color);

    // The style, delete and clear buttons from the manager's selection and objects.
    void UpdateButtons();
    // The tool buttons from the manager's tool, then UpdateButtons.
    void UpdateToolButtons();
    void LayoutButtons();
    // What a click on a button does.
    void ButtonClick(TPaletteButton* sender);

    std::function<void(TfrmGraphPalette& sender)> OnHelpClick;
    // After the palette has shown a new position text.
    std::function<void(TGraphManager& sender)> OnPositionChange;

    TPaletteButton* btnSelect;
    TPaletteButton* btnPoint;
    TPaletteButton* btnLine;
    TPaletteButton* btnParabolaDown;
    TPaletteButton* btnParabolaSide;
    TPaletteButton* btnCircle;
    TPaletteButton* btnFill;
    TPaletteButton* btnSolid;
    TPaletteButton* btnDashed;
    QWidget* imgStyle;
    TPaletteButton* btnClearAll;
    TPaletteButton* btnDelete;
    TPaletteButton* btnHelp;
    QLabel* lblCursor;

    static constexpr int HorzWidth = 197, HorzHeight = 72, VertWidth = 41, VertHeight = 296;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void ManagerToolChange();
    void ManagerPositionChange(TGraphManager& sender);
    void PaintBackground(QPainter& painter);
    void ReleaseManager();

    TGraphManager* m_manager = nullptr;
    bool m_vertical = false;
    QStringList m_toolKeywords;
    TColor m_color;
    std::unique_ptr<ImageBitmap32> m_background;
    // Hears when the manager is freed.
    std::unique_ptr<Component> m_watch;
};

} // namespace rir
