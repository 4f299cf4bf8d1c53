// The problem's readers and writers of rich text: symbol items from "tdxsym" and "symbol"
// tags and back, control items written with their parameters, empty texts, and values of
// variables shown in the text (references to missing objects or properties, texts that
// refer to themselves).
#include "DisplayTestSupport.h"

#include "equation/RIREqLabel.h"
#include "problem/ErrLabel.h"
#include "platform/imaging/Graphic.h"
#include "platform/richview/CustomRVItemInfo.h"
#include "problem/TDXRVSymbol.h"

#include <QBuffer>
#include <QImage>
#include <QLabel>
#include <QPainter>

using namespace rir;
using namespace rirtest;

namespace {

struct Glue {
    ui::ScriptedUiService boxes;
    ui::ScopedUiService scope{boxes};
    FakeInputKind fields;
    TTDXProblem p;
    TCustomRichView view;

    explicit Glue(const QString& objects = QString())
    {
        p.LoadFromBytes((QStringLiteral("<rir><objects>") + objects + QStringLiteral("</objects></rir>")).toUtf8());
        view.setStyle(p.StyleSheet());
        view.resize(500, 300);
    }
    void load(const QString& body)
    {
        p.XMLToRichView(&view, QStringLiteral("<rvxml><document>") + body + QStringLiteral("</document></rvxml>"));
    }
    // The document element of the view written back, without the declaration.
    QString written()
    {
        const QString xml = p.RichViewToXML(&view);
        const qsizetype at = xml.indexOf(QLatin1String("<document"));
        return xml.mid(at, xml.lastIndexOf(QLatin1String("</rvxml>")) - at).trimmed();
    }
};

} // namespace

TEST(RichTextGlue, SymbolTagsBecomeSymbolItemsAndAreWrittenBack)
{
    Glue g;
    g.load(QStringLiteral("<text>x</text><tdxsym br=\"0\" textstyle=\"bold\">@SUP{2}</tdxsym>"
                          "<symbol br=\"0\">a</symbol><tdxsym br=\"0\" textstyle=\"nonesuch\">y</tdxsym>"
                          "<tdxsym></tdxsym><other>z</other><text br=\"0\">end</text>"));
    const TCustomRVData& d = g.view.RVData();
    ASSERT_EQ(d.itemCount(), 5); // the empty symbol and the unknown tag make nothing
    const auto* sup = dynamic_cast<const TTDXRVSymbolItemInfo*>(d.item(1));
    ASSERT_TRUE(sup);
    EXPECT_EQ(sup->kind(), -300);
    EXPECT_EQ(sup->SymbolText(), QStringLiteral("@SUP{2}"));
    EXPECT_EQ(sup->TextStyleNo(), g.p.StyleSheet()->findTextStyle(u"Bold"));
    EXPECT_TRUE(sup->continuesLine);
    EXPECT_EQ(d.item(2)->text, QStringLiteral("&alpha;")); // the Symbol font's a is alpha
    EXPECT_EQ(dynamic_cast<const TTDXRVSymbolItemInfo*>(d.item(3))->TextStyleNo(), 0);

    // Symbols are typeset: they have a size and stand on the baseline.
    g.view.format();
    const TRVStyle& sheet = *g.p.StyleSheet();
    EXPECT_GT(sup->contentSize(sheet, 400).width(), 0);
    EXPECT_GE(sup->contentDescent(sheet), 0);
    TTDXRVSymbolItemInfo broken(nullptr, QStringLiteral("@DIV{1;"), 0);
    EXPECT_GT(broken.contentSize(sheet, 400).width(), 0); // shown as an error text

    EXPECT_EQ(g.written(), QStringLiteral("<document stringtags=\"0\">\r\n"
                                          "<text>x</text>\r\n"
                                          "<tdxsym br=\"0\" textstyle=\"Bold\">@SUP{2}</tdxsym>\r\n"
                                          "<tdxsym br=\"0\">&amp;alpha;</tdxsym>\r\n"
                                          "<tdxsym br=\"0\">y</tdxsym>\r\n"
                                          "<text br=\"0\">end</text>\r\n"
                                          "</document>"));
}

TEST(RichTextGlue, ASymbolTakesTheSizeOfTheSheetItJoins)
{
    // Two sheets whose first text styles differ in size, and a list of each.
    TRVStyle small, large;
    large.textStyles[0].size = 3 * small.textStyles[0].size;
    TCustomRichView smallView, largeView;
    smallView.setStyle(&small);
    largeView.setStyle(&large);
    const QString formula = QStringLiteral("s = a + c");
    const auto sizeIn = [&](TCustomRichView& view) {
        TTDXRVSymbolItemInfo fresh(&view.RVData(), formula, 0);
        return fresh.contentSize(*view.style(), 400);
    };
    const QSize smallSize = sizeIn(smallView), largeSize = sizeIn(largeView);
    ASSERT_LT(smallSize.width(), largeSize.width());

    // Made for one list and put into the other, the item is typeset in the other's sheet.
    auto moved = std::make_unique<TTDXRVSymbolItemInfo>(&smallView.RVData(), formula, 0);
    ASSERT_EQ(moved->contentSize(small, 400), smallSize);
    const TTDXRVSymbolItemInfo* inLarge = moved.get();
    largeView.RVData().insertItem(0, std::move(moved));
    EXPECT_EQ(inLarge->Width(), largeSize.width());
    EXPECT_EQ(inLarge->Height(), largeSize.height());

    // A sheet changed between the item's making and its joining: the item takes the new size.
    auto early = std::make_unique<TTDXRVSymbolItemInfo>(&smallView.RVData(), formula, 0);
    small.textStyles[0].size = large.textStyles[0].size;
    small.changed();
    const TTDXRVSymbolItemInfo* joined = early.get();
    smallView.RVData().insertItem(0, std::move(early));
    EXPECT_EQ(joined->Width(), largeSize.width());
    EXPECT_EQ(joined->Height(), largeSize.height());
}

TEST(RichTextGlue, ControlItemsAreWrittenWithTheirParameters)
{
    Glue g(QStringLiteral("<field name=\"f\"/>"));
    g.load(QStringLiteral("<control data=\"width=120\">f.response</control><control>f</control>"));
    const QString w = g.written();
    EXPECT_TRUE(w.contains(QStringLiteral("data=\"&#13;&#10;width=120\"")) && w.contains(QStringLiteral(">f.response</control>")))
        << w.toStdString();
    EXPECT_TRUE(w.contains(QStringLiteral("data=\"\"")) || w.contains(QStringLiteral("<control textstyle")))
        << w.toStdString();
    EXPECT_FALSE(w.contains(QStringLiteral("class=")));

    // An empty text loads nothing and still lays the view out.
    Glue e;
    e.p.XMLToRichView(&e.view, QString());
    EXPECT_EQ(e.view.itemCount(), 0);
    EXPECT_TRUE(e.view.isFormatted());
}

TEST(RichTextGlue, VariableValuesInTheText)
{
    Glue g(QStringLiteral("<var name=\"n\" type=\"int\"><constraint><limits><limit type=\"ge\">7</limit>"
                          "<limit type=\"le\">7</limit></limits></constraint></var>"
                          "<var name=\"t\" type=\"text\"><constraint><incl><expr>\"see ~t and ~n\"</expr></incl></constraint></var>"));
    g.p.ObjectManager()->EvaluateAll();
    g.load(QStringLiteral("<control>n</control><control>t</control><control>n.nonesuch</control><control>none.x</control>"));
    const TCustomRVData& d = g.view.RVData();
    ASSERT_EQ(d.itemCount(), 3); // the missing object makes no item
    const auto label = [&](int i) { return qobject_cast<QLabel*>(static_cast<TRVControlItemInfo*>(d.item(i))->control()); };
    ASSERT_TRUE(label(1) && label(2));
    // A variable's value is typeset as an equation.
    auto* value = qobject_cast<TTDXEqLabel*>(static_cast<TRVControlItemInfo*>(d.item(0))->control());
    ASSERT_TRUE(value);
    EXPECT_EQ(value->Text(), QStringLiteral("7"));
    // A variable whose value refers to itself cannot be drawn: the value pass says so and the
    // control item shows an error label with that message.
    EXPECT_EQ(label(1)->text(), QStringLiteral("!ERROR: t"));
    EXPECT_TRUE(g.p.ObjectManager()->GetControlInfo(1)->ErrorText.contains(QStringLiteral("Circular reference")));
    EXPECT_TRUE(g.p.Log().join(u'\n').contains(QStringLiteral("Error in variable <t>")));
    // A property the object does not have: an error label with the object's message.
    EXPECT_TRUE(qobject_cast<TErrLabel*>(label(2)));
    EXPECT_EQ(label(2)->text(), QStringLiteral("!ERROR: n.nonesuch"));
    EXPECT_EQ(g.p.ObjectManager()->GetControlInfo(2)->ErrorText, QStringLiteral("nonesuch is not a property of object n."));

    // A text that refers to itself is expanded once, its own reference left as it stands.
    Glue self(QStringLiteral("<field name=\"o\" mode=\"self\"/>"));
    self.load(QStringLiteral("<control>o</control>"));
    EXPECT_EQ(qobject_cast<QLabel*>(static_cast<TRVControlItemInfo*>(self.view.RVData().item(0))->control())->text(),
              QStringLiteral("~o itself"));

    // The equation's variable texts come from the objects.
    QString text;
    g.p.GetVarText(nullptr, QStringLiteral("n"), text);
    EXPECT_EQ(text, QStringLiteral("7"));
    EXPECT_THROW(g.p.GetVarText(nullptr, QStringLiteral("none"), text), Exception);
}

namespace {

// A PNG of one bit per pixel: large in pixels, small in bytes.
QString pngHex(int width, int height, bool black)
{
    QImage image(width, height, QImage::Format_Mono);
    image.fill(black ? 1 : 0);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return QString::fromLatin1(bytes.toHex());
}

QString imageTag(const QString& hex)
{
    return QStringLiteral("<image class=\"TPngImage\" img=\"%1\"/>").arg(hex);
}

} // namespace

// The pictures of one document share one budget of decoded pixels: a picture past it is not
// decoded (it keeps its bytes and size, and draws as the framed placeholder), the load log
// says why once, and the rest of the text still loads. The same picture again takes nothing
// more, and a document loaded afresh starts with the whole budget.
TEST(RichTextGlue, ThePicturesOfADocumentShareOneBudgetOfDecodedPixels)
{
    Glue g;
    const qint64 side = 2800; // three pictures of 2800 x 2800 and a small one fit, a fourth does not
    ASSERT_LE(3 * side * side + 40 * 30, TTDXProblem::MaxDocumentPixels);
    ASSERT_GT(3 * side * side + 40 * 30 + side * (side - 1), TTDXProblem::MaxDocumentPixels);
    const QString first = pngHex(side, side, false), second = pngHex(side, side, true);
    const QString third = pngHex(side, side - 2, true), fourth = pngHex(side, side - 1, false);
    const QString small = pngHex(40, 30, true);
    g.load(imageTag(first) + imageTag(second) + imageTag(third) + imageTag(first) + imageTag(small) + imageTag(fourth)
           + QStringLiteral("<text>after the pictures</text>") + imageTag(fourth));
    const TCustomRVData& d = g.view.RVData();
    ASSERT_EQ(d.itemCount(), 8);
    const auto picture = [&](int i) { return static_cast<TRVGraphicItemInfo*>(d.item(i))->picture; };
    for (int i : {0, 1, 2, 3, 4})
        EXPECT_FALSE(picture(i)->overBudget()) << i;
    EXPECT_FALSE(picture(2)->image().isNull());
    EXPECT_EQ(picture(4)->size(), QSize(40, 30));
    EXPECT_TRUE(picture(5)->overBudget());
    EXPECT_TRUE(picture(5)->image().isNull());
    EXPECT_EQ(picture(5)->size(), QSize(side, side - 1));
    EXPECT_TRUE(picture(7)->overBudget());
    // Written back unchanged.
    EXPECT_EQ(QString::fromLatin1(picture(5)->streamForm().toHex()), fourth);
    const QStringList refused = g.p.LoadLog().filter(QStringLiteral("is not shown"));
    ASSERT_EQ(refused.size(), 1) << g.p.LoadLog().join(u'\n').toStdString();
    EXPECT_TRUE(refused[0].contains(QStringLiteral("TPngImage, 2800 x 2799 pixels"))) << refused[0].toStdString();
    // Drawn, the refused picture is the framed placeholder.
    QImage drawn(100, 100, QImage::Format_RGB32);
    drawn.fill(Qt::white);
    {
        QPainter painter(&drawn);
        picture(5)->draw(painter, QRect(0, 0, 100, 100));
    }
    EXPECT_EQ(drawn.pixelColor(50, 20), QColor(240, 240, 240));

    // A document loaded afresh has the whole budget again.
    g.p.LoadFromBytes("<rir><objects/></rir>");
    TCustomRichView again;
    again.setStyle(g.p.StyleSheet());
    g.p.XMLToRichView(&again, QStringLiteral("<rvxml><document>") + imageTag(fourth) + QStringLiteral("</document></rvxml>"));
    ASSERT_EQ(again.RVData().itemCount(), 1);
    EXPECT_FALSE(static_cast<TRVGraphicItemInfo*>(again.RVData().item(0))->picture->overBudget());
}
