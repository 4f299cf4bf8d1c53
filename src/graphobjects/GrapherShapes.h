// The fourteen shape classes of drawn answers: line (a whole line), the two arrows (segments),
// point, region (a point with a fill), text, triangle, rectangle, polygon, polyline (made from
// a plot, never drawn), circle, parabola and the curves through three and four points. Each
// knows its type name, the drawn object kind it stands for, its property table and the
// geometry its properties ask.
#pragma once

#include "graphobjects/GrapherEditObjects.h"

namespace rir {

class TTDXXYGraphEditLine : public TTDXXYGraphEditObject {
public:
    explicit TTDXXYGraphEditLine(TGrapherHost* grapher);
    // True: a whole line across the graph; false: the segment between the two points.
    bool Extends = true;

    int DrawnKind() const override;
    // The properties of the kind, before those of the class it falls back on.
    static const TTDXPropertyTable& Properties();
    void CheckProperty(const QString& name, int argCount) override;
    void GetPropertyValue(const QString& name, const Value& arguments, Value& result) override;
    TKvGraphPtArray GetCurvePoints() override;
    TKvGraphPtArray GetPolyline() override;
    void TestSide(int kind, const Value& argument, Value& result) override;
    bool PassesThrough(double x, double y) override;
    double XAt(double y) override;
    double YAt(double x) override;
    Value MidPoint() override;

    // (y1 - y0) / (x1 - x0); raises for a vertical line.
    double Slope() const;
    // "IsParallelTo" with two points or one object reference.
    bool IsParallelTo(const Value& arguments, const QString& name);
    // "IsLine"(m, b) on the two points.
    bool IsLineTest(double m, double b) const;

};

class TTDXXYGraphEditArrow1 : public TTDXXYGraphEditLine {
public:
    explicit TTDXXYGraphEditArrow1(TGrapherHost* grapher);
    // The properties of the kind, before those of the class it falls back on.
    static const TTDXPropertyTable& Properties();
    void CheckProperty(const QString& name, int argCount) override;
    void GetPropertyValue(const QString& name, const Value& arguments, Value& result) override;
    int DrawnKind() const override;
};

class TTDXXYGraphEditArrow2 : public TTDXXYGraphEditLine {
public:
    explicit TTDXXYGraphEditArrow2(TGrapherHost* grapher);
    int DrawnKind() const override;
};

class TTDXXYGraphEditPoint : public TTDXXYGraphEditObject {
public:
    explicit TTDXXYGraphEditPoint(TGrapherHost* grapher);
    int DrawnKind() const override;
    // The properties of the kind, before those of the class it falls back on.
    static const TTDXPropertyTable& Properties();
    void CheckProperty(const QString& name, int argCount) override;
    void GetPropertyValue(const QString& name, const Value& arguments, Value& result) override;
    void TestSide(int kind, const Value& argument, Value& result) override;
};

class TTDXXYGraphEditRegion : public TTDXXYGraphEditPoint {
public:
    explicit TTDXXYGraphEditRegion(TGrapherHost* grapher);
    int DrawnKind() const override;
    void ReadXML(const TDomElement& element) override;
};

class TTDXXYGraphEditText : public TTDXXYGraphEditObject {
public:
    explicit TTDXXYGraphEditText(TGrapherHost* grapher);
    QString Text;
    int DrawnKind() const override;
    IEditableGraphObject* CreateGraphObject(TGraphManager& manager) override;
    void GetPropertyValue(const QString& name, const Value& arguments, Value& result) override;
    void WriteXML(TDomElement& element) override;
    void ReadXML(const TDomElement& element) override;
};

class TTDXXYGraphEditTriangle : public TTDXXYGraphEditObject {
public:
    explicit TTDXXYGraphEditTriangle(TGrapherHost* grapher);
    int DrawnKind() const override;
    void GetPropertyValue(const QString& name, const Value& arguments, Value& result) override;
};

class TTDXXYGraphEditRectangle : public TTDXXYGraphEditObject {
public:
    explicit TTDXXYGraphEditRectangle(TGrapherHost* grapher);
    int DrawnKind() const override;
    void GetPropertyValue(const QString& name, const Value& arguments, Value& result) override;
    void ReadXML(const TDomElement& element) override;
    // The four corners from the two opposite ones.
    TKvGraphPtArray GetVertices() override;
};

class TTDXXYGraphEditPolygon : public TTDXXYGraphEditObject {
public:
    explicit TTDXXYGraphEditPolygon(TGrapherHost* grapher);
    int DrawnKind() const override;
};

// Made by the grapher from a plot of its graph; never drawn.
class TTDXXYGraphEditPolyline : public TTDXXYGraphEditObject {
public:
    explicit TTDXXYGraphEditPolyline(TGrapherHost* grapher);
};

class TTDXXYGraphEditCircle : public TTDXXYGraphEditObject {
public:
    explicit TTDXXYGraphEditCircle(TGrapherHost* grapher);
    int DrawnKind() const override;
    // The properties of the kind, before those of the class it falls back on.
    static const TTDXPropertyTable& Properties();
    void CheckProperty(const QString& name, int argCount) override;
    void GetPropertyValue(const QString& name, const Value& arguments, Value& result) override;
    void TestSide(int kind, const Value& argument, Value& result) override;
    bool PassesThrough(double x, double y) override;
    bool IsTangentTo(const Value& arguments) override;
    double Radius() const;
    bool HasRadius(double r) const;

private:
    bool ContainsTest(const Value& a, bool inside);
};

enum TGrapherParabolaType { gpUpDown = 0, gpLeftRight = 1 };

class TTDXXYGraphEditParabola : public TTDXXYGraphEditObject {
public:
    explicit TTDXXYGraphEditParabola(TGrapherHost* grapher);
    int ParabolaType = gpUpDown;

    int DrawnKind() const override;
    // The properties of the kind, before those of the class it falls back on.
    static const TTDXPropertyTable& Properties();
    void CheckProperty(const QString& name, int argCount) override;
    void GetPropertyValue(const QString& name, const Value& arguments, Value& result) override;
    void WriteXML(TDomElement& element) override;
    void ReadXML(const TDomElement& element) override;
    TKvGraphPtArray GetCurvePoints() override;
    void TestSide(int kind, const Value& argument, Value& result) override;
    bool PassesThrough(double x, double y) override;
    bool IsTangentTo(const Value& arguments) override;
    double XAt(double y) override;
    double YAt(double x) override;

    bool IsUp() const;
    bool IsDown() const;
    bool IsLeft() const;
    bool IsRight() const;
    bool IsHorizontalLine() const;
    bool IsVerticalLine() const;
    bool IsLineLike() const { return IsHorizontalLine() || IsVerticalLine(); }
    // The focal parameter; raises when the points leave it undefined.
    double FocalParameter() const;
    double CurveY(double x) const;
    double CurveX(double y) const;
    bool IsInside(double px, double py) const;
    bool IsOutside(double px, double py) const;

    // "IsParabola": H or V, the vertex and the coefficient of the square.
    Value IsParabolaTest(const TTDXPropertyCall& call) const;

private:
    bool SideOfCurve(double px, double py, bool inside) const;
};

class TTDXXYGraphEditCurve3 : public TTDXXYGraphEditObject {
public:
    explicit TTDXXYGraphEditCurve3(TGrapherHost* grapher);
    int DrawnKind() const override;
    // The properties of the kind, before those of the class it falls back on.
    static const TTDXPropertyTable& Properties();
    void CheckProperty(const QString& name, int argCount) override;
    void GetPropertyValue(const QString& name, const Value& arguments, Value& result) override;
    TKvGraphPtArray GetCurvePoints() override;
    bool IsConcave() override;
    bool IsConvex() override;
    bool IsInvertedUShaped() const;
    bool IsUShaped() const;
};

class TTDXXYGraphEditCurve4 : public TTDXXYGraphEditObject {
public:
    explicit TTDXXYGraphEditCurve4(TGrapherHost* grapher);
    int DrawnKind() const override;
    // The properties of the kind, before those of the class it falls back on.
    static const TTDXPropertyTable& Properties();
    void CheckProperty(const QString& name, int argCount) override;
    void GetPropertyValue(const QString& name, const Value& arguments, Value& result) override;
    TKvGraphPtArray GetCurvePoints() override;
    bool IsConcave() override;
    bool IsConvex() override;
    bool IsInvertedUShaped() const;
    bool IsUShaped() const;
};

// The class for a type name ("line", "circle", ..., "curve4", any case), or none.
std::unique_ptr<TTDXXYGraphEditObject> CreateGrapherEditObject(const QString& typeName, TGrapherHost* grapher);
// The object an "object" element describes (its "type" chooses the class), or none for an
// unknown type.
std::unique_ptr<TTDXXYGraphEditObject> ReadGrapherEditObject(const TDomElement& element, TGrapherHost* grapher);

} // namespace rir
