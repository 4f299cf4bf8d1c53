// Helpers of the display tests: an answer-field stand-in whose control is a line edit, a
// shown display panel with scripted message boxes, and problem documents built from windows,
// a layout and a script.
#pragma once

#include <gtest/gtest.h>

#include "platform/richview/CustomRichView.h"
#include "platform/richview/RVControlItemInfo.h"
#include "platform/ui/ScriptedUiService.h"
#include "platform/xmldom/XmlNode.h"
#include "problem/RIRLayoutManager.h"
#include "problem/RIRObjectManager.h"
#include "problem/RIRProblem.h"
#include "problem/RIRWindowManager.h"
#include "problem/TDXFramePanel.h"

#include <QApplication>
#include <QLineEdit>
#include <QWidget>

namespace rirtest {

// An input object: its control is a line edit; "fail" makes the control raise; "output"
// makes it an output object without a control, "self" one whose text refers to itself.
class FakeDisplayInput : public rir::TTDXNamedObject {
public:
    explicit FakeDisplayInput(rir::TTDXObjectHolder* owner) : TTDXNamedObject(owner) { ElementName = QStringLiteral("field"); }

    QString mode;
    QStringList lastParams;
    QString lastProp;
    int placed = 0;
    int inits = 0;

    void ReadXML(const rir::TDomElement& element) override
    {
        TTDXNamedObject::ReadXML(element);
        mode = element.getAttribute(u"mode");
    }
    QWidget* CreateControl(rir::TCustomRichView*, const QStringList& params, const QString& propName) override
    {
        lastParams = params;
        lastProp = propName;
        if (mode == u"fail")
            throw rir::Exception(QStringLiteral("no control for ") + Name());
        if (isOutput())
            return nullptr;
        auto* edit = new QLineEdit();
        edit->resize(60, 20);
        return edit;
    }
    void PlaceControl(rir::TCustomRichView* view, rir::TRVControlItemInfo& item) override
    {
        ++placed;
        TTDXNamedObject::PlaceControl(view, item);
    }
    void InitControl(rir::TCustomRichView*, QWidget*, int&) override { ++inits; }
    bool isOutput() const { return mode == u"output" || mode == u"self"; }
    bool IsInputControl(rir::TTDXControlInfo&) override { return !isOutput(); }
    bool IsOutputObject() override { return isOutput(); }
    bool IsEmpty(rir::TTDXControlInfo& info) override
    {
        auto* edit = qobject_cast<QLineEdit*>(info.Control.data());
        return !edit || edit->text().isEmpty();
    }
    bool IsProperty(const QString& prop) override { return prop.isEmpty() || prop == u"response"; }
    void GetPropertyText(const QString& prop, QString& text) override
    {
        if (!IsProperty(prop))
            TTDXNamedObject::GetPropertyText(prop, text);
        text = mode == u"self" ? u'~' + Name() + QStringLiteral(" itself") : QStringLiteral("answer of ") + Name();
    }
};

// Installs FakeDisplayInput for the element "field" for the life of the guard.
class FakeInputKind {
public:
    FakeInputKind()
    {
        auto& kinds = rir::TTDXObjectKinds::instance();
        m_saved = *kinds.findByElement(QStringLiteral("field"));
        kinds.registerKind<FakeDisplayInput>(QStringLiteral("field"));
    }
    ~FakeInputKind() { rir::TTDXObjectKinds::instance().restore(m_saved); }

private:
    rir::TTDXObjectKind m_saved;
};

// A problem shown on a visible panel, with message boxes answered by a script.
struct Shown {
    rir::ui::ScriptedUiService boxes;
    rir::ui::ScopedUiService scope{boxes};
    FakeInputKind fields;
    QWidget panel;
    rir::TTDXProblem p;

    explicit Shown(QSize size = QSize(600, 400))
    {
        panel.resize(size);
        panel.show();
    }
    void load(const QString& xml) { p.LoadFromBytes(xml.toUtf8()); }
    void display() { p.Display(&panel); }
    rir::TTDXFramePanel* frame(int i) const { return p.LayoutManager()->GetFrame(i)->Panel(); }
    rir::TCustomRichView* view(int i) const { return frame(i)->View(); }
    QString text(int i) const { return view(i)->RVData().plainText(); }
    QStringList boxTexts() const
    {
        QStringList t;
        for (const auto& m : boxes.messages())
            t << m.text;
        return t;
    }
};

// A step element: <step name=.. attrs><rvxml><document>body</document></rvxml></step>.
inline QString step(const QString& name, const QString& body, const QString& attrs = QString())
{
    return QStringLiteral("<step name=\"%1\"%2><rvxml><document>%3</document></rvxml></step>")
        .arg(name, attrs.isEmpty() ? QString() : u' ' + attrs, body);
}

// A document of windows (name -> step elements), frames for the windows named, a layout type
// and the display script.
inline QString problemDoc(const QList<QPair<QString, QString>>& windows, const QStringList& frames,
                          const QStringList& script, const QString& objects = QString(),
                          const QString& layoutType = QStringLiteral("topbottom"), const QString& extra = QString())
{
    QString doc = QStringLiteral("<rir>") + extra + QStringLiteral("<objects>") + objects + QStringLiteral("</objects><windows>");
    for (const auto& [name, steps] : windows)
        doc += QStringLiteral("<window name=\"%1\">%2</window>").arg(name, steps);
    doc += QStringLiteral("</windows><layout type=\"%1\">").arg(layoutType);
    for (const QString& f : frames)
        doc += QStringLiteral("<frame window=\"%1\"/>").arg(f);
    doc += QStringLiteral("</layout><controller>");
    for (const QString& s : script)
        doc += QStringLiteral("<display step=\"%1\"/>").arg(s);
    return doc + QStringLiteral("</controller></rir>");
}

} // namespace rirtest
