// What expression nodes ask of the problem they belong to: number formatting with the
// problem's settings, reference expansion, the error list and answer comparison. The
// problem implements it; every operation has a default that serves expressions without a
// problem (the default currency, no thousands-separator settings, nothing to expand).
#pragma once

#include "utils/KvStrUtils.h"

#include <QString>

namespace rir {

class ExprNodeFactory;
class ExprObjectHost;

class ExprProblem {
public:
    virtual ~ExprProblem() = default;

    // The problem as a host of named objects, or none (asked for every object reference
    // evaluated: no cast).
    virtual ExprObjectHost* AsObjectHost() { return nullptr; }

    // The number written by an author's number format with the problem's currency and
    // digit-grouping settings.
    virtual QString FormatNumber(const QString& format, double x);
    // The problem's thousands separator ("," unless SI grouping is on).
    virtual QString GetThousandsSeparator() const { return QStringLiteral(","); }
    // The problem writes decimal numbers with a comma.
    virtual bool UsesDecimalComma() const { return false; }
    // Expands "~name" references in a text (string literals, server texts). Options are the
    // problem's expansion flags.
    virtual QString ExpandReferences(const QString& text, int options) { return text; }
    // Adds a line to the problem's error list.
    virtual void ShowError(const QString& text) {}
    // The problem keeps the lines ShowError is given; when it does not, callers need not
    // build them.
    virtual bool KeepsErrorList() const { return false; }
    // Grades `response` against `correct` with the answer rule "anyform" (ordered pairs
    // allowed); true when correct. By default an answer evaluator of this problem grades.
    virtual bool AnyformEquals(const QString& response, const QString& correct);

    // ---- what the answer evaluator asks ----
    // The number written by a format the caller has already read, with the problem's
    // currency and grouping settings.
    virtual QString FormatNumberRec(const TKvNumberFormat& record, double x) const;
    // The number of a text written with the problem's currency; raises EConvertError.
    virtual double ParseNumber(const QString& text) const;
    // The problem's currency sign.
    virtual TCurrencyType GetCurrencyType() const { return currDollar; }
    // Thousands are grouped the SI way (with the problem's SI character in place of ",").
    virtual bool UsesSIGrouping() const { return false; }
    // The factory of the nodes that reach the problem's objects (variables, object and
    // model calls, server computations); none: the standard factory.
    virtual ExprNodeFactory* NodeFactory() { return nullptr; }
};

} // namespace rir
