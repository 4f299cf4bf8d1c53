/*
 * Builds the control's object factory and the graph manager that uses it, and creates the tool
 * palette lazily on its first show. The palette is a child widget docked below the plot, and its
 * height is kept separately so that hiding it gives that height back. Manager changes update the
 * palette's buttons and then reach OnObjectsChange. Clicks, Enter and double clicks go to the
 * optional handlers after the base class has handled them.
 */
#include "graph/TDXXYGraphControl.h"

#include "graph/FormGraphPalette.h"
#include "graph/GraphManager.h"
#include "graph/GraphObjectFactory.h"
#include "platform/LogCaught.h"
#include "platform/ui/UiService.h"

#include <QKeyEvent>
#include <QMouseEvent>

namespace rir {

TTDXXYGraphControl::TTDXXYGraphControl(QWidget* parent)
    : TKvXYGraph(parent), m_factory(std::make_unique<TGraphObjectFactory>())
{
    // The manager is made after the factory because it receives the factory's pointer.
    m_manager = std::make_unique<TGraphManager>(this, m_factory.get());
    m_manager->OnObjectsChange = [this](TGraphManager& m) { ObjectsChanged(m); };
}

TTDXXYGraphControl::~TTDXXYGraphControl()
{
    // The palette is detached from the manager before the manager is freed, so it keeps no pointer
    // to it; the QPointer gives null if the palette is already gone.
    if (m_palette)
        m_palette->SetManager(nullptr);
    m_manager.reset();
    m_factory.reset();
    delete m_palette.data();
}

void TTDXXYGraphControl::SetShowPalette(bool value)
{
    if (value == m_showPalette)
        return;
    m_showPalette = value;
    if (value) {
        if (!m_palette) {
            m_palette = new TfrmGraphPalette(this);
            // Centred once, at creation: a 400-pixel control and a 200-pixel palette put it at x
            // 100, and later shows keep that x.
            m_palette->move((width() - m_palette->width()) / 2, 0);
            m_palette->OnHelpClick = [this](TfrmGraphPalette&) {
                if (OnPaletteHelp)
                    OnPaletteHelp(*this);
            };
            if (m_hasPendingTools)
                m_palette->SetToolKeywords(m_pendingTools);
        }
        m_palette->move(m_palette->x(), height());
        m_paletteHeight = m_palette->height();
        resize(width(), height() + m_paletteHeight);
        SetExtraMarginBottom(m_paletteHeight);
        m_palette->SetManager(m_manager.get());
        m_manager->ApplySnapMode();
        m_palette->show();
    } else {
        // The palette may have been freed meanwhile; the height it added is given back anyway.
        resize(width(), height() - m_paletteHeight);
        m_paletteHeight = 0;
        SetExtraMarginBottom(0);
        if (m_palette)
            m_palette->hide();
    }
}

void TTDXXYGraphControl::SetPaletteColor(TColor color)
{
    if (m_palette)
        m_palette->SetColor(color);
}

void TTDXXYGraphControl::SetPaletteTools(const QString& text)
{
    if (m_palette) {
        m_palette->SetToolKeywords(text);
    } else {
        m_pendingTools = text;
        m_hasPendingTools = true;
    }
}

void TTDXXYGraphControl::ObjectsChanged(TGraphManager& sender)
{
    // Button updates are skipped while the palette is hidden or absent.
    if (m_palette && m_palette->isVisibleTo(this))
        m_palette->UpdateButtons();
    if (OnObjectsChange)
        OnObjectsChange(sender);
}

void TTDXXYGraphControl::DoPlotClick(double x, double y)
{
    TKvXYGraph::DoPlotClick(x, y);
    // With no click handler, a press while the palette is shown and no tool is chosen asks the
    // student to pick one.
    if (OnGraphClick)
        OnGraphClick(*this, x, y);
    else if (m_showPalette && m_manager && m_manager->ToolNumber() == gtNone)
        ui::UiService::current().messageBox(QStringLiteral("Select a tool from the palette."), QString(),
                                            ui::MessageType::Information, ui::MessageButtons::Ok, this);
}

void TTDXXYGraphControl::keyPressEvent(QKeyEvent* event)
{
    TKvXYGraph::keyPressEvent(event);
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && OnEnterKey) {
        // An exception from the handler is logged and does not leave the event handler; the event
        // is accepted only when a handler exists.
        try {
            OnEnterKey(*this);
        } catch (...) {
            logCaught("The graph's Enter key handler");
        }
        event->accept();
    }
}

void TTDXXYGraphControl::mouseDoubleClickEvent(QMouseEvent* event)
{
    TKvXYGraph::mouseDoubleClickEvent(event);
    // Only a left-button double click reaches the handler, though the base class sees every one
    // first.
    if (event->button() == Qt::LeftButton && OnDblClick) {
        try {
            OnDblClick(*this);
        } catch (...) {
            logCaught("The graph's double-click handler");
        }
    }
}

} // namespace rir
