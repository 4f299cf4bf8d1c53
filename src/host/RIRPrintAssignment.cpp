#include "host/RIRPrintAssignment.h"

#include "host/FormPrintProgress.h"
#include "host/RIRPrinter.h"
#include "problem/RIRObjectManager.h"
#include "problem/RIRProblem.h"

#include <QCoreApplication>

namespace rir {

std::unique_ptr<TTDXProblem> TTDXPrintFileItems::Load(int index)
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
    } catch (const std::exception&) {
        return nullptr;
    }
    return problem;
}

bool PrintAssignmentItems(TTDXPrinter& printer, TTDXPrintItems& items, bool preview, QWidget* parent,
                          TfrmPrintLoadProgress* progress)
{
    std::unique_ptr<TfrmPrintLoadProgress> own;
    if (!progress) {
        own = std::make_unique<TfrmPrintLoadProgress>(parent);
        progress = own.get();
    }
    progress->show();
    std::vector<std::unique_ptr<TTDXProblem>> loaded;
    std::vector<TTDXProblem*> problems;
    const int count = items.Count();
    for (int i = 0; i < count; ++i) {
        progress->SetProgress(i + 1, count);
        loaded.push_back(items.Load(i));
        problems.push_back(loaded.back().get());
        // Cancel can be clicked between items.
        QCoreApplication::processEvents();
        if (progress->Cancelled) {
            progress->hide();
            return false;
        }
    }
    printer.PrintAssignment(problems, progress, preview);
    progress->hide();
    return true;
}

} // namespace rir
