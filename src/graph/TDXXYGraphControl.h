// The graph control that problems place in their text and windows: an XY graph that carries
// its own graph manager and object factory, so the student can draw on it, and that can dock
// the tool palette under the plot. Its events report the Enter key, presses on the plot and
// the palette's Help button.
#pragma once

#include "graph/FormGraphPalette.h"
#include "graph/KvGraphFrame.h"

#include <QPointer>
#include <functional>
#include <memory>

namespace rir {

class TGraphManager;
class TGraphObjectFactory;

class TTDXXYGraphControl : public TKvXYGraph {
public:
    explicit TTDXXYGraphControl(QWidget* parent = nullptr);
    ~TTDXXYGraphControl() override;
    QString className() const override { return QStringLiteral("TTDXXYGraphControl"); }

    TGraphManager* Manager() const { return m_manager.get(); }
    TGraphObjectFactory* Factory() const { return m_factory.get(); }
    // Made on the first show of the palette; none before (or after it was freed).
    TfrmGraphPalette* Palette() const { return m_palette.data(); }

    bool ShowPalette() const { return m_showPalette; }
    // Docks the palette under the plot: the control grows by the palette's height and the
    // plot keeps its place above it. Hiding shrinks it back and keeps the palette.
    void SetShowPalette(bool value);
    void SetPaletteColor(TColor color);
    // The palette's tool keywords; given before the palette exists they go to the palette
    // made later.
    void SetPaletteTools(const QString& text);

    std::function<void(TTDXXYGraphControl& sender)> OnEnterKey;
    std::function<void(TGraphManager& sender)> OnObjectsChange;
    std::function<void(TTDXXYGraphControl& sender)> OnPaletteHelp;
    // A press on the plot that hits no blob, in plot values.
    std::function<void(TTDXXYGraphControl& sender, double x, double y)> OnGraphClick;

    // A double click anywhere on the control (after the focus moved to it).
    std::function<void(TTDXXYGraphControl& sender)> OnDblClick;
    // The control of an enlarged window; its owner chooses the enlarged tick settings by it.
    bool Enlarged = false;
    // The button that enlarges the graph, when its owner made one.
    QPointer<QWidget> EnlargeButton;

    void DoPlotClick(double x, double y) override;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    void ObjectsChanged(TGraphManager& sender);

    std::unique_ptr<TGraphObjectFactory> m_factory;
    std::unique_ptr<TGraphManager> m_manager;
    bool m_showPalette = false;
    QPointer<TfrmGraphPalette> m_palette;
    QString m_pendingTools;
    bool m_hasPendingTools = false;
    // The height the palette added while it is shown.
    int m_paletteHeight = 0;
};

} // namespace rir
