#include "host/RIRPrintAssignment.h"

#include "host/FormPrintProgress.h"
#include "host/RIRPrinter.h"
#include "problem/RIRObjectManager.h"
#include "problem/RIRProblem.h"
#include "platform/Exception.h"
#include "platform/ui/UiService.h"

#include <QCoreApplication>

namespace rir {

TTDXProblem* TTDXPrintFileItems::Load(int index)
{
    if (index < 0 || index >= Files.size())
        return nullptr;
    auto problem = std::make_unique<TTDXProblem>();
    try {
        if (OnPrepareProblem)
            OnPrepareProblem(*problem);
        problem->LoadFromFile(Files[index]);
        problem->ObjectManager()->EvaluateAll();
        if (index < QuestionHeaders.size())
            problem->PrintQuestionHeader = QuestionHeaders[index];
    } catch (const std::exception& e) {
        LogItemNotLoaded(index, Files[index], exceptionText(e));
        return nullptr;
    }
    m_loaded.push_back(std::move(problem));
    return m_loaded.back().get();
}

void LogItemNotLoaded(int index, const QString& name, const QString& reason)
{
    qWarning("%s", qUtf8Printable(QStringLiteral("Printing the assignment: item %1%2 could not be loaded (%3); its "
                                                 "loading-error notice is printed in its place.")
                                      .arg(index + 1)
                                      .arg(name.isEmpty() ? QString() : QStringLiteral(" \"%1\"").arg(name), reason)));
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
    progress->SetProgress(0, count);
    progress->show();
    std::vector<TTDXProblem*> problems;
    QStringList titles;
    for (int i = 0; i < count; ++i) {
        titles << items.Title(i);
        progress->SetProgress(i + 1, count);
        // Cancel can be clicked between items.
        ui::UiService::current().processPendingEvents(progress);
        problems.push_back(items.Load(i));
        ui::UiService::current().processPendingEvents(progress);
        if (progress->Cancelled)
            return TTDXPrinter::CancelledText();
    }
    printer.AssignmentTitles = titles;
    struct ForgetTitles {
        TTDXPrinter& printer;
        ~ForgetTitles() { printer.AssignmentTitles.clear(); }
    } forget{printer};
    return printer.PrintAssignment(problems, progress, preview);
}

} // namespace rir
