// The object manager's answer checking over the placed controls: grading, the choice of
// feedback, finishing the controls, and the instruction line of the current step.
#include "problem/RIRObjectManager.h"

#include "platform/AsciiCase.h"
#include "problem/RIRAnswerKinds.h"
#include "problem/RIRMessage.h"
#include "problem/RIRPopup.h"
#include "problem/RIRProblem.h"
#include "problem/RIRWindowManager.h"
#include "richtext/XMLTree.h"

namespace rir {

namespace {

bool isKind(const TTDXNamedObject* object, const char16_t* element)
{
    return object && ascii::equal(object->ElementName, QStringView(element));
}

// The standard texts of the checking.
const QString TextIncomplete = QStringLiteral("Your expression is not complete.  Make sure that all blue boxes are filled in.");
const QString TextMalformed = QStringLiteral("Sorry, your answer is not in the correct format.  Please make sure there are no mismatched parentheses in your answer.");
const QString TextWrongForm = QStringLiteral("Although your answer is equal to the correct answer, it is not in the correct form. Be sure to read any instructions given in the problem.  If there are no special instructions, ");
const QString TextSimplify = QStringLiteral("make sure your answer is fully simplified.");
const QString TextTryOrHint = QStringLiteral("Please try again or select a hint.");
const QString TextSelectHint = QStringLiteral("Your answer is not correct. Please select a hint.");

// Rich text of one standard text: a text element holding the text, escaped.
QString textElement(const QString& text)
{
    return QStringLiteral("<text>") + xmltext::encodeText(text) + QStringLiteral("</text>");
}

} // namespace

// ---------------------------------------------------------------- walks

// The walks below go by index and look at the list's size each time: feedback popups can
// place controls of their own (new records) and free them again (records removed).

void TTDXObjectManager::StoreResponses()
{
    for (size_t i = 0; i < m_controls.size(); ++i) {
        TTDXControlInfo& info = *m_controls[i];
        if (info.NamedObject && info.NamedObject->IsInputControl(info))
            info.NamedObject->StoreResponse(info);
    }
}

// ---------------------------------------------------------------- grading

TTDXCheckStatus TTDXObjectManager::GetCheckStatus()
{
    bool allCorrect = true, allEmpty = true, anyUngraded = false;
    for (size_t i = 0; i < m_controls.size(); ++i) {
        TTDXControlInfo& info = *m_controls[i];
        if (!info.NamedObject || !info.NamedObject->IsInputControl(info))
            continue;
        const TTDXCheckStatus status = info.NamedObject->CheckAnswer(info);
        allCorrect = allCorrect && status == csCorrect;
        allEmpty = allEmpty && status == csNoAnswer;
        anyUngraded = anyUngraded || status == csUngraded;
    }
    if (allCorrect)
        return csCorrect;
    if (allEmpty)
        return csNoAnswer;
    return anyUngraded ? csUngraded : csWrong;
}

bool TTDXObjectManager::StepWrongMessage(bool modal, int& result)
{
    result = 0;
    TTDXProblem* problem = GetProblem();
    TTDXStep* step = problem ? problem->CurrentStep() : nullptr;
    if (!step)
        return false;
    for (int i = 0; i < step->WrongMessageCount(); ++i) {
        TTDXMessage* message = step->GetWrongMessage(i);
        if (message->IsConditionTrue()) {
            result = message->Show(modal);
            return true;
        }
    }
    return false;
}

void TTDXObjectManager::FinishAfterPopup(int popupResult)
{
    if (popupResult == PopupResultHelp)
        return;
    TTDXProblem* problem = GetProblem();
    const bool socratic = problem && problem->ProblemType == rirSocraticEx;
    for (size_t i = 0; i < m_controls.size(); ++i) {
        TTDXControlInfo& info = *m_controls[i];
        TTDXNamedObject* object = info.NamedObject;
        if (!object)
            continue;
        if (object->IsInputControl(info)) {
            if (!socratic && !object->IsCorrect())
                object->ShowCorrectAnswer(info);
            if (i < m_controls.size() && m_controls[i].get() == &info)
                object->FinishControl(info);
        } else if (isKind(object, kindname::DetourLink)) {
            object->FinishControl(info);
        }
    }
    if (problem)
        problem->AllCorrect = false;
}

void TTDXObjectManager::FinishAll()
{
    for (size_t i = 0; i < m_controls.size(); ++i) {
        TTDXControlInfo& info = *m_controls[i];
        TTDXNamedObject* object = info.NamedObject;
        if (!object)
            continue;
        if (object->IsInputControl(info)) {
            if (!object->IsCorrect())
                object->ShowCorrectAnswer(info);
            if (i < m_controls.size() && m_controls[i].get() == &info)
                object->FinishControl(info);
        } else if (isKind(object, kindname::DetourLink)) {
            object->FinishControl(info);
        }
    }
}

void TTDXObjectManager::ShowAnswers()
{
    TTDXProblem* problem = GetProblem();
    const bool socratic = problem && problem->ProblemType == rirSocraticEx;
    for (size_t i = 0; i < m_controls.size(); ++i) {
        TTDXControlInfo& info = *m_controls[i];
        TTDXNamedObject* object = info.NamedObject;
        if (!object)
            continue;
        if (object->CheckAnswer(info) != csCorrect) {
            if (!socratic)
                object->ShowCorrectAnswer(info);
            if (problem)
                problem->AllCorrect = false;
        }
        if (i < m_controls.size() && m_controls[i].get() == &info)
            object->FinishControl(info);
    }
}

void TTDXObjectManager::ShowAllAnswers()
{
    if (TTDXProblem* problem = GetProblem())
        problem->AllCorrect = true;
    ShowAnswers();
}

// ---------------------------------------------------------------- feedback

int TTDXObjectManager::ShowIncorrectFeedback()
{
    TTDXProblem* problem = GetProblem();
    if (!problem)
        return 0;
    if (TTDXStep* step = problem->CurrentStep()) {
        if (step->HasFinalMessage() && step->GetFinalMessage()->StepCount() > 0)
            return step->GetFinalMessage()->Show(true);
    }
    std::vector<TTDXControlInfo*> inputs;
    bool accounting = false;
    for (const auto& info : m_controls) {
        if (info->NamedObject && info->NamedObject->IsInputControl(*info)) {
            inputs.push_back(info.get());
            accounting = accounting || isKind(info->NamedObject, kindname::AccountingTable);
        }
    }
    QStringList lines{QStringLiteral("<text>Sorry, your answer is not correct.</text>")};
    int width = 0;
    if (accounting) {
        lines << QStringLiteral("<text/>")
              << QStringLiteral("<text>You have exceeded the maximum amount of tries.  Incorrect items will be marked "
                                "with red arrows. You can view your answer by hovering over the incorrect cell.</text>");
    } else if (inputs.size() == 1 && isKind(inputs[0]->NamedObject, kindname::SDGrapher)) {
        TTDXNamedObject* grapher = inputs[0]->NamedObject;
        const auto* sample = dynamic_cast<const SampleAnswerFlag*>(grapher);
        QString correct, response;
        grapher->GetCorrectAnswerXML(correct);
        grapher->GetResponseXML(response);
        lines << QStringLiteral("<table rows=\"2\" cols=\"2\" borderhspacing=\"0\" cellpadding=\"0\" cellhspacing=\"0\"><row><cell>")
                     + (sample && sample->SampleAnswer() ? QStringLiteral("<text>A sample correct answer: </text>")
                                                         : QStringLiteral("<text>Correct answer: </text>"))
                     + QStringLiteral("</cell><cell>") + QStringLiteral("<text>Your answer: </text>")
                     + QStringLiteral("</cell></row><row><cell>") + correct + QStringLiteral("</cell><cell>") + response
                     + QStringLiteral("</cell></row></table>");
        width = 71;
    } else {
        const bool several = inputs.size() >= 2;
        const QString separator = QStringLiteral("<text br=\"0\">, </text>");
        QStringList correct, responses;
        for (TTDXControlInfo* info : inputs) {
            QString xml;
            info->NamedObject->GetCorrectAnswerXML(xml);
            correct << xml;
        }
        for (TTDXControlInfo* info : inputs) {
            QString xml;
            info->NamedObject->GetResponseXML(xml);
            responses << xml;
        }
        lines << (several ? QStringLiteral("<text>Correct answers: </text>") : QStringLiteral("<text>Correct answer: </text>"))
              << correct.join(separator)
              << (several ? QStringLiteral("<text>Your answers: </text>") : QStringLiteral("<text>Your answer: </text>"))
              << responses.join(separator);
    }
    return problem->ShowPopupMessage(lines.join(QStringLiteral("\r\n")), true, width);
}

bool TTDXObjectManager::CheckAnswers()
{
    TTDXProblem* problem = GetProblem();
    if (!problem)
        return false;
    const bool socratic = problem->ProblemType == rirSocraticEx;

    // The input controls, graded all of them in list order.
    int maxTries = 0, inputCount = 0;
    for (size_t i = 0; i < m_controls.size(); ++i) {
        TTDXControlInfo& info = *m_controls[i];
        if (info.NamedObject && info.NamedObject->IsInputControl(info)) {
            maxTries = std::max(maxTries, info.NamedObject->GetMaxTries());
            ++inputCount;
        }
    }
    TTDXCheckStatus status = csCorrect;
    TTDXControlInfo* failing = nullptr;
    for (size_t i = 0; i < m_controls.size(); ++i) {
        TTDXControlInfo& info = *m_controls[i];
        if (!info.NamedObject || !info.NamedObject->IsInputControl(info))
            continue;
        const TTDXCheckStatus s = info.NamedObject->CheckAnswer(info);
        if (s != csCorrect && !failing) {
            status = s;
            failing = &info;
        }
    }

    if (!failing) {
        if (inputCount > 0) {
            problem->ClosePopup();
            bool shown = false;
            for (size_t i = 0; i < m_controls.size() && !shown; ++i) {
                TTDXControlInfo& info = *m_controls[i];
                if (info.NamedObject && info.NamedObject->IsInputControl(info))
                    shown = info.NamedObject->ShowRightMessage(info);
            }
            if (!shown) {
                TTDXStep* step = problem->CurrentStep();
                if (step && step->HasCorrectMessage() && step->GetCorrectMessage()->StepCount() > 0)
                    step->GetCorrectMessage()->Show(true);
                else
                    TTDXPopupService::current().ShowPopupCorrect(problem->DisplayPanel());
            }
        }
        if (!problem->HoldStep) {
            for (size_t i = 0; i < m_controls.size(); ++i) {
                TTDXControlInfo& info = *m_controls[i];
                if (info.NamedObject)
                    info.NamedObject->FinishControl(info);
            }
        }
        return true;
    }

    const int tries = problem->Tries;
    const bool final = (maxTries <= 1 || tries >= maxTries) && !problem->HoldStep;
    const bool triesLeft = tries < maxTries || maxTries <= 1;
    // The failing record stays valid unless its control was freed by a popup meanwhile.
    auto failingAlive = [this, failing]() {
        for (const auto& info : m_controls)
            if (info.get() == failing)
                return true;
        return false;
    };
    auto showText = [problem](const QString& text, bool modal) {
        return problem->ShowPopupMessage(textElement(text), modal, 0);
    };

    if (!triesLeft) {
        if (socratic) {
            showText(TextSelectHint, true);
            problem->NavigateSocratic(QString(), 0, QString(), false);
            return false;
        }
        const int result = ShowIncorrectFeedback();
        FinishAfterPopup(result);
        return result != PopupResultHelp;
    }

    int result = 0;
    auto finishIfFinal = [&]() {
        if (final)
            FinishAfterPopup(result);
        return final;
    };

    switch (status) {
    case csNoAnswer:
    case csIncomplete:
        result = showText(TextIncomplete, final);
        return finishIfFinal();
    case csMalformed:
        showText(TextMalformed, false);
        result = 0;
        return finishIfFinal();
    default: break;
    }

    if ((status == csWrongForm || status == csWrongWithMessage) && inputCount == 1) {
        if (isKind(failing->NamedObject, kindname::InputField)) {
            if (auto* field = dynamic_cast<AnswerFieldMessages*>(failing->NamedObject)) {
                if (field->ShowMsgWrong(*failing, final, result))
                    return finishIfFinal();
            }
        }
        if (StepWrongMessage(final, result))
            return finishIfFinal();
        const QString message = failingAlive() ? failing->CheckMessage : QString();
        const QString text = status == csWrongForm ? TextWrongForm + (message.isEmpty() ? TextSimplify : message) : message;
        result = showText(text, final);
        return finishIfFinal();
    }

    // Every other case: the failing object's own message, the step's, then the standard texts.
    const bool ownShown = status == csWrongShape ? failing->NamedObject->ShowDefaultWrongMessage(*failing, final, result)
                                                 : failing->NamedObject->ShowWrongMessage(*failing, final, result);
    if (ownShown)
        return finishIfFinal();
    if (!StepWrongMessage(final, result)) {
        const QString message = failingAlive() ? failing->CheckMessage : QString();
        if (status == csWrongShape && !message.isEmpty()) {
            result = showText(message, final);
            return finishIfFinal();
        }
        if (socratic)
            result = showText(maxTries > 1 ? TextTryOrHint : TextSelectHint, final);
        else if (maxTries > 1)
            result = problem->ShowTryAgain(final);
        else
            result = ShowIncorrectFeedback();
    }
    if (socratic) {
        if (final) {
            problem->NavigateSocratic(QString(), 0, QString(), false);
            return false;
        }
        return final;
    }
    return finishIfFinal();
}

// ---------------------------------------------------------------- instructions

void TTDXObjectManager::GetInputInstructions(QString& text)
{
    text.clear();
    TTDXProblem* problem = GetProblem();
    int fields = 0, choices = 0, xyCursors = 0, nlCursors = 0, graphers = 0, essays = 0;
    TTDXControlInfo* xyCursor = nullptr;
    TTDXControlInfo* nlCursor = nullptr;
    TTDXControlInfo* grapher = nullptr;
    std::vector<TTDXNamedObject*> tables;
    for (size_t i = 0; i < m_controls.size(); ++i) {
        TTDXControlInfo& info = *m_controls[i];
        TTDXNamedObject* object = info.NamedObject;
        if (!object || !object->IsInputControl(info))
            continue;
        if (isKind(object, kindname::InputField)) {
            ++fields;
        } else if (isKind(object, kindname::MultChoice)) {
            ++choices;
        } else if (isKind(object, kindname::XYCursor)) {
            ++xyCursors;
            xyCursor = &info;
        } else if (isKind(object, kindname::NumberLineCursor)) {
            ++nlCursors;
            nlCursor = &info;
        } else if (isKind(object, kindname::SDGrapher)) {
            ++graphers;
            grapher = &info;
        } else if (isKind(object, kindname::Essay)) {
            ++essays;
        } else if (isKind(object, kindname::AccountingTable)) {
            tables.push_back(object);
        }
    }
    auto helpOf = [&text](TTDXControlInfo* info) {
        if (auto* help = dynamic_cast<ControlHelpText*>(info->NamedObject))
            help->GetHelpText(*info, text);
    };
    auto tableHelp = [&text, &tables]() {
        if (auto* help = dynamic_cast<TableHelpText*>(tables.front()))
            help->GetHelpText(tables.size() > 1 ? &tables : nullptr, text);
    };
    const bool withOthers = fields > 0 || choices > 0;
    if (problem && problem->TestMode) {
        if ((xyCursors > 0 || nlCursors > 0) && withOthers)
            text = QStringLiteral("Use the arrow keys to plot your point. Enter your answers, then click Next or Previous Question.");
        else if (xyCursors > 0)
            helpOf(xyCursor);
        else if (nlCursors > 0)
            helpOf(nlCursor);
        else if (graphers > 0)
            helpOf(grapher);
        else if (!tables.empty())
            tableHelp();
        else if (fields == 1 && choices == 0)
            text = QStringLiteral("Enter any number or expression in the edit field, then click Next Question or Previous Question.");
        else if (fields > 1 && choices == 0)
            text = QStringLiteral("Enter any number or expression in each of the edit fields, then click Next or Previous Question.");
        else if (fields == 0 && choices > 0)
            text = QStringLiteral("Click to select your answer, then click Next Question or Previous Question.");
        else if (essays == 1)
            text = QStringLiteral("Enter your answer in the form of an essay.");
        else
            text = QStringLiteral("Enter your answers, then click Next Question or Previous Question.");
        return;
    }
    if ((xyCursors > 0 || nlCursors > 0) && withOthers)
        text = QStringLiteral("Use the arrow keys to plot your point. Enter your answers, then click Check Answer.");
    else if (graphers > 0)
        helpOf(grapher);
    else if (xyCursors > 0)
        helpOf(xyCursor);
    else if (nlCursors > 0)
        helpOf(nlCursor);
    else if (!tables.empty())
        tableHelp();
    else if (fields == 1 && choices == 0)
        text = QStringLiteral("Enter any number or expression in the blue-outlined box, then click Check Answer.");
    else if (fields > 1 && choices == 0)
        text = QStringLiteral("Enter any number or expression in each of the blue-outlined boxes, then click Check Answer.");
    else if (fields == 0 && choices > 0)
        text = QStringLiteral("Click to select your answer, then click Check Answer.");
    else
        text = QStringLiteral("Enter your answers, then click Check Answer.");
}

} // namespace rir
