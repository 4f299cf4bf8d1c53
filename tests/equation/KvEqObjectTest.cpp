// Controls inside equations: the name box without a host, nested editors on the parent's
// baseline, the control's lifetime, and the document's register of embedded-control nodes.
#include "EqTestSupport.h"
#include "equation/KvEqLabel.h"
#include "equation/KvEqObject.h"
#include "equation/RIREqLabel.h"
#include "platform/canvas/RecordingCanvas.h"

#include <QApplication>
#include <QPointer>
#include <QTest>
#include <gtest/gtest.h>

using namespace eqtest;

namespace {

TKvEqObject* ControlNode(TKvEqDocument* doc, int i)
{
    return dynamic_cast<TKvEqObject*>(doc->ControlNodes().at(std::size_t(i)));
}

TEST(KvEqObject, WithoutAHostTheNameShowsInAPaddedBox)
{
    FakeFonts fonts;
    TKvEqLabel label;
    label.SetText(QStringLiteral("x=@INPUT{a}"));
    TKvEqDocument* doc = label.EqDocument();
    ASSERT_EQ(doc->GetControlCount(), 1);
    TKvEqObject* node = ControlNode(doc, 0);
    ASSERT_TRUE(node);
    const int em = FakeFonts::em();
    const int pad = (25 * em + 50) / 100;
    EXPECT_EQ(node->GetWidth(), em / 2 + 2 * pad);
    EXPECT_EQ(node->NodeAscent(), FakeFonts::tm().ascent);
    EXPECT_EQ(node->GetDescent(), FakeFonts::tm().descent);
    EXPECT_EQ(node->GetControl(), nullptr);
    EXPECT_FALSE(node->CreateFailed()); // nobody was asked

    RecordingCanvas canvas;
    label.Paint(canvas);
    int ax = 0, ay = 0;
    node->GetAbsolutePosition(ax, ay);
    const auto boxes = canvas.opsOf(CanvasOp::Rectangle);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].box, QRect(ax, ay, node->GetWidth(), node->GetHeight()));
    bool nameDrawn = false;
    for (const CanvasOp& op : canvas.opsOf(CanvasOp::Text))
        nameDrawn |= op.text == QStringLiteral("a") && op.at == QPoint(ax + pad, ay);
    EXPECT_TRUE(nameDrawn);
    EXPECT_EQ(label.Text(), QStringLiteral("x=@INPUT{a}"));
}

// A parent editor whose @INPUT nodes get nested editors.
struct NestedFixture {
    FakeFonts fonts;
    TTDXEqEditor editor;
    QStringList asked;
    bool refuse = false;
    NestedFixture()
    {
        editor.SetAutoSize(true);
        editor.OnCreateEditor = [this](TKvEqEditor*, const QString& name) -> TKvEqEditor* {
            asked.append(name);
            if (refuse)
                return nullptr;
            auto* nested = new TTDXEqEditor();
            nested->setObjectName(name);
            nested->SetAutoSize(true);
            return nested;
        };
        editor.show();
        QApplication::processEvents();
    }
    TKvEqDocument* doc() { return editor.EqDocument(); }
    TTDXEqEditor* Nested(int i)
    {
        return dynamic_cast<TTDXEqEditor*>(ControlNode(doc(), i)->GetControl());
    }
    // The parent equation's baseline in the parent's coordinates.
    int Baseline() { return doc()->Top() + doc()->NodeAscent(); }
    void Settle()
    {
        doc()->EnsureLayout();
        QApplication::processEvents();
    }
};

TEST(KvEqObject, NestedEditorsSitOnTheParentBaselineAsTheyGrow)
{
    NestedFixture f;
    f.editor.SetText(QStringLiteral("x=@INPUT{a}+@INPUT{b}"));
    f.Settle();
    ASSERT_EQ(f.doc()->GetControlCount(), 2);
    EXPECT_EQ(f.asked, (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
    for (int i = 0; i < 2; ++i) {
        TTDXEqEditor* nested = f.Nested(i);
        ASSERT_TRUE(nested);
        EXPECT_EQ(nested->parentWidget(), &f.editor);
        EXPECT_TRUE(nested->isVisible());
        EXPECT_EQ(nested->ParentEditor, &f.editor);
        EXPECT_EQ(nested->geometry().bottom() + 1 - nested->Descent(), f.Baseline()) << i;
        EXPECT_EQ(ControlNode(f.doc(), i)->BaselineOffset(), -nested->Descent());
    }
    EXPECT_LT(f.Nested(0)->x(), f.Nested(1)->x());

    // A fraction typed into the first one: it grows, the parent grows with it, and both
    // stay on the parent's baseline.
    const int parentHeight = f.editor.height();
    f.Nested(0)->SetText(QStringLiteral("@DIV{1;@DIV{2;3}}"));
    f.Settle();
    EXPECT_GT(f.editor.height(), parentHeight);
    for (int i = 0; i < 2; ++i) {
        TTDXEqEditor* nested = f.Nested(i);
        EXPECT_EQ(nested->geometry().bottom() + 1 - nested->Descent(), f.Baseline()) << i;
        EXPECT_EQ(nested->size(), nested->sizeHint());
    }
    // The clone of the document has no controls of its own, but the same text.
    auto clone = f.doc()->Clone();
    auto* cloneDoc = dynamic_cast<TKvEqDocument*>(clone.get());
    ASSERT_TRUE(cloneDoc);
    EXPECT_EQ(cloneDoc->GetControlCount(), 2);
    for (TKvEqNode* n : cloneDoc->ControlNodes())
        EXPECT_EQ(static_cast<TKvEqObject*>(n)->Control(), nullptr);
    EXPECT_EQ(cloneDoc->WriteText(), f.doc()->WriteText());
    EXPECT_EQ(f.doc()->WriteText(), QStringLiteral("x=@INPUT{a}+@INPUT{b}"));
}

TEST(KvEqObject, ClicksMoveTheFocusBetweenNestedEditors)
{
    NestedFixture f;
    f.editor.activateWindow();
    f.editor.setFocus();
    QApplication::processEvents();
    f.editor.SetText(QStringLiteral("@INPUT{a}+@INPUT{b}"));
    f.Settle();
    TTDXEqEditor* a = f.Nested(0);
    TTDXEqEditor* b = f.Nested(1);
    ASSERT_TRUE(a && b);
    QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(b->width() / 2, b->height() / 2));
    QApplication::processEvents();
    EXPECT_TRUE(b->hasFocus());
    QTest::keyClicks(b, QStringLiteral("7"));
    QTest::mouseClick(a, Qt::LeftButton, {}, QPoint(a->width() / 2, a->height() / 2));
    QApplication::processEvents();
    EXPECT_TRUE(a->hasFocus());
    QTest::keyClicks(a, QStringLiteral("5"));
    EXPECT_EQ(a->Text(), QStringLiteral("5"));
    EXPECT_EQ(b->Text(), QStringLiteral("7"));
    // The parent's own text keeps the places, not what was typed into them.
    EXPECT_EQ(f.editor.Text(), QStringLiteral("@INPUT{a}+@INPUT{b}"));
}

TEST(KvEqObject, TheControlLivesAndDiesWithItsNode)
{
    NestedFixture f;
    f.editor.SetText(QStringLiteral("@INPUT{a}+@INPUT{b}"));
    f.Settle();
    QPointer<TTDXEqEditor> a = f.Nested(0);
    QPointer<TTDXEqEditor> b = f.Nested(1);
    ASSERT_TRUE(a && b);
    TKvEqObject* nodeB = ControlNode(f.doc(), 1);

    // Freed from outside: the node lets go and asks again at the next measurement.
    delete b.data();
    EXPECT_EQ(nodeB->Control(), nullptr);
    f.Settle();
    EXPECT_EQ(f.asked.count(QStringLiteral("b")), 2);
    ASSERT_TRUE(nodeB->Control());

    // Renaming frees the control.
    QPointer<QWidget> b2 = nodeB->Control();
    nodeB->SetObjectName(QStringLiteral("c"));
    EXPECT_TRUE(b2.isNull());
    f.Settle();
    EXPECT_EQ(f.asked.last(), QStringLiteral("c"));

    // Backspace after the first node deletes it, and its control with it.
    f.editor.setFocus();
    f.editor.SetText(QStringLiteral("@INPUT{a}"));
    f.Settle();
    QPointer<QWidget> a2 = f.Nested(0);
    ASSERT_TRUE(a2);
    EXPECT_TRUE(a.isNull()); // the earlier text's controls went with their nodes
    QTest::keyClick(&f.editor, Qt::Key_End);
    QTest::keyClick(&f.editor, Qt::Key_Backspace);
    f.Settle();
    EXPECT_EQ(f.doc()->GetControlCount(), 0);
    EXPECT_TRUE(a2.isNull());
    EXPECT_EQ(f.editor.Text(), QString());
}

TEST(KvEqObject, AHostThatGivesNoControlIsAskedOnce)
{
    NestedFixture f;
    f.refuse = true;
    f.editor.SetText(QStringLiteral("@INPUT{a}"));
    f.Settle();
    TKvEqObject* node = ControlNode(f.doc(), 0);
    EXPECT_TRUE(node->CreateFailed());
    node->InvalidateUp();
    f.Settle();
    EXPECT_EQ(f.asked, QStringList{QStringLiteral("a")});
    // A document with a handler but no container refuses.
    TKvEqDocument doc;
    doc.OnCreateControl = [](TKvEqDocument*, const QString&) -> QWidget* { return nullptr; };
    doc.SetText(QStringLiteral("@INPUT{z}"));
    EXPECT_THROW(doc.GetWidth(), Exception);
}

TEST(KvEqObject, TheRegisterFollowsNodesInsideMovedAndCopiedStructures)
{
    FakeFonts fonts;
    TKvEqDocument doc;
    doc.SetText(QStringLiteral("@DIV{@INPUT{a};@SUP{@INPUT{b}}}"));
    EXPECT_EQ(doc.GetControlCount(), 2);
    // A copy of the fraction, put into another document: its nested nodes are registered there.
    TKvEqNode* frac = *doc.Children().begin();
    TKvEqDocument other;
    other.SetText(QStringLiteral("x"));
    TKvEqNode* copy = other.Add(frac->Clone());
    EXPECT_EQ(other.GetControlCount(), 2);
    for (TKvEqNode* n : other.ControlNodes())
        EXPECT_EQ(n->GetDocument(), &other);
    // Taken out again, they leave the register; freed, they stay out.
    TKvEqNodePtr taken = other.Remove(copy);
    EXPECT_EQ(other.GetControlCount(), 0);
    taken.reset();
    EXPECT_EQ(other.GetControlCount(), 0);
    EXPECT_EQ(doc.GetControlCount(), 2);
    // Moved between documents, the nodes change registers and documents.
    other.Add(doc.Remove(frac));
    EXPECT_EQ(doc.GetControlCount(), 0);
    EXPECT_EQ(other.GetControlCount(), 2);
    for (TKvEqNode* n : other.ControlNodes())
        EXPECT_EQ(n->GetDocument(), &other);
    // Copying another list's children over a list's own: its own leave the register, the copies
    // enter it, and the source keeps its children.
    TKvEqDocument third;
    third.SetText(QStringLiteral("@INPUT{c}+1"));
    EXPECT_EQ(third.GetControlCount(), 1);
    third.CopyChildrenFrom(other);
    EXPECT_EQ(third.WriteText(), other.WriteText());
    EXPECT_EQ(third.GetControlCount(), 2);
    for (TKvEqNode* n : third.ControlNodes())
        EXPECT_EQ(n->GetDocument(), &third);
    EXPECT_EQ(other.GetControlCount(), 2);
}

} // namespace
