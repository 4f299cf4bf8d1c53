#include "host/RIRPrintAssignment.h"

#include "host/FormPrintProgress.h"
#include "host/RIRPrinter.h"
#include "platform/ui/UiService.h"

#include <QCoreApplication>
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
    std::unique_ptr<TfrmPrintLoadProgress> own;
    if (!progress) {
        own = std::make_unique<TfrmPrintLoadProgress>(parent);
        progress = own.get();
    }
    // Hidden on every path, also when loading or printing fails.
    struct Hide {
        TfrmPrintLoadProgress* form;
        ~Hide() { form->hide(); }
    } hide{progress};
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
    const auto cancelPoint = [progress] {
        ui::UiService::current().processPendingEvents(progress);
        if (progress->Cancelled)
            throw Cancelled{};
    };
    TTDXPrinter::ItemSource source;
    source.Count = count;
    source.Load = [&](int index) {
        // A print made again (without its header) counts its items again.
        progress->SetProgress(loads++ % count + 1, count);
        progress->show();
        cancelPoint();
        TTDXProblem* problem = items.Load(index);
        cancelPoint();
        return problem;
    };
    source.Release = [&items](int index) { items.Release(index); };
    source.Source = [&items](int index) { return items.Source(index); };
    progress->SetProgress(0, count);
    progress->show();
    try {
        return printer.PrintAssignment(source, progress, preview);
    } catch (const Cancelled&) {
        return TTDXPrinter::CancelledText();
    }
}

} // namespace rir
