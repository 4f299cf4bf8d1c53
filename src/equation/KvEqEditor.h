// The control in which a student types an equation: a framed widget that owns one editable
// document, draws it inside the frame with its own caret and selection, turns keys, the Ctrl
// shortcut table and mouse clicks and drags into the caret, typing and deletion requests of
// the rows, keeps an undo stack of whole-document snapshots (typed text characters merge into
// one step; the parts of the equation that a step left as they were share their copies) and
// offers the insert commands of the tool palette. Text is the linear syntax of
// what was typed.
#pragma once

#include "equation/KvEqDocument.h"
#include "platform/fonts/Font.h"
#include "platform/ui/CaretBlink.h"

#include <QColor>
#include <QFrame>
#include <QImage>
#include <functional>
#include <memory>
#include <typeinfo>
#include <vector>

namespace rir {

class Canvas;
class TKvEqEditor;

// The nodes of a tree, its root too (a document counts itself). Walked without recursion.
qsizetype NodeCount(TKvEqNode* root);

// One undo step: copies of the document's children as they were, and the caret. No one
// changes the copies, so a child that stayed the same from one step to the next shares one
// copy between them; undoing a step copies them again into a new document.
struct TKvEqUndo {
    std::vector<std::shared_ptr<TKvEqNode>> Children;
    // The caret row: the index of each node in its parent, from the document down.
    std::vector<int> RowPath;
    int CaretIndex = 0;
    int AnchorIndex = 0;
    bool Typing = false;
    // The nodes of the copies, shared ones counted too: what the step keeps alive at most.
    qsizetype Nodes = 0;
};

class TKvEqEditor : public QFrame {
public:
    using NotifyEvent = std::function<void(TKvEqEditor* sender)>;
    // Limits of editing: a row takes at most kMaxRowLength caret stops, the equation at most
    // kMaxNodes nodes (its numbers, operators, structures and their rows; the document itself
    // not counted), and structures nest at most as deep as the linear-syntax reader reads them
    // back. A key or command beyond them is refused with a beep, so that every keystroke stays
    // quick (each edit measures again, and the undo step copies, the structure it changed,
    // whose size the node limit bounds) and Text always reads back.
    static constexpr int kMaxRowLength = 1000;
    static constexpr qsizetype kMaxNodes = 2000;
    // The undo steps keep copies of at most this many nodes together; the oldest steps give
    // way to new ones beyond it.
    static constexpr qsizetype kMaxUndoNodes = 500000;
    using CreateEditorEvent = std::function<TKvEqEditor*(TKvEqEditor* sender, const QString& name)>;

    // The frame an editor is made with: by default a sunken panel one pixel wide that fills
    // its background.
    struct Framing {
        int style = QFrame::Panel | QFrame::Sunken;
        int lineWidth = 1;
        bool fillsBackground = true;
    };

    explicit TKvEqEditor(QWidget* parent = nullptr);
    ~TKvEqEditor() override;

protected:
    // An editor framed otherwise from the start (a frame set up twice sizes the editor twice).
    TKvEqEditor(QWidget* parent, const Framing& frame);

public:
    TKvEqDocument* EqDocument() const { return m_document.get(); }
    TKvEqRow* CaretRow() const { return m_caretRow; }
    int CaretIndex() const { return m_caretIndex; }
    int AnchorIndex() const { return m_anchorIndex; }
    bool HasSelection() const { return m_caretIndex != m_anchorIndex; }
    // The caret's place, in widget coordinates; empty while no caret shows (no focus,
    // disabled, read-only or a selection). It blinks there: drawn only while CaretShown().
    QRect CaretRect() const { return m_caretRect; }
    bool CaretShown() const { return !m_caretRect.isEmpty() && m_blink.Shown(); }
    // The distance from the widget's edge to the equation on every side.
    int Inset() const { return frameWidth(); }

    // The linear text; setting it reads it (a parse error propagates), puts the caret at the
    // start of the document and neither fires OnChanged nor touches the undo stack.
    QString Text() const;
    void SetText(const QString& text);
    bool ReadOnly() const { return m_readOnly; }
    void SetReadOnly(bool on);
    // The equation's baseline above the bottom of the client area.
    int Descent() const;
    // The equation font (the document's font).
    const Font& EqFont() const { return m_font; }
    void SetEqFont(const Font& font);
    bool AutoSize() const { return m_autoSize; }
    void SetAutoSize(bool on);

    void Clear();
    bool IsEmpty() const { return m_document->GetCount() == 0; }

    // ---- undo ----
    void PushUndo();
    // Merges into a typing step on top of the stack.
    void PushTypingUndo();
    void EndTypingUndo();
    bool CanUndo() const { return !m_undoSteps.empty(); }
    int UndoCount() const { return int(m_undoSteps.size()); }
    void Undo();
    void FreeUndoSteps();

    // ---- insert commands ----
    void InsertSqrt();
    void InsertRoot();
    void InsertFraction();
    void InsertMixedNumber();
    void InsertOrderedPair();
    void InsertSymbol(int index);
    void InsertAbs();
    void InsertSuperscript();
    void InsertSubscript();
    void InsertSubscriptPair();
    void InsertSupSub();
    void InsertOverbar();
    void InsertDoubleOverbar();
    void InsertHat();
    void InsertIntegral();
    void InsertSum();
    void InsertOperator(int code);
    // The character goes through the whole key-press handling as if typed.
    void TypeChar(QChar ch);
    // False when the caret row is empty and its parent is exactly of the given class: no
    // superscript straight inside an empty superscript.
    bool CaretRowAccepts(const std::type_info& nodeClass) const;
    // Puts the nodes at the caret (the selection wrapped into nodes[focusIndex]) and enters
    // nodes[focusIndex].
    void InsertStructureAt(TKvEqOwnedNodes nodes, int focusIndex);

    QColor HighlightColor;
    NotifyEvent OnChanged;
    NotifyEvent OnUndoChanged;
    CreateEditorEvent OnCreateEditor;
    TKvEqEditor* ParentEditor = nullptr;

    QSize sizeHint() const override;

protected:
    virtual void PaintEquation(Canvas& canvas);
    // Called whenever the text, the caret, the settings or the size may have changed.
    virtual void StateChanged() {}

    bool event(QEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    void changeEvent(QEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    bool focusNextPrevChild(bool next) override;

private:
    void InitDocument(TKvEqDocument& doc);
    // A step that restores the document as it is now.
    std::unique_ptr<TKvEqUndo> TakeUndoStep(bool typing);
    // Keeps a step, the oldest ones giving way while the steps keep more than kMaxUndoNodes.
    void KeepUndoStep(std::unique_ptr<TKvEqUndo> step);
    // Whether the caret row can take `count` more caret stops, the equation `newNodes` more
    // nodes and, with `structure`, one more level of structures around `wrapped` levels of the
    // selection's own; beeps when not.
    bool RoomFor(int count, qsizetype newNodes, bool structure, int wrapped = 0) const;
    // The nodes of the equation (the document not counted).
    qsizetype EquationNodes() const;
    // Whether the key is in the Ctrl shortcut table; with run, its action is carried out.
    bool HandleCtrlKey(int key, bool run);
    // The key-down part: caret moves, deletion and the Ctrl table; false when the key is a
    // character for the key-press part.
    bool KeyDown(QKeyEvent* e);
    void KeyPress(QChar ch);
    void DeleteAtCaret(bool backward);
    void HandleCaretKey(TKvEqCaretKind kind, bool shift);
    void CollapseSelection();
    // Moves the caret out of a non-empty row that stands directly in a row: such a row merges
    // into its parent the next time the parent is measured, and the caret must not stay in it.
    void SettleCaret();
    void UpdateCaret();
    void AdjustSize();
    void PlaceDocument() const;
    void Changed();
    void UndoChanged();
    void UpdateColorCoding();
    QWidget* HandleCreateControl(const QString& name);
    // Brings the picture of the equation up to date and draws it; false when the canvas
    // cannot take a picture (a printer, a scaled painter), which then draws the document itself.
    bool DrawPicture(Canvas& canvas);
    void UpdatePicture();
    // Draws the frame: from a picture of it kept while it looks the same, where the painter
    // takes pixels as they are, else through the style.
    void PaintFrame(QPainter& painter);

    std::unique_ptr<TKvEqDocument> m_document;
    TKvEqRow* m_caretRow = nullptr;
    int m_caretIndex = 0;
    int m_anchorIndex = 0;
    QRect m_caretRect;
    ui::CaretBlink m_blink{nullptr, [this] { update(m_caretRect); }};
    std::vector<std::unique_ptr<TKvEqUndo>> m_undoSteps;
    // The copies the last undo step took of the document's children, with the child and its
    // paint stamp then: a child measured no more since (any change below it measures it
    // again) is the same and shares its copy.
    struct KeptCopy {
        const TKvEqNode* node = nullptr;
        quint64 stamp = 0;
        std::shared_ptr<TKvEqNode> copy;
        qsizetype nodes = 0; // in the copy
    };
    std::vector<KeptCopy> m_keptCopies;
    qsizetype m_undoNodes = 0; // the steps' Nodes together
    // The equation's nodes as last counted, with the document and its paint stamp then (a
    // stamp of 0: not measured, counted again).
    struct CountedNodes {
        const TKvEqDocument* document = nullptr;
        quint64 stamp = 0;
        qsizetype nodes = 0;
    };
    mutable CountedNodes m_counted;
    Font m_font;
    bool m_readOnly = false;
    bool m_autoSize = false;
    // The size the layout around the editor was last told of.
    QSize m_announcedHint;
    bool m_ctrlHeld = false;

    // The equation as last drawn on the screen: after an edit only the children of the
    // document that changed are drawn again; those before them stay and those after them
    // stay where they lie in the picture, which is wider than the editor: a gap of unused
    // columns lies between the columns before the edit and those after it, and takes up
    // what the edit added or took away. A picture is made afresh when anything else that
    // shows changed.
    struct DrawnChild {
        const TKvEqNode* node;
        QRect box;
        quint64 stamp;
        bool operator==(const DrawnChild&) const = default;
    };
    struct DrawnLook {
        const TKvEqDocument* document = nullptr;
        int height = 0;
        int inset = 0;
        QRgb color = 0;
        bool colorCoding = false;
        QRgb numberColor = 0, varColor = 0, unmatchedColor = 0;
        Pen boxPen;
        Brush boxBrush;
        // The solid background the picture is filled with (opaque then), or 0: a clear one.
        QRgb background = 0;
        bool operator==(const DrawnLook&) const = default;
    };
    QImage m_picture;
    // The editor's columns [0, m_gapAt) lie in the picture's columns of the same numbers, the
    // editor's columns from m_gapAt up to m_drawnWidth lie m_gap columns further right.
    int m_drawnWidth = 0;
    int m_gapAt = 0;
    int m_gap = 0;
    std::vector<DrawnChild> m_drawn;
    DrawnLook m_drawnLook;
    // What the frame looks like, and its picture (clear inside the frame).
    struct FrameLook {
        QSize size;
        QRect frame;
        int frameStyle = 0, lineWidth = 0, midLineWidth = 0, state = 0, colorGroup = 0;
        qint64 palette = 0;
        const void* style = nullptr;
        bool operator==(const FrameLook&) const = default;
    };
    QImage m_framePicture;
    FrameLook m_frameLook;
};


} // namespace rir
