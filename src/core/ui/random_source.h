#pragma once

#include <memory>

namespace quillory {

// Uniformly distributed numbers; tests script them.
class RandomSource {
public:
    virtual ~RandomSource() = default;
    // A number in [low, high].
    virtual double uniform(double low, double high) = 0;
};

// A Mersenne Twister seeded from the system's entropy source.
std::unique_ptr<RandomSource> make_random_source();

}  // namespace quillory
