// The problem's rich-text items: the control item (kind -301) whose control takes the font of
// its text style and stands on the baseline by its descent, and the symbol item (kind -300)
// that typesets a small equation in a line of text.
#include <gtest/gtest.h>

#include "equation/KvEqDocument.h"
#include "equation/KvEqLabel.h"
#include "objects/DisplayObjectsSupport.h"
#include "objects/RIRInputField.h"
#include "problem/TDXRVControl.h"
#include "problem/TDXRVSymbol.h"
#include "platform/Color.h"
#include "platform/richview/ControlDescent.h"
#include "platform/richview/CustomRVData.h"
#include "platform/richview/CustomRichView.h"
#include "platform/richview/RVLayout.h"
#include "platform/richview/RVStyle.h"
#include "platform/richview/RichViewEdit.h"
#include "problem/RIRObjectManager.h"
#include "problem/RIRVariable.h"

#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QPainter>

using namespace rir;

namespace {

// A widget that answers the descent query with a fixed value, or not at all.
class DescentWidget : public QWidget, public ControlDescent {
public:
    explicit DescentWidget(std::optional<int> d) : m_d(d) { resize(30, 20); }
    std::optional<int> descent() const override { return m_d; }

private:
    std::optional<int> m_d;
};

// A control that draws its own printed form: a red rectangle.
class SelfPrinting : public QWidget, public ControlItemPrint {
public:
    SelfPrinting() { resize(20, 10); }
    bool printsItem() const override { return true; }
    void printItem(QPainter& p, const QRect& rect, bool) override { p.fillRect(rect, Qt::red); }
};

// The widget's picture on white, at its size.
QImage onWhite(QWidget& w)
{
    QImage img(w.size(), QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::white);
    w.render(&img, QPoint(), QRegion(), QWidget::DrawChildren);
    return img;
}

TRVStyle sheetWithStyles()
{
    TRVStyle sheet;
    sheet.textStyles[0].fontName = QStringLiteral("Arial");
    sheet.textStyles[0].size = 10;
    RVTextStyle big = sheet.textStyles[0];
    big.name = QStringLiteral("Big");
    big.size = 14;
    sheet.textStyles.push_back(big);
    RVTextStyle bold = sheet.textStyles[0];
    bold.name = QStringLiteral("Bold");
    bold.bold = true;
    sheet.textStyles.push_back(bold);
    return sheet;
}

// The layout box and line of an item of the view's own list.
struct Placed {
    const RVBox* box = nullptr;
    const RVLine* line = nullptr;
};

Placed findBox(const RVDocLayout& doc, int itemNo)
{
    for (const RVLine& line : doc.lines)
        for (int b = line.firstBox; b < line.firstBox + line.boxCount; ++b)
            if (doc.boxes[std::size_t(b)].itemNo == itemNo)
                return {&doc.boxes[std::size_t(b)], &line};
    return {};
}

struct View {
    QWidget host;
    TRVStyle sheet = sheetWithStyles();
    TCustomRichView view{&host};
    View()
    {
        TTDXRVControlItemInfo::Register();
        TTDXRVSymbolItemInfo::Register();
        view.setStyle(&sheet);
        view.resize(400, 200);
        host.resize(400, 200);
    }
    TCustomRVData& data() { return view.RVData(); }
};

} // namespace

TEST(RichTextControlItem, ControlTakesTheFontOfItsTextStyleAndFollowsChanges)
{
    View v;
    v.data().addText(QStringLiteral("Answer: "), 0);
    auto* edit = new QLineEdit(v.view.viewport());
    auto* item = static_cast<TTDXRVControlItemInfo*>(
        v.data().appendItem(std::make_unique<TTDXRVControlItemInfo>(&v.data(), edit, rvvaBaseline, 1)));
    EXPECT_EQ(item->kind(), rvkind::ProblemControl);
    EXPECT_EQ(edit->font(), v.sheet.textStyles[1].font());

    item->SetTextStyleNo(2);
    EXPECT_EQ(edit->font(), v.sheet.textStyles[2].font());
    EXPECT_TRUE(edit->font().bold());

    // A change of the sheet reaches the control at the next layout.
    v.sheet.textStyles[2].size = 18;
    v.sheet.changed();
    v.view.format();
    EXPECT_EQ(edit->font(), v.sheet.textStyles[2].font());
    EXPECT_NE(edit->font(), v.sheet.textStyles[0].font());

    // The kind is registered: the rich-text layer makes this class for -301.
    auto made = TCustomRVItemInfo::createRegistered(rvkind::ProblemControl, &v.data(), 1);
    auto* ci = dynamic_cast<TTDXRVControlItemInfo*>(made.get());
    ASSERT_TRUE(ci);
    EXPECT_EQ(ci->TextStyleNo(), 1);
    TTDXRVControlItemInfo copy(nullptr, 0);
    copy.Assign(*item);
    EXPECT_EQ(copy.TextStyleNo(), 2);
}

TEST(RichTextControlItem, DescentPutsTheControlsBaselineOnTheTextBaseline)
{
    struct Row {
        std::optional<int> descent;
        int below; // the control's bottom edge below the text baseline
    };
    for (const Row& row : {Row{6, 6}, Row{0, 0}, Row{std::nullopt, 0}, Row{12, 12}}) {
        View v;
        v.data().addText(QStringLiteral("x = "), 0);
        auto* w = new DescentWidget(row.descent);
        v.data().appendItem(std::make_unique<TTDXRVControlItemInfo>(&v.data(), w, rvvaBaseline, 0))->continuesLine = true;
        RVLayoutEngine engine(v.sheet);
        auto doc = engine.layout(v.data(), 380);
        const Placed p = findBox(*doc, 1);
        ASSERT_TRUE(p.box);
        const QRect content = doc->contentRect(*p.box, *p.line, v.sheet);
        EXPECT_EQ(content.height(), 20);
        EXPECT_EQ(content.top() + content.height() - p.line->baseline, row.below)
            << "descent " << row.descent.value_or(-1);
        // The text of the same line stands on the same baseline.
        const Placed text = findBox(*doc, 0);
        EXPECT_EQ(text.line, p.line);
    }
}

TEST(RichTextControlItem, UnusedStylesAreDeletedAndItemsKeepTheirStyle)
{
    View v;
    for (RVTextStyle& s : v.sheet.textStyles)
        s.standard = false;
    RVTextStyle extra = v.sheet.textStyles[0];
    extra.name = QStringLiteral("Extra");
    v.sheet.textStyles.push_back(extra); // 3, used by the symbol
    v.data().addText(QStringLiteral("a"), 0);
    auto* edit = new QLineEdit(v.view.viewport());
    auto* ci = static_cast<TTDXRVControlItemInfo*>(
        v.data().appendItem(std::make_unique<TTDXRVControlItemInfo>(&v.data(), edit, rvvaBaseline, 2)));
    auto* sym = static_cast<TTDXRVSymbolItemInfo*>(
        v.data().appendItem(std::make_unique<TTDXRVSymbolItemInfo>(&v.data(), QStringLiteral("x"), 3)));

    EXPECT_EQ(v.view.deleteUnusedTextStyles(), 1); // "Big" is used by nothing
    ASSERT_EQ(v.sheet.textStyleCount(), 3);
    EXPECT_EQ(ci->TextStyleNo(), 1);
    EXPECT_EQ(v.sheet.textStyles[1].name, QStringLiteral("Bold"));
    EXPECT_TRUE(edit->font().bold());
    EXPECT_EQ(sym->TextStyleNo(), 2);
    EXPECT_EQ(v.sheet.textStyles[2].name, QStringLiteral("Extra"));
    EXPECT_EQ(v.view.deleteUnusedTextStyles(), 0);
}

TEST(RichTextControlItem, StyleConversionChangesTheItemsStyleUndoably)
{
    QWidget host;
    TRVStyle sheet = sheetWithStyles();
    TTDXRVControlItemInfo::Register();
    TRichViewEdit edit(&host);
    edit.setStyle(&sheet);
    edit.resize(400, 200);
    edit.RVData().addText(QStringLiteral("ab"), 0);
    auto* box = new QLineEdit(edit.viewport());
    auto* ci = static_cast<TTDXRVControlItemInfo*>(
        edit.RVData().appendItem(std::make_unique<TTDXRVControlItemInfo>(&edit.RVData(), box, rvvaBaseline, 0)));
    ci->continuesLine = true;
    edit.format();
    std::vector<int> asked;
    edit.OnStyleConversion = [&](TRichViewEdit*, int styleNo, int userData, bool recursive) {
        asked.push_back(styleNo);
        EXPECT_EQ(userData, 7);
        EXPECT_TRUE(recursive);
        return 2; // bold
    };
    edit.selectAll();
    edit.applyStyleConversion(7);
    EXPECT_EQ(asked, (std::vector<int>{0, 0}));
    EXPECT_EQ(ci->TextStyleNo(), 2);
    EXPECT_TRUE(box->font().bold());
    EXPECT_EQ(edit.RVData().item(0)->styleNo, 2);

    edit.undo();
    EXPECT_EQ(ci->TextStyleNo(), 0);
    EXPECT_FALSE(box->font().bold());
    EXPECT_EQ(edit.RVData().item(0)->styleNo, 0);
    edit.redo();
    EXPECT_EQ(ci->TextStyleNo(), 2);
}

TEST(RichTextControlItem, ControlsThatPrintThemselvesDrawTheirPrintedForm)
{
    View v;
    auto* self = new SelfPrinting();
    self->setParent(v.view.viewport());
    auto* ci = static_cast<TTDXRVControlItemInfo*>(
        v.data().appendItem(std::make_unique<TTDXRVControlItemInfo>(&v.data(), self, rvvaBaseline, 0)));
    EXPECT_TRUE(ci->printsItself());
    auto* plain = new QLineEdit(v.view.viewport());
    auto* other = static_cast<TTDXRVControlItemInfo*>(
        v.data().appendItem(std::make_unique<TTDXRVControlItemInfo>(&v.data(), plain, rvvaBaseline, 0)));
    EXPECT_FALSE(other->printsItself());
    v.view.format();
    const RVDocLayout& doc = *v.view.layout();
    const Placed p = findBox(doc, 0);
    ASSERT_TRUE(p.box);
    const QRect r = doc.contentRect(*p.box, *p.line, v.sheet);
    QImage img(400, 200, QImage::Format_RGB32);
    img.fill(Qt::white);
    {
        QPainter painter(&img);
        v.view.paintDocument(painter, QPoint(0, 0), QRect(0, 0, 400, 200), true);
    }
    const QPoint centre = r.center() + QPoint(v.view.settings().leftMargin, v.view.settings().topMargin);
    EXPECT_EQ(img.pixelColor(centre), QColor(Qt::red));
}

TEST(RichTextControlItem, ClickingADisplayControlInAHyperlinkStyleJumps)
{
    View v;
    v.sheet.textStyles[2].jump = true;
    v.host.show();
    v.view.resize(400, 200);
    auto* shown = new QLabel(QStringLiteral("value"), v.view.viewport());
    shown->setEnabled(false); // displays take no input: the click reaches the text
    v.data().addText(QStringLiteral("see "), 0);
    auto* item = static_cast<TTDXRVControlItemInfo*>(
        v.data().appendItem(std::make_unique<TTDXRVControlItemInfo>(&v.data(), shown, rvvaBaseline, 2)));
    item->continuesLine = true;
    v.view.format();
    std::vector<int> jumps;
    v.view.OnJump = [&](TCustomRVData*, int itemNo) { jumps.push_back(itemNo); };
    QTest::mouseClick(shown, Qt::LeftButton, {}, QPoint(3, 3));
    EXPECT_EQ(jumps, std::vector<int>{1});
    // In a plain style nothing happens.
    item->SetTextStyleNo(0);
    v.view.format();
    QTest::mouseClick(shown, Qt::LeftButton, {}, QPoint(3, 3));
    EXPECT_EQ(jumps, std::vector<int>{1});
}

// ---------------------------------------------------------------- symbol items

TEST(RichTextSymbolItem, TypesetsOnTheBaselineAndExportsItsText)
{
    View v;
    v.sheet.textStyles[0].size = 12;
    v.data().addText(QStringLiteral("so "), 0);
    auto* sym = static_cast<TTDXRVSymbolItemInfo*>(
        v.data().appendItem(std::make_unique<TTDXRVSymbolItemInfo>(&v.data(), QStringLiteral("x^2"), 0)));
    sym->continuesLine = true;
    v.data().addText(QStringLiteral(" holds"), 0, 0, true);
    EXPECT_EQ(sym->kind(), rvkind::Symbol);
    EXPECT_EQ(sym->Document().GetFont().size(), 12);
    ASSERT_GT(sym->Height(), 0);
    EXPECT_EQ(sym->Descent(), sym->Height() - sym->Document().NodeAscent());

    RVLayoutEngine engine(v.sheet);
    auto doc = engine.layout(v.data(), 380);
    const Placed p = findBox(*doc, 1);
    ASSERT_TRUE(p.box);
    EXPECT_EQ(p.line, findBox(*doc, 0).line);
    const QRect content = doc->contentRect(*p.box, *p.line, v.sheet);
    EXPECT_EQ(content.top() + content.height() - p.line->baseline, sym->Descent());

    // Plain-text export carries the linear text.
    EXPECT_EQ(v.data().plainText(), QStringLiteral("so x^2 holds"));

    // A bigger font gives a bigger item once the style is applied again.
    const int before = sym->Width();
    v.sheet.textStyles[0].size = 24;
    v.sheet.changed();
    v.data().notifyStyleChanged();
    EXPECT_GT(sym->Width(), before);

    // A new text is typeset afresh; a text that does not read shows the error text.
    sym->SetSymbolText(QStringLiteral("@DIV{1;"));
    TTDXRVSymbolItemInfo error(&v.data(), QString::fromUtf16(TTDXRVSymbolItemInfo::ErrorText), 0);
    EXPECT_EQ(sym->Width(), error.Width());
    EXPECT_EQ(sym->Document().WriteText(), error.Document().WriteText());
}

TEST(RichTextSymbolItem, PaintsSelectedAndLaysOutAgainForThePrinter)
{
    View v;
    v.sheet.textStyles[0].size = 12;
    v.sheet.selColor = 0x00FF00;      // blue in BGR order
    v.sheet.selTextColor = 0xFFFFFF;
    auto* sym = static_cast<TTDXRVSymbolItemInfo*>(
        v.data().appendItem(std::make_unique<TTDXRVSymbolItemInfo>(&v.data(), QStringLiteral("x^2"), 0)));
    const QRect r(0, 0, sym->Width(), sym->Height());
    const QColor ink = sym->Document().GetFont().color();

    QImage img(r.size() + QSize(2, 2), QImage::Format_RGB32);
    img.fill(Qt::white);
    {
        QPainter p(&img);
        RVPaintState selected;
        selected.selected = true;
        sym->paint(p, r, v.sheet, selected);
    }
    EXPECT_EQ(img.pixelColor(0, 0), color::toQColor(v.sheet.selColor));
    // The colour of the text is back after a selected paint.
    EXPECT_EQ(sym->Document().GetFont().color(), ink);

    // A 600-dpi device: the equation is laid out for it, about 6.25 times as large.
    const int screenWidth = sym->Document().GetWidth();
    QImage printer(2000, 1000, QImage::Format_RGB32);
    printer.setDotsPerMeterX(int(600 / 0.0254 + 0.5));
    printer.setDotsPerMeterY(int(600 / 0.0254 + 0.5));
    printer.fill(Qt::white);
    {
        QPainter p(&printer);
        sym->paint(p, QRect(10, 10, 1000, 500), v.sheet, RVPaintState{});
    }
    EXPECT_EQ(sym->Document().GetFont().pixelsPerInch(), 600);
    EXPECT_GT(sym->Document().GetWidth(), screenWidth * 5);
    // Something was drawn there.
    bool inked = false;
    for (int y = 10; y < 400 && !inked; ++y)
        for (int x = 10; x < 600 && !inked; ++x)
            inked = printer.pixelColor(x, y) != QColor(Qt::white);
    EXPECT_TRUE(inked);
    // The item's own size for the text layout stays the screen's.
    EXPECT_EQ(sym->contentSize(v.sheet, 400).width(), sym->Width());
    {
        QPainter p(&img);
        sym->paint(p, r, v.sheet, RVPaintState{});
    }
    EXPECT_EQ(sym->Document().GetFont().pixelsPerInch(), img.logicalDpiY());
}

TEST(RichTextItems, ALoadedStepMakesThemFromItsControlAndSymbolTags)
{
    objtest::Shown s;
    s.show(objtest::fixedVar(QStringLiteral("a"), 7),
           QStringLiteral("<text>a is </text><control br=\"0\" textstyle=\"Bold\">a</control>"
                          "<text br=\"0\">, </text><tdxsym br=\"0\" textstyle=\"Bold\">x^2</tdxsym>"));
    TCustomRVData& d = s.view()->RVData();
    ASSERT_EQ(d.itemCount(), 4);
    auto* ci = dynamic_cast<TTDXRVControlItemInfo*>(d.item(1));
    ASSERT_TRUE(ci);
    const int bold = s.view()->style()->findTextStyle(u"Bold");
    ASSERT_GE(bold, 0);
    EXPECT_EQ(ci->TextStyleNo(), bold);
    ASSERT_TRUE(ci->control());
    // The value label sets its equation in the item's style.
    auto* label = dynamic_cast<TKvEqLabel*>(ci->control());
    ASSERT_TRUE(label);
    EXPECT_TRUE(label->EqFont().bold());
    ci->SetTextStyleNo(0);
    EXPECT_FALSE(label->EqFont().bold());
    auto* sym = dynamic_cast<TTDXRVSymbolItemInfo*>(d.item(3));
    ASSERT_TRUE(sym);
    EXPECT_EQ(sym->TextStyleNo(), bold);
    EXPECT_TRUE(sym->Document().GetFont().bold());
    EXPECT_TRUE(s.view()->RVData().plainText().endsWith(QStringLiteral(", x^2")));
}

// A value label in a control item measures and draws as a label made in the first text style's
// view font and set in the item's style afterwards: same font, size, baseline and picture, and
// it stays disabled and transparent.
TEST(RichTextItems, AValueLabelLooksAsOneRestyledAfterItWasMade)
{
    objtest::Shown s;
    s.show(objtest::fixedVar(QStringLiteral("a"), 7) + objtest::fixedVar(QStringLiteral("b"), -12),
           QStringLiteral("<text>a is </text><control br=\"0\">a</control><text br=\"0\">, b is </text>"
                          "<control br=\"0\" textstyle=\"Bold\">b</control>"));
    TCustomRichView* view = s.view();
    const TRVStyle& sheet = *view->style();
    const struct {
        int item;
        const char* text;
    } rows[] = {{1, "7"}, {3, "-12"}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        auto* ci = dynamic_cast<TTDXRVControlItemInfo*>(view->RVData().item(row.item));
        ASSERT_TRUE(ci);
        auto* label = dynamic_cast<TTDXEqLabel*>(ci->control());
        ASSERT_TRUE(label);

        // The straightforward path: made in the view font of the first text style, restyled.
        std::unique_ptr<TTDXEqLabel> plain(NewPropertyEquationLabel(view, &s.p, QString()));
        plain->SetText(QString::fromLatin1(row.text));
        plain->SetEqFont(sheet.textStyle(ci->TextStyleNo()).logicalFont());

        EXPECT_EQ(label->Text(), plain->Text());
        EXPECT_EQ(label->EqFont(), plain->EqFont());
        EXPECT_EQ(label->size(), plain->size());
        EXPECT_EQ(label->Ascent(), plain->Ascent());
        EXPECT_EQ(label->descent(), plain->descent());
        EXPECT_EQ(ci->contentDescent(sheet), queryControlDescent(plain.get()).value_or(-1));
        EXPECT_FALSE(label->isEnabled());
        EXPECT_TRUE(label->Transparent());
        EXPECT_EQ(label->EqFont(), sheet.textStyle(ci->TextStyleNo()).logicalFont());
        EXPECT_EQ(label->EqFont().color(), color::toQColor(sheet.textStyle(ci->TextStyleNo()).color));

        EXPECT_EQ(onWhite(*label), onWhite(*plain));
    }
}

// Value labels of every kind of value, in the plain, the bold and a coloured bold style, against labels made the
// straightforward way: made in the first text style's font, given the value's text, then the
// item style's equation font (its colour included). Each shows the same picture at the same
// size and baseline, disabled, in the style's font and text colour.
TEST(RichTextItems, ValueLabelsOfEveryKindMatchLabelsMadeTheStraightforwardWay)
{
    auto only = [](const char* name, const char* type, const char* value, const char* attrs = "") {
        return QStringLiteral("<var name=\"%1\" type=\"%2\"%3><constraint><incl><expr>%4</expr></incl></constraint></var>")
            .arg(QLatin1String(name), QLatin1String(type), QLatin1String(attrs), QLatin1String(value));
    };
    const struct {
        const char* name;
        QString var;
    } rows[] = {
        {"i", only("i", "int", "42")},
        {"n", only("n", "int", "-317")},
        {"big", only("big", "int", "1234567", " format=\"#,###\"")},
        {"d", only("d", "real", "2.5", " format=\"#.##\"")},
        {"r", only("r", "real", "-0.125")},
        {"q", only("q", "text", "\"3/4\"")},
        {"s", only("s", "symbolic", "sqrt(x)/2")},
        {"p", only("p", "symbolic", "x^2-3*x+1")},
        {"t", only("t", "text", "\"red\"")},
    };
    QString objects, body;
    for (const auto& row : rows) {
        objects += row.var;
        body += QStringLiteral("<text br=\"0\"> </text><control br=\"0\">%1</control>"
                               "<text br=\"0\"> </text><control br=\"0\" textstyle=\"Bold\">%1</control>"
                               "<text br=\"0\"> </text><control br=\"0\" textstyle=\"HintHeader\">%1</control>")
                    .arg(QLatin1String(row.name));
    }
    objtest::Shown s;
    s.show(objects, QStringLiteral("<text>Values:</text>") + body);
    TCustomRichView* view = s.view();
    const TRVStyle& sheet = *view->style();
    TCustomRVData& d = view->RVData();
    int checked = 0;
    for (int i = 0; i < d.itemCount(); ++i) {
        auto* ci = dynamic_cast<TTDXRVControlItemInfo*>(d.item(i));
        if (!ci)
            continue;
        auto* label = dynamic_cast<TTDXEqLabel*>(ci->control());
        ASSERT_TRUE(label);
        TTDXControlInfo* info = s.p.ObjectManager()->FindControlInfo(label);
        ASSERT_TRUE(info && info->NamedObject);
        TTDXNamedObject* object = info->NamedObject;
        SCOPED_TRACE(object->Name().toStdString() + " in style " + std::to_string(ci->TextStyleNo()));
        const RVTextStyle& style = sheet.textStyle(ci->TextStyleNo());

        // The straightforward path.
        auto* variable = dynamic_cast<TTDXVariable*>(object);
        ASSERT_TRUE(variable);
        QString text;
        if (variable->VarType() == vtSymbolic)
            text = variable->GetEqText();
        else
            variable->GetPropertyText(QString(), text);
        std::unique_ptr<TTDXEqLabel> plain(NewPropertyEquationLabel(view, &s.p, QString()));
        plain->SetText(text);
        plain->SetEqFont(style.logicalFont());

        EXPECT_FALSE(label->EqError());
        EXPECT_EQ(label->Text(), plain->Text());
        EXPECT_EQ(label->EqFont(), plain->EqFont());
        EXPECT_EQ(label->size(), plain->size());
        EXPECT_EQ(label->Ascent(), plain->Ascent());
        EXPECT_EQ(label->descent(), plain->descent());
        EXPECT_EQ(label->isEnabled(), plain->isEnabled());
        EXPECT_EQ(label->Transparent(), plain->Transparent());
        EXPECT_EQ(label->toolTip(), plain->toolTip());
        EXPECT_EQ(label->cursor().shape(), plain->cursor().shape());
        EXPECT_EQ(label->EqFont().color(), color::toQColor(style.color));

        EXPECT_EQ(onWhite(*label), onWhite(*plain));
        ++checked;
    }
    EXPECT_EQ(checked, 3 * int(std::size(rows)));
}

// An answer field in a control item shows its item's text colour and the fill of its state, in
// every colour group, whichever style its item names; the colours are set on the field itself.
// A field made for no item (as one a formula hosts) takes no text colour of its own.
TEST(RichTextItems, AnAnswerFieldTakesItsItemsTextColourAndTheFillOfItsState)
{
    objtest::Shown s;
    s.showDocument(QByteArrayLiteral(
        "<rir><styles><font base=\"Normal\" name=\"Red\" color=\"clRed\"/></styles><objects>"
        "<field name=\"a\"><solution><expr>5</expr></solution></field>"
        "<field name=\"b\"><solution><expr>6</expr></solution></field></objects>"
        "<windows><window name=\"w\"><step name=\"s\"><rvxml><document><text>a is </text><control br=\"0\">a</control>"
        "<text br=\"0\">, b is </text><control br=\"0\" textstyle=\"Red\">b</control></document></rvxml></step></window>"
        "</windows><layout type=\"topbottom\"><frame window=\"w\"/></layout><controller><display step=\"s\"/></controller></rir>"));
    const TRVStyle& sheet = *s.view()->style();
    const auto groups = {QPalette::Active, QPalette::Inactive, QPalette::Disabled};
    // Every role set on the field in the colour, in every group.
    const auto holds = [&](const QPalette& pal, std::initializer_list<QPalette::ColorRole> roles, const QColor& c) {
        for (const QPalette::ColorRole role : roles)
            for (const QPalette::ColorGroup g : groups)
                if (!pal.isBrushSet(g, role) || pal.color(g, role) != c)
                    return false;
        return true;
    };
    const auto textRoles = {QPalette::WindowText, QPalette::Text, QPalette::ButtonText};
    const auto fillRoles = {QPalette::Base, QPalette::Window};
    const QColor answered = color::toQColor(s.p.AnsweredColor);
    const struct {
        const char* name;
        QColor text;
    } rows[] = {{"a", color::toQColor(sheet.textStyle(0).color)}, {"b", QColor(Qt::red)}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto* editor = qobject_cast<TTDXEqEditorField*>(s.control(QString::fromLatin1(row.name)));
        ASSERT_TRUE(editor);
        TRVControlItemInfo* item = s.itemOf(editor);
        ASSERT_TRUE(item);
        EXPECT_EQ(color::toQColor(sheet.textStyle(item->textStyleNo()).color), row.text);
        EXPECT_TRUE(holds(editor->palette(), textRoles, row.text));
        EXPECT_TRUE(holds(editor->palette(), fillRoles, Qt::white));
        TTDXControlInfo* info = s.p.ObjectManager()->FindControlInfo(editor);
        ASSERT_TRUE(info);
        auto* field = editor->InputField();
        ASSERT_TRUE(field);
        // Answered, then open again, then read-only and disabled: the fill follows, the text stays.
        field->FinishControl(*info);
        EXPECT_TRUE(holds(editor->palette(), fillRoles, answered));
        EXPECT_TRUE(holds(editor->palette(), textRoles, row.text));
        field->ResetControl(*info);
        EXPECT_TRUE(holds(editor->palette(), fillRoles, Qt::white));
        EXPECT_TRUE(holds(editor->palette(), textRoles, row.text));
        editor->setEnabled(false);
        EXPECT_EQ(editor->palette().color(QPalette::Text), row.text);
        EXPECT_EQ(editor->palette().color(QPalette::Base), QColor(Qt::white));
        editor->setEnabled(true);
        // A new style given to the item brings its colour.
        const int other = item->textStyleNo() == 0 ? sheet.findTextStyle(u"Red") : 0;
        item->setTextStyleNo(other);
        EXPECT_TRUE(holds(editor->palette(), textRoles, color::toQColor(sheet.textStyle(other).color)));
        EXPECT_TRUE(holds(editor->palette(), fillRoles, Qt::white));
    }
    std::unique_ptr<QWidget> loose(s.p.FindObject(QStringLiteral("a"))->CreateControlFor(s.view(), {}, QString()));
    auto* looseEditor = qobject_cast<TTDXEqEditorField*>(loose.get());
    ASSERT_TRUE(looseEditor);
    EXPECT_TRUE(holds(looseEditor->palette(), fillRoles, Qt::white));
    for (const QPalette::ColorRole role : textRoles)
        EXPECT_FALSE(looseEditor->palette().isBrushSet(QPalette::Active, role)) << role;
}
