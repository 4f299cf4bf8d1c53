// The process-wide random generator: seeded once at start-up, re-seedable in tests.
#pragma once

#include <cstdint>
#include <random>

namespace rir {

class Random {
public:
    static Random& instance();

    void seed(std::uint64_t value) { m_engine.seed(value); }
    // Uniform in [0, 1).
    double uniform01();
    // Uniform integer in [0, n); 0 when n <= 0.
    std::int64_t uniformIndex(std::int64_t n);
    // Uniform integer in [lo, hi], both included; lo when hi < lo.
    std::int64_t uniformRange(std::int64_t lo, std::int64_t hi);
    // How many numbers were drawn so far (any of the three above).
    std::uint64_t drawCount() const { return m_draws; }
    // Where the sequence stands, to go on later from there as if nothing had been drawn in
    // between (the draw count keeps growing).
    std::mt19937_64 position() const { return m_engine; }
    void restorePosition(const std::mt19937_64& position) { m_engine = position; }

private:
    Random();
    std::mt19937_64 m_engine;
    std::uint64_t m_draws = 0;
};

} // namespace rir
