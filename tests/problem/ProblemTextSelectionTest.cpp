// The text of a shown problem can be selected with the mouse and copied, as a student
// copies a number or a sentence of the statement.
#include "DisplayTestSupport.h"

#include "common/TextPoints.h"

#include <QLineEdit>
#include <QMouseEvent>
#include <QTest>

using namespace rir;
using namespace rirtest;

TEST(ProblemTextSelection, DragAndDoubleClickSelectStatementTextThatCtrlCCopies)
{
    Shown s;
    s.load(problemDoc({{QStringLiteral("w"),
                        step(QStringLiteral("a"), QStringLiteral("<text>The garden is 12 m long and 8 m wide.</text>"))
                            + step(QStringLiteral("b"), QStringLiteral("<text>Fence:</text><control br=\"0\">f</control>"))}},
                      {QStringLiteral("w")}, {QStringLiteral("a"), QStringLiteral("b")},
                      QStringLiteral("<field name=\"f\"/>")));
    s.display();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&s.panel));
    TCustomRichView* view = s.view(0);
    QWidget* vp = view->viewport();
    const QString statement = QStringLiteral("The garden is 12 m long and 8 m wide.");
    ASSERT_TRUE(view->unitText().startsWith(statement));

    // A drag from "12" to the end of "long" selects, and Ctrl+C copies it.
    const int at12 = int(statement.indexOf(u"12"));
    const QPoint from = pointOfPosition(*view, at12), to = pointOfPosition(*view, at12 + 9);
    ASSERT_GE(from.x(), 0);
    ASSERT_GE(to.x(), 0);
    QTest::mousePress(vp, Qt::LeftButton, {}, from);
    QMouseEvent move(QEvent::MouseMove, QPointF(to), vp->mapToGlobal(QPointF(to)), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(vp, &move);
    QTest::mouseRelease(vp, Qt::LeftButton, {}, to);
    EXPECT_TRUE(view->hasFocus());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(s.boxes.clipboardText(), QStringLiteral("12 m long"));

    // A double click on "wide" selects the word.
    QTest::mouseDClick(vp, Qt::LeftButton, {}, pointOfPosition(*view, int(statement.indexOf(u"wide")) + 1));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(s.boxes.clipboardText(), QStringLiteral("wide"));

    // The answer box still takes what is typed once clicked.
    auto* edit = view->findChild<QLineEdit*>();
    ASSERT_TRUE(edit);
    QTest::mouseClick(edit, Qt::LeftButton);
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("40"));
    EXPECT_EQ(edit->text(), QStringLiteral("40"));
}
