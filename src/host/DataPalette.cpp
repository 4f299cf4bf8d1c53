/*
 * Builds the fixed palette of equation-editor buttons and draws their faces. Each entry holds a
 * name, a group number, face text, four image indices and a command that acts on a TKvEqEditor.
 * The single palette is built on the first call to instance() and looked up by name through
 * FindEntry. SymbolFace and TextFace draw a button image for one of four states: 0 normal, 1
 * disabled, 2 pressed, 3 hover. TImageButton uses the same numbering to pick which of its four
 * pixmaps to paint.
 */
#include "host/DataPalette.h"
#include "platform/LogCaught.h"

#include "equation/KvEqEditor.h"
#include "equation/KvEqSuperScript.h"
#include "equation/KvEqSymbolTable.h"
#include "equation/KvEqUtils.h"
#include "platform/ui/DrawnPictures.h"

#include <QEnterEvent>
#include <QPainter>
#include <QPainterPath>

namespace rir {

using namespace Qt::Literals::StringLiterals;

namespace {

using Command = std::function<void(TKvEqEditor&)>;

// The character is captured by value, so the command types it whenever it runs.
Command typeChar(QChar c)
{
    return [c](TKvEqEditor& e) { e.TypeChar(c); };
}

Command op(const QString& entity)
{
    // The entity is resolved once, when the command is built during palette construction, not on
    // each click. An unknown entity yields a command that does nothing.
    int code = 0;
    const bool found = OperatorByEntity(entity, code);
    return [code, found](TKvEqEditor& e) {
        if (found)
            e.InsertOperator(code);
    };
}

Command symbol(const QString& name)
{
    // As with op, the name is looked up once. If no symbol has that name, the command is a no-op.
    int index = 0;
    const bool found = SymbolByName(name, index);
    return [index, found](TKvEqEditor& e) {
        if (found)
            e.InsertSymbol(index);
    };
}

// Wraps a no-argument editor member function, so structure buttons need no lambda of their own.
Command call(void (TKvEqEditor::*member)())
{
    return [member](TKvEqEditor& e) { (e.*member)(); };
}

} // namespace

TdmPalette::TdmPalette()
{
    // The position of each add call fixes its image indices. Entry n gets the four slots 4n..4n+3,
    // one per state; for example, the third entry (n = 2) gets 8, 9, 10 and 11. Reordering or
    // inserting rows therefore shifts the indices of every later entry.
    auto add = [this](int group, const char* name, const QString& face, Command cmd) {
        TPaletteEntry e;
        e.Name = QString::fromLatin1(name);
        e.Group = group;
        e.Face = face;
        const int base = int(m_entries.size()) * 4;
        for (int s = 0; s < 4; ++s)
            e.ImageIndex[s] = base + s;
        e.Command = std::move(cmd);
        m_entries.push_back(std::move(e));
    };
    add(0, "plus", u"+"_s, typeChar(u'+'));
    add(0, "minus", u"\u2212"_s, op(u"-"_s));
    add(0, "asterisk", u"*"_s, typeChar(u'*'));
    add(0, "divide", u"\u00F7"_s, op(u"&div;"_s));
    add(0, "cross", u"\u00D7"_s, op(u"&times;"_s));
    add(1, "lt", u"<"_s, op(u"&lt;"_s));
    add(1, "le", u"\u2264"_s, op(u"&le;"_s));
    add(1, "gt", u">"_s, op(u"&gt;"_s));
    add(1, "ge", u"\u2265"_s, op(u"&ge;"_s));
    add(1, "ne", u"\u2260"_s, op(u"&ne;"_s));
    add(1, "equal", u"="_s, typeChar(u'='));
    add(2, "over", u"frac"_s, call(&TKvEqEditor::InsertFraction));
    add(2, "mnum", u"mnum"_s, call(&TKvEqEditor::InsertMixedNumber));
    // This entry inserts a superscript only when the caret's row accepts a TKvEqSuperScript;
    // otherwise the click does nothing.
    add(2, "super", u"x\u00B2"_s, [](TKvEqEditor& e) {
        if (e.CaretRowAccepts(typeid(TKvEqSuperScript)))
            e.InsertSuperscript();
    });
    add(2, "abs", u"|x|"_s, call(&TKvEqEditor::InsertAbs));
    add(3, "sqrt", u"\u221Ax"_s, call(&TKvEqEditor::InsertSqrt));
    add(3, "nroot", u"\u207F\u221A"_s, call(&TKvEqEditor::InsertRoot));
    add(3, "sub", u"x\u2082"_s, call(&TKvEqEditor::InsertSubscript));
    add(3, "union", u"\u222A"_s, symbol(u"cup"_s));
    add(3, "intersect", u"\u2229"_s, symbol(u"cap"_s));
    add(3, "pair", u"(,)"_s, call(&TKvEqEditor::InsertOrderedPair));
    add(4, "pi", u"\u03C0"_s, symbol(u"pi"_s));
    add(4, "inf", u"\u221E"_s, symbol(u"inf"_s));
    add(4, "imag", u"i"_s, typeChar(u'i'));
    add(4, "exp", u"e"_s, typeChar(u'e'));
    add(4, "pipe", u"|"_s, typeChar(u'|'));
    add(4, "emptyset", u"\u2205"_s, symbol(u"empty"_s));
    add(4, "angle", u"\u2220"_s, symbol(u"angle"_s));
    add(4, "cdelta", u"\u0394"_s, symbol(u"cdelta"_s));
    add(5, "element", u"\u2208"_s, symbol(u"in"_s));
    add(5, "notelement", u"\u2209"_s, symbol(u"notin"_s));
    add(5, "subset", u"\u2286"_s, symbol(u"subset"_s));
    add(5, "notsubset", u"\u2288"_s, symbol(u"notsubset"_s));
    add(5, "propsubset", u"\u2282"_s, symbol(u"propsubset"_s));
    add(5, "notpropsubset", u"\u2284"_s, symbol(u"notpropsubset"_s));
    add(6, "and", u"\u2227"_s, symbol(u"and"_s));
    add(6, "or", u"\u2228"_s, symbol(u"or"_s));
    add(6, "not", u"~"_s, typeChar(u'~'));
    add(6, "lognot", u"\u00AC"_s, symbol(u"lognot"_s));
    // The two arrays are parallel, and the loop bound of 10 matches their length. Each name is
    // used both as the entry name and as the symbol name looked up.
    const char* greek[] = {"alpha", "beta", "gamma", "theta", "mu", "sigma", "lambda", "chi", "rho", "phiv"};
    const char16_t greekFace[] = {u'\u03B1', u'\u03B2', u'\u03B3', u'\u03B8', u'\u03BC',
                                  u'\u03C3', u'\u03BB', u'\u03C7', u'\u03C1', u'\u03C6'};
    for (int i = 0; i < 10; ++i)
        add(7, greek[i], QString(QChar(greekFace[i])), symbol(QString::fromLatin1(greek[i])));
    add(8, "grad", u"\u2207"_s, symbol(u"grad"_s));
    add(8, "integral", u"\u222B"_s, call(&TKvEqEditor::InsertIntegral));
    add(8, "hat", u"x\u0302"_s, call(&TKvEqEditor::InsertHat));
    add(8, "overbar", u"x\u0305"_s, call(&TKvEqEditor::InsertOverbar));
    add(8, "overdbar", u"x\u033F"_s, call(&TKvEqEditor::InsertDoubleOverbar));
    add(8, "sum", u"\u03A3"_s, call(&TKvEqEditor::InsertSum));
    add(8, "supsub", u"x\u00B2\u2081"_s, call(&TKvEqEditor::InsertSupSub));
    add(8, "subsub", u"x\u2081\u2082"_s, call(&TKvEqEditor::InsertSubscriptPair));
}

const TdmPalette& TdmPalette::instance()
{
    // A function-local static, so construction happens once on first use, and C++ makes that
    // initialisation thread-safe.
    static const TdmPalette palette;
    return palette;
}

const TPaletteEntry* TdmPalette::FindEntry(const QString& name) const
{
    // Linear scan that ignores case and returns the first match. The pointer stays valid for the
    // program's life because the palette is static. It returns nullptr when no entry matches.
    for (const auto& e : m_entries)
        if (e.Name.compare(name, Qt::CaseInsensitive) == 0)
            return &e;
    return nullptr;
}

namespace {

// A rounded face with a gradient; the state decides the colours.
void paintFrame(QPainter& p, const QRect& r, int state)
{
    // These defaults are the normal-state colours; any state outside 1..3 also gets them.
    QColor top(255, 255, 255), bottom(214, 224, 240), border(96, 118, 160);
    if (state == 1) {
        top = QColor(240, 240, 240);
        bottom = QColor(220, 220, 220);
        border = QColor(170, 170, 170);
    } else if (state == 2) {
        top = QColor(170, 190, 225);
        bottom = QColor(220, 230, 245);
        border = QColor(51, 72, 120);
    } else if (state == 3) {
        top = QColor(255, 250, 225);
        bottom = QColor(255, 222, 150);
        border = QColor(200, 140, 40);
    }
    QLinearGradient g(r.topLeft(), r.bottomLeft());
    g.setColorAt(0, top);
    g.setColorAt(1, bottom);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(border);
    p.setBrush(g);
    // The half-pixel inset keeps the 1-pixel antialiased border inside the rectangle instead of
    // split across its edge.
    p.drawRoundedRect(QRectF(r).adjusted(0.5, 0.5, -0.5, -0.5), 3, 3);
}

QColor inkOf(int state)
{
    // Only the disabled state gets grey ink; every other state uses the same dark ink.
    return state == 1 ? QColor(160, 160, 160) : QColor(20, 30, 60);
}

// The structures are drawn as small diagrams; the rest as text.
bool paintDiagram(QPainter& p, const QString& name, const QRect& r, const QColor& ink)
{
    p.setPen(QPen(ink, 1));
    p.setBrush(Qt::NoBrush);
    const int cx = r.center().x(), cy = r.center().y();
    auto box = [&](int x, int y, int w, int h) { p.drawRect(x, y, w, h); };
    // Names here are compared exactly, unlike FindEntry's case-insensitive match. Any name not
    // listed returns false, and the caller then draws the entry's Face text instead.
    if (name == u"over") {
        box(cx - 4, cy - 9, 8, 7);
        p.drawLine(cx - 7, cy, cx + 7, cy);
        box(cx - 4, cy + 2, 8, 7);
        return true;
    }
    if (name == u"mnum") {
        box(cx - 9, cy - 4, 6, 8);
        box(cx, cy - 9, 6, 6);
        p.drawLine(cx - 1, cy, cx + 7, cy);
        box(cx, cy + 2, 6, 6);
        return true;
    }
    if (name == u"super") {
        box(cx - 7, cy - 3, 8, 10);
        box(cx + 3, cy - 9, 5, 6);
        return true;
    }
    if (name == u"sub") {
        box(cx - 7, cy - 7, 8, 10);
        box(cx + 3, cy + 3, 5, 6);
        return true;
    }
    if (name == u"sqrt" || name == u"nroot") {
        // The polyline traces a radical sign with its bar over the radicand box. For "nroot" a
        // small index box is added at the upper left.
        p.drawPolyline(QPolygon({QPoint(cx - 9, cy + 1), QPoint(cx - 7, cy), QPoint(cx - 4, cy + 8),
                                 QPoint(cx - 1, cy - 8), QPoint(cx + 9, cy - 8)}));
        box(cx + 1, cy - 5, 7, 10);
        if (name == u"nroot")
            box(cx - 10, cy - 8, 4, 5);
        return true;
    }
    if (name == u"abs") {
        p.drawLine(cx - 7, cy - 8, cx - 7, cy + 8);
        p.drawLine(cx + 7, cy - 8, cx + 7, cy + 8);
        box(cx - 4, cy - 5, 8, 10);
        return true;
    }
    // This entry is drawn as text but still returns true, so the entry's own Face "(,)" is never
    // used. Setting the pixel size changes the painter's font for the rest of this painter's use.
    if (name == u"pair") {
        QFont f = p.font();
        f.setPixelSize(15);
        p.setFont(f);
        p.drawText(r.adjusted(0, -2, 0, 0), Qt::AlignCenter, QStringLiteral("( , )"));
        return true;
    }
    return false;
}

} // namespace

QPixmap TdmPalette::SymbolFace(const TPaletteEntry& entry, int state, qreal ratio)
{
    QPixmap img = drawn::Pixmap(QSize(ButtonSize, ButtonSize), ratio, Qt::transparent);
    QPainter p(&img);
    const QRect r(0, 0, ButtonSize, ButtonSize);
    paintFrame(p, r, state);
    // In the pressed state the content moves one pixel down and right, so the button looks pushed
    // in.
    const QRect inner = r.translated(state == 2 ? 1 : 0, state == 2 ? 1 : 0);
    if (!paintDiagram(p, entry.Name, inner, inkOf(state))) {
        QFont f(QStringLiteral("DejaVu Serif"));
        // Size counts UTF-16 units. For example, "x²₁" (3 units) gets 11 px, while "π" (1 unit)
        // gets 15 px.
        f.setPixelSize(entry.Face.size() > 2 ? 11 : 15);
        p.setFont(f);
        p.setPen(inkOf(state));
        p.drawText(inner, Qt::AlignCenter, entry.Face);
    }
    return img;
}

QPixmap TdmPalette::TextFace(const QString& text, int w, int h, int state, qreal ratio)
{
    QPixmap img = drawn::Pixmap(QSize(w, h), ratio, Qt::transparent);
    QPainter p(&img);
    // Uses the same frame as SymbolFace but at any width and height, with a bold 10 px label that
    // is shifted the same way when pressed.
    paintFrame(p, QRect(0, 0, w, h), state);
    QFont f(QStringLiteral("Verdana"));
    f.setPixelSize(10);
    f.setBold(true);
    p.setFont(f);
    p.setPen(inkOf(state));
    p.drawText(QRect(state == 2 ? 1 : 0, state == 2 ? 1 : 0, w, h), Qt::AlignCenter, text);
    return img;
}

// ---- TImageButton ----

TImageButton::TImageButton(QWidget* parent) : QAbstractButton(parent)
{
    // With no focus, a click does not pull keyboard focus onto the button. WA_Hover makes the
    // widget receive hover changes.
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_Hover, true);
}

void TImageButton::SetFaces(const QPixmap faces[4])
{
    for (int i = 0; i < 4; ++i)
        m_faces[i] = faces[i];
    // The button is sized from face 0 in device-independent pixels, so a high-ratio pixmap does
    // not enlarge it.
    resize(m_faces[0].deviceIndependentSize().toSize());
    update();
}

int TImageButton::FaceState() const
{
    // Precedence runs disabled, then pressed, then hover, so a disabled button never shows hover
    // even while the cursor is over it.
    if (!isEnabled())
        return 1;
    if (isDown())
        return 2;
    if (m_hover)
        return 3;
    return 0;
}

void TImageButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // Faces not yet set are default pixmaps, and drawing them paints nothing.
    p.drawPixmap(0, 0, m_faces[FaceState()]);
}

void TImageButton::enterEvent(QEnterEvent* e)
{
    // The flag is set before update() so the repaint picks the hover face.
    m_hover = true;
    update();
    QAbstractButton::enterEvent(e);
}

void TImageButton::leaveEvent(QEvent* e)
{
    m_hover = false;
    update();
    QAbstractButton::leaveEvent(e);
}

bool TImageButton::event(QEvent* e)
{
    // Every event goes through deliverGuarded, with the base handler as the action it runs.
    return deliverGuarded(*this, *e, [&] { return QAbstractButton::event(e); });
}

} // namespace rir
