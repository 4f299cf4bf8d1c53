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
#include "objects/RIRInputField.h"
#include "objects/RIRTimeline.h"
#include "platform/richview/CustomRichView.h"
#include "platform/ui/ScriptedUiService.h"
#include "problem/RIRLayoutManager.h"
#include "problem/RIRObjectManager.h"
#include "problem/RIRProblem.h"
#include "problem/TDXFramePanel.h"

#include <QApplication>
#include <QCoreApplication>
#include <QTest>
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

// The example loaded and shown on a white panel, with scripted boxes.
struct SavingsPlan {
    ui::ScriptedUiService boxes;
    ui::ScopedUiService scope{boxes};
    QWidget panel;
    TTDXProblem p;

    SavingsPlan()
    {
        panel.resize(640, 480);
        panel.setStyleSheet(QStringLiteral("background: white;"));
        panel.show();
        p.LoadFromFile(QStringLiteral(RIR_SOURCE_DIR "/examples/savings-plan.xml"));
        EXPECT_TRUE(p.Log().isEmpty()) << p.Log().join(u'\n').toStdString();
        p.Display(&panel);
    }
};

TEST(ExampleProblem, SavingsPlanShowsItsTimelineFormulaAndCollection)
{
    SavingsPlan s;
    TTDXProblem& p = s.p;
    QWidget& panel = s.panel;
    // Both steps show at once: the statement, then the question waiting for its answers.
    EXPECT_TRUE(s.boxes.messages().empty());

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

TEST(ExampleProblem, SavingsPlanFormulaMakesRoomAsItsBoxesGrow)
{
    SavingsPlan s;
    TTDXProblem& p = s.p;
    QWidget& panel = s.panel;
    auto* growth = dynamic_cast<TTDXEqEditor*>(rirtest::shownControl(p, QStringLiteral("growth")));
    auto* rate = qobject_cast<TTDXInputField*>(p.FindObject(QStringLiteral("rate")));
    auto* years = qobject_cast<TTDXInputField*>(p.FindObject(QStringLiteral("years")));
    ASSERT_TRUE(growth && rate && years && rate->Editor() && years->Editor());
    // The formula draws no frame of its own: it reads as text, not as a box.
    EXPECT_EQ(growth->frameWidth(), 0);
    TCustomRichView* view = TTDXNamedObject::FindRichView(growth);
    ASSERT_TRUE(view);

    // At each key that widens the rate box, the exponent's box moves right of it and the
    // formula widens with it, whatever is painted in between.
    const auto shown = [&] {
        QApplication::processEvents();
        panel.grab();
    };
    shown();
    const int startWidth = growth->width();
    const QString typed = QStringLiteral("0.05");
    for (qsizetype i = 0; i < typed.size(); ++i) {
        QTest::keyClick(rate->Editor(), typed[i].toLatin1());
        shown();
        SCOPED_TRACE(typed.left(i + 1).toStdString());
        const QRect r = rate->Editor()->geometry();
        const QRect y = years->Editor()->geometry();
        EXPECT_GE(y.left(), r.right()) << "the exponent's box covers the rate";
        EXPECT_LE(y.right(), growth->width());
        EXPECT_EQ(growth->size(), growth->sizeHint());
        // The text around the formula is laid out for its new size.
        EXPECT_TRUE(view->controlFitsLayout(growth));
    }
    EXPECT_EQ(rate->Editor()->Text(), typed);
    EXPECT_GT(growth->width(), startWidth);
}
