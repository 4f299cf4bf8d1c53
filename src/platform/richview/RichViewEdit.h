// An editable rich-text view. The caret and the selection are positions in the view's own item
// list counted in units: each character of a text run, each other item (a picture, a control,
// a symbol, a table) as one unit that the caret steps over whole, and one unit for the start of
// every line after the first (a new paragraph or a line break inside one). Typing, deleting,
// new paragraphs, pasting plain text and applying styles change the items through a few
// reversible steps, so every edit can be undone and redone; an item deleted by an edit is kept
// (its control hidden) while the undo history can bring it back. Items marked delete-protected
// are never deleted: an edit that would delete one does nothing. Typing into a run changes
// only its text, and only its paragraph is laid out again.
#pragma once

#include "platform/richview/CustomRichView.h"
#include "platform/ui/CaretBlink.h"
#include "platform/ui/KeyUse.h"

#include <functional>
#include <memory>
#include <vector>

namespace rir {

class TRichViewEdit : public TCustomRichView, public ui::KeyUser {
    Q_OBJECT
public:
    explicit TRichViewEdit(QWidget* parent = nullptr);
    ~TRichViewEdit() override;

    // Enter starts a new paragraph while the text can be edited, and Tab types a tab unless
    // the settings say the editor ignores it.
    bool UsesKeyItself(int key) const override
    {
        return !m_readOnly && (key == Qt::Key_Return || key == Qt::Key_Enter || (key == Qt::Key_Tab && takesTab()));
    }

    bool isEditor() const override { return true; }

    bool readOnly() const { return m_readOnly; }
    void setReadOnly(bool on) { m_readOnly = on; }

    // ---- caret and selection (units, see TCustomRichView) ----
    // Moves the caret; with `extend` the anchor stays, else the selection is dropped.
    void setCaretPos(int pos, bool extend = false);
    void select(int anchor, int caret) override;
    // The caret's rectangle in viewport coordinates (empty before a layout).
    QRect caretRect() const;
    // Where typing goes (the caret, in the editor's coordinates) for input methods and for a
    // view that holds the editor and scrolls it into sight.
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;
    // Whether the caret is drawn now: it blinks while the editor has the keyboard.
    bool caretShown() const { return m_focused && !m_readOnly && m_blink.Shown(); }

    // ---- editing; each is one step of the undo history; nothing happens when read-only ----
    void insertText(const QString& text);
    void insertParagraph();
    void deleteSelection();
    void deleteBackward();  // Backspace
    void deleteForward();   // Delete
    // Inserts an item (a control, a symbol, a picture) at the caret, replacing the selection.
    void insertItem(std::unique_ptr<TCustomRVItemInfo> item);
    // Inserts a tab at the caret, replacing the selection.
    void insertTab();
    // Inserts copied items at the caret, replacing the selection, as one step: the first
    // joins the caret's line, each later one keeps its place in its line (a run on the same
    // line, a new paragraph or a line break in one), runs keep their text styles and
    // paragraphs their paragraph styles. Delete-protection and tags are not taken over.
    void insertItems(std::vector<std::unique_ptr<TCustomRVItemInfo>> items);
    // Text style of the runs in the selection; without one, of what is typed next.
    void applyTextStyle(int styleNo);
    // Paragraph style of every paragraph the selection touches.
    void applyParaStyle(int paraNo);
    // A font change asked of the selection: OnStyleConversion gives each run's and each
    // styled item's new text style from its present one; one step of the history. Nothing
    // happens without a handler or a selection.
    void applyStyleConversion(int userData);
    std::function<int(TRichViewEdit* sender, int styleNo, int userData, bool recursive)> OnStyleConversion;
    // The text style typed text takes.
    int currentTextStyle() const { return m_typingStyle; }

    // Copy is the view's (TCustomRichView::copy). Paste takes the program's own form when
    // the clipboard holds it and OnPasteRichForm reads it, else the plain text.
    void cut();
    void paste();
    // Reads the program's own form of copied items and inserts them (insertItems); false
    // when it could not be read, and then the plain text is pasted.
    std::function<bool(TRichViewEdit* sender, const QByteArray& form)> OnPasteRichForm;

    bool canUndo() const { return !m_undo.empty(); }
    bool canRedo() const { return !m_redo.empty(); }
    void undo();
    void redo();
    // Forgets the undo and redo history (items it kept are deleted).
    void clearUndo();

    // Empties the document, the caret and the history.
    void clearAll();

    // After each edit, undo and redo.
    std::function<void(TRichViewEdit* sender)> OnChange;

    // A reversible change of the item list; public for the history's own use.
    struct Change;
    struct Step;

protected:
    void paintEvent(QPaintEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void inputMethodEvent(QInputMethodEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    bool event(QEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;

private:
    // Primitive changes, recorded in the step being built.
    void doSetText(int itemNo, const QString& text);
    void doInsert(int itemNo, std::unique_ptr<TCustomRVItemInfo> item);
    void doRemove(int itemNo);
    void doSetFlags(int itemNo, int styleNo, int paraNo, bool continuesLine, bool lineBreakInPara);
    // The text style an item other than a run follows.
    void doSetItemTextStyle(int itemNo, int styleNo);

    void beginStep(bool typing = false);
    void endStep();
    void apply(Change& c, bool undoing);
    // After an undo or a redo: a new layout, the caret shown, OnChange.
    void historyApplied();

    // Cuts the runs at the selection's ends and visits every item wholly inside it.
    void forEachSelectedItem(const std::function<void(int itemNo, TCustomRVItemInfo& item)>& visit);
    // Cuts a text run so that `pos` falls between items; positions do not change.
    void splitAt(int pos);
    void removeRange(int from, int to);
    // Whether an item marked delete-protected lies in the range.
    bool rangeProtected(int from, int to) const;
    // Deletes the selection and leaves the caret where it was; false, with nothing changed,
    // when delete-protected items lie in it.
    bool replaceSelection();
    void insertTextAt(int pos, const QString& text);
    void insertBreakAt(int pos);
    void normalize();
    int styleAt(int pos) const;
    void ensureCaretVisible();
    int moveVertical(int pos, int dy) const;
    int lineEdge(int pos, bool end) const;
    int wordMove(int pos, bool forward) const;

    // Whether a click on a hyperlink with these keys held jumps.
    bool jumpsOnClick(Qt::KeyboardModifiers modifiers) const;
    // Whether Tab types a tab.
    bool takesTab() const;
    // Whether this key press types a tab (Tab alone, while the editor takes it).
    bool typesTab(const QKeyEvent& e) const;
    // Inserts `item` at the caret (no step of its own); the caret moves past it.
    void insertItemAtCaret(std::unique_ptr<TCustomRVItemInfo> item);

    bool m_readOnly = false;
    int m_typingStyle = 0;
    bool m_focused = false;
    ui::CaretBlink m_blink{nullptr, [this] { viewport()->update(caretRect().adjusted(-1, -1, 1, 1)); }};
    std::vector<std::unique_ptr<Step>> m_undo, m_redo;
    std::unique_ptr<Step> m_building;
    int m_buildDepth = 0;
    // Item whose text alone changed in the step being built; -2: more than that changed.
    int m_textOnlyItem = -1;
};

} // namespace rir
