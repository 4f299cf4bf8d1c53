// The response hint: its parts on one baseline, its rounded shape, the answer typeset, and a
// text that does not read reported and replaced.
#include "EqTestSupport.h"
#include "equation/FormResponseHint.h"
#include "platform/ui/ScriptedUiService.h"

#include <gtest/gtest.h>

using namespace eqtest;

namespace {

void ExpectLaidOut(TfrmResponseHint& hint)
{
    TKvEqLabel* caption = hint.Caption();
    TKvEqLabel* response = hint.Response();
    const QSize c = caption->GetContentSize();
    const QSize e = response->GetContentSize();
    EXPECT_EQ(hint.ShapeRect(), QRect(1, 1, c.width() + e.width() + 10, e.height() + 10));
    EXPECT_EQ(hint.size(), hint.ShapeRect().size() + QSize(2, 2));
    EXPECT_EQ(hint.CornerSize(), std::min(hint.width(), hint.height()) / 4);
    // The caption's baseline on the equation's baseline.
    EXPECT_EQ(caption->y() + caption->Ascent(), response->y() + response->Ascent());
    EXPECT_EQ(response->pos(), QPoint(6 + c.width() + 1, 6));
    EXPECT_EQ(caption->x(), 6);
    // Corners cut away, the middle kept.
    EXPECT_FALSE(hint.mask().contains(QPoint(0, 0)));
    EXPECT_FALSE(hint.mask().contains(QPoint(hint.width() - 1, 0)));
    EXPECT_FALSE(hint.mask().contains(QPoint(0, hint.height() - 1)));
    EXPECT_TRUE(hint.mask().contains(QPoint(hint.width() / 2, hint.height() / 2)));
}

TEST(FormResponseHint, ShowsNothingUntilAnAnswerComesAndFitsEachAnswer)
{
    FakeFonts fonts;
    TfrmResponseHint hint;
    EXPECT_EQ(hint.Caption()->Text(), QStringLiteral("You answered  "));
    EXPECT_EQ(hint.Response()->Text(), QStringLiteral("nothing"));
    ExpectLaidOut(hint);
    // An empty answer keeps the initial text.
    hint.SetResponse(QString());
    EXPECT_EQ(hint.Response()->Text(), QStringLiteral("nothing"));

    hint.SetResponse(QStringLiteral("@DIV{x+1;2}"));
    EXPECT_EQ(hint.Response()->Text(), QStringLiteral("@DIV{x+1;2}"));
    ExpectLaidOut(hint);
    EXPECT_GT(hint.Response()->EqDocument()->GetDescent(), hint.Caption()->Descent());

    // The hint never takes the focus and lets the mouse through.
    EXPECT_TRUE(hint.testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_TRUE(hint.testAttribute(Qt::WA_ShowWithoutActivating));
    EXPECT_TRUE(hint.windowFlags() & Qt::WindowDoesNotAcceptFocus);
    EXPECT_TRUE(hint.windowFlags() & Qt::WindowStaysOnTopHint);
}

TEST(FormResponseHint, ATextThatDoesNotReadIsReportedAndReplaced)
{
    FakeFonts fonts;
    ui::ScriptedUiService ui;
    ui::ScopedUiService scope(ui);
    TfrmResponseHint hint;
    hint.SetResponse(QStringLiteral("@FRAC{1"));
    ASSERT_EQ(ui.messages().size(), 1u);
    EXPECT_EQ(ui.messages()[0].type, ui::MessageType::Error);
    EXPECT_TRUE(ui.messages()[0].text.startsWith(QStringLiteral("Error parsing expression:@FRAC{1\r\n")));
    EXPECT_EQ(hint.Response()->Text(), QStringLiteral("!ERROR"));
    ExpectLaidOut(hint);
    // The same text again is left alone.
    hint.SetResponse(QStringLiteral("@FRAC{1"));
    EXPECT_EQ(ui.messages().size(), 1u);
}

} // namespace
