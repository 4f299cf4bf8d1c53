// A text run: one token of letters, digits and number characters. Rows merge adjacent runs
// and split them again into one run per token each time they are measured; the kind of a run
// decides its style, colour and spacing.
#pragma once

#include "equation/KvEqNode.h"
#include "equation/KvEqTextParser.h"

namespace rir {

class TKvEqText : public TKvEqNode {
public:
    explicit TKvEqText(const QString& text, TKvEqTextKind kind = tkText) : m_text(text), m_kind(kind) {}
    TKvEqText* AsText() final { return this; }

    const QString& Text() const { return m_text; }
    TKvEqTextKind Kind() const { return m_kind; }
    int Pad() const { return m_pad; }
    int Leading() const { return m_leading; }

    void SetText(const QString& text);
    // Appends the other run's text (the kind stays until the next tokenising).
    void Append(const TKvEqText& other);
    // Splits the run into one node per token: the run takes the first token, the others are
    // inserted into the parent right after it.
    void Retokenise(TKvEqTextParser& parser);
    // A character below "." or above "z", or one of "Q", "g", "j", "p", "q", "y".
    static bool HasDescender(const QString& s);

    TKvEqMetrics CalcMetrics() override;
    void Layout() override {}
    void Paint(Canvas& canvas) override;
    QRect GetCaretRect(int index) override;
    int CaretIndexAt(int x, int y) override;
    QRect GetRangeRect(int from, int to) override;
    TKvEqNode* InsertNodes(TKvEqOwnedNodes nodes, int offset) override;
    void DeleteRange(TKvEqCaretEvent& event) override;
    int GetCaretLength() override { return int(m_text.size()); }
    bool IsEmpty() override { return m_text.isEmpty(); }
    bool IsNumber() override { return m_kind == tkInteger || m_kind == tkFloat; }
    bool IsInteger() override { return m_kind == tkInteger; }
    void SplitAt(int offset) override;
    TKvEqNodePtr Clone() override { return std::make_unique<TKvEqText>(m_text); }
    QString GetDebugName() override;
    QString WriteText() override;
    void WriteMarkup(QStringList& lines, int level) override;
    const char* ClassName() const override { return "TKvEqText"; }

private:
    int PrefixWidth(int n);

    QString m_text;
    TKvEqTextKind m_kind;
    int m_pad = 0;
    int m_leading = 0;
};

} // namespace rir
