// The answer rules: the system's vocabulary for the "rule" of answer fields and the third
// argument of SYMEQ, with their descriptions.
#pragma once

#include <QString>

namespace rir {

struct TTDXAnswerRule {
    const char* Name;
    const char* Description;
};

inline constexpr int AnswerRuleCount = 11;
// The rules in table order: 0 "anyform" ... 10 "nodecimalequiv".
const TTDXAnswerRule* AnswerRules();
QString AnswerRuleName(int index);
QString AnswerRuleDescription(int index);
// The index of a rule name (letter case ignored), or -1.
int AnswerRuleIndex(const QString& name);

} // namespace rir
