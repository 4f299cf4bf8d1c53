// The problem panel's author and printing tools: the variable list window and the printer,
// both following the problem the panel shows.
#include "host/FormVarList.h"
#include "host/RIRPrinter.h"
#include "host/RIRProblemPanelBase.h"
#include "problem/RIRProblem.h"

namespace rir {

TFrmVarList* TTDXProblemPanelBase::ShowVariableList()
{
    if (!m_varList) {
        m_varList = new TFrmVarList(this);
        m_varList->OnOverride = [this](TFrmVarList* sender) {
            if (!m_problem)
                return;
            // Shown again as it stood with the new value: what was typed and not checked yet
            // stays in its box.
            m_problem->StoreResponses();
            Redisplay();
            sender->Refresh();
        };
    }
    m_varList->SetProblem(m_problem);
    m_varList->show();
    m_varList->raise();
    return m_varList;
}

TFrmVarList* TTDXProblemPanelBase::VariableList() const
{
    return m_varList.data();
}

TTDXPrinter* TTDXProblemPanelBase::Printer()
{
    if (!m_printer) {
        m_printer = new TTDXPrinter(this);
        m_printer->SetProblem(m_problem);
    }
    return m_printer;
}

void TTDXProblemPanelBase::toolsFollowProblem()
{
    if (m_varList)
        m_varList->SetProblem(m_problem);
    if (m_printer)
        m_printer->SetProblem(m_problem);
}

} // namespace rir
