#include "problem/FormHintConfirmation.h"
#include "platform/LogCaught.h"

#include "platform/Color.h"
#include "platform/richview/RVStyle.h"
#include "platform/ui/UiService.h"
#include "problem/RIRProblem.h"
#include "problem/TDXFramePanel.h"

#include <QFontMetrics>
#include <QKeyEvent>
#include <QPainter>
#include <QPushButton>

namespace rir {

namespace {

// The colour of the two bars.
constexpr TColor BarColor = 14286847;

// A bar with one edge line: raised along its bottom (the top bar) or sunken along its top.
class TEdgeBar : public QFrame {
public:
    TEdgeBar(QWidget* parent, bool lineAtBottom) : QFrame(parent), m_bottom(lineAtBottom)
    {
        setAutoFillBackground(true);
        QPalette p = palette();
        p.setColor(QPalette::Window, color::toQColor(BarColor));
        setPalette(p);
    }

protected:
    void paintEvent(QPaintEvent* e) override
    {
        QFrame::paintEvent(e);
        QPainter painter(this);
        const int y = m_bottom ? height() - 2 : 0;
        painter.setPen(m_bottom ? Qt::white : Qt::gray);
        painter.drawLine(0, y, width() - 1, y);
        painter.setPen(m_bottom ? Qt::gray : Qt::white);
        painter.drawLine(0, y + 1, width() - 1, y + 1);
    }

private:
    bool m_bottom;
};

QPushButton* makeButton(QWidget* parent, const QString& name, const QString& caption)
{
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(name);
    button->setFixedSize(97, 25);
    button->setAutoDefault(false);
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

} // namespace

TfrmHintConfirmation::TfrmHintConfirmation(QWidget* owner, int widthChars, const QString& body, TTDXProblem* problem)
    : QDialog(owner), Text(body)
{
    setObjectName(QStringLiteral("frmHintConfirmation"));
    setWindowFlags(Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setModal(true);
    QFont f(QStringLiteral("MS Sans Serif"));
    f.setPixelSize(11);
    setFont(f);
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, Qt::white);
    setPalette(p);

    pnlTop = new TEdgeBar(this, true);
    pnlTop->setObjectName(QStringLiteral("pnlTop"));
    pnlBottom = new TEdgeBar(this, false);
    pnlBottom->setObjectName(QStringLiteral("pnlBottom"));
    // The buttons show their captions: the shared button pictures are not part of this program.
    btnOK = makeButton(pnlBottom, QStringLiteral("btnOK"), QStringLiteral("OK"));
    btnCancel = makeButton(pnlBottom, QStringLiteral("btnCancel"), QStringLiteral("Cancel"));
    connect(btnOK, &QPushButton::clicked, this, [this] { done(ui::ResultOk); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { done(ui::ResultCancel); });

    setWindowTitle(QStringLiteral("Hint confirmation"));
    WidthChars = widthChars < 1 ? 70 : widthChars;
    TextPanel = new TTDXFramePanel(this);
    TextPanel->SetProblem(problem);
    TextPanel->SetBorderColor(clWhite);
    measure(problem);
    resize(CharWidth * WidthChars, 25 + 38 + LineHeight + 10);
    arrange();
    TextPanel->AppendText(QStringLiteral("<rvxml><document>") + body + QStringLiteral("</document></rvxml>"), nlNextLine);
    sizeAndPlace(owner);
}

TfrmHintConfirmation::~TfrmHintConfirmation() = default;

void TfrmHintConfirmation::measure(TTDXProblem* problem)
{
    const TRVStyle& sheet = problem && problem->StyleSheet() ? *problem->StyleSheet() : TTDXProblem::DefaultStyleSheet();
    const QFontMetrics fm(sheet.textStyleCount() > 0 ? sheet.textStyle(0).font() : font());
    CharWidth = std::max(1, fm.horizontalAdvance(QStringLiteral("x")));
    LineHeight = std::max(1, fm.height());
}

void TfrmHintConfirmation::sizeAndPlace(QWidget* owner)
{
    const QRect work = ui::UiService::current().availableGeometry(owner ? ui::shownPart(*owner).center() : QPoint());
    // No wider than the screen it shows on, its frame included (its text wraps there).
    const QMargins frame = ui::windowFrame(this, owner);
    const int clientWidth = std::min(CharWidth * WidthChars, std::max(work.width() - frame.left() - frame.right(), 1));
    TextPanel->SetBounds(0, 25, clientWidth, std::max(1, height() - 25 - 38));
    const int h = TextPanel->GetContentHeight() - ShownHeight;
    ShownHeight += h;
    int clientHeight = 25 + 38 + std::max(h - 10, LineHeight) + 10;

    // Centred on the part of the owner the student sees.
    QPoint ownerTopLeft = work.topLeft();
    QSize ownerSize = work.size();
    if (owner) {
        const QRect seen = ui::shownPart(*owner);
        ownerTopLeft = seen.topLeft();
        ownerSize = seen.size();
    }
    const int left = ownerTopLeft.x() + (ownerSize.width() - clientWidth) / 2;
    const int top = std::max(work.top(), ownerTopLeft.y() + (ownerSize.height() - clientHeight) / 2);
    // A window that would reach below the work area ends at its bottom.
    const int frameHeight = frame.top() + frame.bottom();
    if (top + clientHeight + frameHeight > work.bottom() + 1)
        clientHeight = std::max(25 + 38, work.bottom() + 1 - top - frameHeight);
    resize(clientWidth, clientHeight);
    arrange();
    move(ui::keptOnScreen({left, top}, size().grownBy(frame), work));
}

void TfrmHintConfirmation::PlaceButtons()
{
    if (!pnlBottom || !btnOK || !btnCancel)
        return;
    btnOK->setVisible(true);
    btnCancel->setVisible(true);
    const int gap = 10;
    const int pair = btnOK->width() + gap + btnCancel->width();
    const int left = (pnlBottom->width() - pair) / 2;
    btnOK->move(left, (pnlBottom->height() - btnOK->height()) / 2);
    btnCancel->move(left + btnOK->width() + gap, (pnlBottom->height() - btnCancel->height()) / 2);
}

void TfrmHintConfirmation::reject()
{
    done(ui::ResultCancel);
}

void TfrmHintConfirmation::keyPressEvent(QKeyEvent* e)
{
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        // A held Enter answers nothing: the confirmation waits for a press of its own.
        if (e->isAutoRepeat())
            return e->accept();
        const bool okUsable = btnOK && !btnOK->isHidden() && btnOK->isEnabled();
        done(okUsable ? ui::ResultOk : ui::ResultCancel);
        return;
    }
    QDialog::keyPressEvent(e);
}

void TfrmHintConfirmation::resizeEvent(QResizeEvent* e)
{
    QDialog::resizeEvent(e);
    arrange();
}

void TfrmHintConfirmation::arrange()
{
    pnlTop->setGeometry(0, 0, width(), 25);
    pnlBottom->setGeometry(0, height() - 38, width(), 38);
    if (TextPanel)
        TextPanel->SetBounds(0, 25, width(), std::max(0, height() - 25 - 38));
    PlaceButtons();
}

bool TfrmHintConfirmation::event(QEvent* e)
{
    return deliverGuarded(*this, *e, [&] { return QDialog::event(e); });
}

} // namespace rir
