// The figure element base: colours, fill style, pen and brush, the tree of owned elements,
// element names unique within their owner, and the transform given by texts. Every element
// draws its shape in the unit square 0 <= x, y <= 1 of its own coordinates; its transform maps
// a point p to its owner's coordinates as p' = R S (p - insertion) + translation + position.
// TPartElement is the group element (the figure is one): it turns and scales about its
// origin, p' = R S (p - o) + t + o.
#pragma once

#include "figures/ElemExpr.h"
#include "figures/Transmat.h"
#include "platform/Color.h"
#include "problem/RIRDom.h"

#include <QHash>
#include <QPoint>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace rir {

class TShapePainter;
class TViewPort;
class TDoublePtList;
class TTDXProblem;

enum TElementFillStyle { fUnfilled, fSolid };
enum TLineStyle { lnSolid, lnDashed, lnDotted };

struct TElemPen {
    TColor Color = clBlack;
    int Width = 1;
};

class TAbstractElement {
public:
    // An owner appends the new element to its children and frees it with itself.
    explicit TAbstractElement(TAbstractElement* owner);
    virtual ~TAbstractElement();
    TAbstractElement(const TAbstractElement&) = delete;
    TAbstractElement& operator=(const TAbstractElement&) = delete;

    // ---- tree ----
    TAbstractElement* ElemOwner() const { return m_owner; }
    int ChildCount() const { return int(m_children.size()); }
    TAbstractElement* Child(int index) const { return m_children[std::size_t(index)]; }
    // The child of that name without regard to case, or none.
    TAbstractElement* FindChild(const QString& name) const;
    // Frees every child, last first.
    void FreeChildren();
    // Lets go of what the element and its children decoded of their pictures (a picture
    // element's), decoded again when drawn: their figure's problem is put aside.
    virtual void LetGoOfDecoded();

    // ---- name ----
    const QString& ElemName() const { return m_name; }
    // Takes the name when it differs (without case) from the type name and no sibling bears
    // it; otherwise the type name (when taken) or the name itself, "_" when asked, and the
    // first free number 1, 2, ... An empty name leaves the element unnamed; a name that is
    // not an identifier raises.
    void MakeUniqueName(const QString& name, bool withUnderscore = false);
    void NameByType() { MakeUniqueName(GetTypeName()); }

    // ---- appearance ----
    bool Visible = true;
    TColor ForeColor = clBlack;
    TColor BackColor = clWhite;
    TElementFillStyle FillStyle = fUnfilled;
    std::optional<TElemPen> Pen = TElemPen();
    std::optional<TColor> Brush = clWhite;

    // ---- problem ----
    TTDXProblem* ElemProblem() const { return m_problem; }
    // The transform texts then substitute the problem's variables; children follow.
    virtual void SetElemProblem(TTDXProblem* problem);

    // ---- transform ----
    QString TranslationX() const { return m_tx.Text(); }
    QString TranslationY() const { return m_ty.Text(); }
    void SetTranslationX(const QString& text) { m_tx.SetText(text); }
    void SetTranslationY(const QString& text) { m_ty.SetText(text); }
    double PositionX() const { return m_px.Value(); }
    double PositionY() const { return m_py.Value(); }
    void SetPositionX(double x);
    void SetPositionY(double y);
    QString Rotation() const { return m_rot.Text(); }
    QString CosineText() const { return m_cos.Text(); }
    QString SineText() const { return m_sin.Text(); }
    QString ScaleX() const { return m_sx.Text(); }
    QString ScaleY() const { return m_sy.Text(); }
    // Stores the text, evaluates it (degrees) and stores its cosine and sine with four
    // decimals. A text naming problem values is evaluated again at every draw.
    virtual void SetRotation(const QString& text);
    virtual void SetScaleX(const QString& text);
    virtual void SetScaleY(const QString& text);
    virtual void SetOriginX(double x);
    virtual void SetOriginY(double y);
    double GetOriginX() const { return m_ix.Value(); }
    double GetOriginY() const { return m_iy.Value(); }

    virtual QString GetTypeName() const = 0;
    virtual bool IsFigureRoot() const { return false; }

    // ---- drawing and geometry ----
    // Base: pen and brush to the painter, then ApplyTransform. Kinds draw after it.
    virtual void Draw(TShapePainter& painter, const TViewPort& viewport, TMatrix& matrix);
    // Appends what drawing this element and its children reads of the problem (the values of
    // its transform texts that are not constant, and the like): equal values draw the same.
    virtual void AppendDrawnValues(QString& out) const;
    // matrix := this element's matrix x matrix.
    virtual void ApplyTransform(TMatrix& matrix);
    virtual bool HitTest(const TViewPort& viewport, const TMatrix& matrix, double x, double y);
    void CollectHit(std::vector<TAbstractElement*>& list, const TViewPort& viewport, const TMatrix& matrix, double x,
                    double y);
    // Lines of `level` tabs and the name ("Model" when unnamed), children one level deeper.
    void ListElements(QStringList& lines, int level) const;
    virtual void GetBounds(TDoublePtList& points, TMatrix matrix);
    virtual void MoveBy(double dx, double dy);
    virtual void MoveOriginTo(double x, double y);
    void GetParentMatrix(TMatrix& matrix);
    TKvGraphPt GetInsertionPoint();
    virtual bool IsInRect(TMatrix matrix, double x1, double y1, double x2, double y2);
    // Adds the element to the list when it lies in the rectangle (IsInRect).
    void CollectInRect(std::vector<TAbstractElement*>& list, const TMatrix& matrix, double x1, double y1, double x2,
                       double y2);
    // Takes the matrix (what lies around the element) into the element's own transform: its
    // transform composed with the matrix is decomposed for its insertion point and
    // translation; scales and rotation change where they differ from the present values
    // (beyond the four decimals the cosine and sine are kept with), the position takes the rest.
    virtual void AbsorbTransform(TMatrix matrix);

    // ---- stored forms ----
    // The common attributes (after the name, which the owner sets).
    virtual void ReadXML(const TDomElement& element);
    // Appends this element's element to the parent.
    virtual void WriteXML(TDomElement& parent) const = 0;
    // One line of the figure text form, split into its fields; figureHeight is the height
    // of the owning figure (0 for another owner).
    virtual void ReadTdl(const QStringList& fields, const QString& line, double figureHeight);

protected:
    // The element of this kind with the name and the common attributes written.
    TDomElement* WriteCommon(TDomElement& parent, const QString& tag) const;
    void UpdateRotation();
    // The corners of the unit square through the matrix, in device pixels.
    QPoint Device(const TViewPort& viewport, const TMatrix& m, double x, double y) const;
    bool InsideMappedSquare(const TMatrix& m, double x, double y) const;
    // The point against the unit square mapped through this element's transform and the matrix.
    bool HitTestSquare(const TMatrix& matrix, double x, double y);
    // Scales and rotation from a decomposition, each only where it differs from the present one.
    void TakeScalesAndRotation(double angle, double sx, double sy);

    TElemExpr m_tx{QStringLiteral("0")};
    TElemExpr m_ty{QStringLiteral("0")};
    TElemExpr m_ix{QStringLiteral("0")};
    TElemExpr m_iy{QStringLiteral("0")};
    TElemExpr m_sx{QStringLiteral("1")};
    TElemExpr m_sy{QStringLiteral("1")};
    TElemExpr m_rot{QStringLiteral("0")};
    TElemExpr m_cos{QStringLiteral("1")};
    TElemExpr m_sin{QStringLiteral("0")};
    TElemExpr m_px{QStringLiteral("0")};
    TElemExpr m_py{QStringLiteral("0")};
    TTransformMatrix m_matrix;

private:
    TAbstractElement* m_owner = nullptr;
    std::vector<TAbstractElement*> m_children;
    QHash<QString, TAbstractElement*> m_childNames; // key: ASCII lower-case name
    QString m_name;
    TTDXProblem* m_problem = nullptr;
    bool m_freeing = false;
};

// The group element: its position is its origin.
class TPartElement : public TAbstractElement {
public:
    explicit TPartElement(TAbstractElement* owner);
    QString GetTypeName() const override { return QStringLiteral("Part"); }
    // When visible: composes its transform and draws every visible child from that matrix.
    void Draw(TShapePainter& painter, const TViewPort& viewport, TMatrix& matrix) override;
    bool HitTest(const TViewPort& viewport, const TMatrix& matrix, double x, double y) override;
    void GetBounds(TDoublePtList& points, TMatrix matrix) override;
    void MoveBy(double dx, double dy) override;
    void MoveOriginTo(double x, double y) override;
    bool IsInRect(TMatrix matrix, double x1, double y1, double x2, double y2) override;
    // As the base, with translation + origin as the translation, and the group moved by the
    // position the decomposition gives.
    void AbsorbTransform(TMatrix matrix) override;
    void WriteXML(TDomElement& parent) const override;
};

// ---- attribute helpers of the figure XML ----
QString ExprAttr(const TDomElement& element, const QString& name, const QString& def);
// Numbers written with at most four decimals.
QString NumberText(double x);
// Colours as names where they have one, else "$" and eight hexadecimal digits.
QString ColorText(TColor c);
// The word of `words` (any case) or the default index.
int WordAttr(const TDomElement& element, const QString& name, const QStringList& words, int def);
const QStringList& LineStyleWords();
const QStringList& FillStyleWords();

} // namespace rir
