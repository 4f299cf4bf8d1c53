// Fuzz target of the rich-text editor: the bytes are a script of edits (typing, pasted text
// from the clipboard, pasted copied items, tabs, new paragraphs, deleting, caret moves and
// selections by keys and by position, styles, controls, undo and redo) on a small document of
// styled runs, a control and a table. After every edit the caret stays inside the document and the first item starts it;
// at the end, undoing everything gives the starting text back and redoing it the text with
// every step done.
// Nothing may crash.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "FuzzApplication.h"
#include "platform/richview/RVControlItemInfo.h"
#include "platform/richview/RVTableItemInfo.h"
#include "platform/richview/RichViewEdit.h"
#include "platform/ui/ScriptedUiService.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>

using namespace rir;

namespace {

ui::ScriptedUiService& service()
{
    static ui::ScriptedUiService s;
    return s;
}

void setUp()
{
    ensureFuzzApplication();
    ui::UiService::setCurrent(&service());
}

TRVStyle& sheet()
{
    static TRVStyle s = [] {
        TRVStyle st;
        RVTextStyle bold = st.textStyles.at(0);
        bold.bold = true;
        bold.size = 14;
        st.textStyles.push_back(bold);
        RVParaStyle centred = st.paraStyles.at(0);
        centred.alignment = RVAlignment::Center;
        st.paraStyles.push_back(centred);
        RVParaStyle justified = st.paraStyles.at(0);
        justified.alignment = RVAlignment::Justify;
        st.paraStyles.push_back(justified);
        return st;
    }();
    return s;
}

void check(bool ok, const char* what)
{
    if (!ok) {
        std::fprintf(stderr, "broken: %s\n", what);
        std::abort();
    }
}

void key(TRichViewEdit& e, int k, Qt::KeyboardModifiers mods, const QString& text = {})
{
    QKeyEvent ev(QEvent::KeyPress, k, mods, text);
    QApplication::sendEvent(&e, &ev);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    setUp();
    TRichViewEdit e;
    e.setStyle(&sheet());
    e.resize(160 + (size > 0 ? data[0] % 200 : 0), 120);
    TCustomRVData& d = e.RVData();
    d.addText(QStringLiteral("First line of words "), 0);
    d.addText(QStringLiteral("bold"), 1, 0, true);
    auto ci = std::make_unique<TRVControlItemInfo>(rvkind::Control, new QLabel(QStringLiteral("c")));
    ci->continuesLine = true;
    d.appendItem(std::move(ci));
    d.addText(QStringLiteral("second"), 0, 1);
    auto table = std::make_unique<TRVTableItemInfo>(1, 2);
    table->cell(0, 0)->addText(QStringLiteral("cell"), 0);
    d.appendItem(std::move(table));
    d.addText(QString(), 0, 2);
    e.format();
    const QString start = e.unitText();

    static const int keys[] = {Qt::Key_Left, Qt::Key_Right, Qt::Key_Up,   Qt::Key_Down,      Qt::Key_Home,
                               Qt::Key_End,  Qt::Key_PageUp, Qt::Key_PageDown, Qt::Key_Backspace, Qt::Key_Delete,
                               Qt::Key_Return};
    static const char16_t chars[] = u"ab \u00e9\U0001F600-.";
    std::size_t i = 1;
    auto next = [&]() -> int { return i < size ? data[i++] : 0; };
    int steps = 0;
    while (i < size && steps < 400) {
        ++steps;
        const int op = next();
        const int arg = next();
        const int units = e.unitCount();
        switch (op % 16) {
        case 0: e.insertText(QString(QChar(chars[arg % 7]))); break;
        case 1: {
            QString t;
            for (int k = 0; k < arg % 9; ++k)
                t += k % 3 == 2 ? QStringLiteral("\r\n") : QString(QChar(u'a' + k));
            service().setClipboardText(t);
            e.paste();
            break;
        }
        case 2: e.setCaretPos(arg % (units + 1), op & 16); break;
        case 3: e.select(arg % (units + 1), next() % (units + 1)); break;
        case 4: key(e, keys[arg % 11], Qt::KeyboardModifiers((op & 16 ? int(Qt::ShiftModifier) : 0) | (op & 32 ? int(Qt::ControlModifier) : 0))); break;
        case 5: e.applyTextStyle(arg % 3); break;
        case 6: e.applyParaStyle(arg % 4); break;
        case 7: e.undo(); break;
        case 8: e.redo(); break;
        case 9: e.insertParagraph(); break;
        case 10: {
            auto c = std::make_unique<TRVControlItemInfo>(rvkind::Control, new QLabel(QStringLiteral("x")));
            e.insertItem(std::move(c));
            break;
        }
        case 11: e.cut(); break;
        case 12: e.deleteBackward(); break;
        case 13: key(e, Qt::Key_Tab, Qt::NoModifier); break;
        case 14: {
            // Copied items pasted: runs on the same line or new ones, controls, tabs, rules
            // and tables.
            std::vector<std::unique_ptr<TCustomRVItemInfo>> items;
            for (int k = 0; k < arg % 6; ++k) {
                const int b = next();
                std::unique_ptr<TCustomRVItemInfo> it;
                switch (b % 5) {
                case 0: it = std::make_unique<TRVControlItemInfo>(rvkind::Control, new QLabel(QStringLiteral("p"))); break;
                case 1: it = std::make_unique<TRVTabItemInfo>(); break;
                case 2: it = std::make_unique<TRVBreakItemInfo>(); break;
                case 3: it = std::make_unique<TRVTableItemInfo>(1, 1); break;
                default:
                    it = std::make_unique<TCustomRVItemInfo>(b % 3);
                    it->text = QString(k, QChar(u'p'));
                    break;
                }
                it->continuesLine = b & 8;
                it->lineBreakInPara = b & 16;
                it->paraNo = (b >> 5) % 4;
                items.push_back(std::move(it));
            }
            e.insertItems(std::move(items));
            break;
        }
        default: e.deleteForward(); break;
        }
        check(e.caretPos() >= 0 && e.caretPos() <= e.unitCount(), "caret");
        check(e.anchorPos() >= 0 && e.anchorPos() <= e.unitCount(), "anchor");
        check(d.itemCount() == 0 || !d.item(0)->continuesLine, "first item");
        e.caretRect();
    }
    while (e.canRedo())
        e.redo();
    const QString end = e.unitText();
    while (e.canUndo())
        e.undo();
    check(e.unitText() == start, "undo all");
    while (e.canRedo())
        e.redo();
    check(e.unitText() == end, "redo all");
    return 0;
}
