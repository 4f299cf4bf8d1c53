/*
 * Holds the fixed table of answer rules and looks rules up by index or by name. Each entry's
 * position is the rule's index. An index outside 0 to AnswerRuleCount - 1 gives an empty text, and
 * an unknown name gives -1.
 */
#include "expr/RIRAnswerRules.h"

#include "platform/AsciiCase.h"

namespace rir {

namespace {
constexpr TTDXAnswerRule rules[AnswerRuleCount] = {
    {"anyform", "Accept any form"},
    {"similarform", "Accept similar form"},
    {"exact", "Accept only specified answer"},
    {"text", "Text comparison"},
    {"reducednum", "Fully-Reduced Number, Fraction or Mixed Number"},
    {"numeric", "Any Numeric"},
    {"numericfrac", "Numeric Fraction no operations"},
    {"numericmult", "Numeric with multiplication only"},
    {"noevalfrac", "Single non-reduced fraction"},
    {"noreducefrac", "Any non-reduced fraction"},
    {"nodecimalequiv", "Do not accept decimal equivalents"},
};
} // namespace

const TTDXAnswerRule* AnswerRules()
{
    return rules;
}

QString AnswerRuleName(int index)
{
    return index >= 0 && index < AnswerRuleCount ? QString::fromLatin1(rules[index].Name) : QString();
}

QString AnswerRuleDescription(int index)
{
    return index >= 0 && index < AnswerRuleCount ? QString::fromLatin1(rules[index].Description) : QString();
}

int AnswerRuleIndex(const QString& name)
{
    // A linear scan where the first name equal up to ASCII letter case wins, so "ANYFORM" gives 0.
    for (int i = 0; i < AnswerRuleCount; ++i)
        if (ascii::equal(name, QString::fromLatin1(rules[i].Name)))
            return i;
    return -1;
}

} // namespace rir
