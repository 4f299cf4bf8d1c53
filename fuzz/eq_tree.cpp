// Builds an equation tree from arbitrary bytes, as typing and the linear text reader would,
// then measures, lays out, draws, hit-tests, clones and writes it. The first byte chooses
// document settings and the number flags; then printable bytes are typed characters and
// control bytes open and close structures. Also runs the number test on the text.
#include "equation/KvEqDivide.h"
#include "equation/KvEqDocument.h"
#include "equation/KvEqMnum.h"
#include "equation/KvEqOp.h"
#include "equation/KvEqSqrt.h"
#include "equation/KvEqSubScript.h"
#include "equation/KvEqSupSub.h"
#include "equation/KvEqSymbolW.h"
#include "equation/KvEqTextParser.h"
#include "platform/Exception.h"
#include "platform/canvas/RecordingCanvas.h"
#include "platform/fonts/FakeFontEngine.h"

#include <cstddef>
#include <cstdint>
#include <vector>

using namespace rir;

namespace {

struct Frame {
    TKvEqComposite* node;
    int row;
};

void exercise(const uint8_t* data, size_t size)
{
    if (size == 0)
        return;
    const uint8_t settings = data[0];
    TKvEqDocument doc;
    doc.Editable = settings & 1;
    doc.SetInterpretFunctions(settings & 2);
    doc.SetUseSymbolFont(settings & 4);
    doc.AllowNegParens = settings & 8;
    doc.AllowDollarNumbers = settings & 16;
    doc.SIComma = settings & 32;
    doc.SICommaDecimal = settings & 64;
    doc.Authoring = settings & 128;
    doc.SetColorCoding(settings & 1);
    doc.OnVarExists = [](TKvEqDocument*, const QString& buf, int start, int& n) {
        n = (start % 3);
        return start % 2 == 0;
    };

    std::vector<Frame> stack;
    QString typed;
    auto current = [&]() -> TKvEqRow* {
        return stack.empty() ? static_cast<TKvEqRow*>(&doc) : stack.back().node->GetRow(stack.back().row);
    };
    auto open = [&](std::unique_ptr<TKvEqComposite> node) {
        stack.push_back({current()->Add(std::move(node)), 0});
    };
    for (size_t i = 1; i < size; ++i) {
        const uint8_t b = data[i];
        switch (b) {
        case 0x01: open(std::make_unique<TKvEqDivide>(i % 2 ? TKvEqDivide::kDiv : TKvEqDivide::kDivSmall)); break;
        case 0x02:
            if (!stack.empty() && stack.back().row + 1 < stack.back().node->GetCount())
                ++stack.back().row;
            break;
        case 0x03:
            if (!stack.empty())
                stack.pop_back();
            break;
        case 0x04: open(std::make_unique<TKvEqSuperScript>()); break;
        case 0x05: open(std::make_unique<TKvEqSubScript>()); break;
        case 0x06: open(std::make_unique<TKvEqSqrt>(bool(i % 2))); break;
        case 0x0E: open(std::make_unique<TKvEqMnum>()); break;
        case 0x0F: open(std::make_unique<TKvEqSupSub>()); break;
        case 0x07:
            if (i + 1 < size)
                current()->Add(std::make_unique<TKvEqSymbolW>(data[++i] % kSymbolCount));
            break;
        case 0x08:
            if (i + 1 < size)
                current()->Add(std::make_unique<TKvEqOp>(data[++i] % 22));
            break;
        case 0x0B: current()->Add(std::make_unique<TKvEqRow>()); break;
        default: {
            const QChar c = QChar(b == 0x80 ? char16_t(0x20AC) : char16_t(b));
            typed += c;
            if (TKvEqNodePtr n = doc.CreateNodeForChar(c))
                current()->Add(std::move(n));
        }
        }
    }

    double value = 0;
    TextToNumber(typed, value, TKvEqCurrency(settings % 4), settings & 127);

    try {
        doc.EnsureLayout();
        RecordingCanvas canvas;
        doc.Draw(canvas);
        for (int y = -2; y < doc.GetHeight() + 2; y += 7)
            for (int x = -2; x < doc.GetWidth() + 2; x += 11)
                doc.HitTest(x, y);
        doc.GetCaretLength();
        doc.IsMatched();
        doc.IsComplete();
        QStringList lines;
        doc.WriteMarkup(lines, 0);
        const QString text = doc.WriteText();
        std::unique_ptr<TKvEqNode> copy(doc.Clone());
        // A copy takes only the display settings; the number forms it writes depend on the
        // number settings and on which names are variables, so give it the same ones before
        // comparing texts.
        auto* copyDoc = static_cast<TKvEqDocument*>(copy.get());
        copyDoc->AllowNegParens = doc.AllowNegParens;
        copyDoc->AllowDollarNumbers = doc.AllowDollarNumbers;
        copyDoc->SIComma = doc.SIComma;
        copyDoc->SICommaDecimal = doc.SICommaDecimal;
        copyDoc->Authoring = doc.Authoring;
        copyDoc->SetInterpretFunctions(doc.InterpretFunctions());
        copyDoc->OnVarExists = doc.OnVarExists;
        copy->EnsureLayout();
        if (copy->WriteText() != text)
            __builtin_trap();
    } catch (const Exception&) {
        // Too deep a nesting is refused with an error.
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static FakeFontEngine engine;
    static bool installed = (FontEngine::install(&engine), true);
    (void)installed;
    exercise(data, size);
    return 0;
}
