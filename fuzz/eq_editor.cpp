// Drives the equation editor with arbitrary key and command sequences, as a student (or a
// script) at the keyboard and the palette would. The first byte chooses document settings;
// then bytes below 0x20 are keys, shortcuts and insert commands and the others are typed
// characters. After every step the caret must stand in a row of the document; at the end the
// text the editor gives must read back.
#include "equation/KvEqEditor.h"
#include "equation/KvEqParser.h"
#include "equation/KvEqUtils.h"
#include "platform/Exception.h"
#include "platform/fonts/FakeFontEngine.h"

#include <QApplication>
#include <QKeyEvent>
#include <cstddef>
#include <cstdint>

using namespace rir;

namespace {

void key(TKvEqEditor& editor, int k, Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    QKeyEvent e(QEvent::KeyPress, k, mods);
    QApplication::sendEvent(&editor, &e);
}

bool caretInDocument(TKvEqEditor& editor)
{
    TKvEqNode* n = editor.CaretRow();
    while (n && n->Parent())
        n = n->Parent();
    return n == editor.EqDocument();
}

void step(TKvEqEditor& editor, uint8_t b)
{
    switch (b) {
    case 0x00: key(editor, Qt::Key_Left); break;
    case 0x01: key(editor, Qt::Key_Right); break;
    case 0x02: key(editor, Qt::Key_Up); break;
    case 0x03: key(editor, Qt::Key_Down); break;
    case 0x04: key(editor, Qt::Key_Home); break;
    case 0x05: key(editor, Qt::Key_End); break;
    case 0x06: key(editor, Qt::Key_Tab); break;
    case 0x07: key(editor, Qt::Key_Backtab, Qt::ShiftModifier); break;
    case 0x08: key(editor, Qt::Key_Backspace); break;
    case 0x09: key(editor, Qt::Key_Delete); break;
    case 0x0A: key(editor, Qt::Key_Left, Qt::ShiftModifier); break;
    case 0x0B: key(editor, Qt::Key_Right, Qt::ShiftModifier); break;
    case 0x0C: key(editor, Qt::Key_Home, Qt::ShiftModifier); break;
    case 0x0D: key(editor, Qt::Key_End, Qt::ShiftModifier); break;
    case 0x0E: key(editor, Qt::Key_Up, Qt::ShiftModifier); break;
    case 0x0F: key(editor, Qt::Key_Down, Qt::ShiftModifier); break;
    case 0x10: editor.InsertFraction(); break;
    case 0x11: editor.InsertSqrt(); break;
    case 0x12: editor.InsertRoot(); break;
    case 0x13: editor.InsertMixedNumber(); break;
    case 0x14: editor.InsertOrderedPair(); break;
    case 0x15: editor.InsertAbs(); break;
    case 0x16: editor.InsertSubscriptPair(); break;
    case 0x17: editor.InsertSupSub(); break;
    case 0x18: editor.InsertOverbar(); break;
    case 0x19: editor.InsertIntegral(); break;
    case 0x1A: editor.InsertSum(); break;
    case 0x1B: editor.InsertOperator(opPlusMinus); break;
    case 0x1C: editor.Undo(); break;
    case 0x1D: key(editor, Qt::Key_P, Qt::ControlModifier); break;
    case 0x1E: key(editor, Qt::Key_4, Qt::ControlModifier); break;
    case 0x1F: editor.InsertHat(); break;
    default: editor.TypeChar(QChar(b == 0x80 ? char16_t(0x20AC) : char16_t(b))); break;
    }
}

void exercise(const uint8_t* data, size_t size)
{
    if (size == 0)
        return;
    const uint8_t settings = data[0];
    TKvEqEditor editor;
    TKvEqDocument* doc = editor.EqDocument();
    doc->AllowNegParens = settings & 1;
    doc->AllowDollarNumbers = settings & 2;
    doc->SIComma = settings & 4;
    doc->SICommaDecimal = settings & 8;
    doc->Authoring = settings & 16;
    doc->SetInterpretFunctions(settings & 32);
    doc->CurrencyType = TKvEqCurrency((settings >> 6) & 3);
    for (size_t i = 1; i < size; ++i) {
        step(editor, data[i]);
        if (!caretInDocument(editor))
            __builtin_trap();
        editor.CaretRow()->GetCaretRect(editor.CaretIndex());
    }
    const QString text = editor.Text();
    TKvEqEditor again;
    TKvEqDocument* other = again.EqDocument();
    other->CopySettingsFrom(*editor.EqDocument());
    try {
        again.SetText(text);
    } catch (const EKvEqParseError&) {
        __builtin_trap(); // the editor wrote a text that does not read back
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static FakeFontEngine engine;
    static bool installed = (FontEngine::install(&engine), true);
    (void)installed;
    if (!qApp) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        static int argc = 1;
        static char name[] = "fuzz_eq_editor";
        static char* argv[] = {name, nullptr};
        // Never destroyed: tearing the application down among the exit handlers crashes.
        static QApplication* app = new QApplication(argc, argv);
        (void)app;
    }
    exercise(data, size);
    return 0;
}
