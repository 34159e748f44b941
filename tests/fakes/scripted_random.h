#pragma once

#include <cstddef>
#include <utility>
#include <vector>

#include "core/ui/random_source.h"

namespace quillory::test {

// Hands out `values` in turn (cycling), recording each range asked for.
class ScriptedRandom final : public RandomSource {
public:
    explicit ScriptedRandom(std::vector<double> values) : _values(std::move(values)) {}
    double uniform(double low, double high) override {
        ranges.emplace_back(low, high);
        return _values[_next++ % _values.size()];
    }
    std::vector<std::pair<double, double>> ranges;

private:
    std::vector<double> _values;
    std::size_t _next = 0;
};

}  // namespace quillory::test
