// Lays out and paints 1,000 typical school formulas (fractions, powers, roots, brackets) with
// the real fonts on an offscreen image.
#include "equation/KvEqDivide.h"
#include "equation/KvEqDocument.h"
#include "equation/KvEqEditor.h"
#include "equation/KvEqObject.h"
#include "equation/RIREqLabel.h"
#include "equation/KvEqOp.h"
#include "equation/KvEqParen.h"
#include "equation/KvEqSqrt.h"
#include "equation/KvEqSubScript.h"
#include "equation/KvEqSymbolW.h"
#include "equation/KvEqText.h"
#include "platform/NumberText.h"
#include "platform/Random.h"
#include "platform/canvas/PainterCanvas.h"

#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QPainter>
#include <benchmark/benchmark.h>
#include <memory>
#include <vector>

using namespace rir;

namespace {

QString num()
{
    return numtext::formatInt(Random::instance().uniformRange(1, 99));
}
QString var()
{
    static const char* vars[] = {"x", "y", "a", "b", "n", "t"};
    return QString::fromLatin1(vars[Random::instance().uniformIndex(6)]);
}
TKvEqText* T(const QString& s)
{
    return new TKvEqText(s);
}
TKvEqOp* Op(int code)
{
    return new TKvEqOp(code);
}
// The builders return fresh nodes that the row, structure or document they are passed to adopts.
template <class N>
std::unique_ptr<N> Own(N* node)
{
    return std::unique_ptr<N>(node);
}

TKvEqRow* R(std::initializer_list<TKvEqNode*> nodes)
{
    auto* r = new TKvEqRow();
    for (TKvEqNode* n : nodes)
        r->Add(Own(n));
    return r;
}

void add(TKvEqDocument& d, std::initializer_list<TKvEqNode*> nodes)
{
    for (TKvEqNode* n : nodes)
        d.Add(Own(n));
}

std::unique_ptr<TKvEqDocument> formula(int kind)
{
    auto d = std::make_unique<TKvEqDocument>();
    const QString x = var();
    switch (kind % 8) {
    case 0: // quadratic equation
        add(*d, {T(num() + x), new TKvEqSuperScript(Own(R({T(QStringLiteral("2"))}))), Op(2), T(num() + x), Op(3),
                 T(num()), Op(6), T(QStringLiteral("0"))});
        break;
    case 1: // sum of fractions
        add(*d, {new TKvEqDivide(Own(R({T(num())})), Own(R({T(num())}))), Op(2),
                 new TKvEqDivide(Own(R({T(num())})), Own(R({T(num() + x)}))), Op(6), new TKvEqDivide(Own(R({T(x), Op(2), T(num())})), Own(R({T(num())})))});
        break;
    case 2: // quadratic formula
        add(*d, {T(x), Op(6),
                 new TKvEqDivide(Own(R({Op(3), T(QStringLiteral("b")), Op(18),
                                                 new TKvEqSqrt(Own(R({T(QStringLiteral("b")), new TKvEqSuperScript(Own(R({T(QStringLiteral("2"))}))),
                                                     Op(3), T(QStringLiteral("4ac"))})))})),
                     Own(R({T(QStringLiteral("2a"))})))});
        break;
    case 3: // brackets around a fraction, squared
        add(*d, {new TKvEqParen(u'('), new TKvEqDivide(Own(R({T(x), Op(2), T(num())})), Own(R({T(num())}))),
                 new TKvEqParen(u')'), new TKvEqSuperScript(Own(R({T(num())}))), Op(6), T(num())});
        break;
    case 4: // roots
        add(*d, {new TKvEqSqrt(Own(R({T(num())}))), Op(2), new TKvEqSqrt(Own(R({T(x), Op(2), T(num())})), Own(R({T(QStringLiteral("3"))}))),
                 Op(11), T(num())});
        break;
    case 5: // powers and indices
        add(*d, {T(QStringLiteral("a")), new TKvEqSubScript(Own(R({T(QStringLiteral("n"))}))), Op(6), T(num()),
                 Op(14), T(num()), new TKvEqSuperScript(Own(R({T(QStringLiteral("n")), Op(3), T(QStringLiteral("1"))})))});
        break;
    case 6: // nested brackets
        add(*d, {T(num()), new TKvEqParen(u'['), T(x), Op(3), new TKvEqParen(u'('), T(num()), Op(2), T(x),
                 new TKvEqParen(u')'), new TKvEqParen(u']'), Op(6), T(num())});
        break;
    default: { // a symbol and a compound fraction
        int pi = 0;
        SymbolByName(QStringLiteral("pi"), pi);
        add(*d, {T(QStringLiteral("A")), Op(6), new TKvEqSymbolW(pi), T(QStringLiteral("r")),
                 new TKvEqSuperScript(Own(R({T(QStringLiteral("2"))}))), Op(16),
                 new TKvEqDivide(Own(R({T(num())})), Own(R({T(QStringLiteral("1")), Op(2), new TKvEqDivide(Own(R({T(num())})), Own(R({T(x)})))})))});
        break;
    }
    }
    return d;
}

std::vector<std::unique_ptr<TKvEqDocument>> formulas()
{
    Random::instance().seed(7);
    std::vector<std::unique_ptr<TKvEqDocument>> out;
    for (int i = 0; i < 1000; ++i)
        out.push_back(formula(i));
    return out;
}

void paintAll(std::vector<std::unique_ptr<TKvEqDocument>>& docs, QImage& img)
{
    QPainter p(&img);
    PainterCanvas canvas(p);
    canvas.setBrush(Brush(Qt::white, BrushStyle::Clear));
    for (auto& d : docs) {
        d->Invalidate();
        d->EnsureLayout();
        d->Draw(canvas);
    }
}

// The time per formula of a run over 1,000 formulas.
void CountPerFormula(benchmark::State& state)
{
    state.counters["us_per_formula"] =
        benchmark::Counter(double(state.iterations()) * 1000, benchmark::Counter::kIsRate | benchmark::Counter::kInvert,
            benchmark::Counter::kIs1000);
}

} // namespace

// Layout and paint of already built trees (the work of a repaint after a change).
static void BM_LayoutAndPaint1000(benchmark::State& state)
{
    auto docs = formulas();
    QImage img(800, 200, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::white);
    paintAll(docs, img); // warm the font caches
    for (auto _ : state)
        paintAll(docs, img);
    CountPerFormula(state);
}
BENCHMARK(BM_LayoutAndPaint1000)->Unit(benchmark::kMillisecond);

// Layout only.
static void BM_Layout1000(benchmark::State& state)
{
    auto docs = formulas();
    for (auto& d : docs)
        d->EnsureLayout();
    for (auto _ : state)
        for (auto& d : docs) {
            d->Invalidate();
            d->EnsureLayout();
        }
    CountPerFormula(state);
}
BENCHMARK(BM_Layout1000)->Unit(benchmark::kMillisecond);

// Layout and paint of 1,000 structures written in the linear syntax: limits, integrals, sums,
// divisions, check tables, decorations, matrices in brackets and size groups.
static void BM_LayoutAndPaintStructures1000(benchmark::State& state)
{
    static const char* const texts[] = {
        "@UNDER{lim;x&rightarrow;0}@DIV{sin x;x}=1",
        "@INTEGRAL{0;1}x^{2} dx=@DIV{1;3}",
        "@SUM{k=1;n}k=@DIV{n(n+1);2}",
        "@LDIVQ{158;12;13 R 2}",
        "@SYNDIV{1  -3  2;1}",
        "@CHECK{2x+1=7;{2(3)+1;6+1};{7;7}}",
        "@OVERBAR{AB}+@ARROWR{AB}+@HAT{x}+@OVERBRC{a+b}",
        "@ABS{@DIV{x;2}}=3, @PRIME2{f}(x)",
        "A=@BRACE{@MAT{{1;2;3};{4;5;6};{7;8;9}}}",
        "x+@SIZE{y+1;6}+@TAB{{x;y};{1;2}}",
    };
    std::vector<std::unique_ptr<TKvEqDocument>> docs;
    for (int i = 0; i < 1000; ++i) {
        docs.push_back(std::make_unique<TKvEqDocument>());
        docs.back()->SetText(QString::fromLatin1(texts[i % std::size(texts)]));
    }
    QImage img(800, 200, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::white);
    paintAll(docs, img);
    for (auto _ : state)
        paintAll(docs, img);
    CountPerFormula(state);
}
BENCHMARK(BM_LayoutAndPaintStructures1000)->Unit(benchmark::kMillisecond);

// Building, laying out and painting fresh trees.
static void BM_BuildLayoutAndPaint1000(benchmark::State& state)
{
    QImage img(800, 200, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::white);
    for (auto _ : state) {
        auto docs = formulas();
        paintAll(docs, img);
    }
    CountPerFormula(state);
}
BENCHMARK(BM_BuildLayoutAndPaint1000)->Unit(benchmark::kMillisecond);

// An iteration types a digit into `editor` and takes it back with Backspace, painting `shown`
// into `img` after each key.
void TypeAndTakeBack(benchmark::State& state, TKvEqEditor& editor, QWidget& shown, QImage& img)
{
    for (auto _ : state) {
        editor.TypeChar(u'7');
        shown.render(&img);
        QKeyEvent back(QEvent::KeyPress, Qt::Key_Backspace, Qt::NoModifier);
        QApplication::sendEvent(&editor, &back);
        shown.render(&img);
        editor.FreeUndoSteps();
    }
    state.counters["us_per_keystroke"] =
        benchmark::Counter(double(state.iterations()) * 2, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// One keystroke in the editor on a 200-node equation: the edit, the new layout and the
// repaint of the control. An iteration types a digit and takes it back with Backspace.
static void BM_EditorKeystroke200Nodes(benchmark::State& state)
{
    QString text;
    for (int i = 0; i < 25; ++i)
        text += QStringLiteral("@DIV{x+1;2}+");
    text += QStringLiteral("y");
    TKvEqEditor editor;
    editor.SetText(text);
    editor.show();
    editor.resize(editor.sizeHint());
    editor.setFocus();
    QImage img(editor.size(), QImage::Format_ARGB32_Premultiplied);
    // The caret in the middle of the equation.
    for (int i = 0; i < 60; ++i) {
        QKeyEvent right(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier);
        QApplication::sendEvent(&editor, &right);
    }
    editor.EqDocument()->EnsureLayout();
    editor.render(&img);
    TypeAndTakeBack(state, editor, editor, img);
}
BENCHMARK(BM_EditorKeystroke200Nodes)->Unit(benchmark::kMicrosecond);

// One keystroke in an answer place of a formula of the savings plan's shape, B = P(1 + [rate])^[years]:
// the read-only formula hosts an editor at each place, the key goes to the first one, which
// grows, so that the formula lays out again and the place after it moves; the formula is
// painted with its answer places.
static void BM_EditorKeystrokeInAnswerPlace(benchmark::State& state)
{
    TKvEqEditor formula;
    formula.setFrameStyle(QFrame::NoFrame);
    formula.OnCreateEditor = [](TKvEqEditor*, const QString& name) -> TKvEqEditor* {
        auto* place = new TTDXEqEditor();
        place->setObjectName(name);
        place->SetAutoSize(true);
        return place;
    };
    formula.SetReadOnly(true);
    formula.SetAutoSize(true);
    formula.SetText(QStringLiteral("B = P(1 + @INPUT{rate})^{@INPUT{years}}"));
    formula.show();
    QApplication::processEvents();
    auto* rate = formula.findChild<TTDXEqEditor*>(QStringLiteral("rate"));
    if (!rate) {
        state.SkipWithError("the formula hosts no answer place");
        return;
    }
    rate->SetText(QStringLiteral("0.05"));
    rate->setFocus();
    QApplication::processEvents();
    QImage img(formula.size() + QSize(200, 0), QImage::Format_ARGB32_Premultiplied);
    formula.render(&img);
    TypeAndTakeBack(state, *rate, formula, img);
}
BENCHMARK(BM_EditorKeystrokeInAnswerPlace)->Unit(benchmark::kMicrosecond);
