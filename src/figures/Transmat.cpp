/*
 * Helpers for 3 x 3 matrices of row vectors: product, identity, point mapping, splitting a matrix
 * into rotation and scales, and inverting one made of rotation, scale and translation.
 * TTransformMatrix builds its matrix from the ten bound expressions on every call, and Compose
 * places it ahead of a matrix already built.
 */
#include "figures/Transmat.h"

#include "figures/ElemExpr.h"
#include "platform/Exception.h"

#include <cmath>

namespace rir {

namespace {
constexpr double Eps = 1e-6;
}

void MatrixMultiply(const TMatrix& a, const TMatrix& b, TMatrix& c)
{
    // The product goes to a temporary first, so c may be the same object as a or b; Compose relies
    // on this when it passes p as both.
    TMatrix r;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            r.m[i][j] = a.m[i][0] * b.m[0][j] + a.m[i][1] * b.m[1][j] + a.m[i][2] * b.m[2][j];
    c = r;
}

void MatrixIdentity(TMatrix& m)
{
    m = TMatrix();
    m.m[0][0] = m.m[1][1] = m.m[2][2] = 1;
}

TMatrix IdentityMatrix3()
{
    TMatrix m;
    MatrixIdentity(m);
    return m;
}

TKvGraphPt MatrixTransformPoint(const TMatrix& m, double x, double y)
{
    // A translation matrix with m31 = 2 and m32 = 3 maps (1, 1) to (3, 4).
    return {x * m.m[0][0] + y * m.m[1][0] + m.m[2][0], x * m.m[0][1] + y * m.m[1][1] + m.m[2][1]};
}

void MatrixTransformInPlace(const TMatrix& m, double& x, double& y)
{
    const TKvGraphPt p = MatrixTransformPoint(m, x, y);
    x = p.X;
    y = p.Y;
}

namespace {

void scalesFrom(const TMatrix& m, double s, double c, double& sx, double& sy)
{
    // GetMatrix's layout gives m12 = s sx and m21 = -s sy, so dividing by the sine gives back the
    // scales. For 90 degrees with sx 2 and sy 3, m12 = 2 and m21 = -3, which gives sx 2 and sy 3.
    // When the sine is near 0, the diagonal divided by the cosine is used.
    if (std::fabs(s) > Eps) {
        sx = m.m[0][1] / s;
        sy = -m.m[1][0] / s;
    } else {
        sx = m.m[0][0] / c;
        sy = m.m[1][1] / c;
    }
}

} // namespace

void MatrixDecompose(const TMatrix& m, double& angle, double& sx, double& sy)
{
    double theta = 0, s = 0, c = 1;
    // For m11 = -2 and m22 = 3 this gives angle 0, sx -2 and sy 3. Through atan2 the same matrix
    // would read as 180 degrees with sx 2 and sy -3.
    if (m.m[0][0] < -Eps && m.m[1][1] != 0) {
        theta = 0;
    } else {
        theta = std::atan2(m.m[0][1], m.m[0][0]);
        s = std::sin(theta);
        c = std::cos(theta);
    }
    scalesFrom(m, s, c, sx, sy);
    angle = theta * 180.0 / M_PI;
}

void MatrixDecomposeFull(const TMatrix& m, double& angle, double& sx, double& sy, double& px, double& py, double ix,
                         double iy, double tx, double ty)
{
    const double theta = std::atan2(m.m[0][1], m.m[0][0]);
    const double s = std::sin(theta), c = std::cos(theta);
    scalesFrom(m, s, c, sx, sy);
    angle = theta * 180.0 / M_PI;
    // This solves GetMatrix's translation row for the position, so rebuilding with these values
    // and the same ix, iy, tx, ty gives the same m31 and m32.
    px = c * sx * ix - s * sy * iy + m.m[2][0] - tx;
    py = s * sx * ix + c * sy * iy + m.m[2][1] - ty;
}

void MatrixInvertRigid(TMatrix& m)
{
    const double theta = std::atan2(m.m[0][1], m.m[0][0]);
    const double c = std::cos(theta), s = std::sin(theta);
    double sx, sy;
    if (std::fabs(s) <= Eps) {
        sx = m.m[0][0] / c;
        sy = m.m[1][1] / c;
    } else {
        sx = m.m[0][1] / s;
        sy = -m.m[1][0] / s;
    }
    if (sx == 0 || !std::isfinite(sx))
        raiseZeroDivide();
    const double a = m.m[2][0], b = m.m[2][1];
    m.m[0][0] = c / sx;
    m.m[1][0] = s / sx;
    // A y scale within Eps of 0 sets the y column to zero instead of dividing by it.
    if (std::fabs(sy) <= Eps) {
        m.m[0][1] = m.m[1][1] = 0;
    } else {
        m.m[0][1] = -s / sy;
        m.m[1][1] = c / sy;
    }
    m.m[0][2] = m.m[1][2] = 0;
    // The new translation is the old one, (a, b), mapped through the inverted linear part and
    // negated.
    m.m[2][0] = -m.m[0][0] * a - m.m[1][0] * b;
    m.m[2][1] = -a * m.m[0][1] - b * m.m[1][1];
    m.m[2][2] = 1;
}

double TTransformMatrix::GetCell(int row, int column) const
{
    if (row < 1 || row > 3 || column < 1 || column > 3)
        raiseRangeError();
    TMatrix m;
    GetMatrix(m);
    return m.m[row - 1][column - 1];
}

void TTransformMatrix::GetMatrix(TMatrix& out) const
{
    const double c = m_b.c->Value(), s = m_b.s->Value();
    const double sx = m_b.sx->Value(), sy = m_b.sy->Value();
    const double tx = m_b.tx->Value(), ty = m_b.ty->Value();
    const double ix = m_b.ix->Value(), iy = m_b.iy->Value();
    const double px = m_b.px->Value(), py = m_b.py->Value();
    // Every Value() is read on each call, and all ten bound pointers are used without a check. An
    // element's changed text therefore shows in the next matrix built.
    out.m[0] = {c * sx, s * sx, 0};
    out.m[1] = {-s * sy, c * sy, 0};
    // This row is the image of (0, 0) under the header's mapping: c sx (0 - ix) - s sy (0 - iy) +
    // tx + px, and the same for y.
    out.m[2] = {-ix * sx * c + iy * sy * s + tx + px, -ix * sx * s - iy * sy * c + ty + py, 1};
}

void TTransformMatrix::Compose(TMatrix& p) const
{
    TMatrix m;
    GetMatrix(m);
    // The product is this x p, so with row vectors this element's transform acts before whatever p
    // already held.
    MatrixMultiply(m, p, p);
}

} // namespace rir
