// Reads arbitrary bytes as review data into a freshly loaded homework problem (an exercise or a
// socratic problem, by the first byte) and displays it, which replays what the data say; then
// checks, moves on and writes the review data again. Nothing may crash, and what is written
// must read back.
#include <cstdint>

#include "FuzzApplication.h"
#include <QWidget>

#include "platform/Exception.h"
#include "platform/ui/ScriptedUiService.h"
#include "platform/xmldom/XmlNode.h"
#include "platform/xmldom/XmlParser.h"
#include "problem/RIRObjectManager.h"
#include "problem/RIRPopup.h"
#include "problem/RIRProblem.h"
#include "problem/RIRSocratic.h"
#include "problem/RIRWindowManager.h"
#include "problem/XMLFormat.h"

using namespace rir;

namespace {

// An answer field whose review data hold its response.
class FuzzField : public TTDXNamedObject {
public:
    explicit FuzzField(TTDXObjectHolder* owner) : TTDXNamedObject(owner) { ElementName = QStringLiteral("field"); }
    QString answer, response;
    void ReadXML(const TDomElement& element) override
    {
        TTDXNamedObject::ReadXML(element);
        answer = element.getAttribute(u"answer");
    }
    QWidget* CreateControl(TCustomRichView*, const QStringList&, const QString&) override { return new QWidget; }
    bool IsInputControl(TTDXControlInfo&) override { return true; }
    bool IsEmpty(TTDXControlInfo&) override { return response.isEmpty(); }
    TTDXCheckStatus CheckAnswer(TTDXControlInfo&) override
    {
        return response.isEmpty() ? csNoAnswer : response == answer ? csCorrect : csWrong;
    }
    bool IsCorrect() override { return response == answer; }
    std::unique_ptr<TDomElement> WriteReviewData(TDomElement&) override
    {
        auto data = xml::XmlNode::createElement(QStringLiteral("data"));
        data->setAttribute(QStringLiteral("response"), response);
        return data;
    }
    void ReadReviewData(const TDomElement& element) override
    {
        if (element.getAttribute(u"response").size() > 100)
            throw Exception(QStringLiteral("response too long"));
        response = element.getAttribute(u"response");
    }
};

// Popups answer at once and are freed.
class QuietPopups : public TTDXPopupService {
public:
    int ShowPopup(QDialog* form, bool) override
    {
        delete form;
        return 1;
    }
    void ShowPopupCorrect(QWidget*) override {}
    int ConfirmHint(QWidget*, const QString&, int, TTDXProblem*) override { return 1; }
};

const char* const Exercise = R"(<rir>
<windows><window name="w">
 <step name="s1"><rvxml><document><text>One </text><control>f1</control></document></rvxml></step>
 <step name="s2" pause="1"><rvxml><document><text>Two</text></document></rvxml></step>
 <step name="s3"><rvxml><document><text>Three </text><control>f2</control></document></rvxml></step>
</window></windows>
<layout type="full"><frame window="w"/></layout>
<controller><display step="s1"/><display step="s2"/><display step="s3"/></controller>
<objects><field name="f1" answer="1"/><field name="f2" answer="2"/></objects>
</rir>)";

const char* const Socratic = R"(<rir>
<meta name="problemtype" value="socratic"/>
<windows><window name="w">
 <step name="q1"><rvxml><document><text>Question </text><control>f1</control></document></rvxml>
  <socratic navto="q2" solnpts="60" solnstep="sol">
   <hint summary="Signs" nav="h1" points="10" link="1" group="g"/>
   <hint summary="Walk" nav="w1" points="20"/>
   <hint summary="Loop" nav="la" points="5"/>
  </socratic></step>
 <step name="w1"><rvxml><document><text>Walk</text></document></rvxml><socratic navto="q2"/></step>
 <step name="la"><rvxml><document><text>A</text></document></rvxml><socratic navto="lb"/></step>
 <step name="lb"><rvxml><document><text>B</text></document></rvxml><socratic navto="la"/></step>
 <step name="sol"><rvxml><document><text>Solution</text></document></rvxml></step>
 <step name="q2"><rvxml><document><text>Second </text><control>f2</control></document></rvxml></step>
</window></windows>
<layout type="full"><frame window="w"/></layout>
<controller><display step="q1"/></controller>
<objects><field name="f1" answer="1"/><field name="f2" answer="2"/></objects>
</rir>)";

struct Environment {
    ui::ScriptedUiService boxes;
    QuietPopups popups;
    std::unique_ptr<TXMLFormat> format = TXMLFormat::CreateReviewDataFormat();
    QWidget* panel = nullptr;

    Environment()
    {
        ensureFuzzApplication();
        TTDXObjectKinds::instance().registerKind<FuzzField>(QStringLiteral("field"));
        ui::UiService::setCurrent(&boxes);
        TTDXPopupService::setCurrent(&popups);
        TTDXProblem::SetDTDFolder(QString());
        panel = new QWidget;
    }
};

Environment& env()
{
    static Environment e;
    return e;
}

void answerAll(TTDXProblem& p, const QString& response)
{
    for (int i = 0; i < p.ObjectManager()->ObjectCount(); ++i)
        if (auto* f = dynamic_cast<FuzzField*>(p.ObjectManager()->GetObject(i)))
            f->response = response;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Environment& e = env();
    e.boxes.clearRecords();
    const bool socratic = size > 0 && (data[0] & 1);
    TTDXProblem p;
    p.LoadFromBytes(QByteArray(socratic ? Socratic : Exercise));
    p.HomeworkMode = true;
    p.ReviewFormat = e.format.get();
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    try {
        p.LoadReviewDataFromBytes(bytes);
    } catch (const Exception&) {
        // Fuzzed input refused with the system's own error: an expected outcome.
    }
    try {
        p.Display(e.panel);
        // A wrong answer, a hint when one is asked for, then the right answers.
        answerAll(p, QStringLiteral("0"));
        p.CheckAnswer();
        p.CheckAnswer();
        if (p.State() == psWaitingHint && p.CurrentStep()) {
            TTDXSocraticData* s = p.CurrentStep()->GetSocratic();
            if (s->HintCount() > 0)
                s->GetHint(int(size % unsigned(s->HintCount())))->Choose();
        }
        answerAll(p, QStringLiteral("1"));
        if (p.CheckAnswer())
            p.NextStep();
    } catch (const Exception&) {
        // Fuzzed input refused with the system's own error: an expected outcome.
    }
    QString text;
    p.GetReviewDataText(text);
    // What the problem writes reads back.
    TTDXProblem again;
    again.LoadFromBytes(QByteArray(socratic ? Socratic : Exercise));
    try {
        again.LoadReviewDataFromBytes(text.toUtf8());
    } catch (const Exception&) {
        __builtin_trap();
    }
    if (!again.ReviewDataLoaded())
        __builtin_trap();
    return 0;
}
