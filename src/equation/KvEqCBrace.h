// Brackets drawn as strokes that grow with the one row they enclose: curly, round, square,
// angle and double-square brackets on both sides or one side, and horizontal brackets over
// and under the row.
#pragma once

#include "equation/KvEqComposite.h"

namespace rir {

class TKvEqCBrace : public TKvEqComposite {
public:
    enum : int {
        kCBrace = 1, kCBraceL, kCBraceR, kParen, kParenL, kParenR, kBrace, kBraceL, kBraceR,
        kVector, kVectorL, kVectorR, kGrInt, kDBraceL, kDBraceR, kHBrace, kHBraceT, kHBraceB,
    };

    explicit TKvEqCBrace(int kind = kCBrace, TKvEqRowPtr row = nullptr);

    TKvEqMetrics CalcMetrics() override;
    void Layout() override;
    void Paint(Canvas& canvas) override;
    TKvEqNodePtr Clone() override { return CloneRowsInto(std::make_unique<TKvEqCBrace>(Kind)); }
    void WriteMarkup(QStringList& lines, int level) override;
    QString GetKeyword() override { return MarkupNameOf(Kind).toUpper(); }
    const char* ClassName() const override { return "TKvEqCBrace"; }

    // "cbrace", "cbracel" ... "hbraceb" for kinds 1 to 18.
    static QString MarkupNameOf(int kind);

    int Kind = kCBrace;
    int BraceWidth = 0;

    // Whether the kind has a bracket on the left, on the right.
    bool HasLeft() const;
    bool HasRight() const;
};

} // namespace rir
