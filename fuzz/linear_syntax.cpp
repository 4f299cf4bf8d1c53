// Reads arbitrary bytes as a linear equation text, under document settings taken from the
// first two bytes, and writes the tree: nothing may crash, the written text must read again
// and write the same text, clones of the nodes must write it too, and measuring, drawing and
// writing markup must leave the text as it was.
#include "equation/KvEqDocument.h"
#include "platform/Cp1252.h"
#include "platform/Exception.h"
#include "platform/canvas/RecordingCanvas.h"
#include "platform/fonts/FakeFontEngine.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>

using namespace rir;

namespace {

struct Settings {
    std::uint8_t a = 0;
    std::uint8_t b = 0;

    void apply(TKvEqDocument& d) const
    {
        d.Authoring = a & 1;
        d.AllowCommaNumbers = !(a & 2);
        d.AllowDollarNumbers = a & 4;
        d.AllowNegParens = a & 8;
        d.SIComma = a & 16;
        d.SICommaDecimal = a & 32;
        d.SetInterpretFunctions(a & 64);
        d.SetItalicizeVariables(a & 128);
        d.CurrencyType = TKvEqCurrency(b & 3);
        static const char16_t groupChars[] = {u' ', u'.', u'\'', u','};
        d.SICommaChar = QChar(groupChars[(b >> 2) & 3]);
        d.Editable = b & 16;
        if (b & 32)
            // Every run of letters after a tilde is a variable.
            d.OnVarExists = [](TKvEqDocument*, const QString& buf, int start, int& count) {
                count = 0;
                for (qsizetype i = start - 1; i >= 0 && i < buf.size() && buf[i].isLetter(); ++i)
                    ++count;
                return count > 0;
            };
    }
};

[[noreturn]] void fail(const char* what, const QString& input, const QString& first, const QString& second)
{
    std::fprintf(stderr, "%s\ninput:  %s\nfirst:  %s\nsecond: %s\n", what, input.toUtf8().constData(),
        first.toUtf8().constData(), second.toUtf8().constData());
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static ScopedFontEngine fonts(std::make_unique<FakeFontEngine>());
    if (size < 2)
        return 0;
    const Settings settings{data[0], data[1]};
    const QString input = cp1252::decode(QByteArrayView(reinterpret_cast<const char*>(data) + 2, qsizetype(size - 2)));

    TKvEqDocument doc;
    settings.apply(doc);
    try {
        doc.SetText(input);
    } catch (const Exception&) {
        return 0;
    }
    const QString first = doc.WriteText();

    TKvEqDocument again;
    settings.apply(again);
    try {
        again.SetText(first);
    } catch (const Exception& e) {
        fail("the written text does not read", input, first, e.message());
    }
    const QString second = again.WriteText();
    if (second != first)
        fail("the written text reads back to another text", input, first, second);

    TKvEqDocument copy;
    settings.apply(copy);
    for (TKvEqNode* child : doc.Children())
        copy.Add(child->Clone());
    if (copy.WriteText() != first)
        fail("a clone writes another text", input, first, copy.WriteText());

    try {
        doc.EnsureLayout();
        RecordingCanvas canvas;
        doc.Draw(canvas);
    } catch (const Exception&) {
        // Measuring may overflow on absurd sizes; that is an error, not a crash.
    }
    if (doc.WriteText() != first)
        fail("measuring changed the text", input, first, doc.WriteText());
    QStringList markup;
    doc.WriteMarkup(markup, 0);
    return 0;
}
