// Matrices, the viewport, element transforms and element names.
#include "FigureSupport.h"

#include "figures/Elements.h"
#include "figures/ViewPort.h"
#include "platform/Exception.h"

#include <cmath>

using namespace figtest;

namespace {

// Builds a matrix whose rows 0 and 1 are the x and y unit vectors turned and then scaled by sx and
// sy; row 2, the shift, stays zero unless set by the caller.
TMatrix turned(double degrees, double sx, double sy)
{
    const double r = degrees * M_PI / 180, c = std::cos(r), s = std::sin(r);
    TMatrix m = IdentityMatrix3();
    m.m[0] = {c * sx, s * sx, 0};
    m.m[1] = {-s * sy, c * sy, 0};
    return m;
}

// Starting from identity, the result is the element's own transform with nothing around it.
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
    // Turning by 90 about the insertion point (0.5, 0.5), which sits at position (0.5, 0.5), keeps
    // the square's centre fixed and sends (1, 0.5) to (0.5, 1).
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
    // cos 30° is 0.8660… kept to four decimals, with the trailing zero dropped; sin 30° is 0.5000,
    // which becomes "0.5".
    EXPECT_EQ(rect.CosineText(), QStringLiteral("0.866"));
    EXPECT_EQ(rect.SineText(), QStringLiteral("0.5"));
    // A text that does not parse as an expression raises rather than keeping the old rotation
    // silently.
    EXPECT_THROW(rect.SetRotation(QStringLiteral("3 +* 4")), Exception);
}

TEST(FigureTransform, Decompose)
{
    double angle, sx, sy;
    // A 120° turn comes back as angle 0, with scales equal to the diagonal entries: 2 · cos 120° =
    // -1 and cos 120° = -0.5.
    MatrixDecompose(turned(120, 2, 1), angle, sx, sy);
    EXPECT_DOUBLE_EQ(angle, 0);
    EXPECT_NEAR(sx, -1, 1e-9);
    EXPECT_NEAR(sy, -0.5, 1e-9);
    // A -30° turn with positive scales is recovered exactly.
    MatrixDecompose(turned(-30, 3, 2), angle, sx, sy);
    EXPECT_NEAR(angle, -30, 1e-9);
    EXPECT_NEAR(sx, 3, 1e-9);
    EXPECT_NEAR(sy, 2, 1e-9);
}

TEST(FigureTransform, InvertRigidUndoesTheMatrix)
{
    TMatrix m = turned(40, 2, 3);
    // The shift (5, -7) goes in row 2, so the inverse must undo a translation as well as the turn
    // and scales.
    m.m[2][0] = 5;
    m.m[2][1] = -7;
    TMatrix inv = m;
    MatrixInvertRigid(inv);
    const TKvGraphPt p = MatrixTransformPoint(m, 1.5, -2);
    const TKvGraphPt back = MatrixTransformPoint(inv, p.X, p.Y);
    EXPECT_NEAR(back.X, 1.5, 1e-9);
    EXPECT_NEAR(back.Y, -2, 1e-9);
    // An x scale of 0 leaves the matrix singular, and inversion raises EZeroDivide.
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
    // Sizes are scaled the same way but only negated in y, without the offset.
    EXPECT_EQ(vp.WorldToDeviceSize(10, 20), QPoint(10, -20));
    vp.Mode = ANISOTROPIC;
    // In anisotropic mode x uses its own factor 2, so 10 becomes 20.
    EXPECT_EQ(vp.WorldToDevice(10, 20), QPoint(20, 80));
    // Halves round to even.
    EXPECT_EQ(vp.WorldToDevice(1.25, 0), QPoint(2, 100));
    EXPECT_EQ(vp.WorldToDevice(1.75, 0), QPoint(4, 100));
    double w, h;
    // The reverse of the anisotropic size mapping: 20 / 2 = 10, and 10 / 1 = 10 negated.
    vp.DeviceToWorldSize(20, 10, w, h);
    EXPECT_DOUBLE_EQ(w, 10);
    EXPECT_DOUBLE_EQ(h, -10);
    // Failures map to (0, 0).
    EXPECT_EQ(vp.WorldToDevice(1e300, 5), QPoint(0, 0));
    EXPECT_EQ(vp.WorldToDevice(std::nan(""), 5), QPoint(0, 0));
    // With a world width of zero there is no factor, and both mappings fall back to (0, 0).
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
    // Lookup by name also ignores case.
    EXPECT_EQ(figure.FindChild(QStringLiteral("line2")), c);
    // A name starting with a digit is refused.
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
    // 2*5 sets the x scale m[0][0] to 10, 3+1 sets the y scale m[1][1] to 4, and shiftx lands in
    // row 2.
    const TMatrix m = elementMatrix(*figure->Child(0));
    EXPECT_DOUBLE_EQ(m.m[0][0], 10);
    EXPECT_DOUBLE_EQ(m.m[1][1], 4);
    EXPECT_DOUBLE_EQ(m.m[2][0], 10);
}

namespace {

// The unit square's corners and centre through a matrix.
std::vector<TKvGraphPt> squareThrough(const TMatrix& m)
{
    // The four corners first, then the centre, so a turn, a mirror or a shift of the square all
    // change at least one point.
    std::vector<TKvGraphPt> out;
    for (const auto& p : {TKvGraphPt{0, 0}, TKvGraphPt{1, 0}, TKvGraphPt{1, 1}, TKvGraphPt{0, 1}, TKvGraphPt{0.5, 0.5}})
        out.push_back(MatrixTransformPoint(m, p.X, p.Y));
    return out;
}

void expectSamePoints(const std::vector<TKvGraphPt>& a, const std::vector<TKvGraphPt>& b, const char* what)
{
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t i = 0; i < a.size(); ++i) {
        // The cosine and sine are kept with four decimals.
        EXPECT_NEAR(a[i].X, b[i].X, 2e-3) << what << " point " << i;
        EXPECT_NEAR(a[i].Y, b[i].Y, 2e-3) << what << " point " << i;
    }
}

// A rotation by `degrees`, scales, and a translation, as a plain matrix.
TMatrix placed(double degrees, double sx, double sy, double dx, double dy)
{
    // Same as turned, plus a translation placed in row 2.
    TMatrix m = turned(degrees, sx, sy);
    m.m[2][0] = dx;
    m.m[2][1] = dy;
    return m;
}

} // namespace

TEST(FigureTransform, DecomposeFullGivesBackThePosition)
{
    struct Row {
        double angle, sx, sy, ix, iy, tx, ty, px, py;
    } rows[] = {
        {0, 1, 1, 0, 0, 0, 0, 0, 0},
        {30, 2, 3, 0.5, 0.5, 1, 2, 3, 4},
        {150, 1.5, 0.5, 0.25, 1, -2, 0, 7, -1}, // no special case for a flipped x axis here
        {-90, 4, 1, 1, 0, 0, 5, -3, 2},
    };
    for (const Row& r : rows) {
        const double a = r.angle * M_PI / 180, c = std::cos(a), s = std::sin(a);
        TMatrix m = turned(r.angle, r.sx, r.sy);
        // The shift puts the insertion point (ix, iy), once scaled and turned, at translation plus
        // position; decomposing with ix, iy, tx and ty must then give back px and py.
        m.m[2][0] = -r.ix * r.sx * c + r.iy * r.sy * s + r.tx + r.px;
        m.m[2][1] = -r.ix * r.sx * s - r.iy * r.sy * c + r.ty + r.py;
        double angle, sx, sy, px, py;
        MatrixDecomposeFull(m, angle, sx, sy, px, py, r.ix, r.iy, r.tx, r.ty);
        EXPECT_NEAR(angle, r.angle, 1e-9) << r.angle;
        EXPECT_NEAR(sx, r.sx, 1e-9) << r.angle;
        EXPECT_NEAR(sy, r.sy, 1e-9) << r.angle;
        EXPECT_NEAR(px, r.px, 1e-9) << r.angle;
        EXPECT_NEAR(py, r.py, 1e-9) << r.angle;
    }
}

TEST(FigureTransform, AbsorbingTakesTheSurroundingsIntoTheElement)
{
    // Turns, uniform scales and shifts: what a turned element can take in without a shear.
    const TMatrix surroundings[] = {IdentityMatrix3(), placed(90, 1, 1, 5, -2), placed(-45, 2, 2, 1, 1),
                                    placed(0, 3, 3, -4, 0)};
    for (const TMatrix& around : surroundings) {
        TRectangleElement rect(nullptr);
        rect.SetRotation(QStringLiteral("30"));
        rect.SetScaleX(QStringLiteral("2"));
        rect.SetScaleY(QStringLiteral("3"));
        rect.SetOriginX(0.5);
        rect.SetOriginY(0.25);
        rect.SetTranslationX(QStringLiteral("1"));
        rect.SetTranslationY(QStringLiteral("2"));
        rect.SetPositionX(3);
        rect.SetPositionY(4);
        // The element's matrix composed inside its surroundings, which the absorbed element must
        // reproduce on its own.
        TMatrix before = around;
        rect.ApplyTransform(before);
        // After absorbing, the surroundings are part of the element's own rotation, scales and
        // position.
        rect.AbsorbTransform(around);
        // Alone, the element now stands where it stood inside its surroundings.
        expectSamePoints(squareThrough(elementMatrix(rect)), squareThrough(before), "element");
        // Its insertion point and translation stay; the position takes up the rest.
        EXPECT_EQ(rect.TranslationX(), QStringLiteral("1"));
        EXPECT_EQ(rect.TranslationY(), QStringLiteral("2"));
        EXPECT_DOUBLE_EQ(rect.GetOriginX(), 0.5);
        EXPECT_DOUBLE_EQ(rect.GetOriginY(), 0.25);
    }
    // Scales and rotation that do not change keep their texts, even as four-decimal cosines
    // and sines give them back only closely.
    TRectangleElement rect(nullptr);
    rect.SetRotation(QStringLiteral("30"));
    // An expression text checks that unchanged scales keep their exact wording and are not
    // replaced by a number.
    rect.SetScaleX(QStringLiteral("1+1"));
    rect.AbsorbTransform(placed(0, 1, 1, 2, 3));
    EXPECT_EQ(rect.Rotation(), QStringLiteral("30"));
    EXPECT_EQ(rect.ScaleX(), QStringLiteral("1+1"));
    EXPECT_EQ(rect.ScaleY(), QStringLiteral("1"));
    EXPECT_NEAR(rect.PositionX(), 2, 1e-9);
    EXPECT_NEAR(rect.PositionY(), 3, 1e-9);
    // A 90° turn with uniform scale 2 gives rotation 30 + 90 = 120 and scales 2 · 2 = 4 and 1 · 2
    // = 2.
    rect.AbsorbTransform(placed(90, 2, 2, 0, 0));
    EXPECT_NEAR(rect.Rotation().toDouble(), 120, 0.01);
    EXPECT_NEAR(rect.ScaleX().toDouble(), 4, 1e-3);
    EXPECT_NEAR(rect.ScaleY().toDouble(), 2, 1e-3);
}

TEST(FigureTransform, AGroupAbsorbsByMovingItself)
{
    const TMatrix surroundings[] = {IdentityMatrix3(), placed(90, 1, 1, 5, -2), placed(30, 2, 2, -1, 3)};
    for (const TMatrix& around : surroundings) {
        TPartElement group(nullptr);
        group.SetOriginX(1);
        group.SetOriginY(2);
        group.SetRotation(QStringLiteral("45"));
        group.SetTranslationX(QStringLiteral("3"));
        auto* a = new TRectangleElement(&group);
        a->SetPositionX(2);
        a->SetScaleX(QStringLiteral("3"));
        auto* b = new TEllipseElement(&group);
        b->SetPositionY(-1);
        // Composes outside, then group, then child, which is how a child's square is placed on the
        // figure.
        auto childPoints = [&group](TAbstractElement& child, const TMatrix& outside) {
            TMatrix m = outside;
            group.ApplyTransform(m);
            child.ApplyTransform(m);
            return squareThrough(m);
        };
        const auto aBefore = childPoints(*a, around), bBefore = childPoints(*b, around);
        // The group takes in the surroundings; its children keep their own transforms, yet end up
        // where they stood before.
        group.AbsorbTransform(around);
        expectSamePoints(childPoints(*a, IdentityMatrix3()), aBefore, "first child");
        expectSamePoints(childPoints(*b, IdentityMatrix3()), bBefore, "second child");
        // The group's translation text is kept, so the position must take up the change.
        EXPECT_EQ(group.TranslationX(), QStringLiteral("3"));
    }
}

TEST(FigureTransform, ElementsInARectangle)
{
    TPartElement figure(nullptr);
    // With the default unit square, a position and an x scale of 2 give (1,1)-(3,2).
    auto* inside = new TRectangleElement(&figure); // (1,1)-(3,2)
    inside->SetPositionX(1);
    inside->SetPositionY(1);
    inside->SetScaleX(QStringLiteral("2"));
    auto* across = new TRectangleElement(&figure); // (4,1)-(8,2): beyond the right edge
    across->SetPositionX(4);
    across->SetPositionY(1);
    across->SetScaleX(QStringLiteral("4"));
    auto* group = new TPartElement(&figure);
    auto* far = new TEllipseElement(group); // (20,20)-(21,21)
    far->SetPositionX(20);
    far->SetPositionY(20);
    struct Row {
        double x1, y1, x2, y2;
        std::vector<TAbstractElement*> collected;
    } rows[] = {
        {0, 0, 5, 5, {inside}},
        {5, 5, 0, 0, {inside}},             // corners in any order
        {1, 1, 3, 2, {inside}},             // edges included
        {1, 1, 2.9, 2, {}},
        {0, 0, 8, 2, {inside, across}},
        {19, 19, 22, 22, {group}},          // a group is in when one of its elements is
        {-100, -100, 100, 100, {inside, across, group}},
    };
    for (const Row& r : rows) {
        std::vector<TAbstractElement*> list;
        for (int i = 0; i < figure.ChildCount(); ++i)
            figure.Child(i)->CollectInRect(list, IdentityMatrix3(), r.x1, r.y1, r.x2, r.y2);
        EXPECT_EQ(list, r.collected) << r.x1 << "," << r.y1 << " " << r.x2 << "," << r.y2;
    }
    // The matrix around the elements counts: moved right by 10, nothing is left in (0,0)-(5,5).
    std::vector<TAbstractElement*> list;
    // Shifted by 10, inside covers (11,1)-(13,2), which lies outside (0,0)-(5,5).
    inside->CollectInRect(list, placed(0, 1, 1, 10, 0), 0, 0, 5, 5);
    EXPECT_TRUE(list.empty());
}
