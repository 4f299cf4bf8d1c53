// A decoration over or under one row: bars, double bars, arrows, rays, braces, an arc, a
// slash, a hat, a tilde, an accent, an umlaut, a repeating-decimal bar or a dot.
#pragma once

#include "equation/KvEqComposite.h"

namespace rir {

class TKvEqBAR : public TKvEqComposite {
public:
    enum : std::uint8_t {
        kOverBar = 0, kUndrBar = 1, kOvDbBar = 2, kUndBBar = 3, kArrowL = 4, kArrowR = 5, kArrowDb = 6,
        kRayL = 7, kRayR = 8, kRayDb = 9, kOverBrc = 10, kUndrBrc = 11, kArc = 12, kSlash = 13, kHat = 14,
        kTilde = 15, kAccent = 16, kUmlaut = 17, kRep = 21, kSiDot = 24,
    };

    explicit TKvEqBAR(std::uint8_t kind = kOverBar, TKvEqRowPtr row = nullptr);

    TKvEqMetrics CalcMetrics() override;
    void Layout() override;
    void Paint(Canvas& canvas) override;
    TKvEqNodePtr Clone() override { return CloneRowsInto(std::make_unique<TKvEqBAR>(Kind)); }
    void WriteMarkup(QStringList& lines, int level) override;
    QString GetKeyword() override { return DecorationName(Kind).toUpper(); }
    const char* ClassName() const override { return "TKvEqBAR"; }

    // The decoration's name ("overbar", "rayr" ...), empty for the numbers no decoration uses.
    static QString DecorationName(int kind);

    std::uint8_t Kind = kOverBar;

private:
    // Space kept above and below the row, and the least width.
    struct Room {
        int above;
        int below;
        int minWidth;
    };
    Room RoomOf(int em);
    void PaintArrow(Canvas& canvas, int y, bool left, bool right);
};

} // namespace rir
