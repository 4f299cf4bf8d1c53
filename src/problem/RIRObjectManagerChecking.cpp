// The object manager's answer checking over the placed controls: grading, the choice of
// feedback, finishing the controls, and the instruction line of the current step.
#include "problem/RIRObjectManager.h"

#include "platform/AsciiCase.h"
#include "platform/Exception.h"
#include "problem/RIRAnswerKinds.h"
#include "problem/RIRFeedback.h"
#include "problem/RIRMessage.h"
#include "problem/RIRPopup.h"
#include "problem/RIRProblem.h"
#include "problem/RIRWindowManager.h"

namespace rir {

namespace {

// Matches on the object's element name alone, ignoring ASCII case; a null object is never of any
// kind, so callers need not test the pointer first.
bool isKind(const TTDXNamedObject* object, const char16_t* element)
{
    return object && ascii::equal(object->ElementName, QStringView(element));
}

// The object's check of its control's answer. A check that fails (a solution that cannot be
// worked out) is named with the object once and ends the walk that asked for it: no status
// is made up for it.
TTDXCheckStatus checkOf(TTDXControlInfo& info)
{
    // Every caller skips records without a NamedObject before calling here, so the dereference
    // relies on that precondition.
    TTDXNamedObject& object = *info.NamedObject;
    // The failure reaches callers as ELoggedFailure, already logged with the object, so each
    // caller decides whether to swallow it, count it or let it end the walk.
    return object.NamingFailure(QStringLiteral("answer check"), [&] { return object.CheckAnswer(info); });
}

// The object's correct answer shown in its control, a failure named as checkOf names it. A
// correct answer that cannot be shown does not hold the step back: the control is finished
// all the same, showing what it could.
void showCorrectAnswerOf(TTDXNamedObject& object, TTDXControlInfo& info)
{
    // Only ELoggedFailure is caught; any other exception still leaves the caller.
    try {
        object.NamingFailure(QStringLiteral("shown answer"), [&] { object.ShowCorrectAnswer(info); });
    } catch (const ELoggedFailure&) {
    }
}

} // namespace

// ---------------------------------------------------------------- walks

// The walks below go by index and look at the list's size each time: feedback popups can
// place controls of their own (new records) and free them again (records removed).

void TTDXObjectManager::StoreResponses()
{
    // Only records whose object reports an input control store a response; records without an
    // object are skipped.
    for (size_t i = 0; i < m_controls.size(); ++i) {
        TTDXControlInfo& info = *m_controls[i];
        if (info.NamedObject && info.NamedObject->IsInputControl(info))
            info.NamedObject->StoreResponse(info);
    }
}

// ---------------------------------------------------------------- grading

TTDXCheckStatus TTDXObjectManager::GetCheckStatus(bool failedUngraded)
{
    // The flags start true so that a step with no input controls grades as csCorrect. Example:
    // statuses correct, then no answer, leave allCorrect and allEmpty false and anyUngraded false,
    // giving csWrong.
    bool allCorrect = true, allEmpty = true, anyUngraded = false;
    for (size_t i = 0; i < m_controls.size(); ++i) {
        TTDXControlInfo& info = *m_controls[i];
        if (!info.NamedObject || !info.NamedObject->IsInputControl(info))
            continue;
        // Starting at csUngraded means a check that failed under failedUngraded counts as
        // ungraded, not wrong.
        TTDXCheckStatus status = csUngraded;
        try {
            status = checkOf(info);
        } catch (const ELoggedFailure&) {
            // Without failedUngraded the failure is rethrown and no status is returned for the
            // step at all.
            if (!failedUngraded)
                throw;
        }
        allCorrect = allCorrect && status == csCorrect;
        allEmpty = allEmpty && status == csNoAnswer;
        anyUngraded = anyUngraded || status == csUngraded;
    }
    // The order decides ties: with no inputs both allCorrect and allEmpty hold, and csCorrect
    // wins.
    if (allCorrect)
        return csCorrect;
    if (allEmpty)
        return csNoAnswer;
    // Example: statuses correct and ungraded give csUngraded; correct, ungraded and wrong give
    // csUngraded too, since any ungraded input outranks a wrong one.
    return anyUngraded ? csUngraded : csWrong;
}

// Input controls are finished, and detour links are finished though they are not inputs; every
// other non-input control is left as it is.
void TTDXObjectManager::finishInputs(bool showCorrectAnswers)
{
    for (size_t i = 0; i < m_controls.size(); ++i) {
        TTDXControlInfo& info = *m_controls[i];
        TTDXNamedObject* object = info.NamedObject;
        if (!object)
            continue;
        if (object->IsInputControl(info)) {
            // The correct answer is shown only for inputs whose object says it is not correct;
            // FinishControl runs for correct ones as well.
            if (showCorrectAnswers && !object->IsCorrect())
                showCorrectAnswerOf(*object, info);
            // Showing an answer can add or remove records, so the object is finished only if the
            // same record still sits at index i.
            if (i < m_controls.size() && m_controls[i].get() == &info)
                object->FinishControl(info);
        } else if (isKind(object, kindname::DetourLink)) {
            object->FinishControl(info);
        }
    }
}

void TTDXObjectManager::FinishAfterPopup(int popupResult)
{
    // A popup closed for help leaves the controls open for further answers.
    if (popupResult == PopupResultHelp)
        return;
    TTDXProblem* problem = GetProblem();
    // Socratic exercises finish their inputs without showing correct answers; a missing problem
    // counts as not Socratic.
    finishInputs(!(problem && problem->ProblemType == rirSocraticEx));
}

void TTDXObjectManager::FinishAll()
{
    finishInputs(true);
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
        // An answer that cannot be graded (named with its object) is not correct here: the
        // replay or review goes on showing the correct answer.
        TTDXCheckStatus status = csWrong;
        try {
            status = checkOf(info);
        } catch (const ELoggedFailure&) {
        }
        // Any status other than csCorrect, including no answer and ungraded, clears AllCorrect. In
        // Socratic problems the correct answer is not shown.
        if (status != csCorrect) {
            if (!socratic)
                showCorrectAnswerOf(*object, info);
            if (problem)
                problem->AllCorrect = false;
        }
        // Unlike finishInputs, every record with an object is checked and finished here, inputs or
        // not.
        if (i < m_controls.size() && m_controls[i].get() == &info)
            object->FinishControl(info);
    }
}

void TTDXObjectManager::ShowAllAnswers()
{
    // AllCorrect is set before the walk because ShowAnswers only ever clears it.
    if (TTDXProblem* problem = GetProblem())
        problem->AllCorrect = true;
    ShowAnswers();
}

// ---------------------------------------------------------------- feedback

QString TTDXObjectManager::IncorrectSummary(int& width) const
{
    // Inputs are gathered in list order; that order fixes the order of the joined answers below.
    std::vector<TTDXControlInfo*> inputs;
    bool accounting = false;
    for (const auto& info : m_controls) {
        if (info->NamedObject && info->NamedObject->IsInputControl(*info)) {
            inputs.push_back(info.get());
            accounting = accounting || isKind(info->NamedObject, kindname::AccountingTable);
        }
    }
    QStringList lines{QStringLiteral("<text>Sorry, your answer is not correct.</text>")};
    // width stays 0 except in the grapher layout.
    width = 0;
    // An accounting table among the inputs takes precedence over every other layout, even when
    // other inputs are present.
    if (accounting) {
        lines << QStringLiteral("<text/>")
              << QStringLiteral("<text>You have exceeded the maximum amount of tries.  Incorrect items will be marked "
                                "with red arrows. You can view your answer by hovering over the incorrect cell.</text>");
    } else if (inputs.size() == 1 && isKind(inputs[0]->NamedObject, kindname::SDGrapher)) {
        TTDXNamedObject* grapher = inputs[0]->NamedObject;
        // Objects without SampleAnswerFlag get the "Correct answer" heading.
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
        // With no inputs the singular headings are used and both joined texts are empty.
        const bool several = inputs.size() >= 2;
        const QString separator = QStringLiteral("<text br=\"0\">, </text>");
        QStringList correct, responses;
        // Correct answers and responses are read in separate passes over the same vector, so the
        // two lists keep matching positions.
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
    // Lines are joined with CRLF; each line is a markup fragment.
    return lines.join(QStringLiteral("\r\n"));
}

TTDXCheckOutcome TTDXObjectManager::GradeAnswers(int tries, bool held)
{
    TTDXCheckOutcome outcome;
    outcome.Tries = tries;
    outcome.Held = held;
    // Every input control is graded, in list order; the first that is not correct fails.
    for (size_t i = 0; i < m_controls.size(); ++i) {
        TTDXControlInfo& info = *m_controls[i];
        if (!info.NamedObject || !info.NamedObject->IsInputControl(info))
            continue;
        // MaxTries becomes the largest limit among the inputs, and InputCount counts every input
        // control.
        outcome.MaxTries = std::max(outcome.MaxTries, info.NamedObject->GetMaxTries());
        ++outcome.InputCount;
    }
    // An answered essay (ungraded: a person grades it later) does not hold the step back: it
    // is done when every other input is right and every essay holds an answer.
    for (size_t i = 0; i < m_controls.size(); ++i) {
        TTDXControlInfo& info = *m_controls[i];
        if (!info.NamedObject || !info.NamedObject->IsInputControl(info))
            continue;
        // This call has no catch: a check that cannot be worked out ends GradeAnswers with the
        // logged failure.
        const TTDXCheckStatus status = checkOf(info);
        // Only the first failing record is kept. csNoAnswer counts as failing. Example: ungraded,
        // wrong, no answer give the second record with Status csWrong. If no record fails, Status
        // keeps its default.
        if (status != csCorrect && status != csUngraded && !outcome.Failing) {
            outcome.Status = status;
            outcome.Failing = &info;
        }
    }
    // The message comes from the failing record.
    if (TTDXControlInfo* failing = outcome.Failing) {
        outcome.CheckMessage = failing->CheckMessage;
        // The kind name and the AnswerFieldMessages interface must both hold.
        outcome.FailingIsAnswerField = isKind(failing->NamedObject, kindname::InputField)
            && dynamic_cast<AnswerFieldMessages*>(failing->NamedObject) != nullptr;
    }
    return outcome;
}

bool TTDXObjectManager::HasControlInfo(const TTDXControlInfo* info) const
{
    // Only addresses are compared; the record is never dereferenced.
    for (const auto& record : m_controls)
        if (record.get() == info)
            return true;
    return false;
}

void TTDXObjectManager::FinishControls()
{
    // Every record with an object is finished, without the index check used by finishInputs.
    for (size_t i = 0; i < m_controls.size(); ++i) {
        TTDXControlInfo& info = *m_controls[i];
        if (info.NamedObject)
            info.NamedObject->FinishControl(info);
    }
}

// ---------------------------------------------------------------- instructions

void TTDXObjectManager::GetInputInstructions(QString& text)
{
    // The text is cleared first, so when a help object gives nothing the result is empty.
    text.clear();
    TTDXProblem* problem = GetProblem();
    int fields = 0, choices = 0, xyCursors = 0, nlCursors = 0, graphers = 0, essays = 0;
    // When several controls share a kind, only the last one in list order is kept for its help.
    TTDXControlInfo* xyCursor = nullptr;
    TTDXControlInfo* nlCursor = nullptr;
    TTDXControlInfo* grapher = nullptr;
    std::vector<TTDXNamedObject*> tables;
    for (size_t i = 0; i < m_controls.size(); ++i) {
        TTDXControlInfo& info = *m_controls[i];
        TTDXNamedObject* object = info.NamedObject;
        if (!object || !object->IsInputControl(info))
            continue;
        // Each object counts under the first kind it matches in this chain.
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
    // The text is written only if the object implements ControlHelpText; otherwise it stays empty.
    auto helpOf = [&text](TTDXControlInfo* info) {
        if (auto* help = dynamic_cast<ControlHelpText*>(info->NamedObject))
            help->GetHelpText(*info, text);
    };
    // Called only when tables is non-empty, so front() exists. The whole list is passed only when
    // there is more than one table.
    auto tableHelp = [&text, &tables]() {
        if (auto* help = dynamic_cast<TableHelpText*>(tables.front()))
            help->GetHelpText(tables.size() > 1 ? &tables : nullptr, text);
    };
    // A cursor alongside fields or choices gets the fixed arrow-key text instead of the cursor's
    // own help.
    const bool withOthers = fields > 0 || choices > 0;
    // In test mode, cursors are ranked before the grapher. Example: one xy cursor and one grapher
    // give the cursor's help here, but the grapher's help below. The essay text is reached only
    // when there are no fields or choices.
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
        // In test mode the Check Answer texts below are never reached.
        return;
    }
    // Outside test mode the grapher comes first, and essays fall through to the generic text.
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
