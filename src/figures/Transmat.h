// 3 x 3 matrices in homogeneous coordinates for figure elements. Points are row vectors
// (x, y, 1): x' = x m11 + y m21 + m31, y' = x m12 + y m22 + m32; the product A x B applies A
// first, then B. TTransformMatrix computes its cells from an element's transform texts each
// time it is asked, so a changed text or problem value shows at the next draw.
#pragma once

#include "graph/KvGraphPt.h"

#include <array>

namespace rir {

class TElemExpr;

struct TMatrix {
    // m[row][column], rows and columns 0..2 (m[0][0] is m11).
    std::array<std::array<double, 3>, 3> m{};
};

void MatrixMultiply(const TMatrix& a, const TMatrix& b, TMatrix& c);
void MatrixIdentity(TMatrix& m);
TMatrix IdentityMatrix3();
TKvGraphPt MatrixTransformPoint(const TMatrix& m, double x, double y);
void MatrixTransformInPlace(const TMatrix& m, double& x, double& y);
// The rotation in degrees and the two scales. A matrix that flips the x axis (m11 below
// -1e-6 with m22 not 0) is reported as angle 0 with negative scales.
void MatrixDecompose(const TMatrix& m, double& angle, double& sx, double& sy);
// Rotation, scales and the position that reproduces the matrix for the given insertion
// point and translation.
void MatrixDecomposeFull(const TMatrix& m, double& angle, double& sx, double& sy, double& px, double& py, double ix,
                         double iy, double tx, double ty);
// Inverts a matrix of rotation, scale and translation in place; a zero x scale raises
// EZeroDivide.
void MatrixInvertRigid(TMatrix& m);

// The transform of one element, bound to its texts: cosine c, sine s, scales sx and sy,
// translation (tx, ty), insertion (ix, iy) and position (px, py). A point maps as
// x' = c sx (x - ix) - s sy (y - iy) + tx + px, y' = s sx (x - ix) + c sy (y - iy) + ty + py.
class TTransformMatrix {
public:
    struct Binding {
        TElemExpr* c = nullptr;
        TElemExpr* s = nullptr;
        TElemExpr* sx = nullptr;
        TElemExpr* sy = nullptr;
        TElemExpr* tx = nullptr;
        TElemExpr* ty = nullptr;
        TElemExpr* ix = nullptr;
        TElemExpr* iy = nullptr;
        TElemExpr* px = nullptr;
        TElemExpr* py = nullptr;
    };
    explicit TTransformMatrix(const Binding& binding) : m_b(binding) {}

    // Row and column 1..3; other values raise ERangeError.
    double GetCell(int row, int column) const;
    void GetMatrix(TMatrix& out) const;
    // p := this x p. Errors of the texts come out of here.
    void Compose(TMatrix& p) const;

private:
    Binding m_b;
};

} // namespace rir
