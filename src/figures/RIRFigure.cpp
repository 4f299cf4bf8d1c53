/*
 * Reads and writes a figure's elements from XML and draws them into a TFigureControl widget.
 * DrawInto sets the problem's PictureBudget as current, asks HasSurface whether the size limits
 * and budget allow a surface, and then reuses the figure's last drawn image when shared placements
 * read the same values. Otherwise it draws the elements afresh into the control's bitmap and keeps
 * the result in m_drawn. The control shows its own bitmap, a shared image, or a crossed-box
 * fallback when it has no surface. Render draws at pixel ratio 1 onto a white image for output
 * outside a window.
 */
#include "figures/RIRFigure.h"
#include "platform/LogCaught.h"

#include "figures/Elements.h"
#include "figures/PictureElem.h"
#include "figures/Polyelem.h"
#include "figures/Textelem.h"
#include "platform/AsciiCase.h"
#include "platform/Exception.h"
#include "platform/imaging/PictureBudget.h"
#include "platform/richview/RVReportHelper.h"
#include "platform/xmldom/XmlNode.h"
#include "problem/RIRElement.h"
#include "problem/RIRProblem.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

namespace rir {

// ---- control ----

TFigureControl::TFigureControl(QWidget* parent) : QWidget(parent) {}

void TFigureControl::SetFigureSize(int width, int height, bool surface, qreal pixelRatio)
{
    // A new size drops any shared image. Without a surface the bitmap is emptied and the widget is
    // marked to be drawn as a crossed box. Negative sizes become 0 in the geometry.
    m_surface = surface;
    m_shared = QImage();
    setProperty(TRVReportHelper::CrossedBoxProperty, !surface);
    m_bitmap.setPixelRatio(pixelRatio);
    if (surface)
        m_bitmap.setSize(width, height);
    else
        m_bitmap.setSize(0, 0);
    setGeometry(x(), y(), std::max(width, 0), std::max(height, 0));
}

qreal TFigureControl::ScreenRatio() const
{
    const qreal ratio = devicePixelRatioF();
    // A ratio that is not finite gives 1; any other is kept between 1 and the bitmap's largest
    // ratio.
    return std::isfinite(ratio) ? std::clamp(ratio, 1.0, ImageBitmap32::MaxPixelRatio) : 1.0;
}

void TFigureControl::ShowPicture(const QImage& picture)
{
    m_surface = true;
    // The control's own bitmap is emptied because the shared image takes its place. The widget is
    // sized to the image's unit size, not to its device pixels.
    m_bitmap.setSize(0, 0);
    m_shared = picture;
    const QSize size = ImageBitmap32::UnitSize(picture);
    setGeometry(x(), y(), size.width(), size.height());
}

QImage TFigureControl::Picture()
{
    return m_shared.isNull() ? m_bitmap.image() : m_shared;
}

qint64 TFigureControl::sharedLookKey()
{
    // 0 stands for no surface, since there is then no picture whose key could be compared.
    return m_surface ? Picture().cacheKey() : 0;
}

QSize TFigureControl::sizeHint() const
{
    return !m_shared.isNull() ? ImageBitmap32::UnitSize(m_shared)
           : m_surface        ? QSize(m_bitmap.width(), m_bitmap.height())
                              : size();
}

void TFigureControl::paintEvent(QPaintEvent*)
{
    // Shown on a screen of another pixel density than the picture was drawn at (the window
    // moved to another screen): the figure draws it again at this one's.
    if (m_surface && m_figure) {
        const QImage shown = Picture();
        // A picture drawn at a density that differs from this screen's makes the figure draw into
        // the control again before painting.
        if (!shown.isNull()
            && shown.devicePixelRatio() != ImageBitmap32::PixelRatioFor(ImageBitmap32::UnitSize(shown), ScreenRatio()))
            m_figure->DrawInto(*this);
    }
    QPainter p(this);
    if (!m_surface) {
        TRVReportHelper::drawFallback(p, rect());
        return;
    }
    p.fillRect(rect(), Qt::white);
    // A shared image wins over the control's own bitmap.
    if (!m_shared.isNull())
        p.drawImage(0, 0, m_shared);
    else if (!m_bitmap.empty())
        p.drawImage(0, 0, m_bitmap.image());
}

// ---- figure ----

TTDXFigure::TTDXFigure(TTDXObjectHolder* owner) : TTDXNamedObject(owner), TPartElement(nullptr)
{
    ElementName = QStringLiteral("figure");
}

TTDXFigure::~TTDXFigure() = default;

void TTDXFigure::SetProblem(TTDXProblem* problem)
{
    TTDXNamedObject::SetProblem(problem);
    SetElemProblem(problem);
}

void TTDXFigure::Clear()
{
    // The cached picture is dropped along with the elements, so it is never shared after the
    // figure changes.
    m_drawn = QImage();
    FreeChildren();
    Log().clear();
}

bool TTDXFigure::IsElementTag(const QString& tag)
{
    // This list must match the tags that CreateElementForTag knows: ReadXML creates only tags it
    // accepts, so the factory never returns null there.
    for (QStringView t : {u"line", u"rectangle", u"ellipse", u"arc", u"polyline", u"polygon", u"text", u"picture"})
        if (ascii::equal(tag, t))
            return true;
    return false;
}

TAbstractElement* TTDXFigure::CreateElementForTag(const QString& tag, TAbstractElement* owner)
{
    if (ascii::equal(tag, u"line"))
        return new TLineElement(owner);
    if (ascii::equal(tag, u"rectangle"))
        return new TRectangleElement(owner);
    if (ascii::equal(tag, u"ellipse"))
        return new TEllipseElement(owner);
    if (ascii::equal(tag, u"arc"))
        return new TArcElement(owner);
    if (ascii::equal(tag, u"polyline"))
        return new TPolylineElement(owner);
    if (ascii::equal(tag, u"polygon"))
        return new TPolygonElement(owner);
    if (ascii::equal(tag, u"text"))
        return new TTextElement(owner);
    if (ascii::equal(tag, u"picture"))
        return new TPictureElement(owner);
    return nullptr;
}

void TTDXFigure::ReadXML(const TDomElement& element)
{
    // Any cached picture is dropped before reading, so shared placements are drawn again from the
    // new elements.
    m_drawn = QImage();
    TTDXNamedObject::ReadXML(element);
    Version = element.getAttribute(u"version");
    AntialiasShapes = AttrToBool(element.getAttribute(u"aashapes"), true);
    AntialiasText = AttrToBool(element.getAttribute(u"aatext"), true);
    Width = AttrToInt(element.getAttribute(u"width"), 100);
    Height = AttrToInt(element.getAttribute(u"height"), 100);
    for (const auto& node : element.children()) {
        if (node->isElement()) {
            if (node->nameIs(u"devsettings"))
                continue;
            if (!IsElementTag(node->name()))
                continue;
            // The count is checked before each element is created, so reading stops with an
            // exception at the first element past MaxElements.
            if (ChildCount() >= MaxElements)
                throw Exception(QStringLiteral("A figure holds at most %1 elements").arg(MaxElements));
            TAbstractElement* e = CreateElementForTag(node->name(), this);
            try {
                e->MakeUniqueName(node->getAttribute(u"name"));
                e->ReadXML(*node);
                e->SetElemProblem(Problem());
            } catch (...) {
                // An element whose name or attributes fail to read is deleted before the exception
                // goes on, so a read ends at the first bad element.
                delete e;
                throw;
            }
        } else if (node->isComment() || node->isText() || node->isCData()) {
            continue;
        } else {
            // Nodes other than elements, comments, text and CDATA are logged and skipped rather
            // than refused.
            Log() << QStringLiteral("Unknown Node] ") + node->toXml();
        }
    }
}

void TTDXFigure::WriteXML(TDomElement& element)
{
    TTDXNamedObject::WriteXML(element);
    // The version is always written as "0.9", whatever version was read.
    element.setAttribute(QStringLiteral("version"), QStringLiteral("0.9"));
    element.setAttribute(QStringLiteral("name"), Name());
    element.setAttribute(QStringLiteral("width"), QString::number(Width));
    element.setAttribute(QStringLiteral("height"), QString::number(Height));
    element.setAttribute(QStringLiteral("aashapes"), AntialiasShapes ? QStringLiteral("true") : QStringLiteral("false"));
    element.setAttribute(QStringLiteral("aatext"), AntialiasText ? QStringLiteral("true") : QStringLiteral("false"));
    TPartElement::WriteXML(element);
}

QWidget* TTDXFigure::CreateControl(TCustomRichView*, const QStringList&, const QString&)
{
    // The control starts hidden, disabled and 1 x 1; InitControl gives it its figure and its size
    // by drawing into it.
    auto* control = new TFigureControl();
    control->resize(1, 1);
    control->setEnabled(false);
    control->setVisible(false);
    return control;
}

void TTDXFigure::InitControl(TCustomRichView*, QWidget* control, int&)
{
    if (auto* figure = qobject_cast<TFigureControl*>(control)) {
        figure->SetFigure(this);
        DrawInto(*figure);
    }
}

bool TTDXFigure::HasSurface(qreal pixelRatio)
{
    const QSize size(std::max(Width, 0), std::max(Height, 0));
    const QString what = QStringLiteral("figure %1").arg(Name());
    // The check against the size limits is made once and remembered; a refusal is final and is
    // reported through the budget's OnRefused.
    if (!m_hasSurface) {
        if (size.width() > MaxSide || size.height() > MaxSide || qint64(size.width()) * size.height() > MaxPixels) {
            m_hasSurface = false;
            // Said where the budget's refusals are: the load log, and the output after a load.
            if (Problem() && Problem()->Pictures().OnRefused)
                Problem()->Pictures().OnRefused(QStringLiteral("A drawing (%1, %2 x %3 pixels) is not shown: a drawing may be at "
                                                     "most %4 pixels a side and %5 pixels.")
                                          .arg(what)
                                          .arg(size.width())
                                          .arg(size.height())
                                          .arg(MaxSide)
                                          .arg(MaxPixels));
            return false;
        }
        m_hasSurface = true;
    }
    if (!*m_hasSurface)
        return false;
    // The pixels the surface holds at this density (as ImageBitmap32 makes them): a surface
    // drawn again at a higher one takes what it adds.
    const QSize pixels = ImageBitmap32::PixelSize(size, pixelRatio);
    const qint64 count = qint64(pixels.width()) * pixels.height();
    // Surface pixels are taken from the budget only when the pixel count grows beyond what was
    // taken before, for example when the figure is drawn again at a higher density. The earlier
    // count is passed along, and a refusal turns the surface off for good.
    if (count > m_surfacePixels) {
        if (Problem() && !Problem()->Pictures().takeSurface(pixels, what, 1, m_surfacePixels))
            m_hasSurface = false;
        else
            m_surfacePixels = std::max(count, m_surfacePixels);
    }
    return *m_hasSurface;
}

void TTDXFigure::LetGoOfDecodedPictures()
{
    LetGoOfDecoded();
    m_drawn = QImage();
    m_drawnValues.clear();
}

void TTDXFigure::DrawInto(TFigureControl& control, bool share, std::optional<qreal> pixelRatio)
{
    // Pictures its elements let go of are decoded again under the document's budget, sharing
    // the images of equal pictures.
    const PictureBudget::Scope pictures(Problem() ? &Problem()->Pictures() : PictureBudget::current());
    // Drawn at the screen's pixel density, so that its lines and texts are sharp there.
    const qreal ratio = pixelRatio ? *pixelRatio : control.ScreenRatio();
    if (!HasSurface(ratio)) {
        control.SetFigureSize(Width, Height, false);
        control.update();
        return;
    }
    // The placements of one figure share its picture while the values it reads stay the same:
    // sixty placements of a large figure take one surface, as the budget counts them.
    QString values;
    AppendDrawnValues(values);
    // The cached image is reused only when sharing is asked for, its pixel size and ratio fit this
    // density, and the values its elements read are unchanged.
    if (share && !m_drawn.isNull() && m_drawn.size() == ImageBitmap32::PixelSize(QSize(Width, Height), ratio)
        && m_drawn.devicePixelRatio() == ImageBitmap32::PixelRatioFor(QSize(Width, Height), ratio) && values == m_drawnValues) {
        control.ShowPicture(m_drawn);
        control.update();
        return;
    }
    control.SetFigureSize(Width, Height, true, ratio);
    TMatrix matrix = IdentityMatrix3();
    TViewPort& vp = control.ViewPort();
    // The world matches the window: one world unit is one unit pixel, with the world's bottom at
    // 0.
    vp.WindowLeft = vp.WindowTop = 0;
    vp.WindowWidth = Width;
    vp.WindowHeight = Height;
    vp.WorldLeft = vp.WorldBottom = 0;
    vp.WorldWidth = Width;
    vp.WorldHeight = Height;
    TGR32ShapePainter& painter = control.Painter();
    painter.AntialiasShapes = AntialiasShapes;
    painter.AntialiasText = AntialiasText;
    painter.Clear();
    // An element whose expression fails ends the drawing there: the picture keeps what was
    // drawn before it and is shared all the same, so that the placements of the figure take
    // one surface whatever its expressions gave, and the failure is said once per drawing.
    QString failure;
    // An element that throws stops the drawing there. The partial picture is still cached and
    // shown, and the failure is reported once through OnRefused.
    try {
        Draw(painter, vp, matrix);
    } catch (const std::exception& e) {
        failure = QString::fromUtf8(e.what()).simplified();
    }
    m_drawn = control.Bitmap().image();
    m_drawnValues = values;
    control.update();
    if (!failure.isEmpty() && Problem() && Problem()->Pictures().OnRefused)
        Problem()->Pictures().OnRefused(
            QStringLiteral("A drawing (figure %1, %2 x %3 pixels) is not drawn whole: %4").arg(Name()).arg(Width).arg(Height).arg(failure));
}

QImage TTDXFigure::Render()
{
    // Drawn anew: a picture asked for, as a server draws its formulas now.
    TFigureControl control;
    // Sharing is off and the ratio is 1, so the picture is drawn fresh at the figure's own pixel
    // size.
    DrawInto(control, false, 1.0);
    if (!control.HasSurface())
        throw Exception(QStringLiteral("The figure of %1 x %2 pixels has no drawing surface: it is larger than a "
                                       "drawing may be, or than the document's pictures and drawings have room for.")
                            .arg(Width)
                            .arg(Height));
    // A size that QImage cannot allocate gives a null image, which is returned as it is rather
    // than raised.
    QImage out(std::max(Width, 0), std::max(Height, 0), QImage::Format_ARGB32);
    if (out.isNull())
        return out;
    out.fill(Qt::white);
    if (const QImage drawn = control.Picture(); !drawn.isNull()) {
        QPainter p(&out);
        p.drawImage(0, 0, drawn);
    }
    return out;
}

bool TFigureControl::event(QEvent* e)
{
    // Every event reaches QWidget::event through deliverGuarded.
    return deliverGuarded(*this, *e, [&] { return QWidget::event(e); });
}

} // namespace rir
