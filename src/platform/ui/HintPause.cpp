#include "platform/ui/HintPause.h"

#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QWidget>

namespace rir::ui {

namespace {

class HintPauseFilter : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        // The widget shows its hint itself, with its own duration: a widget that chose one keeps it.
        if (e->type() == QEvent::ToolTip && watched->isWidgetType()) {
            auto* w = static_cast<QWidget*>(watched);
            if (w->toolTipDuration() < 0)
                w->setToolTipDuration(HintHidePause);
        }
        return false;
    }
};

} // namespace

void KeepHintsWhileHovered()
{
    static QPointer<HintPauseFilter> filter;
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (!app || filter)
        return;
    filter = new HintPauseFilter(app);
    app->installEventFilter(filter);
}

} // namespace rir::ui
