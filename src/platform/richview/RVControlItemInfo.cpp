#include "platform/richview/RVControlItemInfo.h"

#include "platform/richview/ControlDescent.h"
#include "platform/richview/CustomRVData.h"
#include "platform/richview/RVStyle.h"
#include "platform/ui/RecentPalettes.h"

#include <QPainter>
#include <QVariant>
#include <algorithm>
#include <optional>

namespace rir {

std::optional<int> queryControlDescent(const QWidget* control)
{
    return queryControlDescent(control, dynamic_cast<const ControlDescent*>(control));
}

std::optional<int> queryControlDescent(const QWidget* control, const ControlDescent* known)
{
    if (!control)
        return std::nullopt;
    try {
        if (known)
            return known->descent();
        const QVariant v = control->property("descent");
        if (v.isValid()) {
            bool ok = false;
            const int n = v.toInt(&ok);
            if (ok)
                return n;
        }
    } catch (...) {
        // A control that cannot say its descent gets the default one, as a control without any.
    }
    return std::nullopt;
}

TRVControlItemInfo::TRVControlItemInfo(int kind, QWidget* control, TRVVAlign va) : TRVRectItemInfo(kind)
{
    vAlign = va;
    spacing = 1;
    m_control = control;
}

TRVControlItemInfo::~TRVControlItemInfo()
{
    if (m_owns && m_control)
        delete m_control.data();
}

void TRVControlItemInfo::setControl(QWidget* control, bool owns)
{
    m_maker.reset();
    if (m_control == control) {
        m_owns = owns;
        return;
    }
    if (m_owns && m_control)
        delete m_control.data();
    m_control = control;
    m_descentOf = nullptr;
    m_owns = owns;
    m_watcher = nullptr;
    m_placedMark = {};
    applyTextStyle();
    if (owner())
        owner()->itemChanged(this);
}

void TRVControlItemInfo::setControlMaker(std::unique_ptr<TRVControlMaker> maker)
{
    // As an empty control: the item lets its control go and is laid out again.
    setControl(nullptr, true);
    m_maker = std::move(maker);
    if (owner())
        owner()->itemChanged(this);
}

QWidget* TRVControlItemInfo::makeControl() const
{
    // The maker goes once asked, whatever it gives: a control that cannot be made is not
    // asked for again.
    const std::unique_ptr<TRVControlMaker> maker = std::move(m_maker);
    QWidget* made = nullptr;
    try {
        made = maker->make();
    } catch (const std::exception&) {
        made = nullptr;
    }
    auto* self = const_cast<TRVControlItemInfo*>(this);
    self->m_control = made;
    self->m_owns = true;
    self->m_descentOf = nullptr;
    self->applyTextStyle();
    return made;
}

QWidget* TRVControlItemInfo::takeControl()
{
    m_maker.reset();
    QWidget* w = m_control.data();
    m_control = nullptr;
    m_descentOf = nullptr;
    m_watcher = nullptr;
    m_placedMark = {};
    return w;
}

void TRVControlItemInfo::setTextStyleNo(int no)
{
    if (no == m_textStyleNo)
        return;
    m_textStyleNo = no;
    applyTextStyle();
}

void TRVControlItemInfo::applyTextStyle()
{
    // A number that names no text style of the sheet takes the sheet's fallback style.
    if (!m_control || !owner())
        return;
    const TRVStyle* sheet = owner()->style();
    if (!sheet)
        return;
    const RVTextStyle& ts = sheet->textStyle(m_textStyleNo);
    // Most controls take the font of one style: the font made last is given again for an equal
    // style.
    struct Styled {
        RVTextStyle style;
        QFont font;
    };
    static std::optional<Styled> lastFont;
    if (!lastFont || !(lastFont->style == ts))
        lastFont = Styled{ts, ts.font()};
    m_control->setFont(lastFont->font);
    const QColor c = color::toQColor(ts.color);
    if (!c.isValid())
        return;
    // Controls made alike share the palette that gives them the style's colour. A control
    // made with that colour set already (an answer field told its item's colour) keeps its
    // palette: setting it again would change nothing.
    static ui::RecentPalettes recent{QPalette::WindowText, QPalette::Text, QPalette::ButtonText};
    const QPalette& now = m_control->palette();
    if (!recent.holds(now, c))
        m_control->setPalette(recent.with(now, c));
}

bool TRVControlItemInfo::isHyperlink(const TRVStyle& style) const
{
    return m_textStyleNo >= 0 && m_textStyleNo < style.textStyleCount() && style.textStyle(m_textStyleNo).jump;
}

void TRVControlItemInfo::attached(TCustomRVData* data)
{
    (void)data;
    applyTextStyle();
}

QSize TRVControlItemInfo::controlSize() const
{
    if (m_control)
        return m_control->size();
    return m_maker ? m_maker->size() : QSize(0, 0);
}

QSize TRVControlItemInfo::contentSize(const TRVStyle&, int textWidth) const
{
    if (!hasControl())
        return {0, 0};
    QSize s = controlSize();
    if (textWidth > 0)
        m_fittedTextWidth = textWidth;
    if (percentWidth > 0)
        s.setWidth(std::max(0, textWidth * std::min(percentWidth, 100) / 100 - 2 * spacing));
    else if (fitToTextWidth && textWidth > 0 && s.width() + 2 * spacing > textWidth)
        s = fittedSize(s, textWidth);
    return s;
}

QSize TRVControlItemInfo::fittedSize(QSize size, int textWidth) const
{
    const int width = std::max(1, textWidth - 2 * spacing);
    return {width, std::max(1, int(qint64(size.height()) * width / std::max(1, size.width())))};
}

int TRVControlItemInfo::contentDescent(const TRVStyle&) const
{
    // The cast across the control's classes is looked for once per control: each layout asks.
    const QWidget* control = m_control.data();
    if (control != m_descentOf) {
        m_descentOf = control;
        m_descentQuery = dynamic_cast<const ControlDescent*>(control);
    }
    int descent = 0;
    if (control)
        descent = queryControlDescent(control, m_descentQuery).value_or(0);
    else if (m_maker)
        descent = m_maker->descent().value_or(0);
    // A control laid out smaller keeps its baseline at the same share of its height.
    const QSize size = controlSize();
    if (fitToTextWidth && hasControl() && m_fittedTextWidth > 0 && percentWidth <= 0 &&
        size.width() + 2 * spacing > m_fittedTextWidth) {
        const QSize fitted = fittedSize(size, m_fittedTextWidth);
        return int(qint64(descent) * fitted.height() / std::max(1, size.height()));
    }
    return descent;
}

void TRVControlItemInfo::paint(QPainter&, const QRect&, const TRVStyle&, RVPaintState) const
{
    // The widget paints itself; printing draws its picture through the paint options.
}

} // namespace rir
