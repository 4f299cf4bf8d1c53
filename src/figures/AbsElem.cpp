/*
 * Implements the figure element tree: owners keep their children and a case-blind map of their
 * names, and each element keeps its transform as expression texts bound into m_matrix. Drawing,
 * hit testing, bounds and rectangle selection all work the same way: they copy the caller's
 * matrix, compose the element's own transform into it with ApplyTransform, and map the unit square
 * or recurse into children. A rotation text is turned into cosine and sine texts. When that text
 * depends on the problem, Draw evaluates it again. AbsorbTransform goes the other way, splitting a
 * combined matrix back into scales, rotation and position. A group wraps a child's drawing failure
 * once in EElementNotDrawn.
 */
#include "figures/AbsElem.h"

#include "figures/ViewPort.h"
#include "figures/shapepainter.h"
#include "graph/DoublePtList.h"
#include "graph/GraphGeometry.h"
#include "platform/AsciiCase.h"
#include "platform/Exception.h"
#include "platform/xmldom/XmlNode.h"
#include "problem/RIRElement.h"
#include "problem/RIRNamedObject.h"
#include "problem/RIRProblem.h"

#include <algorithm>
#include <cmath>

namespace rir {

namespace {

// Every insert, remove and lookup in m_childNames goes through this key, so "Line1" and "LINE1"
// collide as the same name.
QString nameKey(const QString& name)
{
    return ascii::toLower(name);
}

// An element's drawing that failed, its message naming the element (the innermost one: a
// group drawing it passes it on unchanged).
RIR_DECLARE_EXCEPTION(EElementNotDrawn, Exception)

TTransformMatrix::Binding binding(TElemExpr& c, TElemExpr& s, TElemExpr& sx, TElemExpr& sy, TElemExpr& tx,
                                  TElemExpr& ty, TElemExpr& ix, TElemExpr& iy, TElemExpr& px, TElemExpr& py)
{
    // The matrix reads the element's own expressions through these pointers, in the order cos,
    // sin, sx, sy, tx, ty, ix, iy, px, py; they are members of the same object, so they live as
    // long as the matrix.
    return {&c, &s, &sx, &sy, &tx, &ty, &ix, &iy, &px, &py};
}

} // namespace

// ---- attribute helpers ----

QString ExprAttr(const TDomElement& element, const QString& name, const QString& def)
{
    return AttrOrDefault(element.getAttribute(name), def);
}

QString NumberText(double x)
{
    return FloatToTrimmedStr(x);
}

QString ColorText(TColor c)
{
    return color::toString(c);
}

int WordAttr(const TDomElement& element, const QString& name, const QStringList& words, int def)
{
    // Trimmed first, so an attribute of " Dashed " still matches index 1.
    return NameIndex(element.getAttribute(name).trimmed(), words, def);
}

const QStringList& LineStyleWords()
{
    // The order follows TLineStyle, so the returned index equals the enum value.
    static const QStringList words{QStringLiteral("Solid"), QStringLiteral("Dashed"), QStringLiteral("Dotted")};
    return words;
}

const QStringList& FillStyleWords()
{
    // The order follows TElementFillStyle, so the index is the enum value.
    static const QStringList words{QStringLiteral("fUnfilled"), QStringLiteral("fSolid")};
    return words;
}

// ---- element ----

TAbstractElement::TAbstractElement(TAbstractElement* owner)
    : m_matrix(binding(m_cos, m_sin, m_sx, m_sy, m_tx, m_ty, m_ix, m_iy, m_px, m_py)), m_owner(owner)
{
    // Only the child list is joined here; the owner's name map learns of the element only through
    // MakeUniqueName.
    if (m_owner)
        m_owner->m_children.push_back(this);
}

TAbstractElement::~TAbstractElement()
{
    // Children go first; while this element is freeing, their destructors skip unlinking
    // themselves from it.
    FreeChildren();
    // When the owner is freeing its children, this element has already been popped and the map is
    // about to be cleared, so the scan is skipped. Otherwise the element is unlinked so the owner
    // keeps no dangling pointer.
    if (m_owner && !m_owner->m_freeing) {
        auto& list = m_owner->m_children;
        list.erase(std::remove(list.begin(), list.end(), this), list.end());
        if (!m_name.isEmpty())
            m_owner->m_childNames.remove(nameKey(m_name));
    }
}

void TAbstractElement::FreeChildren()
{
    // The flag makes each deleted child skip erasing itself from a vector it has already left.
    m_freeing = true;
    while (!m_children.empty()) {
        // Popping before deleting means the vector never holds a freed pointer.
        TAbstractElement* last = m_children.back();
        m_children.pop_back();
        delete last;
    }
    m_childNames.clear();
    m_freeing = false;
}

void TAbstractElement::LetGoOfDecoded()
{
    // The base holds nothing decoded of its own and only passes the call down.
    for (TAbstractElement* child : m_children)
        child->LetGoOfDecoded();
}

TAbstractElement* TAbstractElement::FindChild(const QString& name) const
{
    // Returns null when no child has that name.
    return m_childNames.value(nameKey(name), nullptr);
}

void TAbstractElement::MakeUniqueName(const QString& name, bool withUnderscore)
{
    // Keeps the owner's map in step with the name: the old key is dropped and the new one added.
    // With no owner, only m_name changes.
    auto setName = [this](const QString& n) {
        if (m_owner) {
            if (!m_name.isEmpty())
                m_owner->m_childNames.remove(nameKey(m_name));
            if (!n.isEmpty())
                m_owner->m_childNames.insert(nameKey(n), this);
        }
        m_name = n;
    };
    if (name.isEmpty()) {
        setName(QString());
        return;
    }
    // The element itself never counts as taking a name, so renaming to its present name keeps it.
    // Without an owner, no name is ever taken.
    auto taken = [this](const QString& n) {
        TAbstractElement* other = m_owner ? m_owner->FindChild(n) : nullptr;
        return other && other != this;
    };
    const QString typeName = GetTypeName();
    const bool isTypeName = ascii::equal(name, typeName);
    // A name equal to the type name is never used as given. For a "Line" element, "line" becomes
    // "line1", or "line2" if a sibling already has "line1".
    if (!isTypeName && !taken(name)) {
        if (!TTDXNamedObject::IsValidIdent(name))
            throw Exception(QStringLiteral("\"%1\" is not a valid component name").arg(name));
        setName(name);
        return;
    }
    // A free name keeps the caller's spelling. A taken name falls back to the type name: "Box"
    // taken by a sibling of a Line element yields "Line1".
    QString base = isTypeName ? name : typeName;
    if (withUnderscore)
        base += u'_';
    // Only candidates that are free and valid identifiers are used. After 1000 tries the call
    // raises.
    for (int i = 1; i <= 1000; ++i) {
        const QString candidate = base + QString::number(i);
        if (!taken(candidate) && TTDXNamedObject::IsValidIdent(candidate)) {
            setName(candidate);
            return;
        }
    }
    throw Exception(QStringLiteral("Can not figure out a unique name."));
}

void TAbstractElement::SetElemProblem(TTDXProblem* problem)
{
    m_problem = problem;
    for (TElemExpr* e : {&m_tx, &m_ty, &m_ix, &m_iy, &m_sx, &m_sy, &m_rot, &m_cos, &m_sin, &m_px, &m_py})
        e->SetProblem(problem);
    for (TAbstractElement* child : m_children)
        child->SetElemProblem(problem);
}

void TAbstractElement::SetPositionX(double x)
{
    // A position is stored as number text, so it is always constant.
    m_px.SetText(NumberText(x));
}

void TAbstractElement::SetPositionY(double y)
{
    m_py.SetText(NumberText(y));
}

void TAbstractElement::SetRotation(const QString& text)
{
    m_rot.SetText(text);
    // A text that names problem values waits for the problem.
    if (!m_problem && !m_rot.IsConstant() && text.contains(u'~'))
        return;
    UpdateRotation();
}

void TAbstractElement::UpdateRotation()
{
    // Degrees to radians: 90 gives a cosine near 6e-17, written as "0", and a sine written as "1".
    const double radians = m_rot.Value() * M_PI / 180.0;
    m_cos.SetText(NumberText(std::cos(radians)));
    m_sin.SetText(NumberText(std::sin(radians)));
}

void TAbstractElement::SetScaleX(const QString& text)
{
    m_sx.SetText(text);
}

void TAbstractElement::SetScaleY(const QString& text)
{
    m_sy.SetText(text);
}

void TAbstractElement::SetOriginX(double x)
{
    m_ix.SetText(NumberText(x));
}

void TAbstractElement::SetOriginY(double y)
{
    m_iy.SetText(NumberText(y));
}

void TAbstractElement::Draw(TShapePainter& painter, const TViewPort&, TMatrix& matrix)
{
    if (Pen)
        painter.SetPenColor(Pen->Color);
    if (Brush)
        painter.SetBrushColor(*Brush);
    // Evaluated again at each draw, so a problem-dependent angle follows the current values.
    if (m_problem && !m_rot.IsConstant())
        UpdateRotation();
    // After this, the matrix includes the element's own transform for the kind's drawing.
    ApplyTransform(matrix);
}

void TAbstractElement::AppendDrawnValues(QString& out) const
{
    // Constant texts are skipped and the order is fixed, so the string changes only when an
    // evaluated value changes. A failing evaluation gives "!" instead of aborting.
    for (const TElemExpr* e : {&m_tx, &m_ty, &m_ix, &m_iy, &m_sx, &m_sy, &m_rot, &m_cos, &m_sin, &m_px, &m_py}) {
        if (e->IsConstant())
            continue;
        try {
            // Seventeen significant digits, so any change in the double shows in the text.
            out += QString::number(e->Value(), 'g', 17);
        } catch (const std::exception&) {
            out += u'!';
        }
        out += u';';
    }
    for (const TAbstractElement* child : m_children)
        child->AppendDrawnValues(out);
}

void TAbstractElement::ApplyTransform(TMatrix& matrix)
{
    m_matrix.Compose(matrix);
}

QPoint TAbstractElement::Device(const TViewPort& viewport, const TMatrix& m, double x, double y) const
{
    const TKvGraphPt p = MatrixTransformPoint(m, x, y);
    return viewport.WorldToDevice(p.X, p.Y);
}

bool TAbstractElement::InsideMappedSquare(const TMatrix& m, double x, double y) const
{
    TDoublePtList corners;
    for (const auto& c : {TKvGraphPt{0, 0}, TKvGraphPt{0, 1}, TKvGraphPt{1, 1}, TKvGraphPt{1, 0}})
        corners.AddPoint(MatrixTransformPoint(m, c.X, c.Y));
    return corners.ContainsPoint(x, y);
}

bool TAbstractElement::HitTestSquare(const TMatrix& matrix, double x, double y)
{
    // Works on a copy, so the caller's matrix stays as it was.
    TMatrix m = matrix;
    ApplyTransform(m);
    return InsideMappedSquare(m, x, y);
}

bool TAbstractElement::HitTest(const TViewPort&, const TMatrix&, double, double)
{
    // The base kind hits nothing; kinds that can be hit override this.
    return false;
}

void TAbstractElement::CollectHit(std::vector<TAbstractElement*>& list, const TViewPort& viewport,
                                  const TMatrix& matrix, double x, double y)
{
    if (HitTest(viewport, matrix, x, y))
        list.push_back(this);
}

void TAbstractElement::ListElements(QStringList& lines, int level) const
{
    lines << QString(level, u'\t') + (m_name.isEmpty() ? QStringLiteral("Model") : m_name);
    for (const TAbstractElement* child : m_children)
        child->ListElements(lines, level + 1);
}

// The matrix arrives by value, so composing into it leaves the caller's matrix untouched.
void TAbstractElement::GetBounds(TDoublePtList& points, TMatrix matrix)
{
    ApplyTransform(matrix);
    for (const auto& c : {TKvGraphPt{0, 0}, TKvGraphPt{0, 1}, TKvGraphPt{1, 1}, TKvGraphPt{1, 0}})
        points.AddPoint(MatrixTransformPoint(matrix, c.X, c.Y));
}

void TAbstractElement::MoveBy(double dx, double dy)
{
    SetPositionX(PositionX() + dx);
    SetPositionY(PositionY() + dy);
}

// Ancestors are gathered from the direct owner outward. An element without an owner gets the
// identity.
void TAbstractElement::GetParentMatrix(TMatrix& matrix)
{
    MatrixIdentity(matrix);
    std::vector<TAbstractElement*> ancestors;
    for (TAbstractElement* a = m_owner; a; a = a->m_owner)
        ancestors.push_back(a);
    // Outermost first: each ancestor's mapping applies after the inner ones.
    TMatrix m;
    MatrixIdentity(m);
    for (TAbstractElement* a : ancestors) {
        TMatrix own;
        a->m_matrix.GetMatrix(own);
        MatrixMultiply(m, own, m);
    }
    matrix = m;
}

// The insertion point (ix, iy) mapped through the ancestors and this element.
TKvGraphPt TAbstractElement::GetInsertionPoint()
{
    TMatrix m;
    GetParentMatrix(m);
    ApplyTransform(m);
    return MatrixTransformPoint(m, GetOriginX(), GetOriginY());
}

// Moves the insertion point to (x, y) and corrects the position so that the drawing stays put.
// Take no rotation, scale 1, translation 0, no owner, insertion (0,0), position (5,5) and a target
// of (7,7). The local point is 7-5=2, so the insertion becomes (2,2). The old insertion now maps
// to 0-2+5=3, so the position becomes 5-(3-5)=7. Point (0,0) still lands at 5, and (2,2) lands at
// 7.
void TAbstractElement::MoveOriginTo(double x, double y)
{
    TMatrix parent;
    GetParentMatrix(parent);
    TMatrix full = parent;
    ApplyTransform(full);
    const TKvGraphPt oldInsertion{GetOriginX(), GetOriginY()};
    TMatrix inverse = full;
    MatrixInvertRigid(inverse);
    const TKvGraphPt local = MatrixTransformPoint(inverse, x, y);
    SetOriginX(local.X);
    SetOriginY(local.Y);
    TMatrix after = parent;
    ApplyTransform(after);
    const TKvGraphPt moved = MatrixTransformPoint(after, oldInsertion.X, oldInsertion.Y);
    const double px = PositionX(), py = PositionY();
    SetPositionX(px - (moved.X - px));
    SetPositionY(py - (moved.Y - py));
}

bool TAbstractElement::IsInRect(TMatrix matrix, double x1, double y1, double x2, double y2)
{
    ApplyTransform(matrix);
    // Normalising the corners accepts either diagonal. All four mapped corners must lie inside,
    // edges included.
    const double l = std::min(x1, x2), r = std::max(x1, x2), b = std::min(y1, y2), t = std::max(y1, y2);
    for (const auto& c : {TKvGraphPt{0, 0}, TKvGraphPt{0, 1}, TKvGraphPt{1, 1}, TKvGraphPt{1, 0}}) {
        const TKvGraphPt p = MatrixTransformPoint(matrix, c.X, c.Y);
        if (p.X < l || p.X > r || p.Y < b || p.Y > t)
            return false;
    }
    return true;
}

void TAbstractElement::CollectInRect(std::vector<TAbstractElement*>& list, const TMatrix& matrix, double x1, double y1,
                                     double x2, double y2)
{
    if (IsInRect(matrix, x1, y1, x2, y2))
        list.push_back(this);
}

void TAbstractElement::TakeScalesAndRotation(double angle, double sx, double sy)
{
    // The cosine and sine are kept with four decimals, so a matrix rebuilt from them gives
    // back its scales and angle only that closely: within it they count as unchanged, and
    // texts such as "30" or a problem value stay as they were.
    auto scaleDiffers = [](double now, double next) { return std::fabs(next - now) > 1e-3 * std::max(1.0, std::fabs(now)); };
    // The tolerance is relative: with the scale at 2, a new value of 2.0015 differs by 0.0015,
    // within 0.002, so the text is kept.
    if (scaleDiffers(m_sx.Value(), sx))
        SetScaleX(NumberText(sx));
    if (scaleDiffers(m_sy.Value(), sy))
        SetScaleY(NumberText(sy));
    // The remainder wraps the difference into [-180, 180], so 390 against a rotation of "30"
    // counts as unchanged.
    if (std::fabs(std::remainder(angle - m_rot.Value(), 360.0)) > 0.01)
        SetRotation(NumberText(angle));
}

void TAbstractElement::AbsorbTransform(TMatrix matrix)
{
    ApplyTransform(matrix);
    double angle, sx, sy, px, py;
    // The insertion point and translation are fixed, so the decomposition solves for angle, scales
    // and position.
    MatrixDecomposeFull(matrix, angle, sx, sy, px, py, GetOriginX(), GetOriginY(), m_tx.Value(), m_ty.Value());
    TakeScalesAndRotation(angle, sx, sy);
    SetPositionX(px);
    SetPositionY(py);
}

void TAbstractElement::ReadXML(const TDomElement& element)
{
    SetTranslationX(ExprAttr(element, QStringLiteral("shiftx"), QStringLiteral("0")));
    SetTranslationY(ExprAttr(element, QStringLiteral("shifty"), QStringLiteral("0")));
    // In XML, "originx/y" hold the position and "insertx/y" the insertion point. Rotation and
    // scales are not read here.
    SetPositionX(AttrToFloat(element.getAttribute(u"originx"), 0));
    SetPositionY(AttrToFloat(element.getAttribute(u"originy"), 0));
    SetOriginX(AttrToFloat(element.getAttribute(u"insertx"), 0));
    SetOriginY(AttrToFloat(element.getAttribute(u"inserty"), 0));
}

TDomElement* TAbstractElement::WriteCommon(TDomElement& parent, const QString& tag) const
{
    TDomElement* e = parent.appendElement(tag);
    e->setAttribute(QStringLiteral("name"), m_name);
    e->setAttribute(QStringLiteral("shiftx"), m_tx.Text());
    e->setAttribute(QStringLiteral("shifty"), m_ty.Text());
    // Position and insertion are written as evaluated numbers, while the translation keeps its
    // text.
    e->setAttribute(QStringLiteral("originx"), NumberText(m_px.Value()));
    e->setAttribute(QStringLiteral("originy"), NumberText(m_py.Value()));
    e->setAttribute(QStringLiteral("insertx"), NumberText(m_ix.Value()));
    e->setAttribute(QStringLiteral("inserty"), NumberText(m_iy.Value()));
    return e;
}

// The base ignores the text form.
void TAbstractElement::ReadTdl(const QStringList&, const QString&, double) {}

// ---- group ----

TPartElement::TPartElement(TAbstractElement* owner) : TAbstractElement(owner)
{
    // The position slots are bound to the origin, so a group's m_px and m_py play no part in its
    // matrix.
    m_matrix = TTransformMatrix(binding(m_cos, m_sin, m_sx, m_sy, m_tx, m_ty, m_ix, m_iy, m_ix, m_iy));
    // With no pen or brush, the base Draw leaves the painter's colours as the children set them.
    Pen.reset();
    Brush.reset();
}

void TPartElement::Draw(TShapePainter& painter, const TViewPort& viewport, TMatrix& matrix)
{
    if (!Visible)
        return;
    TAbstractElement::Draw(painter, viewport, matrix);
    for (int i = 0; i < ChildCount(); ++i) {
        TAbstractElement* child = Child(i);
        if (!child->Visible)
            continue;
        // Each child gets a fresh copy, because a child's Draw composes into the matrix it is
        // given.
        TMatrix m = matrix;
        try {
            child->Draw(painter, viewport, m);
        } catch (const EElementNotDrawn&) {
            // Already wrapped, so the message keeps naming the innermost failing element.
            throw;
        } catch (const std::exception& e) {
            // An unnamed element is told by its place among the group's elements.
            const QString which = child->ElemName().isEmpty()
                ? QStringLiteral("Element %1 (%2, unnamed)").arg(i + 1).arg(child->GetTypeName())
                : QStringLiteral("Element <%1> (%2)").arg(child->ElemName(), child->GetTypeName());
            // The drawing stops here: what comes after it is not drawn either.
            int after = 0;
            // Only visible elements after it are counted. If the 2nd of 4 visible elements fails,
            // the message ends "it and the 2 elements after it are not drawn".
            for (int k = i + 1; k < ChildCount(); ++k)
                after += Child(k)->Visible ? 1 : 0;
            const QString stops = after == 0 ? QStringLiteral("it is not drawn")
                : after == 1                 ? QStringLiteral("it and the element after it are not drawn")
                                             : QStringLiteral("it and the %1 elements after it are not drawn").arg(after);
            throw EElementNotDrawn(which + QStringLiteral(": ") + exceptionText(e) + QStringLiteral("; ") + stops);
        }
    }
}

bool TPartElement::HitTest(const TViewPort& viewport, const TMatrix& matrix, double x, double y)
{
    TMatrix m = matrix;
    // The group's transform is composed once here, and each child adds its own.
    ApplyTransform(m);
    for (int i = 0; i < ChildCount(); ++i)
        if (Child(i)->HitTest(viewport, m, x, y))
            return true;
    return false;
}

void TPartElement::GetBounds(TDoublePtList& points, TMatrix matrix)
{
    TDoublePtList inner;
    TMatrix own;
    m_matrix.GetMatrix(own);
    // Children's bounds are gathered through the group's own matrix. They are then mapped back by
    // its inverse, so the box is aligned with the group's axes before it is mapped through the
    // caller's matrix. With no children, the box keeps its ±1e100 starting values.
    for (int i = 0; i < ChildCount(); ++i)
        Child(i)->GetBounds(inner, own);
    TMatrix inverse = own;
    MatrixInvertRigid(inverse);
    double l = 1e100, b = 1e100, r = -1e100, t = -1e100;
    for (int i = 0; i < inner.Count(); ++i) {
        const TKvGraphPt p = MatrixTransformPoint(inverse, inner.GetX(i), inner.GetY(i));
        l = std::min(l, p.X);
        r = std::max(r, p.X);
        b = std::min(b, p.Y);
        t = std::max(t, p.Y);
    }
    ApplyTransform(matrix);
    for (const auto& c : {TKvGraphPt{l, b}, TKvGraphPt{l, t}, TKvGraphPt{r, t}, TKvGraphPt{r, b}})
        points.AddPoint(MatrixTransformPoint(matrix, c.X, c.Y));
}

void TPartElement::MoveBy(double dx, double dy)
{
    // By p' = R S (p - o) + t + o, moving every child and the origin by d shifts the whole group
    // by d in its owner's coordinates.
    for (int i = 0; i < ChildCount(); ++i)
        Child(i)->MoveBy(dx, dy);
    SetOriginX(GetOriginX() + dx);
    SetOriginY(GetOriginY() + dy);
}

void TPartElement::MoveOriginTo(double x, double y)
{
    // The origin is set directly, with no position correction.
    SetOriginX(x);
    SetOriginY(y);
}

bool TPartElement::IsInRect(TMatrix matrix, double x1, double y1, double x2, double y2)
{
    // Unlike the base kind, a group counts as inside when any one of its children is.
    ApplyTransform(matrix);
    for (int i = 0; i < ChildCount(); ++i)
        if (Child(i)->IsInRect(matrix, x1, y1, x2, y2))
            return true;
    return false;
}

void TPartElement::AbsorbTransform(TMatrix matrix)
{
    ApplyTransform(matrix);
    const double ox = GetOriginX(), oy = GetOriginY();
    double angle, sx, sy, px, py;
    // The group's position slot is its origin, so translation plus origin stands in as the
    // translation. The decomposed position is then applied by moving the children and the origin.
    MatrixDecomposeFull(matrix, angle, sx, sy, px, py, ox, oy, m_tx.Value() + ox, m_ty.Value() + oy);
    TakeScalesAndRotation(angle, sx, sy);
    MoveBy(px, py);
}

void TPartElement::WriteXML(TDomElement& parent) const
{
    // A group writes no element of its own: its children go straight into the parent, and its name
    // and transform are not stored.
    for (int i = 0; i < ChildCount(); ++i)
        Child(i)->WriteXML(parent);
}

} // namespace rir
