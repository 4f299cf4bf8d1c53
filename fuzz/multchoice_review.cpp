// Fuzz target of a multiple choice's review data: the first byte picks single or multiple answers,
// the labels and the problem type, the second the number of answers; the rest is the stored
// "data" element. The choice reads it, fills and lays out its panel, grades and marks the pick,
// builds its summary and its hint window, answers its properties and writes its review data
// again. Nothing may crash, a bad element may only raise our own exception, and what is written
// must read back to the same order and pick.
#include <cstdint>

#include "FuzzApplication.h"

#include "objects/RIRMultChoice.h"
#include "objects/RIRMultChoiceControl.h"
#include "platform/Exception.h"
#include "platform/xmldom/XmlDocument.h"
#include "platform/xmldom/XmlNode.h"
#include "platform/xmldom/XmlParser.h"
#include "problem/RIRObjectManager.h"
#include "problem/RIRProblem.h"

using namespace rir;

namespace {

TTDXMultChoice* makeChoice(TTDXProblem& p, const QString& name, int answers, uint8_t flags)
{
    QString xml = QStringLiteral("<multchoice columns=\"%1\"").arg(1 + (flags >> 5));
    if (flags & 1)
        xml += QStringLiteral(" multianswers=\"1\"");
    static const char* const distractors[] = {"none", "letter", "number", "letter"};
    xml += QStringLiteral(" distractor=\"%1\">").arg(QLatin1String(distractors[(flags >> 1) & 3]));
    for (int i = 0; i < answers; ++i)
        xml += QStringLiteral("<answer correct=\"%1\" fixed=\"%2\"><rvxml><document><text>answer %3</text>"
                              "</document></rvxml></answer>")
                   .arg(i % 3 == 0 ? 1 : 0)
                   .arg(i % 4 == 1 ? 1 : 0)
                   .arg(i);
    xml += QStringLiteral("</multchoice>");
    auto* o = new TTDXMultChoice(&p.ObjectManager()->Holder());
    o->SetProblem(&p);
    o->SetName(name);
    xml::XmlParser parser;
    o->ReadXML(*parser.parse(xml.toUtf8())->documentElement());
    return o;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ensureFuzzProblemApplication();
    if (size < 2)
        return 0;
    const uint8_t flags = data[0];
    const int answers = data[1] % 40;
    TTDXProblem p;
    p.ProblemType = (flags & 8) ? rirSocraticEx : rirExercise;
    TTDXMultChoice* o = makeChoice(p, QStringLiteral("mc"), answers, flags);

    const QByteArray bytes(reinterpret_cast<const char*>(data + 2), qsizetype(size - 2));
    std::unique_ptr<xml::XmlDocument> doc;
    try {
        xml::XmlParser parser;
        doc = parser.parse(bytes);
    } catch (const Exception&) {
        return 0;
    }
    if (!doc || !doc->documentElement())
        return 0;
    try {
        o->ReadReviewData(*doc->documentElement());
    } catch (const Exception&) {
        // The reader of the whole review data drops this object's data.
    }

    o->Evaluate();
    QString text;
    o->GetValueText(text);
    for (const char* prop : {"", "response", "output", "correct"})
        o->GetPropertyText(QString::fromLatin1(prop), text);
    o->GetCorrectAnswerXML(text);
    o->GetResponseXML(text);
    o->BuildResponseSummary();

    auto* panel = qobject_cast<TTDXMCControl*>(o->CreateControlFor(nullptr, {}, QString()));
    if (!panel)
        __builtin_trap();
    o->RefreshControl(panel);
    panel->resize(320, panel->height());
    panel->AdjustHeight();
    TTDXControlInfo info(panel, o, nullptr, QString(), 0, 0);
    if (panel->PanelCount() > 0 && (flags & 16))
        panel->GetPanel(int(size % unsigned(panel->PanelCount())))->Button()->click();
    o->CheckAnswer(info);
    o->FinishControl(info);
    o->Finished = true;
    o->Correct = false;
    panel->ShowResponseHint();
    if (TfrmMultChoiceHint* hint = panel->HintWindow())
        hint->UpdateContent();

    // What the choice writes reads back to the same order and pick.
    xml::XmlDocument root(QStringLiteral("review"));
    const std::unique_ptr<TDomElement> written = o->WriteReviewData(*root.documentElement());
    TTDXMultChoice* again = makeChoice(p, QStringLiteral("again"), answers, flags);
    try {
        again->ReadReviewData(*written);
    } catch (const Exception&) {
        __builtin_trap();
    }
    again->EnsureOrder();
    if (!o->Order.empty() && again->Order != o->Order)
        __builtin_trap();
    if (again->Chosen != o->Chosen)
        __builtin_trap();
    for (int i = 0; i < o->AnswerCount(); ++i)
        if (again->GetAnswer(i)->Selected != o->GetAnswer(i)->Selected)
            __builtin_trap();
    return 0;
}
