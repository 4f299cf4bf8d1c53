// The triangle example of examples/ shown as a student sees it: the figure follows the drawn
// leg lengths and the hypotenuse is graded to two decimals. Pictures of the figure with antialiasing on and off are saved next to the test
// program (triangle-figure-aa.png, triangle-figure-plain.png, and the whole display as
// triangle-problem.png) for a person to look at.
#include "FigureSupport.h"

#include "figures/Textelem.h"
#include "objects/RIRInputField.h"
#include "platform/ui/ScriptedUiService.h"
#include "problem/RIRObjectManager.h"
#include "problem/RIRProblem.h"

#include <QCoreApplication>
#include <QWidget>

#include <cmath>

using namespace figtest;

namespace {

int intValue(TTDXProblem& p, const QString& name)
{
    QString text;
    p.FindObject(name)->GetPropertyText(QString(), text);
    return text.toInt();
}

} // namespace

TEST(ExampleFigure, TriangleFollowsTheDrawnValues)
{
    ui::ScriptedUiService boxes;
    ui::ScopedUiService scope(boxes);
    QWidget panel;
    panel.resize(640, 480);
    panel.show();

    TTDXProblem p;
    p.LoadFromFile(QStringLiteral(RIR_SOURCE_DIR "/examples/triangle-figure.xml"));
    EXPECT_TRUE(p.Log().isEmpty()) << p.Log().join(u'\n').toStdString();
    p.Display(&panel);
    const int a = intValue(p, QStringLiteral("a")), b = intValue(p, QStringLiteral("b"));
    ASSERT_GE(a, 3);
    ASSERT_GE(b, 2);

    auto* figure = dynamic_cast<TTDXFigure*>(p.FindObject(QStringLiteral("tri")));
    ASSERT_TRUE(figure);
    TFigureControl* control = nullptr;
    for (int i = 0; i < p.ObjectManager()->ControlCount(); ++i)
        if (auto* c = qobject_cast<TFigureControl*>(p.ObjectManager()->GetControlInfo(i)->Control.data()))
            control = c;
    ASSERT_TRUE(control) << "the figure's control stands in the text";
    EXPECT_EQ(control->size(), QSize(330, 230));

    for (bool aa : {false, true}) {
        figure->AntialiasShapes = figure->AntialiasText = aa;
        const QImage image = figure->Render();
        // The legs: along the bottom from (60, 200) to (60 + 30a, 200), up to (60, 200 - 30b).
        const int right = 60 + 30 * a, top = 200 - 30 * b;
        EXPECT_FALSE(IsWhite(image, 60 + 15 * a, 200));
        EXPECT_FALSE(IsWhite(image, 60, 200 - 15 * b));
        EXPECT_FALSE(IsWhite(image, 75, 185)) << "filled inside";
        EXPECT_TRUE(IsWhite(image, right + 6, 195)) << "nothing right of the triangle";
        EXPECT_TRUE(IsWhite(image, 65, top - 6)) << "nothing above it";
        // The side labels show the values.
        EXPECT_EQ(static_cast<TTextElement*>(figure->FindChild(QStringLiteral("sidea")))->ShownText(),
                  QStringLiteral("a = %1").arg(a));
        EXPECT_NE(static_cast<TTextElement*>(figure->FindChild(QStringLiteral("rule")))->ShownText(),
                  QStringLiteral("!ERROR"));
        const QString file = QCoreApplication::applicationDirPath()
            + (aa ? QStringLiteral("/triangle-figure-aa.png") : QStringLiteral("/triangle-figure-plain.png"));
        EXPECT_TRUE(image.save(file));
    }
    // The hypotenuse, graded to two decimals: the rounded value is right, one a hundredth off
    // or the sum of the legs is wrong. The answer shown is rounded too.
    auto* hyp = qobject_cast<TTDXInputField*>(p.FindObject(QStringLiteral("hyp")));
    ASSERT_TRUE(hyp);
    TTDXControlInfo* info = p.ObjectManager()->FindControlInfo(hyp->Editor());
    ASSERT_TRUE(info);
    const double c = std::sqrt(double(a * a + b * b));
    const struct {
        QString response;
        TTDXCheckStatus status;
    } cases[] = {
        {QString::number(c, 'f', 2), csCorrect},
        {QString::number(c + 0.01, 'f', 2), csWrong},
        {QString::number(c - 0.01, 'f', 2), csWrong},
        {QString::number(a + b), csWrong},
    };
    for (const auto& row : cases) {
        hyp->Editor()->SetText(row.response);
        EXPECT_EQ(hyp->CheckAnswer(*info), row.status) << row.response.toStdString();
    }
    EXPECT_EQ(hyp->GetOutputText(0), p.FormatNumber(QStringLiteral("#.##"), c));

    EXPECT_TRUE(boxes.messages().empty());
    QCoreApplication::processEvents();
    EXPECT_TRUE(panel.grab().save(QCoreApplication::applicationDirPath() + QStringLiteral("/triangle-problem.png")));
}
