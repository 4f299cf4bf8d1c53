// The savings-plan problem of examples/ displayed offscreen as a student sees it: a timeline
// in the statement, a formula with two answer boxes and a collection in the question. A
// picture of the display is saved next to the test program (savings-plan.png) for a person to
// look at.
#include <gtest/gtest.h>

#include "common/ShownControls.h"

#include "equation/KvEqDocument.h"
#include "equation/KvEqObject.h"
#include "equation/RIREqLabel.h"
#include "objects/RIRCollection.h"
#include "objects/RIRTimeline.h"
#include "platform/richview/CustomRichView.h"
#include "platform/ui/ScriptedUiService.h"
#include "problem/RIRLayoutManager.h"
#include "problem/RIRObjectManager.h"
#include "problem/RIRProblem.h"
#include "problem/TDXFramePanel.h"

#include <QCoreApplication>
#include <QWidget>

using namespace rir;

namespace {

QString valueText(TTDXProblem& p, const QString& name)
{
    QString text;
    p.FindObject(name)->GetPropertyText(QString(), text);
    return text;
}

} // namespace

TEST(ExampleProblem, SavingsPlanShowsItsTimelineFormulaAndCollection)
{
    ui::ScriptedUiService boxes;
    ui::ScopedUiService scope(boxes);
    QWidget panel;
    panel.resize(640, 480);
    panel.setStyleSheet(QStringLiteral("background: white;"));
    panel.show();

    TTDXProblem p;
    p.LoadFromFile(QStringLiteral(RIR_SOURCE_DIR "/examples/savings-plan.xml"));
    EXPECT_TRUE(p.Log().isEmpty()) << p.Log().join(u'\n').toStdString();
    // Both steps show at once: the statement, then the question waiting for its answers.
    p.Display(&panel);
    EXPECT_TRUE(boxes.messages().empty());

    // The timeline: four periods under the labels column, the rate spread over years 1 to 3.
    auto* flows = qobject_cast<TTDXTimelineControl*>(rirtest::shownControl(p, QStringLiteral("flows")));
    ASSERT_TRUE(flows);
    EXPECT_EQ(flows->ColCount(), 5);
    EXPECT_EQ(flows->RowCount(), 5);
    EXPECT_EQ(flows->CellText(2, 1), u'-' + valueText(p, QStringLiteral("P")));
    for (int k = 2; k <= 4; ++k)
        EXPECT_EQ(flows->CellText(3, k), valueText(p, QStringLiteral("r")));
    EXPECT_TRUE(flows->isVisible());

    // The formula: a read-only editor with two answer places.
    auto* growth = dynamic_cast<TTDXEqEditor*>(rirtest::shownControl(p, QStringLiteral("growth")));
    ASSERT_TRUE(growth);
    EXPECT_TRUE(growth->ReadOnly());
    ASSERT_EQ(growth->EqDocument()->GetControlCount(), 2);
    const bool fieldsBuilt = bool(TTDXObjectKinds::instance().findByElement(QStringLiteral("field"))->Create);
    for (TKvEqNode* node : growth->EqDocument()->ControlNodes()) {
        auto* place = dynamic_cast<TKvEqObject*>(node);
        ASSERT_TRUE(place);
        // Each place holds its field's answer editor, or its name while fields cannot be shown.
        EXPECT_EQ(place->Control() != nullptr, fieldsBuilt) << place->GetObjectName().toStdString();
    }

    // The collection shows the interest formula the variable chose.
    auto* interest = qobject_cast<TTDXCollectionControl*>(rirtest::shownControl(p, QStringLiteral("interest")));
    ASSERT_TRUE(interest);
    const QString chosen = valueText(p, QStringLiteral("form")) == u"1" ? QStringLiteral("interestA") : QStringLiteral("interestB");
    EXPECT_EQ(interest->ShownObject(), p.FindObject(chosen));
    auto* label = qobject_cast<TTDXEqLabel*>(interest->InnerControl());
    ASSERT_TRUE(label);
    EXPECT_TRUE(label->toolTip().isEmpty());
    EXPECT_TRUE(label->Text().contains(valueText(p, QStringLiteral("P"))));

    QCoreApplication::processEvents();
    const QString file = QCoreApplication::applicationDirPath() + QStringLiteral("/savings-plan.png");
    EXPECT_TRUE(panel.grab().save(file));
}
