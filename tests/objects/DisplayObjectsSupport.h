// Helpers of the display-object tests: a problem shown on an offscreen panel, built from one
// step's rich text and an objects section, and an answer-field stand-in whose control is an
// equation editor that knows its descent.
#pragma once
#include "common/ShownControls.h"

#include <gtest/gtest.h>

#include "equation/RIREqLabel.h"
#include "platform/richview/CustomRichView.h"
#include "platform/richview/RVControlItemInfo.h"
#include "platform/ui/ScriptedUiService.h"
#include "problem/RIRLayoutManager.h"
#include "problem/RIRObjectManager.h"
#include "problem/RIRProblem.h"
#include "problem/TDXFramePanel.h"

#include <QWidget>
#include <functional>

namespace objtest {

// An input object whose control is an equation editor; it counts the set-ups of its controls.
class EditorField : public rir::TTDXNamedObject {
public:
    explicit EditorField(rir::TTDXObjectHolder* owner) : TTDXNamedObject(owner) { ElementName = QStringLiteral("field"); }
    int inits = 0;
    QWidget* CreateControl(rir::TCustomRichView*, const QStringList&, const QString&) override
    {
        auto* editor = new rir::TTDXEqEditor();
        editor->SetAutoSize(true);
        return editor;
    }
    void InitControl(rir::TCustomRichView*, QWidget*, int&) override { ++inits; }
    bool IsInputControl(rir::TTDXControlInfo&) override { return true; }
};

// Installs EditorField for the element "field" for the life of the guard.
class EditorFieldKind {
public:
    EditorFieldKind()
    {
        auto& kinds = rir::TTDXObjectKinds::instance();
        m_saved = *kinds.findByElement(QStringLiteral("field"));
        kinds.registerKind<EditorField>(QStringLiteral("field"));
    }
    ~EditorFieldKind() { rir::TTDXObjectKinds::instance().restore(m_saved); }

private:
    rir::TTDXObjectKind m_saved;
};

// A problem of one window with one step (`body` is its rich text) shown on a panel.
struct Shown {
    rir::ui::ScriptedUiService boxes;
    rir::ui::ScopedUiService scope{boxes};
    QWidget panel;
    rir::TTDXProblem p;

    explicit Shown(QSize size = QSize(640, 480))
    {
        panel.resize(size);
        panel.show();
    }
    void show(const QString& objects, const QString& body)
    {
        const QString doc = QStringLiteral("<rir><objects>") + objects
            + QStringLiteral("</objects><windows><window name=\"w\"><step name=\"s\"><rvxml><document>") + body
            + QStringLiteral("</document></rvxml></step></window></windows><layout type=\"topbottom\">"
                             "<frame window=\"w\"/></layout><controller><display step=\"s\"/></controller></rir>");
        showDocument(doc.toUtf8());
    }
    // Loads a whole problem document and shows it on the panel.
    void showDocument(const QByteArray& doc)
    {
        p.LoadFromBytes(doc);
        p.Display(&panel);
    }
    rir::TCustomRichView* view() const { return p.LayoutManager()->GetFrame(0)->Panel()->View(); }
    // The control of the first control item that shows object `name`.
    QWidget* control(const QString& name) const { return rirtest::shownControl(p, name); }
    // The control item holding `control` in the view's own list.
    rir::TRVControlItemInfo* itemOf(const QWidget* control) const
    {
        rir::TCustomRVData& d = view()->RVData();
        for (int i = 0; i < d.itemCount(); ++i)
            if (auto* ci = dynamic_cast<rir::TRVControlItemInfo*>(d.item(i)); ci && ci->control() == control)
                return ci;
        return nullptr;
    }
};

// A number variable that always draws `value`.
inline QString fixedVar(const QString& name, int value)
{
    return QStringLiteral("<var name=\"%1\" type=\"int\"><constraint><limits><limit type=\"ge\">%2</limit>"
                          "<limit type=\"le\">%2</limit></limits></constraint></var>")
        .arg(name)
        .arg(value);
}

} // namespace objtest
