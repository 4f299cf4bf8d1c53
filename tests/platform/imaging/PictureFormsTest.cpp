// What is made of a picture to draw it: a bitmap drawn transparent gets its form without the
// key colour at the size it is drawn, its pixels taken from the document's budget (refused past
// it, and told once); a print reduces a picture for all the sizes it shows from one reading of
// the whole picture.
#include "common/RunLengthBmp.h"
#include "platform/imaging/Graphic.h"
#include "platform/imaging/PictureBudget.h"
#include "platform/imaging/PrintPictures.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QPicture>

#include <memory>
#include <vector>

using namespace rir;

namespace {

// Entry k of the test bitmap's table is red 255 - k, green k, blue k; most of its pixels are
// entry 0.
TColor entryColor(int k)
{
    return TColor((quint32(k) << 16) | (quint32(k) << 8) | quint32(255 - k));
}

std::shared_ptr<Graphic> keyedPicture(const QByteArray& bytes, int entry)
{
    auto g = std::make_shared<Graphic>(GraphicFormat::Bitmap);
    g->loadFromData(bytes);
    g->transparent = true;
    g->transparentMode = TransparentMode::Fixed;
    g->transparentColor = entryColor(entry);
    return g;
}

TEST(PictureForms, TransparentFormsAreTakenFromTheDocumentsBudgetAtTheSizeDrawn)
{
    const QByteArray bytes = rirtest::runLengthBmp(400, 400);
    constexpr qint64 Picture = 400 * 400, Form = 60 * 60;
    // Room for the picture and two forms of 60 x 60.
    PictureBudget budget(Picture + 2 * Form + Form / 2);
    QStringList told;
    budget.OnRefused = [&](const QString& reason) { told << reason; };
    std::vector<std::shared_ptr<Graphic>> pictures;
    {
        const PictureBudget::Scope scope(&budget);
        for (int key = 0; key < 4; ++key)
            pictures.push_back(keyedPicture(bytes, key));
    }
    ASSERT_EQ(budget.usedPixels(), Picture);   // equal bytes decoded once

    QImage screen(4 * 80, 80, QImage::Format_ARGB32_Premultiplied);
    screen.fill(Qt::white);
    const auto drawAll = [&] {
        QPainter p(&screen);
        for (int i = 0; i < 4; ++i)
            pictures[std::size_t(i)]->draw(p, QRect(i * 80, 0, 60, 60));
    };
    drawAll();
    EXPECT_EQ(budget.usedPixels(), Picture + 2 * Form);
    // The first key is the colour of most pixels: the page shows through. The second keys
    // out a colour the picture hardly has: its red shows.
    EXPECT_EQ(screen.pixel(30, 30), qRgb(255, 255, 255));
    EXPECT_EQ(screen.pixel(80 + 30, 30), qRgb(255, 0, 0));
    // Past the budget: the placeholder, told once with the reason, however often it is drawn.
    EXPECT_EQ(screen.pixel(160 + 30, 20), qRgb(240, 240, 240));
    ASSERT_EQ(told.size(), 2);
    EXPECT_TRUE(told[0].contains(QStringLiteral("drawn transparent"))) << told[0].toStdString();
    EXPECT_TRUE(told[0].contains(QStringLiteral("60 x 60"))) << told[0].toStdString();
    drawAll();
    EXPECT_EQ(told.size(), 2);
    EXPECT_EQ(budget.usedPixels(), Picture + 2 * Form);

    // A form let go gives its pixels back.
    pictures[0].reset();
    EXPECT_EQ(budget.usedPixels(), Picture + Form);
}

// A print's pictures in force, and the test bitmap of side x side (read with a budget of its
// own that lives as long) to draw on a page of it.
struct PrintOfASquare {
    PictureBudget budget{40'000'000};
    std::shared_ptr<Graphic> picture = std::make_shared<Graphic>(GraphicFormat::Bitmap);
    PrintPictures print;
    PrintPictures::Scope printing{&print};
    QPicture page;
    QPainter p;
    explicit PrintOfASquare(int side)
    {
        {
            const PictureBudget::Scope scope(&budget);
            picture->loadFromData(rirtest::runLengthBmp(side, side));
        }
        p.begin(&page);
    }
};

TEST(PictureForms, APrintReadsAPictureWholeOnceForAllItsSizes)
{
    PrintOfASquare square(2000);
    std::shared_ptr<Graphic>& picture = square.picture;
    PrintPictures& print = square.print;
    QPainter& p = square.p;
    ASSERT_EQ(picture->image().size(), QSize(2000, 2000));
    constexpr qint64 Whole = 2000 * 2000;
    qint64 drawn = 0;
    for (int size = 10; size < 210; ++size) {
        picture->draw(p, QRect(0, 0, size, size));
        drawn += qint64(size) * size;
    }
    // The whole picture once (for its first halving), the halvings (a third of that), and for
    // each size at most four times its own pixels.
    EXPECT_LE(print.pixelsRead(), Whole + Whole / 3 + 4 * drawn);

    // Drawn transparent, each key and size is made once, from its samples alone.
    picture->transparent = true;
    picture->transparentMode = TransparentMode::Fixed;
    picture->transparentColor = entryColor(0);
    const qint64 read = print.pixelsRead(), made = print.made(), shared = print.shared();
    for (int i = 0; i < 2; ++i)
        for (int size = 10; size < 20; ++size)
            picture->draw(p, QRect(0, 0, size, size));
    p.end();
    EXPECT_EQ(print.pixelsRead(), read);
    EXPECT_EQ(print.made() - made, 10);
    EXPECT_EQ(print.shared() - shared, 10);
}

} // namespace

namespace {

// Each size a print asks of a picture is made from the smallest picture of it made so far that
// is at least as large, its sides halved apart: sizes far narrower in one side than in the other
// (1004 to 1203 x 20 of a 4000 x 4000 picture) read no more than four times their own pixels
// beyond the picture read once, and a size just smaller than one made reads that one alone.
TEST(PictureForms, APrintMakesEachSizeFromTheNearestPictureItMade)
{
    PrintOfASquare square(4000);
    std::shared_ptr<Graphic>& picture = square.picture;
    PrintPictures& print = square.print;
    QPainter& p = square.p;
    ASSERT_EQ(picture->image().size(), QSize(4000, 4000));
    constexpr qint64 Whole = 4000 * 4000;
    qint64 drawn = 0;
    for (int width = 1004; width < 1204; ++width) {
        picture->draw(p, QRect(0, 0, width, 20));
        drawn += qint64(width) * 20;
    }
    EXPECT_LE(print.pixelsRead(), Whole + Whole / 2 + 4 * drawn) << "of " << drawn << " drawn";
    // Just smaller than the widest made: made from it.
    const qint64 read = print.pixelsRead();
    picture->draw(p, QRect(0, 0, 1203, 19));
    EXPECT_EQ(print.pixelsRead() - read, 1203 * 20);
    p.end();
}

} // namespace
