// Builders of equation trees for the tests, and a guard that installs the fake font engine.
#pragma once

#include "equation/KvEqChar.h"
#include "equation/KvEqDivide.h"
#include "equation/KvEqDocument.h"
#include "equation/KvEqMnum.h"
#include "equation/KvEqOp.h"
#include "equation/KvEqParen.h"
#include "equation/KvEqSqrt.h"
#include "equation/KvEqSubScript.h"
#include "equation/KvEqSupSub.h"
#include "equation/KvEqSymbolTable.h"
#include "equation/KvEqSymbolW.h"
#include "equation/KvEqText.h"
#include "equation/KvEqUtils.h"
#include "platform/fonts/FakeFontEngine.h"

#include <initializer_list>
#include <memory>

namespace eqtest {

using namespace rir;

// A leaf with fixed metrics, for the arithmetic of layouts.
class FixedNode : public TKvEqNode {
public:
    FixedNode(int ascent, int descent, int width) : m_ascent(ascent), m_descent(descent), m_width(width) {}
    TKvEqMetrics CalcMetrics() override { return TKvEqMetrics(m_ascent, m_descent, m_width, 10); }
    void Layout() override {}
    void Paint(Canvas&) override {}
    TKvEqNodePtr Clone() override { return std::make_unique<FixedNode>(m_ascent, m_descent, m_width); }
    void WriteMarkup(QStringList& lines, int) override { lines.append(QStringLiteral("<fixed/>")); }
    QString WriteText() override { return QStringLiteral("#"); }
    const char* ClassName() const override { return "FixedNode"; }

private:
    int m_ascent, m_descent, m_width;
};

// The builders below return fresh parentless nodes; the row, structure or document that they
// are passed to adopts them (Own), so a test can keep a plain pointer to look at afterwards.
template <class N>
std::unique_ptr<N> Own(N* node)
{
    return std::unique_ptr<N>(node);
}

inline TKvEqText* T(const QString& s) { return new TKvEqText(s); }
inline TKvEqOp* Op(char c)
{
    int code = 0;
    OperatorCodeOfChar(QChar(c), code);
    return new TKvEqOp(code);
}
inline TKvEqOp* OpCode(int code) { return new TKvEqOp(code); }
inline TKvEqParen* P(char c) { return new TKvEqParen(QChar(c)); }
inline TKvEqChar* C(char c) { return new TKvEqChar(QChar(c)); }
inline TKvEqSymbolW* Sym(const char* name)
{
    int i = 0;
    SymbolByName(QString::fromLatin1(name), i);
    return new TKvEqSymbolW(i);
}

inline TKvEqRow* R(std::initializer_list<TKvEqNode*> nodes)
{
    auto* row = new TKvEqRow();
    for (TKvEqNode* n : nodes)
        row->Add(Own(n));
    return row;
}
inline TKvEqRow* R(const QString& text) { return R({T(text)}); }

inline TKvEqDivide* Frac(TKvEqRow* num, TKvEqRow* den) { return new TKvEqDivide(Own(num), Own(den)); }
inline TKvEqSuperScript* Sup(TKvEqRow* r) { return new TKvEqSuperScript(Own(r)); }
inline TKvEqSubScript* Sub(TKvEqRow* r) { return new TKvEqSubScript(Own(r)); }
inline TKvEqSqrt* Sqrt(TKvEqRow* r, TKvEqRow* index = nullptr) { return new TKvEqSqrt(Own(r), Own(index)); }

inline TKvEqOwnedNodes Nodes(std::initializer_list<TKvEqNode*> nodes)
{
    TKvEqOwnedNodes owned;
    for (TKvEqNode* n : nodes)
        owned.push_back(Own(n));
    return owned;
}

inline std::unique_ptr<TKvEqDocument> Doc(std::initializer_list<TKvEqNode*> nodes)
{
    auto doc = std::make_unique<TKvEqDocument>();
    for (TKvEqNode* n : nodes)
        doc->Add(Own(n));
    return doc;
}

// Installs the fake font engine for a test's lifetime.
class FakeFonts {
public:
    FakeFonts() : m_scope(std::make_unique<FakeFontEngine>()) {}
    // Metrics of the default equation font (20 points: pixel size 27) in the fake engine.
    static TextMetrics tm(int points = 20) { return FakeFontEngine().textMetrics(Font("Times New Roman", points)); }
    static int em(int points = 20) { return Font("Times New Roman", points).pixelSize(); }

private:
    ScopedFontEngine m_scope;
};

} // namespace eqtest
