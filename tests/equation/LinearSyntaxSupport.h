// Helpers of the linear-syntax tests: a compact picture of a tree's structure and documents
// set up with the number-form settings.
#pragma once

#include "EqTestSupport.h"

#include "equation/KvEqABS.h"
#include "equation/KvEqBAR.h"
#include "equation/KvEqBigger.h"
#include "equation/KvEqCBrace.h"
#include "equation/KvEqCIS.h"
#include "equation/KvEqCheck.h"
#include "equation/KvEqIntegral.h"
#include "equation/KvEqItalic.h"
#include "equation/KvEqLDiv.h"
#include "equation/KvEqMat.h"
#include "equation/KvEqObject.h"
#include "equation/KvEqOverUnder.h"
#include "equation/KvEqParser.h"
#include "equation/KvEqPrime.h"
#include "equation/KvEqSum.h"
#include "platform/NumberText.h"

namespace eqtest {

// One token per node: T:text (a text run), O:code (operator), C:c (character), P:c (bracket),
// S:name (symbol), IN:name (embedded control); structures as Name(kind)[row|row...] with each
// row's nodes separated by spaces.
inline QString Picture(TKvEqNode* node);

// Joins the pictures of a row's children with single spaces. An empty row gives an empty string,
// so empty cells show as nothing between bars, as in "Check[||]".
inline QString PictureRow(TKvEqList* row)
{
    QStringList parts;
    for (TKvEqNode* child : row->Children())
        parts << Picture(child);
    return parts.join(u' ');
}

// Leaf kinds are tested first. The document and plain rows come next and are shown in braces; a
// composite that is also a row is excluded there, so structures reach the bracketed form. Anything
// else that is not a composite falls back to its class name.
inline QString Picture(TKvEqNode* node)
{
    if (auto* t = dynamic_cast<TKvEqText*>(node))
        return QStringLiteral("T:") + t->Text();
    if (auto* o = dynamic_cast<TKvEqOp*>(node))
        return QStringLiteral("O:") + rir::numtext::formatInt(o->Code);
    if (auto* p = dynamic_cast<TKvEqParen*>(node))
        return QStringLiteral("P:") + p->Code;
    if (auto* c = dynamic_cast<TKvEqChar*>(node))
        return QStringLiteral("C:") + c->Code;
    if (auto* s = dynamic_cast<TKvEqSymbolW*>(node))
        return QStringLiteral("S:") + QString::fromUtf16(s->Entry().Name);
    if (auto* in = dynamic_cast<TKvEqObject*>(node))
        return QStringLiteral("IN:") + in->GetObjectName();
    if (dynamic_cast<TKvEqDocument*>(node) || (dynamic_cast<TKvEqRow*>(node) && !dynamic_cast<TKvEqComposite*>(node)))
        return u'{' + PictureRow(static_cast<TKvEqList*>(node)) + u'}';
    auto* comp = dynamic_cast<TKvEqComposite*>(node);
    if (!comp)
        return QString::fromLatin1(node->ClassName());
    // A per-class number shown in parentheses. A matrix adds "/" and its row starts, so kind 1
    // with rows at cells 0 and 2 is "Mat(1/0,2)". An integral shows EntityForm + 2 × Contour, so a
    // contour entity is 3. A size group shows its points.
    QString kind;
    if (auto* d = dynamic_cast<TKvEqDivide*>(node))
        kind = rir::numtext::formatInt(d->Kind);
    else if (auto* n = dynamic_cast<TKvEqOverUnder*>(node))
        kind = rir::numtext::formatInt(n->Kind);
    else if (auto* n = dynamic_cast<TKvEqCIS*>(node))
        kind = rir::numtext::formatInt(n->Kind);
    else if (auto* n = dynamic_cast<TKvEqBAR*>(node))
        kind = rir::numtext::formatInt(n->Kind);
    else if (auto* n = dynamic_cast<TKvEqABS*>(node))
        kind = rir::numtext::formatInt(n->Kind);
    else if (auto* n = dynamic_cast<TKvEqPrime*>(node))
        kind = rir::numtext::formatInt(n->Kind);
    else if (auto* n = dynamic_cast<TKvEqMat*>(node)) {
        QStringList starts;
        for (int s : n->RowStarts)
            starts << rir::numtext::formatInt(s);
        kind = rir::numtext::formatInt(n->Kind) + u'/' + starts.join(u',');
    } else if (auto* n = dynamic_cast<TKvEqCBrace*>(node))
        kind = rir::numtext::formatInt(n->Kind);
    else if (auto* n = dynamic_cast<TKvEqItalic*>(node))
        kind = rir::numtext::formatInt(n->Kind);
    else if (auto* n = dynamic_cast<TKvEqBigger*>(node))
        kind = rir::numtext::formatInt(n->GetPoints());
    else if (auto* n = dynamic_cast<TKvEqIntegral*>(node))
        kind = rir::numtext::formatInt(int(n->EntityForm) + 2 * int(n->Contour));
    else if (auto* n = dynamic_cast<TKvEqSum*>(node))
        kind = rir::numtext::formatInt(int(n->EntityForm));
    QString name = QString::fromLatin1(node->ClassName()).mid(5); // without "TKvEq"
    // Classes not listed above, such as the root or the scripts, get no parentheses.
    if (!kind.isEmpty())
        name += u'(' + kind + u')';
    QStringList rows;
    // Every child row in order, separated by '|'.
    for (int i = 0; i < comp->GetCount(); ++i)
        rows << PictureRow(comp->GetRow(i));
    return name + u'[' + rows.join(u'|') + u']';
}

// Document settings of a test row.
struct DocSettings {
    // Each field maps onto one document setting in apply. By default comma numbers are on, all
    // other switches are off, the group character is a space and the currency is the dollar.
    bool authoring = false;
    bool commaNumbers = true;
    bool dollarNumbers = false;
    bool negParens = false;
    bool siComma = false;
    QChar siCommaChar = QChar(u' ');
    bool decimalComma = false;
    bool functions = false;
    TKvEqCurrency currency = ecDollar;

    // Copies every field into the document. Function interpretation goes through its setter, not a
    // field.
    void apply(TKvEqDocument& d) const
    {
        d.Authoring = authoring;
        d.AllowCommaNumbers = commaNumbers;
        d.AllowDollarNumbers = dollarNumbers;
        d.AllowNegParens = negParens;
        d.SIComma = siComma;
        d.SICommaChar = siCommaChar;
        d.SICommaDecimal = decimalComma;
        d.CurrencyType = currency;
        d.SetInterpretFunctions(functions);
    }
};

// Applies the settings before any text is read, so SetText reads under them.
inline std::unique_ptr<TKvEqDocument> NewDoc(const DocSettings& s = {})
{
    auto d = std::make_unique<TKvEqDocument>();
    s.apply(*d);
    return d;
}

} // namespace eqtest
