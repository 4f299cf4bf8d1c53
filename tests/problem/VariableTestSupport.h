// Helpers of the variable and array tests: a problem loaded from an objects section, its
// variables by name, repeated draws and the messages of failures.
#pragma once

#include "ProblemTestSupport.h"

#include "problem/RIRArray.h"
#include "problem/RIRVariable.h"

#include <QMap>
#include <functional>

namespace rirtest {

// A problem whose document holds the given objects section content.
struct VarProblem {
    rir::TTDXProblem p;

    explicit VarProblem(const QString& objects = QString()) { load(objects); }

    void load(const QString& objects)
    {
        p.LoadFromBytes((QStringLiteral("<rir><objects>") + objects + QStringLiteral("</objects></rir>")).toUtf8());
    }
    rir::TTDXVariable* var(const QString& name) const
    {
        return dynamic_cast<rir::TTDXVariable*>(p.FindObject(name));
    }
    rir::TTDXArray* array(const QString& name) const { return dynamic_cast<rir::TTDXArray*>(p.FindObject(name)); }
    QString text(const QString& name) const
    {
        QString t;
        p.FindObject(name)->GetPropertyText(QString(), t);
        return t;
    }
    // Clears the drawn values and draws the named variable again; its value text.
    QString draw(const QString& name)
    {
        p.ObjectManager()->ClearComputedValues();
        return text(name);
    }
    // How often each text comes up in n draws.
    QMap<QString, int> draws(const QString& name, int n)
    {
        QMap<QString, int> counts;
        for (int i = 0; i < n; ++i)
            ++counts[draw(name)];
        return counts;
    }
    QString expand(const QString& text, int options = 0) { return p.ExpandReferences(text, options); }
};

// The message of the exception a callable raises, or "<no error>".
template <typename F> QString errorOf(F&& f)
{
    try {
        f();
    } catch (const rir::Exception& e) {
        return e.message();
    }
    return QStringLiteral("<no error>");
}

// The class of the exception a callable raises: "fatal", "constraint", "other" or "none".
template <typename F> QString errorClassOf(F&& f)
{
    try {
        f();
    } catch (const rir::TTDXConstraintFatalException&) {
        return QStringLiteral("fatal");
    } catch (const rir::TTDXConstraintException&) {
        return QStringLiteral("constraint");
    } catch (const std::exception&) {
        return QStringLiteral("other");
    }
    return QStringLiteral("none");
}

// The written form of one object.
inline QString written(rir::TTDXNamedObject* object)
{
    auto e = rir::xml::XmlNode::createElement(object->ElementName);
    object->WriteXML(*e);
    return e->toXml();
}

} // namespace rirtest
