// The equation tool palette beside the problem: Undo, the symbol buttons the problem asks
// for (two per row), More (the floating palette with every symbol) and Help. Every button
// runs an insert command of the active equation editor; the palette never edits itself.
#pragma once

#include "equation/KvEqEditor.h"

#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <vector>

namespace rir {

class TImageButton;
class TfrmMorePalette;

class TfrmToolPalette : public QWidget {
    Q_OBJECT
public:
    explicit TfrmToolPalette(QWidget* parent = nullptr);
    ~TfrmToolPalette() override;

    // Buttons for the names that are palette entries, in table order, without duplicates.
    void SetToolButtons(const QStringList& names);
    void SetDefaultButtons();
    void SetTestStyle(bool on);
    void SetEditor(TKvEqEditor* editor);
    TKvEqEditor* Editor() const { return m_editor; }
    void UpdateButtons();
    // Enables the symbol buttons while no editor is active, for the answer box that has the
    // keyboard (an essay, whose OnGetEditor supplies an editor on the first symbol): a click
    // on the palette leaves the keyboard with that box.
    void SetEnabledWithoutEditor(bool on, QWidget* keyHolder = nullptr);
    bool EnabledWithoutEditor() const { return m_enabledWithoutEditor; }
    void SetHelpEnabled(bool on);
    void SetMoreButtons(const QStringList& names);
    const QStringList& MoreButtons() const { return m_moreButtons; }
    // Runs the command of the named button on the editor (the click of a symbol button).
    void SymbolClick(const QString& name);
    // Shows the floating palette (made on first use).
    void ShowMorePalette();
    TfrmMorePalette* MorePalette() const { return m_more; }

    std::function<void(TfrmToolPalette*)> OnHelp;
    std::function<void(TfrmToolPalette*, TKvEqEditor*& editor)> OnGetEditor;

    const std::vector<TImageButton*>& SymbolButtons() const { return m_buttons; }
    TImageButton* btnUndo = nullptr;
    TImageButton* btnMore = nullptr;
    TImageButton* btnHelp = nullptr;
    QWidget* pnlUndo = nullptr;
    QWidget* pnlMain = nullptr;
    QWidget* pnlMore = nullptr;

protected:
    // Its handlers are a door from the window into the problem: what they start ends here.
    bool event(QEvent* e) override;
    void paintEvent(QPaintEvent*) override;

private:
    void watchEditor(TKvEqEditor* editor, bool on);
    // A click on the palette would give the focus to the nearest ancestor that takes it and so
    // away from the answer box: the palette passes such a focus on to `holder` instead.
    void keepKeysWith(QWidget* holder);
    void relayout();

    QPointer<TKvEqEditor> m_editor;
    QMetaObject::Connection m_editorGone;
    TfrmMorePalette* m_more = nullptr;
    QStringList m_moreButtons;
    bool m_enabledWithoutEditor = false;
    bool m_testStyle = false;
    std::vector<TImageButton*> m_buttons;
};

// The floating palette with every symbol, dragged by its own caption; it never takes the focus
// and hides while no editor is active.
class TfrmMorePalette : public QWidget {
    Q_OBJECT
public:
    explicit TfrmMorePalette(QWidget* owner);

    // Empty names separate groups; names that are not palette entries are dropped.
    void LayoutButtons(const QStringList& names);
    void LayoutAllButtons();
    void SetEditor(TKvEqEditor* editor);
    void SetColumns(int count);
    // Shows the window without activating it.
    void ShowInactive();

    std::function<void(const QString& name)> OnButtonClick;
    const std::vector<TImageButton*>& Buttons() const { return m_buttons; }
    // The divider lines between rows (y in pnlMain).
    const std::vector<int>& RowLines() const { return m_rowLines; }
    QWidget* pnlCaption = nullptr;
    QWidget* pnlMain = nullptr;

    static constexpr int Bevel = 2;     // pnlPalette's border
    static constexpr int MainBevel = 5; // pnlMain's border
    static constexpr int CaptionHeight = 17;

protected:
    // Its handlers are a door from the window into the problem: what they start ends here.
    bool event(QEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;
    void paintEvent(QPaintEvent*) override;

private:
    QPointer<TKvEqEditor> m_editor;
    bool m_hiddenForEditor = false;
    bool m_showing = false;
    bool m_dragging = false;
    QPoint m_dragOffset;
    int m_columns = 10;
    std::vector<TImageButton*> m_buttons;
    std::vector<int> m_rowLines;
};

} // namespace rir
