// Problems holding XY graphs for the graph-object tests: a document with the given objects
// and one step that shows them, loaded and displayed on a panel.
#pragma once

#include "graph/KvGraphScatter.h"
#include "graph/TDXXYGraphControl.h"
#include "graphobjects/RIRDataGraph.h"
#include "graphobjects/RIRXYGraph.h"
#include "platform/ui/ScriptedUiService.h"
#include "platform/xmldom/XmlDocument.h"
#include "platform/xmldom/XmlParser.h"
#include "platform/xmldom/XmlNode.h"
#include "problem/RIRObjectManager.h"
#include "problem/RIRProblem.h"

#include <QWidget>
#include <gtest/gtest.h>
#include <memory>

namespace xygtest {

using namespace rir;

inline QByteArray problemDocument(const QString& objects, const QString& shown)
{
    QString controls;
    for (const QString& name : shown.split(u',', Qt::SkipEmptyParts))
        controls += QStringLiteral("<control>%1</control>").arg(name);
    return QStringLiteral(R"(<?xml version="1.0" encoding="UTF-8"?>
<rir version="4.0">
  <meta name="problemtype" value="exercise"/>
  <objects>%1</objects>
  <windows><window name="statement"><step name="intro"><rvxml><document>
    <text>Graph:</text>%2
  </document></rvxml></step></window></windows>
  <layout type="full"><frame window="statement"/></layout>
  <controller><display step="intro"/></controller>
</rir>)")
        .arg(objects, controls)
        .toUtf8();
}

// A loaded problem on a shown panel, with scripted boxes.
struct GraphProblem {
    ui::ScriptedUiService boxes;
    ui::ScopedUiService scope{boxes};
    QWidget panel;
    TTDXProblem problem;

    explicit GraphProblem(const QString& objects, const QString& shown = QString(), bool preview = false)
    {
        panel.resize(640, 480);
        panel.show();
        problem.PreviewTestItem = preview;
        problem.LoadFromBytes(problemDocument(objects, shown));
        if (!shown.isEmpty())
            problem.Display(&panel);
    }

    // A problem document file, shown.
    struct File {
        QString path;
    };
    explicit GraphProblem(const File& file)
    {
        panel.resize(640, 480);
        panel.show();
        problem.LoadFromFile(file.path);
        problem.Display(&panel);
    }

    int intValue(const QString& name)
    {
        QString text;
        if (TTDXNamedObject* o = problem.FindObject(name))
            o->GetPropertyText(QString(), text);
        return text.toInt();
    }

    TTDXXYGraph* graph(const QString& name = QStringLiteral("g"))
    {
        return dynamic_cast<TTDXXYGraph*>(problem.FindObject(name));
    }
    QString log() const { return const_cast<TTDXProblem&>(problem).Log().join(u'\n'); }
};

// Reads an "xygraph" element into a graph without a problem.
inline std::unique_ptr<TTDXXYGraph> readGraph(const QString& xml)
{
    auto doc = xml::XmlParser::parseBytes(xml.toUtf8());
    auto graph = std::make_unique<TTDXXYGraph>(nullptr);
    graph->ReadXML(*doc->documentElement());
    return graph;
}

inline std::unique_ptr<TDomElement> writeGraph(TTDXXYGraph& graph)
{
    auto e = TDomElement::createElement(QStringLiteral("xygraph"));
    graph.WriteXML(*e);
    return e;
}

// The data series (scatter plots) on a control, in order.
inline std::vector<TKvGraphScatter*> seriesOf(TKvCustomGraph& c)
{
    std::vector<TKvGraphScatter*> out;
    for (int i = 0; i < c.PlotCount(); ++i)
        if (auto* s = dynamic_cast<TKvGraphScatter*>(c.GetPlot(i)))
            out.push_back(s);
    return out;
}

} // namespace xygtest
