// Stand-in object kinds and helpers for the problem tests.
#pragma once

#include <gtest/gtest.h>

#include <QByteArray>
#include <QString>
#include <functional>
#include <memory>

#include "platform/Exception.h"
#include "platform/xmldom/XmlNode.h"
#include "platform/xmldom/XmlParser.h"
#include "problem/RIRExpressionEngine.h"
#include "problem/RIRObjectManager.h"
#include "problem/RIRProblem.h"

namespace rirtest {

// A problem object that records what happens to it and can be told to fail.
class FakeObject : public rir::TTDXNamedObject {
public:
    explicit FakeObject(rir::TTDXObjectHolder* owner) : TTDXNamedObject(owner) { ElementName = QStringLiteral("var"); }

    QString value;            // read from the "value" attribute
    bool computed = false;    // set by Evaluate, cleared by ClearComputedValue
    int evaluations = 0;
    // Evaluate raises this many times (counted over passes) with `failText`; -1: always.
    int failures = 0;
    bool fatal = false;
    int fatalAt = 0; // the evaluation (counted from 1) that raises a fatal error
    QString failText = QStringLiteral("constraint not met");
    QStringList renames;
    std::vector<int> passesSeen; // the problem's pass counter at each evaluation

    void ReadXML(const rir::TDomElement& element) override
    {
        TTDXNamedObject::ReadXML(element);
        value = element.getAttribute(u"value");
        if (element.getAttribute(u"fail") == u"read")
            throw rir::Exception(QStringLiteral("cannot read ") + Name());
    }
    void WriteXML(rir::TDomElement& element) override
    {
        TTDXNamedObject::WriteXML(element);
        if (!value.isEmpty())
            element.setAttribute(QStringLiteral("value"), value);
    }
    void Evaluate() override
    {
        ++evaluations;
        if (Problem())
            passesSeen.push_back(Problem()->RecalcTries);
        if (evaluations == fatalAt)
            throw rir::TTDXConstraintFatalException(QStringLiteral("groups differ"));
        if (failures != 0) {
            if (failures > 0)
                --failures;
            if (fatal)
                throw rir::TTDXConstraintFatalException(failText);
            throw rir::TTDXConstraintException(failText);
        }
        computed = true;
    }
    void ClearComputedValue() override { computed = false; }
    void RenameObject(const QString& o, const QString& n) override { renames << o + u'>' + n; }
    QWidget* initialised = nullptr;
    void InitControl(rir::TCustomRichView*, QWidget* control, int& vShift) override
    {
        initialised = control;
        vShift -= 4;
    }
    std::unique_ptr<rir::TDomElement> WriteReviewData(rir::TDomElement&) override
    {
        if (value == u"broken")
            throw rir::Exception(QStringLiteral("cannot write"));
        auto data = rir::xml::XmlNode::createElement(QStringLiteral("data"));
        data->setAttribute(QStringLiteral("value"), value);
        return data;
    }
    void ReadReviewData(const rir::TDomElement& element) override { value = element.getAttribute(u"value"); }
};

// A second kind, unrelated to FakeObject.
class OtherFakeObject : public rir::TTDXNamedObject {
public:
    explicit OtherFakeObject(rir::TTDXObjectHolder* owner) : TTDXNamedObject(owner) { ElementName = QStringLiteral("field"); }
};

// Installs the stand-in kinds for "var" and "field" for the life of the guard.
class FakeKinds {
public:
    FakeKinds()
    {
        auto& kinds = rir::TTDXObjectKinds::instance();
        m_var = *kinds.findByElement(QStringLiteral("var"));
        m_field = *kinds.findByElement(QStringLiteral("field"));
        kinds.registerKind<FakeObject>(QStringLiteral("var"));
        kinds.registerKind<OtherFakeObject>(QStringLiteral("field"));
    }
    ~FakeKinds()
    {
        auto& kinds = rir::TTDXObjectKinds::instance();
        kinds.restore(m_var);
        kinds.restore(m_field);
    }

private:
    rir::TTDXObjectKind m_var;
    rir::TTDXObjectKind m_field;
};

// A kind made unbuilt for a test (its elements are skipped, its controls cannot be made) and
// restored afterwards.
class UnbuiltKind {
public:
    explicit UnbuiltKind(const QString& element)
    {
        auto& kinds = rir::TTDXObjectKinds::instance();
        m_kind = *kinds.findByElement(element);
        rir::TTDXObjectKind unbuilt = m_kind;
        unbuilt.Create = nullptr;
        kinds.restore(unbuilt);
    }
    ~UnbuiltKind() { rir::TTDXObjectKinds::instance().restore(m_kind); }

private:
    rir::TTDXObjectKind m_kind;
};

// Conditions: "1"/"true" hold, "0"/"false" do not, blanks are 0 with emptyIsZero,
// anything else raises.
class FakeEngine : public rir::TTDXExpressionEngine {
public:
    int calls = 0;
    bool EvaluateCondition(rir::TTDXProblem&, const QString& text, bool emptyIsZero) override
    {
        ++calls;
        const QString t = text.trimmed();
        if (t.isEmpty() && emptyIsZero)
            return false;
        if (t == u"1" || t == u"true")
            return true;
        if (t == u"0" || t == u"false")
            return false;
        throw rir::Exception(QStringLiteral("Error parsing: ") + t);
    }
};

inline void loadText(rir::TTDXProblem& problem, const QString& xml)
{
    problem.LoadFromBytes(xml.toUtf8());
}

// Parses a fragment and returns its document (the root is documentElement()).
inline std::unique_ptr<rir::xml::XmlDocument> parseXml(const QString& xml)
{
    return rir::xml::XmlParser::parseBytes(xml.toUtf8());
}

} // namespace rirtest
