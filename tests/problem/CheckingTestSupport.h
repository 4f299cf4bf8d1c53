// Stand-in answer inputs and a popup service that records what the checking shows.
#pragma once

#include <gtest/gtest.h>

#include <QString>
#include <QStringList>
#include <QWidget>
#include <deque>
#include <functional>
#include <vector>

#include "problem/FormPopupMsg.h"
#include "platform/ui/ScriptedUiService.h"
#include "problem/RIRAnswerKinds.h"
#include "problem/RIRNamedObject.h"
#include "problem/RIRObjectManager.h"
#include "problem/RIRPopup.h"
#include "problem/RIRProblem.h"
#include "problem/RIRWindowManager.h"
#include "platform/richview/CustomRichView.h"
#include "platform/xmldom/XmlNode.h"

namespace rirtest {

// An answer input of any kind (its element name), graded with a set status. It records every
// operation the checking calls on it.
class FakeInput : public rir::TTDXNamedObject,
                  public rir::AnswerFieldMessages,
                  public rir::ControlHelpText,
                  public rir::TableHelpText,
                  public rir::SampleAnswerFlag {
public:
    FakeInput(rir::TTDXObjectHolder* owner, const QString& element) : TTDXNamedObject(owner) { ElementName = element; }

    bool input = true;
    rir::TTDXCheckStatus status = rir::csCorrect;
    int maxTries = 0; // 0: the default for the problem type
    bool empty = false;
    QString checkMessage;
    bool ownWrongMessage = false; // ShowWrongMessage / ShowDefaultWrongMessage answer true
    bool fieldMessage = false;    // ShowMsgWrong answers true
    int ownResult = 0;
    bool rightMessage = false;
    bool sample = false;
    QString help;
    QStringList calls;

    bool IsInputControl(rir::TTDXControlInfo&) override { return input; }
    bool IsEmpty(rir::TTDXControlInfo&) override { return empty; }
    int GetMaxTries() override { return maxTries > 0 ? maxTries : TTDXNamedObject::GetMaxTries(); }
    rir::TTDXCheckStatus CheckAnswer(rir::TTDXControlInfo& info) override
    {
        calls << QStringLiteral("check");
        if (!checkMessage.isEmpty())
            info.CheckMessage = checkMessage;
        return status;
    }
    bool IsCorrect() override { return status == rir::csCorrect; }
    void ShowCorrectAnswer(rir::TTDXControlInfo&) override { calls << QStringLiteral("correct"); }
    void FinishControl(rir::TTDXControlInfo&) override { calls << QStringLiteral("finish"); }
    void StoreResponse(rir::TTDXControlInfo&) override { calls << QStringLiteral("store"); }
    void ClearAnswer(rir::TTDXControlInfo&) override { calls << QStringLiteral("clear"); }
    void ResetControl(rir::TTDXControlInfo&) override { calls << QStringLiteral("reset"); }
    void RestoreFinished(rir::TTDXControlInfo&) override { calls << QStringLiteral("restore"); }
    bool ShowWrongMessage(rir::TTDXControlInfo&, bool modal, int& result) override
    {
        calls << (modal ? QStringLiteral("wrong-modal") : QStringLiteral("wrong"));
        result = ownWrongMessage ? ownResult : 0;
        return ownWrongMessage;
    }
    bool ShowDefaultWrongMessage(rir::TTDXControlInfo&, bool modal, int& result) override
    {
        calls << (modal ? QStringLiteral("defaultwrong-modal") : QStringLiteral("defaultwrong"));
        result = ownWrongMessage ? ownResult : 0;
        return ownWrongMessage;
    }
    bool ShowRightMessage(rir::TTDXControlInfo&) override
    {
        calls << QStringLiteral("right");
        return rightMessage;
    }
    bool ShowMsgWrong(rir::TTDXControlInfo&, bool final, int& result) override
    {
        calls << (final ? QStringLiteral("msgwrong-final") : QStringLiteral("msgwrong"));
        result = fieldMessage ? ownResult : 0;
        return fieldMessage;
    }
    void GetCorrectAnswerXML(QString& xml) override { xml = QStringLiteral("<text>right-") + Name() + QStringLiteral("</text>"); }
    void GetResponseXML(QString& xml) override { xml = QStringLiteral("<text>given-") + Name() + QStringLiteral("</text>"); }
    void GetHelpText(rir::TTDXControlInfo&, QString& text) override { text = help; }
    void GetHelpText(const std::vector<rir::TTDXNamedObject*>* tables, QString& text) override
    {
        text = help + (tables ? QStringLiteral(" for ") + QString::number(tables->size()) + QStringLiteral(" tables") : QString());
    }
    bool SampleAnswer() const override { return sample; }
};

// One popup as the problem showed it.
struct ShownPopup {
    QString kind; // "text", "message", "correct"
    QString text; // the fragment of a text popup
    QStringList steps;
    QString rendered; // the plain text of the form's view
    int width = 0;
    bool modal = false;
    bool rightPicture = false;
};

// Records every popup; modal popups answer from a queue (else 1, OK).
class RecordingPopups : public rir::TTDXPopupService {
public:
    std::vector<ShownPopup> shown;
    std::deque<int> results;
    // Runs while a popup is shown (what a person or a timer might do meanwhile).
    std::function<void()> whileShown;

    QDialog* CreateTextPopup(QWidget* owner, int width, bool picture, const QString& rvxml, rir::TTDXProblem* problem) override
    {
        m_lastWidth = width;
        return TTDXPopupService::CreateTextPopup(owner, width, picture, rvxml, problem);
    }
    int ShowPopup(QDialog* form, bool modal) override
    {
        auto* f = dynamic_cast<rir::TfrmPopupMsg*>(form);
        ShownPopup s;
        if (f) {
            s.kind = f->PopupKind() == rir::TfrmPopupMsg::MessagePopup ? QStringLiteral("message") : QStringLiteral("text");
            s.text = f->Text();
            s.steps = f->Steps();
            s.rendered = f->View()->RVData().plainText();
            s.width = f->PopupKind() == rir::TfrmPopupMsg::MessagePopup ? f->PopupWidth() : m_lastWidth;
            s.rightPicture = f->RightAnswer();
        }
        s.modal = modal;
        shown.push_back(s);
        if (whileShown)
            whileShown();
        if (!modal)
            return TTDXPopupService::ShowPopup(form, false);
        int result = 1;
        if (!results.empty()) {
            result = results.front();
            results.pop_front();
        }
        delete form;
        return result;
    }
    void ShowPopupCorrect(QWidget*) override
    {
        ShownPopup s;
        s.kind = QStringLiteral("correct");
        s.modal = true;
        shown.push_back(s);
    }
    QStringList texts() const
    {
        QStringList r;
        for (const ShownPopup& s : shown)
            r << (s.kind == u"text" ? s.text : s.kind);
        return r;
    }

private:
    int m_lastWidth = 0;
};

// A problem with fake inputs placed in its current step, a scripted user-interface service
// and recorded popups.
class CheckingFixture : public ::testing::Test {
protected:
    rir::ui::ScriptedUiService ui;
    rir::ui::ScopedUiService uiScope{ui};
    RecordingPopups popups;
    rir::ScopedPopupService popupScope{popups};
    rir::TTDXProblem problem;

    // Loads windows and steps and makes the first step current.
    void loadSteps(const QString& steps, const QString& firstStep = QStringLiteral("s1"))
    {
        problem.LoadFromBytes((QStringLiteral("<rir><windows><window name=\"w\">") + steps
                               + QStringLiteral("</window></windows></rir>"))
                                  .toUtf8());
        problem.ShowStep(firstStep, QString(), false);
    }

    // An input object placed in the current step.
    FakeInput* place(const QString& name, const QString& element = QStringLiteral("field"))
    {
        auto* object = new FakeInput(&problem.ObjectManager()->Holder(), element);
        object->SetProblem(&problem);
        object->SetName(name);
        problem.ObjectManager()->Controls().push_back(
            std::make_unique<rir::TTDXControlInfo>(nullptr, object, problem.CurrentStep(), QString(), 0, 0));
        if (rir::TTDXStep* step = problem.CurrentStep())
            step->HasInputs = step->HasInputs || object->input;
        return object;
    }
};

} // namespace rirtest

namespace rirtest {

// An answer field with a control: answered when its response is not empty, correct when the
// response equals its "answer" attribute. Its review data hold the response.
class FakeField : public rir::TTDXNamedObject {
public:
    explicit FakeField(rir::TTDXObjectHolder* owner) : TTDXNamedObject(owner) { ElementName = QStringLiteral("field"); }

    QString answer;
    QString response;
    bool finished = false;
    bool correctShown = false;
    int maxTries = 0;

    void ReadXML(const rir::TDomElement& element) override
    {
        TTDXNamedObject::ReadXML(element);
        answer = element.getAttribute(u"answer");
        maxTries = element.getAttribute(u"tries").toInt();
    }
    QWidget* CreateControl(rir::TCustomRichView*, const QStringList&, const QString&) override
    {
        auto* w = new QWidget;
        w->resize(40, 16);
        return w;
    }
    bool IsInputControl(rir::TTDXControlInfo&) override { return true; }
    bool IsEmpty(rir::TTDXControlInfo&) override { return response.isEmpty(); }
    int GetMaxTries() override { return maxTries > 0 ? maxTries : TTDXNamedObject::GetMaxTries(); }
    rir::TTDXCheckStatus CheckAnswer(rir::TTDXControlInfo&) override
    {
        if (response.isEmpty())
            return rir::csNoAnswer;
        return response == answer ? rir::csCorrect : rir::csWrong;
    }
    bool IsCorrect() override { return response == answer; }
    void ShowCorrectAnswer(rir::TTDXControlInfo&) override { correctShown = true; }
    void FinishControl(rir::TTDXControlInfo&) override { finished = true; }
    void ResetFinished() override { finished = false; }
    void ClearAnswer(rir::TTDXControlInfo&) override { response.clear(); }
    std::unique_ptr<rir::TDomElement> WriteReviewData(rir::TDomElement&) override
    {
        auto data = rir::xml::XmlNode::createElement(QStringLiteral("data"));
        if (!response.isEmpty())
            data->appendElement(QStringLiteral("response"))->appendText(response);
        return data;
    }
    void ReadReviewData(const rir::TDomElement& element) override
    {
        if (element.hasAttribute(u"fail"))
            throw rir::Exception(QStringLiteral("unreadable response"));
        const rir::xml::XmlNode* r = element.firstChildElementIgnoreCase(u"response");
        response = r ? r->textContent() : QString();
    }
};

// Installs FakeField for "field" for the life of the guard.
class FieldKind {
public:
    FieldKind() : m_saved(*rir::TTDXObjectKinds::instance().findByElement(QStringLiteral("field")))
    {
        rir::TTDXObjectKinds::instance().registerKind<FakeField>(QStringLiteral("field"));
    }
    ~FieldKind() { rir::TTDXObjectKinds::instance().restore(m_saved); }

private:
    rir::TTDXObjectKind m_saved;
};

inline FakeField* field(rir::TTDXProblem& p, const char* name)
{
    return dynamic_cast<FakeField*>(p.FindObject(QString::fromUtf8(name)));
}

// Fake answer fields, scripted message boxes, recorded popups and a panel to display on.
class FieldsFixture : public ::testing::Test {
protected:
    FieldKind kind;
    rir::ui::ScriptedUiService ui;
    rir::ui::ScopedUiService uiScope{ui};
    RecordingPopups popups;
    rir::ScopedPopupService popupScope{popups};
    QWidget panel;
};

} // namespace rirtest
