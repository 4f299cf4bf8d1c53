// Fuzz target of the expression language: the scanner and parser over any text, then every
// operation of the tree that was built (markup in both forms, debug text, copies, canonical
// and reduced forms, sameness, similarity and evaluation) with arrays kept small. The
// compiled evaluation of numeric subtrees (reading unknowns through the value hook or in
// place) is checked against the trees' own evaluation.
// Errors of the language are expected; anything else (a crash, a leak, a foreign exception,
// two evaluations that disagree) is a finding.
#include "expr/ExprFastPath.h"
#include "expr/RIRExprParser.h"
#include "expr/RIRExprVariable.h"
#include "expr/Value.h"
#include "platform/NumberText.h"

#include <QString>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>

namespace {

// Values of the unknowns by their first letter, of every kind the language has.
rir::Value symbolValue(const QString& name)
{
    const char16_t c = name.isEmpty() ? u'?' : name[0].unicode();
    switch (c % 8) {
    case 0:
        return rir::Value::fromDouble(double(name.size()) + 0.5);
    case 1:
        return rir::MakeFormattedNumber(QStringLiteral("2.50"), 2.5);
    case 2:
        return rir::Value::fromDouble(-8);
    case 3:
        return rir::Value::fromDouble(0);
    case 4:
        return rir::Value::fromBool(c % 16 == 4);
    case 5:
        return rir::Value::fromText(name);
    case 6:
        return rir::Value::fromInt32(3);
    default:
        return rir::Value::fromArray({rir::Value::fromDouble(1), rir::Value::fromDouble(std::nan(""))});
    }
}

// The doubles that hold the values of the unknowns whose values are doubles, for the
// compiled programs that read them in place; remade for every input.
std::map<QString, double> g_slots;

const double* symbolSlot(const QString& name)
{
    const rir::Value v = symbolValue(name);
    if (v.kind() != rir::ValueKind::Double)
        return nullptr;
    return &(g_slots[name] = v.doubleValue());
}

QString outcome(const rir::TTDXExpr& e)
{
    try {
        const rir::Value v = e.Evaluate();
        QString text;
        try {
            text = v.toText();
        } catch (const rir::Exception&) {
            // Fuzzed input refused with the system's own error: an expected outcome.
        }
        if (v.kind() == rir::ValueKind::Array) {
            // The size, and the kind and number of the first elements.
            text = rir::numtext::formatInt(std::int64_t(v.arraySize()));
            const rir::ValueArray& items = v.arrayItems();
            for (std::size_t i = 0; i < std::min<std::size_t>(items.size(), 16); ++i) {
                text += u'|' + rir::Value::kindName(items[i].kind());
                if (items[i].kind() == rir::ValueKind::Double || items[i].kind() == rir::ValueKind::Formatted)
                    text += u'=' + rir::numtext::formatShortest(items[i].doubleValue());
            }
        } else if (v.kind() == rir::ValueKind::Double || v.kind() == rir::ValueKind::Formatted) {
            text += u'|' + rir::numtext::formatShortest(v.doubleValue());
        }
        return rir::Value::kindName(v.kind()) + u':' + text;
    } catch (const rir::Exception& ex) {
        return QStringLiteral("error:") + ex.message();
    }
}

// The compiled programs and the trees' own evaluation agree.
void compareEvaluations(const rir::TTDXExpr& e)
{
    const QString fast = outcome(e);
    rir::setExprFastPathEnabled(false);
    const QString slow = outcome(e);
    rir::setExprFastPathEnabled(true);
    if (fast != slow) {
        std::fprintf(stderr, "evaluations differ: %s | %s\n", fast.toUtf8().constData(), slow.toUtf8().constData());
        std::abort();
    }
}

// The tree, value and markup of a parse, or its error.
QString parseOutcome(const std::function<rir::ExprPtr()>& parse)
{
    try {
        rir::ExprPtr tree = parse();
        if (!tree)
            return QStringLiteral("none");
        return tree->GetDebugText() + u'|' + tree->GetMarkup(false) + u'|' + outcome(*tree);
    } catch (const rir::Exception& ex) {
        return QStringLiteral("error:") + ex.message();
    }
}

// A text the shortcut for lone numbers takes gives the parser's own tree (or error).
void comparePlainNumber(const QString& text)
{
    const QString fast = parseOutcome([&] { return rir::ParsePlainNumber(text); });
    if (fast == u"none")
        return;
    const QString parsed = parseOutcome([&] { return rir::ParseExpression(text); });
    if (fast != parsed) {
        std::fprintf(stderr, "lone number differs: %s | %s\n", fast.toUtf8().constData(), parsed.toUtf8().constData());
        std::abort();
    }
}

// A text the short reader takes (a reference, a reference with an operator and another
// operand, a quoted text) gives the parser's own tree, read with the problem factory.
void compareSimpleShape(const QString& text, bool raw)
{
    rir::ExprNodeFactory::Context context;
    context.rawValues = raw;
    rir::ExprNodeFactory& factory = rir::ExprProblemNodeFactory::instance();
    const QString fast = parseOutcome([&] { return rir::ParseSimpleShape(text, context, factory); });
    if (fast == u"none")
        return;
    const QString parsed = parseOutcome([&] {
        return rir::ParseExpression(text, [&](rir::TTDXExprParser& p) {
            p.RawValues = raw;
            p.Factory = &factory;
        });
    });
    if (fast != parsed) {
        std::fprintf(stderr, "short shape differs: %s | %s\n", fast.toUtf8().constData(), parsed.toUtf8().constData());
        std::abort();
    }
}

void exercise(const rir::TTDXExpr& e)
{
    const auto guarded = [](auto&& f) {
        try {
            f();
        } catch (const rir::Exception&) {
            // Fuzzed input refused with the system's own error: an expected outcome.
        }
    };
    guarded([&] { e.GetMarkup(true); });
    guarded([&] { e.GetMarkup(false); });
    guarded([&] { e.GetDebugText(); });
    guarded([&] { e.Evaluate().kind(); });
    guarded([&] { e.GetTextValue(); });
    guarded([&] {
        e.IsNumber();
        e.IsNumeric();
        e.IsWholeNumber();
        e.IsWholeFraction();
        e.IsReducedFraction();
        e.IsSimplified();
        e.IsProductForm();
        e.HasDigitGrouping();
        e.IsAtomic();
        e.IsMixedNumber();
        e.FindDivision();
        e.FindOrderedPair();
    });
    guarded([&] {
        rir::ExprPtr copy = e.Clone();
        copy->IsSame(e);
        copy->IsSimilar(e, false);
        copy->IsSimilar(e, true);
    });
    guarded([&] {
        rir::ExprPtr canonical = e.CanonicalForm();
        canonical->GetMarkup(true);
        canonical->IsSimilar(*canonical, true);
    });
    guarded([&] {
        rir::ExprPtr reduced = e.Reduce(nullptr, QStringLiteral("#.-----"));
        reduced->GetMarkup(false);
    });
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > 8192)
        return 0;
    rir::setMaxArrayElements(1000);
    const uint8_t flags = data[0];
    g_slots.clear();
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    try {
        rir::ExprPtr tree = rir::ParseExpression(text, [flags](rir::TTDXExprParser& p) {
            p.VariablesAsSymbols = flags & 1;
            p.EquationRelations = flags & 2;
            p.FunctionPowerNotation = flags & 4;
            p.RawValues = flags & 8;
            if (flags & 16) {
                p.OnSymbolicValue = [](rir::TTDXExpr*, const QString& name) { return symbolValue(name); };
                if (flags & 32)
                    p.OnSymbolicSlot = symbolSlot;
            }
        });
        if (tree) {
            compareEvaluations(*tree);
            exercise(*tree);
        }
    } catch (const rir::Exception&) {
        // Fuzzed input refused with the system's own error: an expected outcome.
    }
    comparePlainNumber(text);
    compareSimpleShape(text, flags & 8);
    return 0;
}
