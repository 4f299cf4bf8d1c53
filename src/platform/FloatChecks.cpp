/*
 * Saves the rounding mode, pins round-to-nearest for the scope's life, then restores it.
 */
#include "platform/FloatChecks.h"

#include <cfenv>

namespace rir::fp {

FpuScope::FpuScope() : m_savedRounding(std::fegetround())
{
    std::fesetround(FE_TONEAREST);
}

FpuScope::~FpuScope()
{
    std::fesetround(m_savedRounding);
}

} // namespace rir::fp
