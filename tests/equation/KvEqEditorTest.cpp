#include "EqTestSupport.h"

#include "equation/KvEqEditor.h"
#include "equation/KvEqParser.h"
#include "equation/KvEqSymbolTable.h"

#include <QApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QLineEdit>
#include <QShortcut>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>
#include <functional>
#include <map>

using namespace eqtest;

namespace {

// An editor shown offscreen with the focus, on the fake font engine.
struct EditorFixture {
    FakeFonts fonts;
    TKvEqEditor editor;
    int changes = 0;
    int undoChanges = 0;

    explicit EditorFixture(const QString& text = QString())
    {
        editor.OnChanged = [this](TKvEqEditor*) { ++changes; };
        editor.OnUndoChanged = [this](TKvEqEditor*) { ++undoChanges; };
        editor.show();
        editor.activateWindow();
        editor.setFocus();
        QApplication::processEvents();
        if (!text.isEmpty())
            editor.SetText(text);
    }

    // Plays a script: plain characters are typed; {...} names a key or a command.
    void Play(const QString& script)
    {
        for (qsizetype i = 0; i < script.size(); ++i) {
            if (script[i] != u'{') {
                QTest::keyClicks(&editor, QString(script[i]));
                continue;
            }
            const qsizetype end = script.indexOf(u'}', i);
            Run(script.mid(i + 1, end - i - 1));
            i = end;
        }
    }

    void Run(const QString& word)
    {
        struct Key {
            const char* name;
            Qt::Key key;
            Qt::KeyboardModifiers mods;
        };
        static const Key keys[] = {
            {"L", Qt::Key_Left, Qt::NoModifier}, {"R", Qt::Key_Right, Qt::NoModifier},
            {"U", Qt::Key_Up, Qt::NoModifier}, {"D", Qt::Key_Down, Qt::NoModifier},
            {"H", Qt::Key_Home, Qt::NoModifier}, {"E", Qt::Key_End, Qt::NoModifier},
            {"T", Qt::Key_Tab, Qt::NoModifier}, {"BT", Qt::Key_Backtab, Qt::ShiftModifier},
            {"BS", Qt::Key_Backspace, Qt::NoModifier}, {"DEL", Qt::Key_Delete, Qt::NoModifier},
            {"SL", Qt::Key_Left, Qt::ShiftModifier}, {"SR", Qt::Key_Right, Qt::ShiftModifier},
            {"SH", Qt::Key_Home, Qt::ShiftModifier}, {"SE", Qt::Key_End, Qt::ShiftModifier},
            {"SU", Qt::Key_Up, Qt::ShiftModifier}, {"SD", Qt::Key_Down, Qt::ShiftModifier},
            {"CP", Qt::Key_P, Qt::ControlModifier}, {"CA", Qt::Key_A, Qt::ControlModifier},
            {"C4", Qt::Key_4, Qt::ControlModifier}, {"CZ", Qt::Key_Z, Qt::ControlModifier},
            {"CM", Qt::Key_M, Qt::ControlModifier},
        };
        for (const Key& k : keys)
            if (word == QLatin1String(k.name)) {
                QTest::keyClick(&editor, k.key, k.mods);
                return;
            }
        using Command = void (TKvEqEditor::*)();
        static const std::pair<const char*, Command> commands[] = {
            {"sqrt", &TKvEqEditor::InsertSqrt}, {"root", &TKvEqEditor::InsertRoot},
            {"frac", &TKvEqEditor::InsertFraction}, {"mixed", &TKvEqEditor::InsertMixedNumber},
            {"pair", &TKvEqEditor::InsertOrderedPair}, {"abs", &TKvEqEditor::InsertAbs},
            {"sup", &TKvEqEditor::InsertSuperscript}, {"sub", &TKvEqEditor::InsertSubscript},
            {"subpair", &TKvEqEditor::InsertSubscriptPair}, {"supsub", &TKvEqEditor::InsertSupSub},
            {"bar", &TKvEqEditor::InsertOverbar}, {"dbar", &TKvEqEditor::InsertDoubleOverbar},
            {"hat", &TKvEqEditor::InsertHat}, {"int", &TKvEqEditor::InsertIntegral},
            {"sum", &TKvEqEditor::InsertSum}, {"undo", &TKvEqEditor::Undo},
        };
        for (const auto& [name, command] : commands)
            if (word == QLatin1String(name)) {
                (editor.*command)();
                return;
            }
        if (word == u"pm") {
            editor.InsertOperator(opPlusMinus);
            return;
        }
        ADD_FAILURE() << "unknown script word " << word.toStdString();
    }

    // The caret row as the path of child indices from the document ("" for the document).
    QString RowPath() const
    {
        QStringList parts;
        for (TKvEqNode* n = editor.CaretRow(); n && n->Parent(); n = n->Parent())
            parts.prepend(QString::number(n->Parent()->IndexOf(n)));
        return parts.join(u'.');
    }
};

struct EditCase {
    const char* start;  // the text set first
    const char* script; // keys and commands
    const char* text;   // the linear text afterwards
    const char* row;    // the caret row's path
    int caret;          // the caret index
    int anchor = -1;    // the anchor, when it differs from the caret
};

class EditorEditing : public ::testing::TestWithParam<EditCase> {};

TEST_P(EditorEditing, ScriptGivesTextAndCaret)
{
    const EditCase& c = GetParam();
    EditorFixture f(QString::fromUtf8(c.start));
    f.Play(QString::fromUtf8(c.script));
    EXPECT_EQ(f.editor.Text(), QString::fromUtf8(c.text));
    EXPECT_EQ(f.RowPath(), QString::fromLatin1(c.row));
    EXPECT_EQ(f.editor.CaretIndex(), c.caret);
    EXPECT_EQ(f.editor.AnchorIndex(), c.anchor < 0 ? c.caret : c.anchor);
}

const EditCase kEditCases[] = {
    // typing
    {"", "x^2{R}+1", "x@Sup{2}+1", "", 4},
    {"", "{frac}3{T}4{T}", "@DIV{3;4}", "", 1},
    {"", "{frac}3{D}4", "@DIV{3;4}", "0.1", 1},
    {"", "{sqrt}2", "@RT{2}", "0.0", 1},
    {"", "{root}x{T}3", "@RT{x;3}", "0.1", 1},
    {"", "{pair}1{T}2", "(1,2)", "", 4},
    {"", "{mixed}2{T}1{T}3", "@MNUM{2;1;3}", "1.1", 1},
    {"", "3{mixed}", "3 @DIV{;}", "2", 0},
    {"", "{CA}+{CP}", "&alpha;+&pi;", "", 3},
    {"", "a<=b", "a&le;b", "", 3},
    {"", "a>=b", "a&ge;b", "", 3},
    {"", "a<b", "a&lt;b", "", 3},
    {"x", "{E}{CM}y", "xy", "", 2},
    // moving
    {"@DIV{12;34}", "{R}{R}", "@DIV{12;34}", "0.0", 1},
    {"@DIV{12;34}", "{R}{L}", "@DIV{12;34}", "", 0},
    {"@DIV{12;34}", "{E}{L}", "@DIV{12;34}", "0.1", 2},
    {"@DIV{12;34}", "{R}{E}{E}", "@DIV{12;34}", "0.1", 2},
    {"@DIV{12;34}", "{R}{D}", "@DIV{12;34}", "0.1", 0},
    {"@DIV{12;34}", "{R}{R}{R}{R}", "@DIV{12;34}", "0.1", 0},
    {"x@Sup{2}", "{R}{U}", "x@Sup{2}", "1.0", 0},
    // Up and Down from the end of a row reach the script nearest to the caret: the last one.
    {"x@Sup{2}+y@Sup{3}", "{E}{U}", "x@Sup{2}+y@Sup{3}", "4.0", 1},
    {"x@Sub{2}+y@Sub{3}", "{E}{D}", "x@Sub{2}+y@Sub{3}", "4.0", 1},
    {"@DIV{1;2}+@DIV{3;4}", "{T}{T}{T}", "@DIV{1;2}+@DIV{3;4}", "0.1", 0},
    {"@DIV{1;2}+@DIV{3;4}", "{E}{BT}", "@DIV{1;2}+@DIV{3;4}", "2.1", 1},
    {"@DIV{1;2}+@DIV{3;4}", "{E}{H}", "@DIV{1;2}+@DIV{3;4}", "", 0},
    // selecting
    {"abc", "{SR}{SR}", "abc", "", 2, 0},
    {"abc", "{E}{SH}", "abc", "", 0, 3},
    {"@DIV{1;2}", "{R}{SR}{SR}", "@DIV{1;2}", "", 1, 0},
    {"abc", "{SR}{SR}{DEL}", "c", "", 0},
    {"ab+cd", "{R}{SR}{SR}{SR}{DEL}", "ad", "", 1},
    {"abc", "{E}{SL}{SL}z", "az", "", 2},
    // deleting
    {"", "{BS}", "", "", 0},
    {"abc", "{E}{BS}", "ab", "", 2},
    {"abc", "{DEL}", "bc", "", 0},
    {"x+@DIV{12;3}", "{E}{L}{H}{BS}", "x+@DIV{12;3}", "", 3, 2},
    {"x+@DIV{12;3}", "{E}{L}{H}{BS}{BS}", "x+", "", 2},
    {"@DIV{;}", "{R}{DEL}", "@DIV{;}", "", 1, 0},
    {"@DIV{abc;d}", "{R}{R}{SR}{DEL}", "@DIV{ac;d}", "0.0", 1},
    {"@DIV{ab;cd}", "{R}{R}{SR}{SR}{DEL}", "", "", 0},
    // insert commands around a selection
    {"x+1", "{SE}{frac}", "@DIV{x+1;}", "0.1", 0},
    {"x+1", "{SE}{sqrt}", "@RT{x+1}", "0.0", 3},
    {"", "{pair}{sqrt}4", "(@RT{4},)", "1.0", 1},
    {"", "{sup}{sup}", "@Sup{}", "0.0", 0},
    {"", "{subpair}", "@Sub{}@Sub{}", "0.0", 0},
    {"", "{int}{sum}{pm}", "&integral;&sum;&plusminus;", "", 3},
    {"", "{bar}a{R}{dbar}b{R}{hat}c", "@OVERBAR{a}@OVDBBAR{b}@HAT{c}", "2.0", 1},
    {"", "{abs}x{R}{supsub}", "@ABS{x}@SupSub{;;}", "1.0", 0},
    // moving through matrices, limits and decorations
    {"@MAT{{1;2};{3;4}}", "{H}{R}{D}", "@MAT{{1;2};{3;4}}", "0.2", 0},
    {"@MAT{{1;2};{3;4}}", "{H}{R}{R}{R}{D}{U}", "@MAT{{1;2};{3;4}}", "0.1", 0},
    {"@MAT{{;};{;}}", "{H}{R}{D}5{T}6", "@MAT{{;};{5;6}}", "0.3", 1},
    {"@INTEGRAL{0;1}x", "{H}{R}{U}2", "@INTEGRAL{0;21}x", "0.1", 1},
    // (limits under a base are reached from the end of the base, not with Down)
    {"@UNDER{lim;n}", "{H}{R}{D}{E}{R}", "@UNDER{lim;n}", "0.1", 0},
    {"@OVERBAR{ab}", "{H}{R}{R}c", "@OVERBAR{acb}", "0.0", 2},
    {"@PAREN{@MAT{{1;2};{3;4}}}", "{H}{R}{R}{D}", "@PAREN{@MAT{{1;2};{3;4}}}", "0.0.0.2", 0},
};

INSTANTIATE_TEST_SUITE_P(Table, EditorEditing, ::testing::ValuesIn(kEditCases));

} // namespace

namespace {

TEST(KvEqEditorUndo, TypedTextCharactersMergeIntoOneStep)
{
    struct Case {
        const char* script;
        int steps;
        QStringList afterEachUndo;
    };
    const Case cases[] = {
        // Digits merge, "+" takes a step of its own.
        {"12+", 2, {"12", ""}},
        {"x+y", 3, {"x+", "x", ""}},
        // Moving within the row keeps merging.
        {"ab{L}c", 1, {""}},
        // Moving into another row ends the typing step.
        {"{frac}a{D}b", 3, {"@DIV{a;}", "@DIV{;}", ""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        EditorFixture f;
        f.Play(QString::fromLatin1(c.script));
        EXPECT_EQ(f.editor.UndoCount(), c.steps);
        for (const QString& text : c.afterEachUndo) {
            QTest::keyClick(&f.editor, Qt::Key_Z, Qt::ControlModifier);
            EXPECT_EQ(f.editor.Text(), text);
        }
        EXPECT_FALSE(f.editor.CanUndo());
    }
}

TEST(KvEqEditorUndo, UndoRestoresTheContentCaretAndSettings)
{
    EditorFixture f(QStringLiteral("x+1"));
    TKvEqDocument* doc = f.editor.EqDocument();
    doc->CurrencyType = ecEuro;
    doc->SIComma = true;
    doc->AllowDollarNumbers = true;
    doc->OnVarExists = [](TKvEqDocument*, const QString&, int, int&) { return false; };
    f.Play("{E}{SH}{frac}");
    EXPECT_EQ(f.editor.Text(), "@DIV{x+1;}");
    f.editor.Undo();
    EXPECT_EQ(f.editor.Text(), "x+1");
    EXPECT_EQ(f.editor.CaretRow(), f.editor.EqDocument());
    EXPECT_EQ(f.editor.CaretIndex(), 0);
    EXPECT_EQ(f.editor.AnchorIndex(), 3);
    TKvEqDocument* restored = f.editor.EqDocument();
    EXPECT_NE(restored, doc);
    EXPECT_EQ(restored->CurrencyType, ecEuro);
    EXPECT_TRUE(restored->SIComma);
    EXPECT_TRUE(restored->AllowDollarNumbers);
    EXPECT_TRUE(restored->Editable);
    EXPECT_TRUE(restored->ColorCoding());
    EXPECT_TRUE(bool(restored->OnVarExists));
    EXPECT_TRUE(bool(restored->OnCreateControl));
    // Ctrl+4 types the document's currency sign, a text character.
    f.Play("{E}{C4}");
    f.editor.Text(); // normalises the rows
    auto* last = dynamic_cast<TKvEqText*>(f.editor.EqDocument()->LastChild());
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->Text().right(1), QString(QChar(0x20AC)));
}

// Each step restores the equation as it was before it, wherever the edits went: a step keeps
// the parts that did not change since the step before it in common with that step, and a
// part edited again, moved into a structure or taken out of one is a new copy.
TEST(KvEqEditorUndo, EachStepRestoresTheEquationAsItWasBeforeIt)
{
    struct Case {
        const char* start;
        std::vector<const char*> steps; // each makes exactly one undo step
    };
    const Case cases[] = {
        // The same fraction edited again and again, then the parts round it.
        {"@DIV{x+1;2}+@DIV{x+1;2}+@DIV{x+1;2}+y",
            {"{R}{R}{R}7", "{BS}", "{BS}", "{R}8", "{E}+", "z", "{H}{DEL}", "{DEL}", "{E}{BS}"}},
        // Parts wrapped into a structure and a structure emptied.
        {"a+b+c+d", {"{R}{R}{SR}{SR}{SR}{frac}", "{T}2", "{H}{SE}{sqrt}", "{H}{DEL}", "{E}{BS}"}},
        // An edit at the start, in the middle and at the end in turn.
        {"1+2+3+4+5", {"{H}9", "{R}{R}{R}+", "{E}-", "{H}{DEL}", "{R}{R}{R}{BS}", "{E}{BS}"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.start);
        EditorFixture f(QString::fromUtf8(c.start));
        QStringList before;
        for (const char* step : c.steps) {
            SCOPED_TRACE(step);
            before.append(f.editor.Text());
            f.Play(QString::fromUtf8(step));
            ASSERT_EQ(f.editor.UndoCount(), before.size());
            // What shows is measured before the next key, as on the screen.
            f.editor.grab();
        }
        while (f.editor.CanUndo()) {
            f.editor.Undo();
            f.editor.grab();
            EXPECT_EQ(f.editor.Text(), before.takeLast());
        }
        EXPECT_TRUE(before.isEmpty());
    }
}

TEST(KvEqEditorEvents, ChangesAndUndoStepsAreAnnounced)
{
    EditorFixture f;
    // Backspace at the start deletes nothing and still announces a change.
    f.Play("{BS}");
    EXPECT_EQ(f.changes, 1);
    EXPECT_EQ(f.undoChanges, 1);
    f.Play("ab");
    EXPECT_EQ(f.changes, 3);
    EXPECT_EQ(f.undoChanges, 2); // "b" merged into the step of "a"
    f.Play("{frac}");
    EXPECT_EQ(f.changes, 4);
    EXPECT_EQ(f.undoChanges, 3);
    f.Play("{L}{R}");
    EXPECT_EQ(f.changes, 4); // moving changes nothing
    f.editor.Undo();
    EXPECT_EQ(f.changes, 5);
    EXPECT_EQ(f.undoChanges, 4);
    f.editor.SetText(QStringLiteral("y"));
    EXPECT_EQ(f.changes, 5); // setting the text is not an edit
    // After an edit the same text is read again.
    f.Play("z");
    f.editor.SetText(QStringLiteral("y"));
    EXPECT_EQ(f.editor.Text(), "y");
    EXPECT_EQ(f.changes, 6);
    EXPECT_EQ(f.undoChanges, 4); // "z" merged into the typing step now on top again
    f.editor.Clear();
    EXPECT_EQ(f.changes, 7);
    EXPECT_EQ(f.undoChanges, 5);
    EXPECT_FALSE(f.editor.CanUndo());
    EXPECT_TRUE(f.editor.IsEmpty());
}

// The Ctrl table is the editor's: the host's shortcuts never see those keys, but see others.
TEST(KvEqEditorKeys, CtrlTableKeysNeverReachHostShortcuts)
{
    EditorFixture f;
    int hostM = 0, hostP = 0, hostK = 0;
    QShortcut m(QKeySequence(QStringLiteral("Ctrl+M")), &f.editor);
    QShortcut p(QKeySequence(QStringLiteral("Ctrl+P")), &f.editor);
    QShortcut k(QKeySequence(QStringLiteral("Ctrl+K")), &f.editor);
    QObject::connect(&m, &QShortcut::activated, [&] { ++hostM; });
    QObject::connect(&p, &QShortcut::activated, [&] { ++hostP; });
    QObject::connect(&k, &QShortcut::activated, [&] { ++hostK; });
    QWindow* window = f.editor.windowHandle();
    ASSERT_NE(window, nullptr);
    QTest::keyClick(window, Qt::Key_M, Qt::ControlModifier);
    QTest::keyClick(window, Qt::Key_P, Qt::ControlModifier);
    QTest::keyClick(window, Qt::Key_K, Qt::ControlModifier);
    EXPECT_EQ(hostM, 0);
    EXPECT_EQ(hostP, 0);
    EXPECT_EQ(hostK, 1);
    EXPECT_EQ(f.editor.Text(), "&pi;");
    // Released Ctrl: "a" is a letter again.
    QTest::keyClick(window, Qt::Key_A);
    EXPECT_EQ(f.editor.Text(), "&pi;a");
}

TEST(KvEqEditorMouse, ClickPlacesTheCaretAndDragSelectsWithinOneRow)
{
    EditorFixture f(QStringLiteral("@DIV{abcd;efgh}"));
    auto* frac = static_cast<TKvEqComposite*>(f.editor.EqDocument()->GetChild(0));
    TKvEqRow* num = frac->GetRow(0);
    TKvEqRow* den = frac->GetRow(1);
    f.editor.CaretRow(); // lays the document out
    auto centreOf = [](TKvEqNode* n, double share) {
        int x = 0, y = 0;
        n->GetAbsolutePosition(x, y);
        return QPoint(x + int(n->GetWidth() * share), y + n->GetHeight() / 2);
    };
    f.editor.EqDocument()->EnsureLayout();
    const QPoint inDen = centreOf(den, 0.99);
    QTest::mouseClick(&f.editor, Qt::LeftButton, {}, inDen);
    EXPECT_EQ(f.editor.CaretRow(), den);
    EXPECT_EQ(f.editor.CaretIndex(), 4);
    EXPECT_FALSE(f.editor.HasSelection());

    // From the numerator's start into the denominator: only the numerator is selected, up to
    // the last point over it.
    const QPoint start = centreOf(num, 0.01);
    const QPoint mid = centreOf(num, 0.6);
    QTest::mousePress(&f.editor, Qt::LeftButton, {}, start);
    QMouseEvent move1(QEvent::MouseMove, mid, f.editor.mapToGlobal(mid), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&f.editor, &move1);
    QMouseEvent move2(QEvent::MouseMove, inDen, f.editor.mapToGlobal(inDen), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&f.editor, &move2);
    QTest::mouseRelease(&f.editor, Qt::LeftButton, {}, inDen);
    EXPECT_EQ(f.editor.CaretRow(), num);
    EXPECT_EQ(f.editor.AnchorIndex(), 0);
    EXPECT_GE(f.editor.CaretIndex(), 2);
    EXPECT_LE(f.editor.CaretIndex(), 3);
    EXPECT_TRUE(f.editor.CaretRect().isEmpty()); // no caret over a selection
}

// Insert commands put a slot's replacement in the slot, and never take away the row the caret
// stands in when that row is the document or an argument row.
TEST(KvEqEditorCommands, InsertingKeepsTheRootAndArgumentRows)
{
    EditorFixture f;
    f.Play("{sqrt}");
    EXPECT_EQ(f.editor.Text(), "@RT{}");
    f.Play("x+1{H}{sqrt}");
    EXPECT_EQ(f.editor.Text(), "@RT{@RT{}x+1}");
    EXPECT_EQ(f.RowPath(), "0.0.0.0");

    // In the empty superscript a superscript is refused unless authoring.
    EditorFixture g;
    g.Play("x{sup}");
    EXPECT_FALSE(g.editor.CaretRowAccepts(typeid(TKvEqSuperScript)));
    EXPECT_TRUE(g.editor.CaretRowAccepts(typeid(TKvEqSubScript)));
    const int steps = g.editor.UndoCount();
    g.Play("{SU}");
    EXPECT_EQ(g.editor.Text(), "x@Sup{}");
    EXPECT_EQ(g.editor.UndoCount(), steps);
    g.editor.EqDocument()->Authoring = true;
    g.Play("{SU}");
    EXPECT_EQ(g.editor.Text(), "x@Sup{@Sup{}}");
}

// The caret at the end of a row stands right after the row's last child, never inside it.
TEST(KvEqEditorCaret, TheEndOfARowIsAfterItsLastChild)
{
    struct Case {
        const char* text;
        const char* script;
    };
    for (const Case& c : {Case{"x", "{E}"}, Case{"x+yz", "{E}"}, Case{"ab", "{E}{L}{R}"}, Case{"@DIV{12;3}", "{R}{E}"},
                          Case{"x@Sup{2}", "{E}"}, Case{"1+@DIV{1;2}", "{E}"}}) {
        SCOPED_TRACE(std::string(c.text) + " " + c.script);
        EditorFixture f(QString::fromUtf8(c.text));
        f.Play(QString::fromUtf8(c.script));
        TKvEqRow* row = f.editor.CaretRow();
        ASSERT_EQ(f.editor.CaretIndex(), row->GetCaretLength());
        TKvEqNode* last = row->GetChild(row->GetCount() - 1);
        int x = 0, y = 0;
        last->GetAbsolutePosition(x, y);
        EXPECT_EQ(f.editor.CaretRect().left(), x + last->GetWidth());
    }
}

// An auto-sized editor is as wide as what it draws: the row margin, the content and the
// frame on both sides; the last character is not cut.
TEST(KvEqEditorState, AutoSizeKeepsTheLastCharacterInside)
{
    EditorFixture f;
    f.editor.SetAutoSize(true);
    for (const char* text : {"x", "x@Sup{2}", "@DIV{1;2}+abc"}) {
        SCOPED_TRACE(text);
        f.editor.SetText(QString::fromUtf8(text));
        TKvEqDocument* doc = f.editor.EqDocument();
        TKvEqNode* last = doc->GetChild(doc->GetCount() - 1);
        int x = 0, y = 0;
        last->GetAbsolutePosition(x, y);
        EXPECT_EQ(f.editor.width(), x + last->GetWidth() + f.editor.Inset());
        EXPECT_EQ(f.editor.sizeHint().width(), f.editor.width());
    }
    // An empty editor keeps the width of its empty box.
    f.editor.Clear();
    EXPECT_EQ(f.editor.width(), f.editor.EqDocument()->GetWidth() + 2 * f.editor.Inset());
}

// The layout around the editor (an answer field's text) measures it again only when a key
// changed the equation's size: a digit in a fraction's shorter numerator leaves the size as
// it was and asks for nothing; a digit in the denominator widens it and asks once.
TEST(KvEqEditorState, OnlyAKeyThatChangesTheSizeAsksForANewLayout)
{
    FakeFonts fonts;
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* editor = new TKvEqEditor;
    layout->addWidget(editor);
    editor->SetAutoSize(true);
    editor->SetText(QStringLiteral("@DIV{1;2345}"));
    window.show();
    window.activateWindow();
    editor->setFocus();
    QTest::keyClick(editor, Qt::Key_Right); // into the numerator
    QApplication::processEvents();

    struct LayoutRequests : QObject {
        int count = 0;
        bool eventFilter(QObject*, QEvent* e) override
        {
            count += e->type() == QEvent::LayoutRequest;
            return false;
        }
    } requests;
    window.installEventFilter(&requests);
    const QSize size = editor->sizeHint();
    QTest::keyClicks(editor, QStringLiteral("7"));
    QApplication::processEvents();
    EXPECT_EQ(editor->Text(), QStringLiteral("@DIV{71;2345}"));
    EXPECT_EQ(editor->sizeHint(), size);
    EXPECT_EQ(requests.count, 0);

    QTest::keyClick(editor, Qt::Key_Down); // into the denominator
    QTest::keyClick(editor, Qt::Key_End);
    QTest::keyClicks(editor, QStringLiteral("7"));
    QApplication::processEvents();
    EXPECT_EQ(editor->Text(), QStringLiteral("@DIV{71;23457}"));
    EXPECT_GT(editor->sizeHint().width(), size.width());
    EXPECT_EQ(requests.count, 1);
}

// A read-only editor cannot take the focus, not from a click, a key or code: the focus stays
// where it was.
TEST(KvEqEditorState, ReadOnlyNeverTakesTheFocus)
{
    FakeFonts fonts;
    QWidget window;
    auto* line = new QLineEdit(&window);
    auto* editor = new TKvEqEditor(&window);
    editor->move(0, 40);
    editor->SetText(QStringLiteral("ab"));
    editor->SetReadOnly(true);
    window.show();
    window.activateWindow();
    line->setFocus();
    QApplication::processEvents();
    ASSERT_TRUE(line->hasFocus());
    editor->setFocus();
    EXPECT_FALSE(editor->hasFocus());
    EXPECT_TRUE(line->hasFocus());
    EXPECT_TRUE(editor->CaretRect().isEmpty());
    QTest::mouseClick(editor, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_TRUE(line->hasFocus());
    // Writable again, it takes the focus as usual.
    editor->SetReadOnly(false);
    editor->setFocus();
    EXPECT_TRUE(editor->hasFocus());
    EXPECT_FALSE(editor->CaretRect().isEmpty());
}

TEST(KvEqEditorState, ReadOnlyTakesNoInputAndShowsNoCaret)
{
    EditorFixture f(QStringLiteral("ab"));
    EXPECT_FALSE(f.editor.CaretRect().isEmpty());
    f.editor.SetReadOnly(true);
    EXPECT_FALSE(f.editor.hasFocus());
    EXPECT_TRUE(f.editor.CaretRect().isEmpty());
    EXPECT_FALSE(f.editor.EqDocument()->ColorCoding());
    QTest::keyClicks(&f.editor, QStringLiteral("xy"));
    QTest::mouseClick(&f.editor, Qt::LeftButton, {}, QPoint(f.editor.width() - 5, 10));
    EXPECT_EQ(f.editor.Text(), "ab");
    EXPECT_EQ(f.editor.CaretIndex(), 0);
}

} // namespace

namespace {

// Outside the limits of the linear syntax the editor refuses, quickly and without harm.
TEST(KvEqEditorLimits, HugeTextsDeepNestingAndHeldKeysAreBounded)
{
    EditorFixture f(QStringLiteral("x"));
    const QString huge(1 << 20, u'1');
    f.Play("{frac}{R}");
    EXPECT_THROW(f.editor.SetText(huge), EKvEqParseError);
    // The document gives up what it held; the caret does not stay in a freed row.
    EXPECT_EQ(f.editor.Text(), "");
    EXPECT_EQ(f.editor.CaretRow(), f.editor.EqDocument());
    EXPECT_EQ(f.editor.CaretIndex(), 0);

    // A script nesting 10,000 fractions stops at the reader's nesting limit, and the text
    // still reads back.
    f.editor.Clear();
    for (int i = 0; i < 10000; ++i)
        f.editor.InsertFraction();
    const QString nested = f.editor.Text();
    EXPECT_EQ(nested.count(QStringLiteral("@DIV")), TKvEqParser::kMaxNesting - 1);
    EditorFixture back;
    back.editor.SetText(nested);
    EXPECT_EQ(back.editor.Text(), nested);

    // A key held for 100,000 repeats fills one row up to its limit.
    f.editor.Clear();
    for (int i = 0; i < 100000; ++i)
        f.editor.TypeChar(u'7');
    EXPECT_EQ(f.editor.Text().size(), TKvEqEditor::kMaxRowLength);
    EXPECT_EQ(f.editor.CaretIndex(), TKvEqEditor::kMaxRowLength);
}

// The nodes below a node.
qsizetype NodesBelow(TKvEqNode* root)
{
    return NodeCount(root) - 1;
}

// Keys that keep adding to one structure (thousands of operators inside nested fractions, as a
// long held key sequence would) stop at the equation's node limit by every road that adds
// nodes: each edit measures and copies for undo only as much as the limit allows, the text
// reads back, and editing and undo go on as before.
TEST(KvEqEditorLimits, AnEquationStopsGrowingAtItsNodeLimit)
{
    // A run of a hundred terms, then a fraction to go on in.
    const auto nested = [](const char* term) { return QString::fromLatin1(term).repeated(100) + QStringLiteral("{frac}"); };
    struct Road {
        const char* name;
        QString start;
        QString repeated;
        int times;
    };
    const Road roads[] = {
        {"operators typed into nested fractions", QStringLiteral("{frac}"), nested("1+"), 40},
        {"fractions inserted side by side", QString(), QStringLiteral("{frac}{R}{R}"), 1000},
        {"palette operators and letters", QStringLiteral("{frac}"), nested("{pm}x"), 40},
    };
    for (const Road& r : roads) {
        SCOPED_TRACE(r.name);
        EditorFixture f;
        f.Play(r.start);
        for (int i = 0; i < r.times; ++i)
            f.Play(r.repeated);
        TKvEqDocument* doc = f.editor.EqDocument();
        EXPECT_LE(NodesBelow(doc), TKvEqEditor::kMaxNodes);
        EXPECT_GT(NodesBelow(doc), TKvEqEditor::kMaxNodes - 10); // the keys went up to the limit
        // Filled to the brim, a key past the limit changes nothing.
        f.Play("++++++++++");
        const QString full = f.editor.Text();
        f.Play("+");
        EXPECT_TRUE(f.editor.Text() == full);
        EditorFixture back;
        back.editor.SetText(full);
        EXPECT_TRUE(back.editor.Text() == full);
        // Undo takes the last step back, and there is room again.
        ASSERT_TRUE(f.editor.CanUndo());
        f.editor.Undo();
        const qsizetype undone = NodesBelow(f.editor.EqDocument());
        EXPECT_LT(undone, NodesBelow(back.editor.EqDocument()));
        f.Play("+");
        EXPECT_EQ(NodesBelow(f.editor.EqDocument()), undone + 1);
    }
}

// Each command wraps the whole equation again and again, as a student who selects everything
// and inserts would: the structures stop one level short of the reader's nesting limit, what
// they hold counted too, and the text reads back.
TEST(KvEqEditorLimits, StructuresWrappedAroundTheSelectionStayReadable)
{
    const char* commands[] = {"frac", "sqrt", "root", "abs", "sup", "sub", "supsub", "bar",
                              "hat", "int", "sum", "mixed", "pair", "subpair"};
    for (const char* command : commands) {
        EditorFixture f(QStringLiteral("x"));
        for (int i = 0; i < 3 * TKvEqParser::kMaxNesting; ++i) {
            // Out to the document's row, the whole row selected, the command.
            for (int k = 0; k < 50 && f.editor.CaretRow() != f.editor.EqDocument(); ++k)
                f.Play("{E}{R}");
            f.Play(QStringLiteral("{E}{SH}{%1}").arg(QLatin1String(command)));
        }
        const QString text = f.editor.Text();
        EditorFixture back;
        back.editor.EqDocument()->CopySettingsFrom(*f.editor.EqDocument());
        QString error;
        try {
            back.editor.SetText(text);
        } catch (const EKvEqParseError& e) {
            error = e.message();
        }
        EXPECT_EQ(error, QString()) << command;
        EXPECT_EQ(back.editor.Text(), text) << command;
    }
    // Wrapped fractions stop where typed ones do.
    EditorFixture f(QStringLiteral("x"));
    for (int i = 0; i < 3 * TKvEqParser::kMaxNesting; ++i)
        f.Play("{E}{R}{E}{R}{E}{SH}{frac}");
    EXPECT_EQ(f.editor.Text().count(QStringLiteral("@DIV")), TKvEqParser::kMaxNesting - 1);
}

} // namespace

namespace {

// Editing states drawn with the real fonts: the caret stands in the numerator, and a selection
// over a whole fraction is highlighted. With RIR_EQ_RENDER_DIR set the pictures are written
// there to be looked at.
TEST(KvEqEditorPaint, CaretAndSelectionAreDrawn)
{
    TKvEqEditor editor;
    editor.SetAutoSize(true);
    editor.SetText(QStringLiteral("y=@DIV{x+1;x-1}+2"));
    editor.show();
    editor.activateWindow();
    editor.setFocus();
    QApplication::processEvents();
    const QString dir = qEnvironmentVariable("RIR_EQ_RENDER_DIR");

    // Into the numerator, after "x".
    for (Qt::Key key : {Qt::Key_Right, Qt::Key_Right, Qt::Key_Right, Qt::Key_Right})
        QTest::keyClick(&editor, key);
    ASSERT_NE(editor.CaretRow(), editor.EqDocument());
    const QRect caret = editor.CaretRect();
    ASSERT_FALSE(caret.isEmpty());
    QImage img = editor.grab().toImage();
    EXPECT_EQ(img.pixelColor(caret.center()), QColor(Qt::black));
    if (!dir.isEmpty())
        img.save(dir + QStringLiteral("/editor_caret_in_numerator.png"));

    // Shift+Right from the numerator's end selects the fraction in the outer row.
    for (Qt::Key key : {Qt::Key_End, Qt::Key_Right})
        QTest::keyClick(&editor, key, key == Qt::Key_Right ? Qt::ShiftModifier : Qt::NoModifier);
    ASSERT_EQ(editor.CaretRow(), editor.EqDocument());
    ASSERT_TRUE(editor.HasSelection());
    EXPECT_TRUE(editor.CaretRect().isEmpty());
    img = editor.grab().toImage();
    const QRect sel = editor.CaretRow()->GetRangeRect(editor.CaretIndex(), editor.AnchorIndex());
    int highlighted = 0;
    for (int x = sel.left(); x <= sel.right(); ++x)
        if (img.pixelColor(x, sel.top() + 1) != QColor(Qt::white))
            ++highlighted;
    EXPECT_GT(highlighted, sel.width() / 2);
    if (!dir.isEmpty())
        img.save(dir + QStringLiteral("/editor_fraction_selected.png"));
}

} // namespace

namespace {

// An editor draws again only what an edit changed and keeps the rest of its picture; after
// every key it shows exactly what an editor given the same text afresh shows. Real fonts, so
// that glyphs reach as far as they do for a student.
TEST(KvEqEditorPaint, AfterEveryKeyTheEditorShowsWhatAFreshEditorShows)
{
    struct Case {
        const char* start;
        std::vector<const char*> keys;
        bool functions = false;
        bool autoSize = false;
    };
    const Case cases[] = {
        {"@DIV{x+1;2}+@DIV{x+1;2}+@DIV{x+1;2}+y", {"R", "R", "R", "7", "BS", "BS", "8", "E", "9", "H", "5", "DEL"}},
        {"a+b+c+d+e", {"R", "R", "7", "7", "BS", "E", "f", "f", "H", "DEL", "frac", "1", "T", "2"}},
        {"(x+1+y", {"E", ")", "BS", "H", "(", "DEL"}, true},
        {"x", {"E", "y", "y", "y", "BS", "frac", "1", "D", "2", "H", "BS", "BS"}, false, true},
        {"x@Sup{2}+1", {"R", "U", "3", "E", "E", "+", "z", "sup", "9"}},
        // Undo puts back earlier copies of the parts; the parts after them move back too.
        {"@DIV{x+1;2}+@DIV{x+1;2}+@DIV{x+1;2}+@DIV{x+1;2}+y",
            {"R", "R", "R", "7", "7", "BS", "undo", "E", "R", "R", "frac", "3", "undo", "undo", "undo", "E", "E", "z"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.start);
        TKvEqEditor editor;
        editor.EqDocument()->SetInterpretFunctions(c.functions);
        editor.resize(360, 80);
        editor.SetAutoSize(c.autoSize);
        editor.SetText(QString::fromUtf8(c.start));
        editor.show();
        editor.activateWindow();
        editor.setFocus();
        QApplication::processEvents();
        editor.grab();
        for (const char* key : c.keys) {
            SCOPED_TRACE(key);
            static const std::map<std::string, Qt::Key> named = {{"R", Qt::Key_Right}, {"L", Qt::Key_Left},
                {"U", Qt::Key_Up}, {"D", Qt::Key_Down}, {"H", Qt::Key_Home}, {"E", Qt::Key_End},
                {"T", Qt::Key_Tab}, {"BS", Qt::Key_Backspace}, {"DEL", Qt::Key_Delete}};
            if (auto it = named.find(key); it != named.end())
                QTest::keyClick(&editor, it->second);
            else if (std::string(key) == "frac")
                editor.InsertFraction();
            else if (std::string(key) == "sup")
                editor.InsertSuperscript();
            else if (std::string(key) == "undo")
                editor.Undo();
            else
                QTest::keyClicks(&editor, QString::fromUtf8(key));
            const QImage shown = editor.grab().toImage();
            TKvEqEditor fresh;
            fresh.EqDocument()->SetInterpretFunctions(c.functions);
            fresh.resize(editor.size());
            fresh.SetText(editor.Text());
            fresh.resize(editor.size());
            QImage expected = fresh.grab().toImage();
            // The caret and a selection are drawn over the picture: draw the same over the fresh one.
            ASSERT_EQ(shown.size(), expected.size());
            if (!editor.CaretRect().isEmpty()) {
                QPainter p(&expected);
                p.fillRect(editor.CaretRect(), Qt::black);
            }
            if (editor.HasSelection())
                continue;
            ASSERT_EQ(shown, expected) << "after " << key << ": " << editor.Text().toStdString();
        }
    }
}

} // namespace

namespace {

// What a student sees in an editor: its pixels as painted on the screen (a pixmap) and on an
// image taking every pixel (as the benchmark renders it), compared with an editor given the
// same text afresh, with the caret and the selection drawn over it as the editor draws them.
void ExpectShowsWhatAFreshEditorShows(TKvEqEditor& editor)
{
    TKvEqEditor fresh;
    fresh.resize(editor.size());
    fresh.SetText(editor.Text());
    fresh.resize(editor.size());
    QImage expected = fresh.grab().toImage();
    {
        QPainter p(&expected);
        if (editor.HasSelection()) {
            QRect r = editor.CaretRow()->GetRangeRect(editor.CaretIndex(), editor.AnchorIndex());
            r.adjust(0, 0, 1, 1);
            p.setCompositionMode(QPainter::RasterOp_SourceOrNotDestination);
            p.fillRect(r, editor.HighlightColor);
        } else if (editor.CaretShown()) {
            p.fillRect(editor.CaretRect(), editor.EqFont().color());
        }
    }
    expected = expected.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QImage grabbed = editor.grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    ASSERT_EQ(grabbed.size(), expected.size());
    EXPECT_TRUE(grabbed == expected) << "on the screen: " << editor.Text().toStdString();
    QImage rendered(editor.size(), QImage::Format_ARGB32_Premultiplied);
    rendered.fill(Qt::red);
    editor.render(&rendered);
    EXPECT_TRUE(rendered == expected) << "rendered: " << editor.Text().toStdString();
}

// The picture the editor keeps of a long equation follows every edit wherever it happens:
// typing and taking back in the middle (more than the picture keeps room for), at both ends
// and inside a fraction, Delete, a selection and typing over it, the caret moving between
// edits, and the editor resized between them.
TEST(KvEqEditorPaint, TheKeptPictureOfALongEquationFollowsEveryEdit)
{
    QString text;
    for (int i = 0; i < 12; ++i)
        text += QStringLiteral("@DIV{x+1;2}+");
    text += QStringLiteral("y");
    struct Case {
        const char* name;
        std::vector<std::string> keys;
    };
    const std::string many(45, '7');
    const Case cases[] = {
        {"typing in the middle", {"R*30", "7", "BS", "8", "9", many, "png", "BS*20", "DEL*3", "BS*30"}},
        {"the caret moves between edits", {"R*10", "5", "R*20", "6", "L*25", "7", "BS", "R*40", "DEL", "H", "8"}},
        {"at both ends", {"H", "3", "BS", "3", "E", "4", "+", "BS", "H", "DEL", "E", "BS"}},
        {"inside a fraction", {"R*7", "z", "D", "5", "5", "BS", "U", "BS", "R*3", "frac", "1", "D", "2", "png"}},
        {"a selection", {"R*30", "77", "SR*5", "png", "q", "SL*4", "DEL", "SR*6", "SL*2", "BS", "E", "SL*5"}},
        {"resized between edits", {"R*15", "7", "wider", "8", "narrow", "BS", "fit", "9", "R*60", "BS*2"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TKvEqEditor editor;
        editor.SetText(text);
        editor.resize(editor.sizeHint());
        editor.show();
        editor.activateWindow();
        editor.setFocus();
        QApplication::processEvents();
        editor.grab();
        for (const std::string& step : c.keys) {
            SCOPED_TRACE(step);
            std::string key = step;
            int times = 1;
            if (const auto star = step.find('*'); star != std::string::npos) {
                key = step.substr(0, star);
                times = std::stoi(step.substr(star + 1));
            }
            static const std::map<std::string, std::pair<Qt::Key, Qt::KeyboardModifiers>> named = {
                {"R", {Qt::Key_Right, Qt::NoModifier}}, {"L", {Qt::Key_Left, Qt::NoModifier}},
                {"U", {Qt::Key_Up, Qt::NoModifier}}, {"D", {Qt::Key_Down, Qt::NoModifier}},
                {"H", {Qt::Key_Home, Qt::NoModifier}}, {"E", {Qt::Key_End, Qt::NoModifier}},
                {"BS", {Qt::Key_Backspace, Qt::NoModifier}}, {"DEL", {Qt::Key_Delete, Qt::NoModifier}},
                {"SR", {Qt::Key_Right, Qt::ShiftModifier}}, {"SL", {Qt::Key_Left, Qt::ShiftModifier}}};
            for (int i = 0; i < times; ++i) {
                if (auto it = named.find(key); it != named.end())
                    QTest::keyClick(&editor, it->second.first, it->second.second);
                else if (key == "frac")
                    editor.InsertFraction();
                else if (key == "wider")
                    editor.resize(editor.width() + 150, editor.height());
                else if (key == "narrow")
                    editor.resize(400, editor.height());
                else if (key == "fit")
                    editor.resize(editor.sizeHint());
                else if (key == "png") {
                    // RIR_EQ_RENDER_DIR keeps what the editor shows here.
                    if (const QString dir = qEnvironmentVariable("RIR_EQ_RENDER_DIR"); !dir.isEmpty())
                        editor.grab().save(dir + QStringLiteral("/editor_long_")
                            + QString::fromUtf8(c.name).replace(u' ', u'_') + QStringLiteral(".png"));
                }
                else
                    QTest::keyClicks(&editor, QString::fromStdString(key));
                // Every key is painted, as on the screen.
                editor.grab();
            }
            ExpectShowsWhatAFreshEditorShows(editor);
            if (testing::Test::HasFailure())
                return;
        }
    }
}

// An editor narrower than its equation that is made wider shows the part that was cut off.
TEST(KvEqEditorPaint, AWiderEditorShowsWhatWasCutOff)
{
    TKvEqEditor editor;
    editor.SetText(QStringLiteral("@DIV{x+1;2}+@DIV{x+1;2}+@DIV{x+1;2}+@DIV{x+1;2}+y"));
    editor.resize(60, 60);
    editor.show();
    QApplication::processEvents();
    editor.clearFocus();
    for (int width : {60, 120, 300, 90, 400}) {
        SCOPED_TRACE(width);
        editor.resize(width, 60);
        TKvEqEditor fresh;
        fresh.SetText(editor.Text());
        fresh.resize(editor.size());
        EXPECT_EQ(editor.grab().toImage(), fresh.grab().toImage());
    }
}

// A 200 x 60 editor showing a short equation.
struct SmallShownEditor {
    TKvEqEditor editor;
    SmallShownEditor()
    {
        editor.SetText(QStringLiteral("x+@DIV{1;2}"));
        editor.resize(200, 60);
        editor.show();
        QApplication::processEvents();
    }
};

// On a solid background the editor fills it itself; a background that changes (another
// colour, a gradient, back to a colour) shows at once as on an editor given it from the start.
TEST(KvEqEditorPaint, TheBackgroundFollowsThePalette)
{
    SmallShownEditor shown;
    TKvEqEditor& editor = shown.editor;
    QLinearGradient gradient(0, 0, 200, 0);
    gradient.setColorAt(0, Qt::yellow);
    gradient.setColorAt(1, Qt::cyan);
    const std::vector<std::pair<const char*, QBrush>> backgrounds = {
        {"white", QBrush(Qt::white)},
        {"green", QBrush(QColor(200, 255, 200))},
        {"pattern", QBrush(Qt::red, Qt::Dense5Pattern)},
        {"white again", QBrush(Qt::white)},
        {"gradient", QBrush(gradient)},
    };
    for (const auto& [name, brush] : backgrounds) {
        SCOPED_TRACE(name);
        QPalette palette = editor.palette();
        palette.setBrush(QPalette::Base, brush);
        editor.setPalette(palette);
        TKvEqEditor fresh;
        fresh.SetText(editor.Text());
        fresh.resize(editor.size());
        fresh.setPalette(palette);
        // Shown alike, without the caret of the focus.
        fresh.show();
        QApplication::processEvents();
        fresh.clearFocus();
        editor.clearFocus();
        const QImage expected = fresh.grab().toImage();
        for (const char* paint : {"first paint", "second paint", "third paint"}) {
            SCOPED_TRACE(paint);
            EXPECT_EQ(editor.grab().toImage(), expected);
        }
    }
}

// The editor keeps a picture of its frame: whatever changes how the frame looks (the size,
// the frame's style, the palette, being disabled) shows at once, exactly as the style draws
// it on a plain frame of the same kind.
TEST(KvEqEditorPaint, TheFrameFollowsEverythingThatChangesItsLook)
{
    SmallShownEditor shown;
    TKvEqEditor& editor = shown.editor;
    editor.grab(); // the first picture of the frame
    const auto frameOnly = [](const QImage& img, const QRect& contents) {
        QImage out = img.convertToFormat(QImage::Format_ARGB32);
        QPainter p(&out);
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.fillRect(contents, Qt::transparent);
        return out;
    };
    QPalette red = editor.palette();
    red.setColor(QPalette::Light, Qt::red);
    red.setColor(QPalette::Dark, Qt::blue);
    const std::vector<std::pair<const char*, std::function<void(QWidget&)>>> changes = {
        {"as made", [](QWidget&) {}},
        {"wider", [](QWidget& w) { w.resize(260, 60); }},
        {"raised", [](QWidget& w) { static_cast<QFrame&>(w).setFrameStyle(QFrame::Panel | QFrame::Raised); }},
        {"thicker", [](QWidget& w) { static_cast<QFrame&>(w).setLineWidth(3); }},
        {"other colours", [&red](QWidget& w) { w.setPalette(red); }},
        {"disabled", [](QWidget& w) { w.setEnabled(false); }},
    };
    QFrame plain;
    plain.setFrameStyle(editor.frameStyle());
    plain.setLineWidth(editor.lineWidth());
    for (const auto& [name, change] : changes) {
        SCOPED_TRACE(name);
        change(editor);
        change(plain);
        plain.resize(editor.size());
        const QRect contents = editor.contentsRect();
        ASSERT_EQ(plain.contentsRect(), contents);
        QImage expected(editor.size(), QImage::Format_ARGB32_Premultiplied);
        expected.fill(editor.palette().color(QPalette::Base));
        plain.render(&expected, QPoint(), QRegion(), QWidget::DrawChildren);
        // The first paint of a new look and the paints after it (from the picture) alike.
        for (const char* paint : {"first paint", "second paint", "third paint"}) {
            SCOPED_TRACE(paint);
            EXPECT_EQ(frameOnly(editor.grab().toImage(), contents), frameOnly(expected, contents));
        }
    }
    // A look that comes back after another one is not taken from the picture of the other.
    const QImage narrow = frameOnly(editor.grab().toImage(), editor.contentsRect());
    editor.resize(300, 60);
    editor.grab();
    editor.grab();
    editor.resize(260, 60);
    EXPECT_EQ(frameOnly(editor.grab().toImage(), editor.contentsRect()), narrow);
    EXPECT_EQ(frameOnly(editor.grab().toImage(), editor.contentsRect()), narrow);
}

} // namespace
