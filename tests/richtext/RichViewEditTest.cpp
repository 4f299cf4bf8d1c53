#include "RichTextSupport.h"

#include "platform/imaging/Graphic.h"
#include "platform/richview/RVControlItemInfo.h"
#include "platform/ui/ScriptedUiService.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QInputMethodEvent>
#include <QLabel>
#include <QTest>

using namespace rir;
using rttest::ViewFixture;

namespace {

// Builds a document from text: "\n" starts a paragraph, "#" is a control item (a label 16x10),
// "*" switches the following text to the style "Bold" and back.
void build(ViewFixture& f, const QString& doc)
{
    bool bold = false;
    bool newPara = true;
    QString run;
    auto flush = [&] {
        if (run.isEmpty() && !newPara)
            return;
        f.data().addText(run, bold ? 1 : 0, 0, !newPara);
        run.clear();
        newPara = false;
    };
    for (QChar c : doc) {
        if (c == u'\n') {
            flush();
            newPara = true;
        } else if (c == u'*') {
            if (!run.isEmpty())
                flush();
            bold = !bold;
        } else if (c == u'#') {
            if (!run.isEmpty())
                flush();
            auto* l = new QLabel;
            l->setFixedSize(16, 10);
            auto ci = std::make_unique<TRVControlItemInfo>(rvkind::Control, l);
            ci->text = QStringLiteral("ctl");
            ci->continuesLine = !newPara && f.data().itemCount() > 0;
            f.data().appendItem(std::move(ci));
            newPara = false;
        } else {
            run += c;
        }
    }
    if (!run.isEmpty() || newPara)
        flush();
    f.view->format();
    f.edit().setCaretPos(0);
}

// Plays keys: "{Name}" is a key (Left, Right, Up, Down, Home, End, PgUp, PgDown, Backspace,
// Delete, Return, or a letter with a modifier) with "S-" for Shift and "C-" for Ctrl in front;
// other characters are typed.
void play(QWidget* w, const QString& keys)
{
    static const std::map<QString, Qt::Key> names = {
        {"Left", Qt::Key_Left},         {"Right", Qt::Key_Right},   {"Up", Qt::Key_Up},
        {"Down", Qt::Key_Down},         {"Home", Qt::Key_Home},     {"End", Qt::Key_End},
        {"PgUp", Qt::Key_PageUp},       {"PgDown", Qt::Key_PageDown}, {"Backspace", Qt::Key_Backspace},
        {"Delete", Qt::Key_Delete},     {"Return", Qt::Key_Return}};
    for (qsizetype i = 0; i < keys.size(); ++i) {
        if (keys.at(i) != u'{') {
            QTest::keyClicks(w, QString(keys.at(i)));
            continue;
        }
        const qsizetype close = keys.indexOf(u'}', i);
        QString name = keys.mid(i + 1, close - i - 1);
        i = close;
        Qt::KeyboardModifiers mods;
        while (name.size() > 2 && name.at(1) == u'-') {
            mods |= name.at(0) == u'S' ? Qt::ShiftModifier : Qt::ControlModifier;
            name = name.mid(2);
        }
        auto it = names.find(name);
        if (it != names.end())
            QTest::keyClick(w, it->second, mods);
        else
            QTest::keyClick(w, name.at(0).toLatin1(), mods);
    }
}

// The document as units with objects as "#".
QString shown(ViewFixture& f)
{
    QString t = f.edit().unitText();
    t.replace(QChar(0xFFFC), u'#');
    return t;
}

struct KeyCase {
    const char* name;
    const char* start;
    const char* keys;
    const char* text;
    int caret;
};

} // namespace

TEST(RichViewEdit, KeySequences)
{
    const KeyCase cases[] = {
        {"typing into nothing", "", "abc", "abc", 3},
        {"typing at the end", "abc", "{End}d", "abcd", 4},
        {"typing at the start", "abc", "{End}{Home}x", "xabc", 1},
        {"backspace inside", "abc", "{End}{Left}{Backspace}", "ac", 1},
        {"backspace at the start does nothing", "abc", "{Backspace}", "abc", 0},
        {"delete at the start", "abc", "{Delete}", "bc", 0},
        {"delete at the end does nothing", "abc", "{C-End}{Delete}", "abc", 3},
        {"backspace joins paragraphs", "abc\ndef", "{Down}{Home}{Backspace}", "abcdef", 3},
        {"delete joins paragraphs", "abc\ndef", "{End}{Delete}", "abcdef", 3},
        {"enter splits a run", "abcdef", "{Right}{Right}{Return}", "ab\ncdef", 3},
        {"enter at the end", "abc", "{End}{Return}x", "abc\nx", 5},
        {"enter at the start", "abc", "{Return}", "\nabc", 1},
        {"backspace removes an empty paragraph", "abc\n\ndef", "{Down}{Backspace}", "abc\ndef", 3},
        {"deleting a whole line leaves it empty", "abc\ndef\nghi", "{Down}{Home}{S-End}{Delete}", "abc\n\nghi", 4},
        {"shift extends, typing replaces", "hello", "{S-Right}{S-Right}X", "Xllo", 1},
        {"shift end then backspace", "abc def", "{Right}{S-End}{Backspace}", "a", 1},
        {"words by ctrl", "abc def ghi", "{C-Right}{C-Right}{S-C-Left}{Delete}", "abc ghi", 4},
        {"ctrl left from the end", "abc def", "{C-End}{C-Left}x", "abc xdef", 5},
        {"select all and type", "abc\ndef", "{C-a}z", "z", 1},
        {"select all across styles and delete", "ab*cd*\nef", "{C-a}{Delete}", "", 0},
        {"left collapses a selection", "abcd", "{Right}{S-Right}{S-Right}{Left}x", "axbcd", 2},
        {"up from the first line goes to the start", "abc\ndef", "{C-End}{Up}{Up}", "abc\ndef", 0},
        {"down from the last line goes to the end", "abc\ndef", "{Down}{Down}", "abc\ndef", 7},
        {"page down reaches the end", "a\nb\nc", "{PgDown}", "a\nb\nc", 5},
        {"typing merges into one undo step", "abc", "{End}xyz{C-z}", "abc", 3},
        {"redo after undo", "abc", "{End}xyz{C-z}{C-y}", "abcxyz", 6},
        {"enter is undone", "abcdef", "{Right}{Return}{C-z}", "abcdef", 1},
        {"deleting across paragraphs is undone", "abc\ndef", "{C-a}{Delete}{C-z}", "abc\ndef", 7},
        {"undo then new typing drops redo", "ab", "{End}c{C-z}d{C-y}", "abd", 3},
        {"undo twice", "ab", "{End}{Return}{Backspace}{C-z}{C-z}", "ab", 2},
        {"the caret steps over a control", "ab#cd", "{Right}{Right}{Right}x", "ab#xcd", 4},
        {"backspace removes a control whole", "ab#cd", "{Right}{Right}{Right}{Backspace}", "abcd", 2},
        {"delete removes a control whole", "#cd", "{Delete}", "cd", 0},
        {"typing before a control at a line start", "#", "x", "x#", 1},
        {"styled runs keep their places", "ab*cd*ef", "{Right}{Right}{Right}{Backspace}", "abdef", 2},
    };
    for (const KeyCase& c : cases) {
        ViewFixture f(true);
        build(f, QString::fromUtf8(c.start));
        f.view->setFocus();
        play(f.view.get(), QString::fromUtf8(c.keys));
        EXPECT_EQ(shown(f), QString::fromUtf8(c.text)) << c.name;
        EXPECT_EQ(f.edit().caretPos(), c.caret) << c.name;
    }
}

TEST(RichViewEdit, ItemsStayTidyAfterEdits)
{
    // Deleting the text between two runs of one style leaves one run; a new paragraph takes
    // the style of the run it was split from; joining gives the paragraph the first one's style.
    ViewFixture f(true);
    build(f, QStringLiteral("ab*cd*ef\nxy"));
    f.data().item(3)->paraNo = 2;
    f.edit().select(2, 4);
    f.edit().deleteSelection();
    ASSERT_EQ(f.data().itemCount(), 2);
    EXPECT_EQ(f.data().item(0)->text, "abef");
    EXPECT_EQ(f.data().item(0)->styleNo, 0);
    f.edit().setCaretPos(4);
    f.edit().deleteForward();
    ASSERT_EQ(f.data().itemCount(), 1);
    EXPECT_EQ(f.data().item(0)->text, "abefxy");
    EXPECT_EQ(f.data().item(0)->paraNo, 0);

    ViewFixture g(true);
    build(g, QStringLiteral("*bold*"));
    g.edit().setCaretPos(4);
    g.edit().insertParagraph();
    g.edit().insertText(QStringLiteral("x"));
    ASSERT_EQ(g.data().itemCount(), 2);
    EXPECT_EQ(g.data().item(1)->text, "x");
    EXPECT_EQ(g.data().item(1)->styleNo, 1);
    EXPECT_TRUE(g.data().item(1)->startsParagraph());
}

TEST(RichViewEdit, StylesAndUndo)
{
    ViewFixture f(true);
    build(f, QStringLiteral("hello world\nnext"));
    int changes = 0;
    f.edit().OnChange = [&](TRichViewEdit*) { ++changes; };
    f.edit().select(6, 11);
    f.edit().applyTextStyle(1);
    ASSERT_EQ(f.data().itemCount(), 3);
    EXPECT_EQ(f.data().item(0)->text, "hello ");
    EXPECT_EQ(f.data().item(1)->text, "world");
    EXPECT_EQ(f.data().item(1)->styleNo, 1);
    f.edit().select(8, 13);
    f.edit().applyParaStyle(3);
    for (int i = 0; i < f.data().itemCount(); ++i)
        EXPECT_EQ(f.data().item(i)->paraNo, 3) << i;
    EXPECT_EQ(changes, 2);
    f.edit().undo();
    EXPECT_EQ(f.data().item(0)->paraNo, 0);
    f.edit().undo();
    ASSERT_EQ(f.data().itemCount(), 2);
    EXPECT_EQ(f.data().item(0)->text, "hello world");
    EXPECT_EQ(f.data().item(0)->styleNo, 0);
    EXPECT_FALSE(f.edit().canUndo());
    f.edit().redo();
    EXPECT_EQ(f.data().item(1)->styleNo, 1);
    EXPECT_EQ(changes, 5);

    // Without a selection the style is the one typed next.
    f.edit().setCaretPos(f.edit().unitCount());
    f.edit().applyTextStyle(2);
    f.edit().insertText(QStringLiteral("!"));
    EXPECT_EQ(f.data().item(f.data().itemCount() - 1)->text, "!");
    EXPECT_EQ(f.data().item(f.data().itemCount() - 1)->styleNo, 2);
}

TEST(RichViewEdit, ClipboardThroughTheUiService)
{
    ui::ScriptedUiService svc;
    ui::ScopedUiService scope(svc);
    ViewFixture f(true);
    build(f, QStringLiteral("one #two\nthree"));
    f.view->setFocus();
    play(f.view.get(), QStringLiteral("{C-a}{C-c}"));
    EXPECT_EQ(svc.clipboardText(), "one two\r\nthree");
    play(f.view.get(), QStringLiteral("{C-Home}{S-Right}{S-Right}{S-Right}{C-x}"));
    EXPECT_EQ(svc.clipboardText(), "one");
    EXPECT_EQ(shown(f), " #two\nthree");
    svc.setClipboardText(QStringLiteral("A\r\nB\nC"));
    play(f.view.get(), QStringLiteral("{C-v}"));
    EXPECT_EQ(shown(f), "A\nB\nC #two\nthree");
    EXPECT_EQ(f.edit().caretPos(), 5);
    play(f.view.get(), QStringLiteral("{C-z}"));
    EXPECT_EQ(shown(f), " #two\nthree");
}

TEST(RichViewEdit, DeleteProtectedItemsStay)
{
    // Edits that would delete a protected item do nothing; the rest of the text stays editable.
    ViewFixture f(true);
    build(f, QStringLiteral("ab#cd"));
    f.data().item(1)->deleteProtect = true;
    f.view->setFocus();
    play(f.view.get(), QStringLiteral("{Right}{Right}{Right}{Backspace}"));
    EXPECT_EQ(shown(f), "ab#cd");
    EXPECT_EQ(f.edit().caretPos(), 3);
    EXPECT_FALSE(f.edit().hasSelection());
    play(f.view.get(), QStringLiteral("{C-a}{Delete}x{Return}"));
    EXPECT_EQ(shown(f), "ab#cd");
    EXPECT_FALSE(f.edit().canUndo());
    play(f.view.get(), QStringLiteral("{C-End}{Backspace}{Home}{Delete}"));
    EXPECT_EQ(shown(f), "b#c");
}

TEST(RichViewEdit, InputMethodTextIsTyped)
{
    ViewFixture f(true);
    build(f, QStringLiteral("ab"));
    f.edit().setCaretPos(1);
    QInputMethodEvent ev;
    ev.setCommitString(QString::fromUtf16(u"\u00e9\u00e8"));
    QApplication::sendEvent(f.view.get(), &ev);
    EXPECT_EQ(shown(f), QString::fromUtf16(u"a\u00e9\u00e8b"));
    EXPECT_EQ(f.edit().caretPos(), 3);
}

TEST(RichViewEdit, ReadOnlyKeepsTheTextButMovesAndCopies)
{
    ui::ScriptedUiService svc;
    ui::ScopedUiService scope(svc);
    ViewFixture f(true);
    build(f, QStringLiteral("abc"));
    f.edit().setReadOnly(true);
    int changes = 0;
    f.edit().OnChange = [&](TRichViewEdit*) { ++changes; };
    f.view->setFocus();
    play(f.view.get(), QStringLiteral("x{Delete}{Return}{S-End}{C-x}{C-v}{C-c}"));
    EXPECT_EQ(shown(f), "abc");
    EXPECT_EQ(svc.clipboardText(), "abc");
    EXPECT_EQ(changes, 0);
    f.edit().applyTextStyle(1);
    EXPECT_EQ(f.data().item(0)->styleNo, 0);
}

TEST(RichViewEdit, DeletedControlHidesAndComesBackWithUndo)
{
    ViewFixture f(true);
    build(f, QStringLiteral("a#b"));
    QPointer<QWidget> w = static_cast<TRVControlItemInfo*>(f.data().item(1))->control();
    ASSERT_TRUE(w);
    QApplication::processEvents();
    EXPECT_TRUE(w->isVisible());
    f.edit().select(1, 2);
    f.edit().deleteSelection();
    EXPECT_EQ(f.data().itemCount(), 1);
    EXPECT_FALSE(w->isVisible());
    f.edit().undo();
    QApplication::processEvents();
    ASSERT_TRUE(w);
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(shown(f), "a#b");
    f.edit().redo();
    // Once the history forgets it, the control goes with its item.
    f.edit().clearUndo();
    EXPECT_FALSE(w);
}

TEST(RichViewEdit, InsertItemAtTheCaret)
{
    ViewFixture f(true);
    build(f, QStringLiteral("abcd"));
    f.edit().setCaretPos(2);
    auto ci = std::make_unique<TRVControlItemInfo>(rvkind::Control, new QLabel(QStringLiteral("eq")));
    ci->text = QStringLiteral("$EQ");
    f.edit().insertItem(std::move(ci));
    EXPECT_EQ(shown(f), "ab#cd");
    EXPECT_EQ(f.edit().caretPos(), 3);
    ASSERT_EQ(f.data().itemCount(), 3);
    EXPECT_EQ(f.data().item(1)->text, "$EQ");
    EXPECT_TRUE(f.data().item(1)->continuesLine);
    EXPECT_TRUE(f.data().item(2)->continuesLine);
}

TEST(RichViewEdit, MouseSetsTheCaretAndSelects)
{
    ViewFixture f(true);
    build(f, QStringLiteral("abcdef\nsecond line"));
    QWidget* vp = f.view->viewport();
    // The caret rectangle of a position leads the mouse back to that position.
    f.edit().setCaretPos(3);
    const QRect r3 = f.edit().caretRect();
    f.edit().setCaretPos(10);
    const QRect r10 = f.edit().caretRect();
    EXPECT_GT(r10.top(), r3.top());
    QTest::mouseClick(vp, Qt::LeftButton, {}, r3.center());
    EXPECT_EQ(f.edit().caretPos(), 3);
    QTest::mousePress(vp, Qt::LeftButton, {}, r3.center());
    QMouseEvent move(QEvent::MouseMove, QPointF(r10.center()), vp->mapToGlobal(QPointF(r10.center())), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(vp, &move);
    QTest::mouseRelease(vp, Qt::LeftButton, {}, r10.center());
    EXPECT_EQ(f.edit().selStart(), 3);
    EXPECT_EQ(f.edit().selEnd(), 10);
    EXPECT_EQ(f.edit().selectedText(), "def\r\nsec");
    // Shift+click extends, a click past a line's end lands at its end.
    QTest::mouseClick(vp, Qt::LeftButton, {}, QPoint(vp->width() - 2, r3.center().y()));
    EXPECT_EQ(f.edit().caretPos(), 6);
    QTest::mouseClick(vp, Qt::LeftButton, Qt::ShiftModifier, QPoint(1, r10.center().y()));
    EXPECT_EQ(f.edit().selStart(), 6);
    EXPECT_EQ(f.edit().selEnd(), 7);
    QTest::mouseDClick(vp, Qt::LeftButton, {}, r10.center());
    EXPECT_EQ(f.edit().selectedText(), "second");
}

TEST(RichViewEdit, TypingLaysOutOnlyItsParagraph)
{
    // After typing, the layout is the one a full layout gives.
    ViewFixture f(true);
    f.view->resize(200, 300);
    QString doc;
    for (int i = 0; i < 20; ++i)
        doc += QStringLiteral("paragraph %1 with words that wrap over lines\n").arg(i);
    build(f, doc);
    f.edit().setCaretPos(f.edit().itemToPosition(5, 10));
    for (int k = 0; k < 30; ++k)
        f.edit().insertText(QStringLiteral("w "));
    auto lines = [](const RVDocLayout& l) {
        std::vector<std::tuple<int, int, int, int>> out;
        for (const RVLine& line : l.lines)
            out.emplace_back(line.top, line.height, line.boxCount, line.firstItem);
        return out;
    };
    const RVDocLayout& incremental = *f.view->layout();
    RVLayoutEngine engine(*f.view->style());
    auto full = engine.layout(f.data(), f.view->textWidth());
    EXPECT_EQ(lines(incremental), lines(*full));
    EXPECT_EQ(incremental.itemLine, full->itemLine);
    EXPECT_EQ(incremental.height, full->height);
    // The paragraphs below still know where they start.
    auto blocks = [](const RVDocLayout& l) {
        std::vector<std::tuple<int, int, int, int, int>> out;
        for (const RVBlockStart& b : l.blocks)
            out.emplace_back(b.item, b.line, b.box, b.para, b.y);
        return out;
    };
    EXPECT_EQ(blocks(incremental), blocks(*full));
    ASSERT_EQ(incremental.boxes.size(), full->boxes.size());
    for (std::size_t i = 0; i < full->boxes.size(); ++i) {
        EXPECT_EQ(incremental.boxes[i].x, full->boxes[i].x);
        EXPECT_EQ(incremental.boxes[i].from, full->boxes[i].from);
        EXPECT_EQ(incremental.boxes[i].length, full->boxes[i].length);
    }
}

TEST(RichViewEdit, EditingStatePicture)
{
    ViewFixture f(true);
    build(f, QStringLiteral("Type *here* and #there\nsecond paragraph"));
    f.view->setFocus();
    f.edit().select(5, 9);
    QApplication::processEvents();
    const QImage img = f.view->grab().toImage();
    const QString out = QDir::temp().filePath(QStringLiteral("rir-rtedit.png"));
    img.save(out);
    // The selection is painted in the highlight colour over the text.
    const QRect r = f.edit().caretRect();
    int highlighted = 0;
    for (int x = 0; x < r.left(); ++x) {
        const QColor c = img.pixelColor(x, r.center().y());
        if (c.blue() > 150 && c.red() < 200)
            ++highlighted;
    }
    EXPECT_GT(highlighted, 5);
}

TEST(RichViewEdit, TypedDocumentWritesAndReadsBack)
{
    // Symbols are written as "tdxsym" elements and controls keep their text in their data.
    auto handlers = [](TRichViewXML& x) {
        x.OnUnknownItem = [](TRichViewXML*, TCustomRVData*, int, TCustomRVItemInfo* item, TXMLTag* node) {
            node->Name = QStringLiteral("tdxsym");
            node->Text = item->text;
        };
        x.OnUnknownTag = [](TRichViewXML*, TXMLTag* node, TCustomRVData*, int, QString& text,
                            std::unique_ptr<TCustomRVItemInfo>& item) {
            if (node->Name.compare(QStringLiteral("tdxsym"), Qt::CaseInsensitive) != 0)
                return;
            item = std::make_unique<TRVRectItemInfo>(rvkind::Symbol);
            text = node->Text;
        };
        x.OnSaveControl = [](TRichViewXML*, const QString&, QWidget* w) { return static_cast<QLabel*>(w)->text(); };
        x.OnLoadControl = [](TRichViewXML*, QString&, const QString& s) -> QWidget* { return new QLabel(s); };
    };
    ViewFixture f(true);
    TRichViewEdit& e = f.edit();
    f.view->setFocus();
    play(f.view.get(), QStringLiteral("Find "));
    e.applyTextStyle(1);
    play(f.view.get(), QStringLiteral("x"));
    e.applyTextStyle(0);
    play(f.view.get(), QStringLiteral(" when {Return}"));
    auto sym = std::make_unique<TRVRectItemInfo>(rvkind::Symbol);
    sym->text = QStringLiteral("x<2");
    e.insertItem(std::move(sym));
    play(f.view.get(), QStringLiteral(" holds: "));
    auto ci = std::make_unique<TRVControlItemInfo>(rvkind::ProblemControl, new QLabel(QStringLiteral("answer box")));
    ci->text = QStringLiteral("$EQ");
    e.insertItem(std::move(ci));
    play(f.view.get(), QStringLiteral("{Return}end{S-Home}"));
    e.applyParaStyle(2);
    play(f.view.get(), QStringLiteral("{End}{Backspace}{Backspace}{Backspace}done"));
    EXPECT_EQ(shown(f), "Find x when \n# holds: #\ndone");

    const QByteArray saved = f.save(handlers);
    ViewFixture g;
    g.load(QString::fromUtf8(saved), handlers);
    ASSERT_EQ(g.data().itemCount(), f.data().itemCount()) << saved.constData();
    rttest::expectSameItems(f.data(), g.data());
    EXPECT_EQ(g.item(1).styleNo, 1);
    EXPECT_EQ(g.item(g.data().itemCount() - 1).paraNo, 2);
    auto* loaded = dynamic_cast<TRVControlItemInfo*>(&g.item(5));
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(static_cast<QLabel*>(loaded->control())->text(), "answer box");
    EXPECT_EQ(g.save(handlers), saved);
}

TEST(RichViewEdit, CopyTakesTheKindsTheSettingsName)
{
    ui::ScriptedUiService svc;
    ui::ScopedUiService scope(svc);
    QImage red(8, 6, QImage::Format_RGB32);
    red.fill(Qt::red);
    struct Row {
        bool text, unicodeText, image;
        const char* copiedText;  // after copying "one"
        bool copiedPicture;      // after copying the picture alone
    } rows[] = {
        {true, true, true, "one", true},
        {false, true, false, "one", false},
        {true, false, false, "one", false},
        {false, false, true, "none", true},
        {false, false, false, "none", false},
    };
    for (const Row& r : rows) {
        ViewFixture f(true);
        f.data().addText(QStringLiteral("one "), 0);
        f.data().appendItem(std::make_unique<TRVGraphicItemInfo>(rvkind::Picture, Graphic::fromImage(red)))->continuesLine =
            true;
        f.view->format();
        RVViewSettings& s = f.view->settings();
        s.autoCopyText = r.text;
        s.autoCopyUnicodeText = r.unicodeText;
        s.autoCopyImage = r.image;
        // Rich text has no clipboard form, nor the own format without its handler: they change nothing.
        s.autoCopyRtf = s.autoCopyRvf = true;
        svc.setClipboardText(QStringLiteral("none"));
        svc.setClipboardImage(QImage());
        f.edit().select(0, 3);
        f.edit().copy();
        EXPECT_EQ(svc.clipboardText(), QString::fromLatin1(r.copiedText)) << r.text << r.unicodeText << r.image;
        f.edit().select(4, 5);
        f.edit().copy();
        EXPECT_EQ(!svc.clipboardImage().isNull(), r.copiedPicture) << r.text << r.unicodeText << r.image;
        if (r.copiedPicture) {
            EXPECT_EQ(svc.clipboardImage().size(), QSize(8, 6));
            EXPECT_EQ(svc.clipboardImage().pixelColor(3, 3), QColor(Qt::red));
        }
        // The picture alone has no text: whatever the clipboard held stays.
        EXPECT_EQ(svc.clipboardText(), QString::fromLatin1(r.copiedText));
    }
}

TEST(RichViewEdit, RightClickAndLinkClickFollowTheSettings)
{
    for (bool on : {false, true}) {
        SCOPED_TRACE(on ? "options on" : "options off");
        ViewFixture f(true);
        f.data().addText(QStringLiteral("go to "), 0);
        f.data().addText(QStringLiteral("the link"), 2, 0, true);
        f.view->format();
        f.view->settings().rightClickDeselect = on;
        f.view->settings().singleClick = on;
        int jumped = -1;
        f.view->OnJump = [&](TCustomRVData*, int item) { jumped = item; };
        QWidget* vp = f.view->viewport();
        // A right click drops the selection only when the view says so; the caret stays.
        f.edit().select(0, 5);
        f.edit().setCaretPos(8);
        const QPoint inLink = f.edit().caretRect().center();
        f.edit().select(0, 5);
        QTest::mouseClick(vp, Qt::RightButton, {}, QPoint(2, inLink.y()));
        EXPECT_EQ(f.edit().hasSelection(), !on);
        EXPECT_EQ(f.edit().caretPos(), 5);
        // A click on the link jumps with one-click hypertext; otherwise it places the caret.
        QTest::mouseMove(vp, inLink);
        QTest::mouseClick(vp, Qt::LeftButton, {}, inLink);
        EXPECT_EQ(jumped, on ? 1 : -1);
        EXPECT_EQ(f.edit().caretPos(), on ? 5 : 8);
        // Plain text takes the caret either way.
        jumped = -1;
        f.edit().setCaretPos(0);
        f.edit().setCaretPos(3);
        const QPoint inText = f.edit().caretRect().center();
        f.edit().setCaretPos(0);
        QTest::mouseClick(vp, Qt::LeftButton, {}, inText);
        EXPECT_EQ(jumped, -1);
        EXPECT_EQ(f.edit().caretPos(), 3);
    }
}
