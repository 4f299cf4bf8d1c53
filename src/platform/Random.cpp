/*
 * Keeps one generator for the process, made on first use and seeded from the clock and the
 * system's random device; every call counts toward drawCount, including those that return early.
 */
#include "platform/Random.h"

#include <chrono>

namespace rir {

Random& Random::instance()
{
    static Random generator;
    return generator;
}

Random::Random()
{
    const auto now = std::chrono::high_resolution_clock::now().time_since_epoch().count();
    std::random_device device;
    // The device's word is shifted into the high 32 bits so the clock's low bits stay unmasked.
    m_engine.seed(std::uint64_t(now) ^ (std::uint64_t(device()) << 32));
}

double Random::uniform01()
{
    ++m_draws;
    // 53 random bits give every double of [0, 1) spaced 2^-53 apart.
    return double(m_engine() >> 11) * 0x1.0p-53;
}

std::int64_t Random::uniformIndex(std::int64_t n)
{
    ++m_draws;
    // Counted as a draw, though the engine does not advance.
    if (n <= 0)
        return 0;
    std::uniform_int_distribution<std::int64_t> dist(0, n - 1);
    return dist(m_engine);
}

std::int64_t Random::uniformRange(std::int64_t lo, std::int64_t hi)
{
    ++m_draws;
    if (hi < lo)
        return lo;
    std::uniform_int_distribution<std::int64_t> dist(lo, hi);
    return dist(m_engine);
}

} // namespace rir
