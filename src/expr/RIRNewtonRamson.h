// The array functions of the language (FillArray, SubArray) and the root finder that the
// rate-of-return models solve their equations with.
#pragma once

#include "expr/Value.h"

#include <functional>

namespace rir {

// An array of `count` elements: start + step * i when step > 0, else start in every place.
Value FillArray(std::int32_t count, const Value& start, double step);
// Part of an array from the 1-based `first` element; a count of 1 gives the element itself.
Value SubArray(const Value& array, std::int32_t first, std::int32_t count);

class TTDXNewtonRamson {
public:
    using Function = std::function<double(void* data, double x)>;

    TTDXNewtonRamson(Function f, void* data) : m_f(std::move(f)), m_data(data) {}

    // A secant iteration with a half step from `start` and `start + offset`, until
    // |f(x)| <= 0.005.
    double NewtonSolve(double start, double offset) const;

private:
    Function m_f;
    void* m_data;
};

} // namespace rir
