// The caret of the equation editor and of the rich-text editor (an essay's text) blinks while
// the editor has the keyboard: drawn, then gone, then drawn again; a key shows it at once.
#include "EqTestSupport.h"

#include "equation/KvEqEditor.h"
#include "platform/richview/RichViewEdit.h"

#include <QApplication>
#include <QTest>

#include <functional>

using namespace eqtest;

namespace {

// One editor as the student sees it: the widget that takes keys, the surface its caret is
// drawn on, and where the caret is on that surface.
struct BlinkingEditor {
    const char* name;
    std::function<QWidget*()> make;
    std::function<QWidget*(QWidget*)> surface;
    std::function<QRect(QWidget*)> caret;
};

// Whether the caret shows: its column is darker than the ground somewhere.
bool caretDrawn(QWidget* surface, const QRect& caret)
{
    const QImage picture = surface->grab().toImage();
    for (int y = caret.top(); y <= caret.bottom(); ++y)
        if (picture.rect().contains(caret.left(), y) && QColor(picture.pixel(caret.left(), y)).lightness() < 128)
            return true;
    return false;
}

} // namespace

TEST(CaretBlink, TheCaretBlinksWhileTheEditorHasTheKeyboard)
{
    FakeFonts fonts;
    const BlinkingEditor editors[] = {
        {"equation editor", [] { return new TKvEqEditor; }, [](QWidget* w) { return w; },
         [](QWidget* w) { return static_cast<TKvEqEditor*>(w)->CaretRect(); }},
        {"rich-text editor", [] { return new TRichViewEdit; },
         [](QWidget* w) { return static_cast<TRichViewEdit*>(w)->viewport(); },
         [](QWidget* w) { return static_cast<TRichViewEdit*>(w)->caretRect(); }},
    };
    for (const BlinkingEditor& e : editors) {
        SCOPED_TRACE(e.name);
        std::unique_ptr<QWidget> editor(e.make());
        editor->resize(240, 80);
        editor->show();
        editor->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(editor.get()));
        editor->setFocus();
        QTest::keyClicks(editor.get(), QStringLiteral("x+1"));
        QWidget* surface = e.surface(editor.get());
        ASSERT_FALSE(e.caret(editor.get()).isEmpty());
        EXPECT_TRUE(caretDrawn(surface, e.caret(editor.get())));
        // Off after a while, then on again.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !caretDrawn(surface, e.caret(editor.get())); }, 5000));
        EXPECT_TRUE(QTest::qWaitFor([&] { return caretDrawn(surface, e.caret(editor.get())); }, 5000));
        // A key shows it at once, where it moved to.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !caretDrawn(surface, e.caret(editor.get())); }, 5000));
        QTest::keyClick(editor.get(), Qt::Key_Left);
        EXPECT_TRUE(caretDrawn(surface, e.caret(editor.get())));
    }
}
