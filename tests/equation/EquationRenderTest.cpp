// Draws a set of typical formulas with the real fonts on an offscreen image. The test checks
// that drawing works and leaves ink; with RIR_EQ_RENDER_DIR set it also writes the images there
// for a person to look at.
#include "EqTestSupport.h"

#include "platform/canvas/PainterCanvas.h"

#include <QDir>
#include <QImage>
#include <QPainter>
#include <functional>
#include <gtest/gtest.h>

using namespace eqtest;

namespace {

// One formula to draw. Its name labels failures and, when images are saved, names the file; build
// makes the document afresh.
struct Sample {
    const char* name;
    std::function<std::unique_ptr<TKvEqDocument>()> build;
    // The point size of the font it is drawn in. Only large_36pt and small_10pt give their own;
    // all the others use 20.
    int points = 20;
};

// Built anew on each call, so every document is fresh. The builders return parentless nodes that
// Doc and R adopt.
std::vector<Sample> samples()
{
    return {
        {"square_of_sum", [] {
             return Doc({T("x"), Sup(R("2")), Op('+'), T("2x"), Op('+'), T("1"), Op('='), P('('), T("x"), Op('+'),
                 T("1"), P(')'), Sup(R("2"))});
         }},
        {"quadratic_formula", [] {
             return Doc({T("x"), Op('='),
                 Frac(R({Op('-'), T("b"), OpCode(18), Sqrt(R({T("b"), Sup(R("2")), Op('-'), T("4ac")}))}), R("2a"))});
         }},
        {"continued_fraction", [] {
             return Doc({Frac(R("1"), R({T("1"), Op('+'), Frac(R("1"), R({T("1"), Op('+'), Frac(R("1"), R("x"))}))}))});
         }},
        {"roots", [] {
             return Doc({Sqrt(R("2")), Op('+'), Sqrt(R({T("x"), Op('+'), T("1")}), R("3")), Op('='),
                 Sqrt(R({Frac(R("a"), R("b"))}))});
         }},
        {"brackets_stretch", [] {
             return Doc({P('['), P('('), T("a"), Op('+'), T("b"), P(')'), Op('/'), T("c"), P(']'), Op('='), P('('),
                 Frac(R("a"), R("c")), Op('+'), Frac(R("b"), R("c")), P(')'), Op('+'), P('{'), Frac(R("1"), R("2")), P('}')});
         }},
        {"scripts", [] {
             return Doc({T("a"), Sub(R("n")), Op('='), T("a"), Sub(R({T("n"), Op('-'), T("1")})), Op('+'),
                 new TKvEqSupSub(Own(R("x")), Own(R("2")), Own(R("i"))), Op('+'), T("e"), Sup(R({T("x"), Sup(R("2"))}))});
         }},
        {"greek_and_relations", [] {
             return Doc({Sym("alpha"), Op('+'), Sym("beta"), Sym("le"), Sym("gamma"), T(","), Sym("theta"),
                 Sym("ne"), Sym("pi"), T(","), T("x"), Sym("rightarrow"), Sym("infin"), T(","), Sym("cdelta"),
                 T("x"), Sym("ge"), T("0"), T(","), T("90"), Sym("deg")});
         }},
        {"sets", [] {
             return Doc({T("A"), Sym("cap"), T("B"), Sym("sube"), T("C"), T(","), T("x"), Sym("in"), T("A"),
                 Sym("cup"), Sym("empty"), T(","), T("D"), Sym("notsubset"), T("E"), T(","), T("f"),
                 Sym("prime3"), T("(x)"), T(","), Sym("forall"), T("x"), Sym("exists"), T("y")});
         }},
        {"operators", [] {
             auto doc = Doc({});
             // The loop puts "a" before each operator code from 2 up to kOperatorCount - 1, and
             // the final "b" closes the row, so every operator stands between operands.
             for (int code = 2; code < kOperatorCount; ++code) {
                 doc->Add(Own(T("a")));
                 doc->Add(Own(OpCode(code)));
             }
             doc->Add(Own(T("b")));
             return doc;
         }},
        {"operators_symbol_font", [] {
             auto doc = Doc({});
             // The same run of operators, drawn with the symbol font on and ending with three
             // symbols instead of "b".
             doc->SetUseSymbolFont(true);
             for (int code = 2; code < kOperatorCount; ++code) {
                 doc->Add(Own(T("a")));
                 doc->Add(Own(OpCode(code)));
             }
             doc->Add(Own(Sym("alpha")));
             doc->Add(Own(Sym("gamma")));
             doc->Add(Own(Sym("le")));
             return doc;
         }},
        {"functions", [] {
             auto doc = Doc({T("sin x"), Op('+'), T("ln"), P('('), T("2x"), P(')'), Op('='), T("e"), Sup(R("ix")),
                 Op('+'), T("log"), Sub(R("10")), T("100")});
             doc->SetInterpretFunctions(true);
             doc->SetItalicizeVariables(true);
             return doc;
         }},
        {"mixed_numbers", [] {
             auto doc = Doc({T("2"), Frac(R("1"), R("3")), Op('+'), new TKvEqMnum(Own(R("1")), Own(R("2")), Own(R("5"))), Op('='),
                 new TKvEqDivide(Own(R("1")), Own(R("2")), TKvEqDivide::kDivSmall)});
             // Authoring is set on this document only; it holds a TKvEqMnum of three rows and a
             // divide in the kDivSmall style.
             doc->Authoring = true;
             return doc;
         }},
        {"editable_slots", [] {
             // A TKvEqRow made with nothing in it leaves the denominator, the root's content and
             // the exponent empty, drawn with Editable on.
             auto doc = Doc({Frac(R("x"), new TKvEqRow()), Op('+'), Sqrt(new TKvEqRow()), Op('='), T("y"), Sup(new TKvEqRow())});
             doc->Editable = true;
             return doc;
         }},
        {"colour_coding", [] {
             auto doc = Doc({T("12,345.6"), Op('+'), T("~ab"), Op('-'), P('('), T("x"), Op('+'), T("3")});
             doc->SetInterpretFunctions(true);
             doc->SetColorCoding(true);
             // Answers true for every name and sets the out argument to 2 each time.
             doc->OnVarExists = [](TKvEqDocument*, const QString&, int, int& n) {
                 n = 2;
                 return true;
             };
             return doc;
         }},
        {"large_36pt", [] {
             return Doc({P('('), Frac(R({T("x"), Sup(R("2"))}), R("y")), P(')'), Op('+'), P('['), Sqrt(R("z"), R("n")),
                 P(']'), Op('+'), P('{'), Frac(R("1"), R("2")), P('}')});
         },
            36},
        {"small_10pt", [] {
             return Doc({T("x"), Sup(R({T("n"), Sup(R("2"))})), Op('+'), Frac(R("1"), R("x")), Op('+'), Sqrt(R("2")),
                 Op('+'), T("a"), Sub(R("i"))});
         },
            10},
    };
}

// Sets the font on the document, then draws it on a white image with a margin round it; the image
// is returned whether or not anything was drawn.
QImage render(TKvEqDocument& doc, const Font& font)
{
    doc.SetFont(font);
    // The 20 adds 10 pixels on each side: a document 100 wide and 30 high gives a 120 by 50 image,
    // with translate(10, 10) putting its origin inside that margin.
    const int w = doc.GetWidth() + 20, h = doc.GetHeight() + 20;
    // std::max keeps each side at least 1 pixel, since a QImage with a zero side is null.
    QImage img(std::max(w, 1), std::max(h, 1), QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    PainterCanvas canvas(p);
    canvas.setBrush(Brush(Qt::white, BrushStyle::Clear));
    canvas.translate(10, 10);
    doc.Draw(canvas);
    return img;
}

// The images one under the other, parted by grey lines.
void saveSheet(const std::vector<QImage>& images, const QString& path)
{
    // The sheet is as wide as the widest image and as tall as all of them stacked: images of 120
    // by 50 and 80 by 40 give a 120 by 90 sheet.
    int w = 0, h = 0;
    for (const QImage& i : images) {
        w = std::max(w, i.width());
        h += i.height();
    }
    QImage sheet(w, h, QImage::Format_RGB32);
    sheet.fill(Qt::white);
    QPainter p(&sheet);
    int y = 0;
    for (const QImage& i : images) {
        p.drawImage(0, y, i);
        y += i.height();
        // The grey line goes over the last row of the image just drawn (rows 49 and 89 in the
        // example), across the sheet's full width; render's white margin is what it covers.
        p.setPen(QColor(220, 220, 220));
        p.drawLine(0, y - 1, w, y - 1);
    }
    // The painter is ended before the sheet is saved, so all its drawing is in the image.
    p.end();
    sheet.save(path);
}

// Any pixel other than opaque white counts. RGB32 pixels read back with full alpha, so white ones
// compare equal to qRgb's white.
bool hasInk(const QImage& img)
{
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (img.pixel(x, y) != qRgb(255, 255, 255))
                return true;
    return false;
}

} // namespace

TEST(EquationRender, TypicalFormulasDrawWithTheRealFonts)
{
    // When this is unset or empty, nothing is written and the test only checks that each formula
    // leaves ink; mkpath makes any missing parent folders.
    const QString dir = qEnvironmentVariable("RIR_EQ_RENDER_DIR");
    if (!dir.isEmpty())
        QDir().mkpath(dir);
    std::vector<QImage> images;
    for (const Sample& s : samples()) {
        auto doc = s.build();
        // The default equation font, resized to the sample's points.
        Font font = DefaultEqFont();
        font.setSize(s.points);
        const QImage img = render(*doc, font);
        EXPECT_TRUE(hasInk(img)) << s.name;
        // Images are kept only when saving: one file per sample, plus the all.png sheet of them.
        if (!dir.isEmpty()) {
            img.save(dir + u'/' + QString::fromLatin1(s.name) + QStringLiteral(".png"));
            images.push_back(img);
        }
    }
    if (!dir.isEmpty())
        saveSheet(images, dir + QStringLiteral("/all.png"));
}

namespace {

// Structures written in the linear syntax, as problems write them.
const char* const kStructures[][2] = {
    {"limit", "@UNDER{lim;x&rightarrow;0}@DIV{sin x;x}=1"},
    {"integral", "@INTEGRAL{0;1}x^{2} dx=@DIV{1;3}, &integral;f(x)dx, &contourintegral;E dA"},
    {"sum", "@SUM{k=1;n}k=@DIV{n(n+1);2}, &sum;x, @OVERUNDER{=;a;b}"},
    {"long_division", "@LDIVQ{158;12;13 R 2} and @LDIV{156;12}"},
    {"synthetic_division", "@SYNDIV{1  -3  2;1}, @CIS{2;30&deg;}"},
    {"check", "@CHECK{2x+1=7;{2(3)+1;6+1};{7;7}}"},
    {"bars_arrows", "@OVERBAR{AB} @UNDRBAR{x} @OVDBBAR{x} @UNDBBAR{x} @ARROWL{AB} @ARROWR{AB} @ARROWDB{AB} @RAYL{AB} @RAYR{AB} @RAYDB{AB}"},
    {"marks", "@OVERBRC{a+b} @UNDRBRC{a+b} @ARC{AB} @SLASH{x} @HAT{x} @TILDE{n} @ACCENT{e} @UMLAUT{a} 0.@REP{3} @SIDOT{x}"},
    {"absolute_value", "@ABS{@DIV{x;2}}=3, @NORM{v}, @NORML{v}, @ABSR{x}"},
    {"primes", "@PRIME2{f}(x)=@PRIME{g}(x)+@PRIME3{h}"},
    {"matrix", "A=@BRACE{@MAT{{1;2;3};{4;5;6};{7;8;9}}}, @PAREN{@MAT{{@DIV{1;2};0};{0;@DIV{1;2}}}}"},
    {"tables", "@AUGMENT{{1;2;5};{3;4;6}} @TAB{{x;y};{1;2};{2;4}} @ROW{{x;1;2};{y;2;4}} @COLUMN{{x;y};{1;2}} @TABLE{{;a};{b;c}}"},
    {"brackets", "(@DIV{x+1;2})^{2}, @PAREN{@DIV{a;b}}, @CBRACEL{@MATL{{x+y=1};{x-y=3}}}, @VECTOR{a}, @GRINT{x}, @HBRACE{a+b}"},
    {"size_groups", "x+@SIZE{y+1;6}+@SIZE{z;-4}+@SIZE{@SIZE{w;2};2}, @B{bold} @I{italic}"},
};

} // namespace

TEST(EquationRender, StructuresDrawWithTheRealFonts)
{
    // Each structure is parsed from its linear text by SetText into a fresh document, drawn at 12
    // and then at 24 points.
    const QString dir = qEnvironmentVariable("RIR_EQ_RENDER_DIR");
    for (int points : {12, 24}) {
        std::vector<QImage> images;
        for (const auto& s : kStructures) {
            TKvEqDocument doc;
            doc.SetText(QString::fromLatin1(s[1]));
            Font font = DefaultEqFont();
            font.setSize(points);
            const QImage img = render(doc, font);
            EXPECT_TRUE(hasInk(img)) << s[0];
            // Unlike the test above, the images are always collected, but they are only written as
            // one sheet per size, structures-12.png and structures-24.png, with no file per
            // structure.
            images.push_back(img);
        }
        if (dir.isEmpty())
            continue;
        QDir().mkpath(dir);
        saveSheet(images, dir + QStringLiteral("/structures-") + QString::number(points) + QStringLiteral(".png"));
    }
}
