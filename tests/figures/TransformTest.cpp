// Matrices, the viewport, element transforms and element names.
#include "FigureSupport.h"

#include "figures/Elements.h"
#include "figures/ViewPort.h"
#include "platform/Exception.h"

#include <cmath>

using namespace figtest;

namespace {

TMatrix turned(double degrees, double sx, double sy)
{
    const double r = degrees * M_PI / 180, c = std::cos(r), s = std::sin(r);
    TMatrix m = IdentityMatrix3();
    m.m[0] = {c * sx, s * sx, 0};
    m.m[1] = {-s * sy, c * sy, 0};
    return m;
}

TMatrix elementMatrix(TAbstractElement& e)
{
    TMatrix m = IdentityMatrix3();
    e.ApplyTransform(m);
    return m;
}

} // namespace

TEST(FigureTransform, DefaultsMapTheUnitSquareOntoItself)
{
    TRectangleElement rect(nullptr);
    const TMatrix m = elementMatrix(rect);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            EXPECT_DOUBLE_EQ(m.m[r][c], r == c ? 1 : 0) << r << "," << c;
}

TEST(FigureTransform, TurnAboutTheInsertionPoint)
{
    TRectangleElement rect(nullptr);
    rect.SetRotation(QStringLiteral("90"));
    rect.SetOriginX(0.5);
    rect.SetOriginY(0.5);
    rect.SetPositionX(0.5);
    rect.SetPositionY(0.5);
    const TMatrix m = elementMatrix(rect);
    const TKvGraphPt a = MatrixTransformPoint(m, 1, 0.5), centre = MatrixTransformPoint(m, 0.5, 0.5);
    EXPECT_NEAR(a.X, 0.5, 1e-9);
    EXPECT_NEAR(a.Y, 1, 1e-9);
    EXPECT_NEAR(centre.X, 0.5, 1e-9);
    EXPECT_NEAR(centre.Y, 0.5, 1e-9);
}

TEST(FigureTransform, RotationKeepsFourDecimalTexts)
{
    TRectangleElement rect(nullptr);
    rect.SetRotation(QStringLiteral("30"));
    EXPECT_EQ(rect.CosineText(), QStringLiteral("0.866"));
    EXPECT_EQ(rect.SineText(), QStringLiteral("0.5"));
    EXPECT_THROW(rect.SetRotation(QStringLiteral("3 +* 4")), Exception);
}

TEST(FigureTransform, Decompose)
{
    double angle, sx, sy;
    MatrixDecompose(turned(120, 2, 1), angle, sx, sy);
    EXPECT_DOUBLE_EQ(angle, 0);
    EXPECT_NEAR(sx, -1, 1e-9);
    EXPECT_NEAR(sy, -0.5, 1e-9);
    MatrixDecompose(turned(-30, 3, 2), angle, sx, sy);
    EXPECT_NEAR(angle, -30, 1e-9);
    EXPECT_NEAR(sx, 3, 1e-9);
    EXPECT_NEAR(sy, 2, 1e-9);
}

TEST(FigureTransform, InvertRigidUndoesTheMatrix)
{
    TMatrix m = turned(40, 2, 3);
    m.m[2][0] = 5;
    m.m[2][1] = -7;
    TMatrix inv = m;
    MatrixInvertRigid(inv);
    const TKvGraphPt p = MatrixTransformPoint(m, 1.5, -2);
    const TKvGraphPt back = MatrixTransformPoint(inv, p.X, p.Y);
    EXPECT_NEAR(back.X, 1.5, 1e-9);
    EXPECT_NEAR(back.Y, -2, 1e-9);
    TMatrix singular = turned(0, 0, 1);
    EXPECT_THROW(MatrixInvertRigid(singular), EZeroDivide);
}

TEST(FigureTransform, ViewPortMapping)
{
    TViewPort vp;
    vp.WindowWidth = 200;
    vp.WindowHeight = 100;
    vp.WorldWidth = 100;
    vp.WorldHeight = 100;
    // Isotropic: the smaller factor, 1, on both axes; y turns downward.
    EXPECT_EQ(vp.WorldToDevice(10, 20), QPoint(10, 80));
    EXPECT_EQ(vp.WorldToDeviceSize(10, 20), QPoint(10, -20));
    vp.Mode = ANISOTROPIC;
    EXPECT_EQ(vp.WorldToDevice(10, 20), QPoint(20, 80));
    // Halves round to even.
    EXPECT_EQ(vp.WorldToDevice(1.25, 0), QPoint(2, 100));
    EXPECT_EQ(vp.WorldToDevice(1.75, 0), QPoint(4, 100));
    double w, h;
    vp.DeviceToWorldSize(20, 10, w, h);
    EXPECT_DOUBLE_EQ(w, 10);
    EXPECT_DOUBLE_EQ(h, -10);
    // Failures map to (0, 0).
    EXPECT_EQ(vp.WorldToDevice(1e300, 5), QPoint(0, 0));
    EXPECT_EQ(vp.WorldToDevice(std::nan(""), 5), QPoint(0, 0));
    vp.WorldWidth = 0;
    EXPECT_EQ(vp.WorldToDevice(10, 20), QPoint(0, 0));
    EXPECT_EQ(vp.WorldToDeviceSize(10, 20), QPoint(0, 0));
}

TEST(FigureTransform, UniqueNames)
{
    TTDXFigure figure(nullptr);
    struct Row {
        TAbstractElement* element;
        const char* asked;
        const char* given;
    };
    auto* a = new TLineElement(&figure);
    auto* b = new TLineElement(&figure);
    auto* c = new TLineElement(&figure);
    auto* d = new TRectangleElement(&figure);
    auto* e = new TRectangleElement(&figure);
    const Row rows[] = {
        {a, "A", "A"},
        {b, "a", "Line1"}, // taken without regard to case: type name and a number
        {c, "Line", "Line2"},
        {d, "Rect", "Rect1"},
        {e, "", ""},
    };
    for (const Row& r : rows) {
        r.element->MakeUniqueName(QString::fromLatin1(r.asked));
        EXPECT_EQ(r.element->ElemName(), QString::fromLatin1(r.given)) << r.asked;
    }
    EXPECT_EQ(figure.FindChild(QStringLiteral("line2")), c);
    EXPECT_THROW(e->MakeUniqueName(QStringLiteral("2bad")), Exception);
    // A freed element gives its name back.
    delete a;
    b->MakeUniqueName(QStringLiteral("A"));
    EXPECT_EQ(b->ElemName(), QStringLiteral("A"));
}

TEST(FigureTransform, ExpressionsUseProblemValuesAtDrawTime)
{
    // Without a problem an expression is a constant expression of the language.
    auto figure = ReadFigure(FigureXml(100, 100, QStringLiteral("<rectangle width=\"2*5\" height=\"3+1\" shiftx=\"10\"/>")));
    const TMatrix m = elementMatrix(*figure->Child(0));
    EXPECT_DOUBLE_EQ(m.m[0][0], 10);
    EXPECT_DOUBLE_EQ(m.m[1][1], 4);
    EXPECT_DOUBLE_EQ(m.m[2][0], 10);
}
