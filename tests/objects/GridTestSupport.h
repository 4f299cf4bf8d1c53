// A small draw grid for the grid tests: cells hold texts, spans and insets are set per cell,
// and every hook records what it saw.
#pragma once

#include "objects/KvGrid.h"
#include "objects/KvInplaceEditList.h"

#include <QApplication>
#include <QMap>
#include <QPaintEvent>
#include <QPainter>
#include <QTest>
#include <gtest/gtest.h>

#include "platform/ui/ScriptedUiService.h"

namespace gridtest {

using namespace rir;

class TestGrid : public TKvDrawGrid {
public:
    explicit TestGrid(QWidget* parent = nullptr) : TKvDrawGrid(parent)
    {
        TickCount = [this] { return now; };
        OnGetEditText = [this](TKvCustomDrawGrid*, int c, int r, QString& v) { v = texts.value({c, r}); };
        OnSetEditText = [this](TKvCustomDrawGrid*, int c, int r, const QString& v) {
            texts[{c, r}] = v;
            stored << QStringLiteral("%1,%2=%3").arg(c).arg(r).arg(v);
        };
        OnDrawCell = [this](TKvCustomDrawGrid*, int c, int r, const QRect& rect, TGridDrawState state) {
            drawn[{c, r}] = rect;
            if (Canvas() && texts.contains({c, r}))
                Canvas()->drawText(rect.adjusted(3, 0, -3, 0), Qt::AlignVCenter | Qt::AlignLeft, texts.value({c, r}));
        };
    }

    // Test clock (milliseconds).
    qint64 now = 1000;
    QMap<QPair<int, int>, QString> texts;
    QMap<QPair<int, int>, int> spans;
    QMap<QPair<int, int>, QMargins> insets;
    QMap<QPair<int, int>, TEditStyle> styles;
    QMap<QPair<int, int>, QRect> drawn;
    QStringList stored;  // "col,row=text" for every SetEditText
    int cellEntered = 0;
    int cellEnteredByMouse = 0;
    std::function<bool(bool, int&, int&)> findNext;
    bool useListEditor = false;
    std::function<void(TKvInplaceEditList*)> setupEditor;

    int ColSpan(int c, int r) override { return spans.value({c, r}, 1); }
    void GetEditorInsets(int c, int r, QMargins& m) override { m = insets.value({c, r}); }
    void EditorCellEntered(bool byMouse) override
    {
        ++cellEntered;
        cellEnteredByMouse += byMouse;
    }
    bool FindNextCell(bool back, int& c, int& r) override { return findNext ? findNext(back, c, r) : false; }
    TEditStyle GetEditStyle(int c, int r) override { return styles.value({c, r}, TEditStyle::esSimple); }
    TKvInplaceEdit* CreateEditor() override
    {
        if (!useListEditor)
            return TKvDrawGrid::CreateEditor();
        auto* e = new TKvInplaceEditList(this);
        if (setupEditor)
            setupEditor(e);
        return e;
    }
    TKvInplaceEditList* ListEditor() const { return dynamic_cast<TKvInplaceEditList*>(InplaceEditor()); }
    TGridCoord Current() const { return {Col(), Row()}; }
    QRegion painted;  // what the paint events covered, in widget coordinates

protected:
    void paintEvent(QPaintEvent* e) override
    {
        painted += e->region();
        TKvDrawGrid::paintEvent(e);
    }
};

// Shows a grid as the active window with the keyboard focus on it.
inline void showActive(QWidget* w)
{
    w->show();
    QApplication::setActiveWindow(w->window());
    w->activateWindow();
    w->setFocus();
    QApplication::processEvents();
}

inline std::ostream& operator<<(std::ostream& os, const TGridCoord& c)
{
    return os << "(" << c.X << "," << c.Y << ")";
}

} // namespace gridtest

namespace rir {
inline void PrintTo(const TGridCoord& c, std::ostream* os) { *os << "(" << c.X << "," << c.Y << ")"; }
} // namespace rir
