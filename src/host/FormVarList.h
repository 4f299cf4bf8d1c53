// TFrmVarList ("Current Variable Values"): the author's tool window of the problem panel. It
// lists the current problem's variables, answer fields and accounting tables with their
// values, constraints and groups; reports every active input's expected answers and
// conditional messages; shows the meta data and the arrays; and overrides a variable's value,
// after which the panel shows the problem again. Its position, the expand switch and the
// column widths are kept in the user's settings.
#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QTextEdit;
class QTreeWidget;
class QTreeWidgetItem;

namespace rir {

class TKvStringGrid;
class TTDXProblem;

class TFrmVarList : public QWidget {
    Q_OBJECT
public:
    explicit TFrmVarList(QWidget* owner = nullptr);
    ~TFrmVarList() override;

    // The settings key and section of the window's state.
    static QString SettingsKey();

    TTDXProblem* Problem() const { return m_problem; }
    // Stores the problem (not owned); refreshes when the window is visible.
    void SetProblem(TTDXProblem* problem);
    void Refresh();
    void LoadVariables();
    void LoadArrays();
    // The inputs report and the meta data.
    void LoadInputs();
    // Overrides the selected variable with the edit box's text.
    void Override();
    // Makes the edit box and the label follow row `row` of the grid (rows from 1).
    void SelectRow(int row);
    // Opens an array view for the array named by the list item (none: nothing).
    void OpenArrayView(QTreeWidgetItem* item);

    // Fired after a variable was overridden.
    std::function<void(TFrmVarList* sender)> OnOverride;

    QTabWidget* PageControl1 = nullptr;
    TKvStringGrid* Grid = nullptr;
    QLabel* lblVariable = nullptr;
    QLineEdit* edtVariable = nullptr;
    QPushButton* btnOVerride = nullptr;
    QCheckBox* chbExpand = nullptr;
    QTextEdit* memInputs = nullptr;
    QTextEdit* memMeta = nullptr;
    QTreeWidget* lstArrays = nullptr;

    // The answer rules' display names, by rule index.
    static const QStringList& AnswerRuleNames();

protected:
    // Its handlers are a door from the window into the problem: what they start ends here.
    bool event(QEvent* e) override;
    void showEvent(QShowEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void restoreState();
    void saveState();

    TTDXProblem* m_problem = nullptr;
};

} // namespace rir
