// Fuzz target of the review data of fill-ins and essays: the first byte picks the kind, the
// rest is read as the object's "data" element. The object takes it (or refuses it with an
// error), sets up its control from it, is checked and writes its data again, which must read
// back. Nothing may crash, and a fill-in never shows or grades a choice it does not have.
#include <cstdint>

#include "FuzzApplication.h"

#include "objects/RIREssay.h"
#include "objects/RIRFillIn.h"
#include "platform/Exception.h"
#include "platform/richview/RVControlItemInfo.h"
#include "platform/xmldom/XmlDocument.h"
#include "platform/xmldom/XmlNode.h"
#include "platform/xmldom/XmlParser.h"
#include "problem/RIRObjectManager.h"
#include "problem/RIRProblem.h"

#include <cstdlib>
#include <type_traits>

using namespace rir;

namespace {

const char* const Problem = R"(<rir><objects>
<fillin name="f" shuffle="1" correct="1"><choice value="a"/><choice value="b&lt;c"/><choice value="~x"/></fillin>
<essay name="e"><sampleanswermsg><display step="s"/></sampleanswermsg></essay>
<var name="x" type="int"><constraint><limits><limit type="ge">3</limit><limit type="le">3</limit></limits></constraint></var>
</objects><windows><window name="w"><step name="s"><rvxml><document><text>x</text></document></rvxml></step></window></windows></rir>)";

template <class T> void exercise(TTDXProblem& p, const xml::XmlNode& data, const char* name)
{
    auto* object = dynamic_cast<T*>(p.FindObject(QString::fromLatin1(name)));
    if (!object)
        std::abort();
    try {
        object->ReadReviewData(data);
    } catch (const Exception&) {
        return; // the reader drops the object's data
    }
    object->Evaluate();
    QWidget* control = object->CreateControlFor(nullptr, {}, QString());
    TRVControlItemInfo item(rvkind::ProblemControl);
    item.setControl(control, false);
    object->PlaceControl(nullptr, item);
    TTDXControlInfo info(control, object, p.CurrentStep(), QString(), 0, 0);
    object->CheckAnswer(info);
    if constexpr (std::is_same_v<T, TTDXFillIn>) {
        if (object->Chosen < -1 || object->Chosen >= object->ChoiceCount())
            std::abort();
        auto* box = qobject_cast<TTDXFillInControl*>(control);
        if (box->SelectedIndex() >= box->Items.size())
            std::abort();
    }
    xml::XmlDocument doc(QStringLiteral("review"));
    std::unique_ptr<TDomElement> written;
    try {
        written = object->WriteReviewData(*doc.documentElement());
    } catch (const Exception&) {
        return;
    }
    T again(nullptr);
    again.SetProblem(&p);
    if constexpr (std::is_same_v<T, TTDXFillIn>)
        for (int i = 0; i < object->ChoiceCount(); ++i)
            again.AddChoice(object->Choice(i)->Value);
    try {
        again.ReadReviewData(*written);
    } catch (const Exception&) {
        std::abort(); // what was written must read back
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ui::ScriptedUiService& boxes = ensureFuzzProblemApplication();
    boxes.clearRecords();
    if (size == 0)
        return 0;
    std::unique_ptr<xml::XmlDocument> doc;
    try {
        xml::XmlParser parser;
        doc = parser.parse(QByteArray(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1)));
    } catch (const Exception&) {
        return 0;
    }
    if (!doc || !doc->documentElement())
        return 0;
    TTDXProblem p;
    p.LoadFromBytes(QByteArray(Problem));
    p.Display(nullptr);
    if (data[0] & 1)
        exercise<TTDXEssay>(p, *doc->documentElement(), "e");
    else
        exercise<TTDXFillIn>(p, *doc->documentElement(), "f");
    return 0;
}
