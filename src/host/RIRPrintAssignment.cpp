#include "host/RIRPrintAssignment.h"

#include "host/FormPrintProgress.h"
#include "host/RIRPrinter.h"
#include "platform/ui/UiService.h"

#include <QCoreApplication>
#include <QPointer>
#include <QStringList>

#include <memory>

namespace rir {

QString PrintedItemName(int index, const QString& name)
{
    return QStringLiteral("Printing the assignment: item %1%2")
        .arg(index + 1)
        .arg(name.isEmpty() ? QString() : QStringLiteral(" \"%1\"").arg(name));
}

QString LogItemNotLoaded(int index, const QString& name, const QString& reason)
{
    const QString line = PrintedItemName(index, name) +
        QStringLiteral(" could not be loaded (%1); its loading-error notice is printed in its place.").arg(reason);
    qWarning("%s", qUtf8Printable(line));
    return line;
}

QString PrintAssignmentItems(TTDXPrinter& printer, TTDXPrintItems& items, bool preview, QWidget* parent,
                          TfrmPrintLoadProgress* progress)
{
    // The window belongs to the window that holds the control: the host may delete it with the
    // control's window while the print runs. What is gone is touched no more, and the print
    // stops as its Cancel stops it.
    const bool own = !progress;
    const QPointer<TfrmPrintLoadProgress> window = own ? new TfrmPrintLoadProgress(parent) : progress;
    // Hidden on every path (freed when it is the print's own), also when loading or printing fails.
    struct Hide {
        const QPointer<TfrmPrintLoadProgress>& window;
        bool own;
        ~Hide()
        {
            if (own)
                delete window.data();
            else if (window)
                window->hide();
        }
    } hide{window, own};
    const int count = items.Count();
    QStringList titles;
    for (int i = 0; i < count; ++i)
        titles << items.Title(i);
    printer.AssignmentTitles = titles;
    struct ForgetTitles {
        TTDXPrinter& printer;
        ~ForgetTitles() { printer.AssignmentTitles.clear(); }
    } forget{printer};
    // Cancel, clicked while an item loads or its pages are drawn, stops the print as the next
    // item is asked for.
    struct Cancelled {};
    int loads = 0;
    const auto cancelPoint = [&window] {
        if (window)
            ui::UiService::current().processPendingEvents(window);
        if (!window || window->Cancelled)
            throw Cancelled{};
    };
    TTDXPrinter::ItemSource source;
    source.Count = count;
    source.Load = [&](int index) {
        if (!window)
            throw Cancelled{};
        // A print made again (without its header) counts its items again.
        window->SetProgress(loads++ % count + 1, count);
        window->show();
        cancelPoint();
        TTDXProblem* problem = items.Load(index);
        cancelPoint();
        return problem;
    };
    source.Release = [&items](int index) { items.Release(index); };
    source.Source = [&items](int index) { return items.Source(index); };
    source.Problem = [&items](int index) { return items.Problem(index); };
    window->SetProgress(0, count);
    window->show();
    try {
        return printer.PrintAssignment(source, window, preview);
    } catch (const Cancelled&) {
        return TTDXPrinter::CancelledText();
    }
}

} // namespace rir
