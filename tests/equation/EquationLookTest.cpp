// A step as a person sees it, drawn with the real fonts: a sentence holding two equation labels,
// an equation with two answer boxes inside it, and the answer hint. The pictures are saved next
// to the test program (equation-look.png, response-hint.png) for a person to look at.
#include "equation/FormResponseHint.h"
#include "equation/RIREqLabel.h"
#include "platform/canvas/PainterCanvas.h"

#include <QApplication>
#include <QCoreApplication>
#include <QPainter>
#include <gtest/gtest.h>

using namespace rir;

namespace {

// Brackets stretched around taller content are drawn as strokes inside their own box: nothing
// reaches below the equation, where the frame of the editor around it runs.
TEST(EquationLook, StretchedBracketsStayInsideTheEquation)
{
    for (int size : {10, 12, 20}) {
        for (const char* text : {"(@DIV{1;2})", "&lbracket;@DIV{1;2}&rbracket;", "&lbrace;@DIV{1;2}&rbrace;"}) {
            SCOPED_TRACE(std::to_string(size) + " " + text);
            TKvEqDocument doc;
            doc.SetFont(Font(QStringLiteral("Times New Roman"), size));
            doc.SetText(QString::fromUtf8(text));
            const int w = doc.DrawnWidth(), h = doc.GetHeight();
            QImage img(w + 4, h + 4, QImage::Format_RGB32);
            img.fill(Qt::white);
            {
                QPainter p(&img);
                PainterCanvas canvas(p);
                doc.Draw(canvas);
            }
            // The strokes reach the bottom row of the equation.
            bool bottomRowInked = false;
            for (int x = 0; x < w; ++x)
                bottomRowInked = bottomRowInked || img.pixelColor(x, h - 1) != QColor(Qt::white);
            EXPECT_TRUE(bottomRowInked);
            for (int y = h; y < img.height(); ++y)
                for (int x = 0; x < img.width(); ++x)
                    ASSERT_EQ(img.pixelColor(x, y), QColor(Qt::white)) << "ink at " << x << "," << y << " below " << h;
        }
    }
}

TEST(EquationLook, LabelsAndAnswerBoxesStandOnTheirBaselines)
{
    QWidget page;
    page.setAutoFillBackground(true);
    QPalette pal = page.palette();
    pal.setColor(QPalette::Window, Qt::white);
    page.setPalette(pal);
    page.resize(520, 150);

    // The sentence: text pieces and equation labels put on one baseline by their descent.
    const Font font(QStringLiteral("Times New Roman"), 14);
    const int baseline = 40;
    int x = 10;
    std::vector<TTDXEqLabel*> pieces;
    const auto add = [&](const QString& text, bool equation) {
        auto* label = new TTDXEqLabel(&page);
        label->SetTextMode(!equation);
        label->SetIncludeLeading(!equation);
        label->SetEqFont(font);
        label->SetText(text);
        label->move(x, baseline + *label->descent() - label->height());
        x += label->width();
        pieces.push_back(label);
    };
    add(QStringLiteral("Half of the side is "), false);
    add(QStringLiteral("@DIV{a;2}"), true);
    add(QStringLiteral(" and its square is "), false);
    add(QStringLiteral("x^{2}+1"), true);
    add(QStringLiteral("."), false);
    for (TTDXEqLabel* piece : pieces)
        EXPECT_EQ(piece->y() + piece->height() - *piece->descent(), baseline);

    // The equation with two answer boxes.
    auto* editor = new TTDXEqEditor(&page);
    editor->SetEqFont(font);
    editor->SetAutoSize(true);
    editor->OnCreateEditor = [](TKvEqEditor*, const QString&) -> TKvEqEditor* {
        auto* nested = new TTDXEqEditor();
        nested->SetAutoSize(true);
        return nested;
    };
    editor->move(10, 80);
    editor->SetText(QStringLiteral("x=@INPUT{a}, y=@INPUT{b}"));
    page.show();
    QApplication::processEvents();
    TKvEqDocument* doc = editor->EqDocument();
    ASSERT_EQ(doc->GetControlCount(), 2);
    std::vector<TKvEqEditor*> boxes;
    for (QObject* child : editor->children())
        if (auto* box = dynamic_cast<TKvEqEditor*>(child))
            boxes.push_back(box);
    ASSERT_EQ(boxes.size(), 2u);
    boxes[0]->SetText(QStringLiteral("3"));
    boxes[1]->SetText(QStringLiteral("@DIV{1;4}"));
    QApplication::processEvents();
    doc->EnsureLayout();
    const int eqBaseline = doc->Top() + doc->NodeAscent();
    for (TKvEqEditor* box : boxes)
        EXPECT_EQ(box->geometry().bottom() + 1 - box->Descent(), eqBaseline);
    EXPECT_TRUE(page.grab().save(QCoreApplication::applicationDirPath() + QStringLiteral("/equation-look.png")));

    TfrmResponseHint hint;
    hint.SetResponse(QStringLiteral("@DIV{x+1;2}"));
    hint.ShowAt(QPoint(100, 100));
    QApplication::processEvents();
    EXPECT_TRUE(hint.grab().save(QCoreApplication::applicationDirPath() + QStringLiteral("/response-hint.png")));
}

} // namespace
