// Fuzz target of the answer field's outside input: the first byte picks the answer rule and the
// field's flags, the rest is the student's answer as review data ("value"). The field reads it,
// shows it again in its editor and in a response label, grades it, answers its properties and
// writes its review data back. Nothing may crash, a response is never expanded for references
// (the problem aborts when one reaches it), and what is written must read back the same.
#include <cstdint>

#include "FuzzApplication.h"

#include "objects/RIRInputField.h"
#include "platform/xmldom/XmlDocument.h"
#include "platform/xmldom/XmlNode.h"
#include "problem/RIRObjectManager.h"
#include "problem/RIRProblem.h"

#include <cstdio>
#include <cstdlib>

using namespace rir;

namespace {

// The field's own operations show no popup; boxes are answered by the script.
struct Environment {
    ui::ScriptedUiService& boxes = ensureFuzzProblemApplication();
};

const char* const Problem = R"(<rir><objects>
<var name="secret" type="int"><constraint><limits><limit type="ge">777</limit><limit type="le">777</limit></limits></constraint></var>
</objects><windows><window name="w"><step name="s"><rvxml><document><text>x</text></document></rvxml></step></window></windows></rir>)";

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Environment env;
    env.boxes.clearRecords();
    if (size == 0)
        return 0;
    TTDXProblem p;
    p.LoadFromBytes(QByteArray(Problem));
    p.Display(nullptr);
    p.ReviewMode = true; // the stored answer is what gets graded
    const uint8_t flags = data[0];
    const QString response = QString::fromUtf8(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));

    auto* field = new TTDXInputField(&p.ObjectManager()->Holder());
    field->SetProblem(&p);
    field->SetName(QStringLiteral("f"));
    field->Rule = flags % 11;
    field->AllSolutions = flags & 0x10;
    field->OrderedPairs = flags & 0x20;
    field->CommaNumber = (flags >> 6) % 3;
    field->AddSolution(QStringLiteral("~secret"));
    if (flags & 0x80)
        field->AddSolution(QStringLiteral("'seven'"));

    // The review data as the reader sees them.
    xml::XmlDocument doc(QStringLiteral("data"));
    doc.documentElement()->setAttribute(QStringLiteral("value"), response);
    field->ReadReviewData(*doc.documentElement());

    QWidget* editor = field->CreateControlFor(nullptr, {}, QString());
    QWidget* label = field->CreateControlFor(nullptr, {}, QStringLiteral("response"));
    int shift = 0;
    field->InitControl(nullptr, editor, shift);
    field->InitControl(nullptr, label, shift);
    TTDXControlInfo info(editor, field, p.CurrentStep(), QString(), 0, 0);
    const TTDXCheckStatus status = field->CheckAnswer(info);
    if (status < csCorrect || status > csWrongWithMessage)
        std::abort();
    // The answer's value never is the problem's hidden value unless it was typed as a number.
    bool digits = false;
    for (QChar c : response)
        digits = digits || c.isDigit();
    for (const char* property : {"", "response", "input", "correct", "output"}) {
        try {
            Value v;
            field->GetPropertyValue(QString::fromLatin1(property), v);
            if (property[0] != 'o' && v.toText() == u"777" && !digits)
                std::abort();
        } catch (const std::exception&) {
            // Fuzzed input refused with the system's own error: an expected outcome.
        }
    }
    std::unique_ptr<TDomElement> written = field->WriteReviewData(*doc.documentElement());
    TTDXInputField again(nullptr);
    again.ReadReviewData(*written);
    if (again.Response != field->Response)
        std::abort();
    return 0;
}
