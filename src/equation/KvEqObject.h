// The place of an embedded answer control inside an equation, written @INPUT{name}. The node
// asks its document for the control on first measurement; with one it takes the control's
// size, puts the control's baseline BaselineOffset below the row's baseline and moves the
// control over itself whenever the equation is laid out. Without one it shows its name in an
// empty-box frame padded by a quarter em on each side.
#pragma once

#include "equation/KvEqNode.h"

#include <QPointer>
#include <QWidget>

namespace rir {

class TKvEqObject : public TKvEqNode {
public:
    explicit TKvEqObject(const QString& name);
    // Frees the control unless it is already gone.
    ~TKvEqObject() override;

    TKvEqMetrics CalcMetrics() override;
    void Layout() override {}
    void Paint(Canvas& canvas) override;
    void SetPosition(int x, int y) override;
    void DeleteRange(TKvEqCaretEvent& event) override;
    bool IsEmpty() override { return ObjectName.isEmpty(); }
    // The copy has no control: it asks for its own.
    TKvEqNodePtr Clone() override { return std::make_unique<TKvEqObject>(ObjectName); }
    QString WriteText() override;
    void WriteMarkup(QStringList& lines, int level) override;
    const char* ClassName() const override { return "TKvEqObject"; }

    const QString& GetObjectName() const { return ObjectName; }
    // A new name frees the control, lets the document be asked again and invalidates upwards.
    void SetObjectName(const QString& name);

    // The hosted control, asked of the document when there is none yet; none when the
    // document supplies none (it is then not asked again until the name changes).
    QWidget* GetControl();
    // The control as it stands, without asking for one; null once the control was freed
    // elsewhere.
    QWidget* Control() const { return m_control.data(); }
    bool CreateFailed() const { return m_createFailed; }

    // The control's bottom edge below the baseline, as minus the control's descent.
    int BaselineOffset() const { return m_baselineOffset; }
    void SetBaselineOffset(int value);
    // Invalidates upwards when the control's size no longer matches the node's.
    void ControlResized();
    // Puts the control where the node stands in its document's container, and shows it.
    void PlaceControl();

    // Horizontal padding of the name box, percent of the em.
    int Padding = 25;

private:
    void FreeControl();

    QString ObjectName;
    QPointer<QWidget> m_control;
    QMetaObject::Connection m_destroyed;
    int m_baselineOffset = 0;
    bool m_createFailed = false;
};

} // namespace rir
