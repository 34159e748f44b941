#include "core/ui/random_source.h"

#include <random>

namespace quillory {

namespace {

class MersenneRandomSource final : public RandomSource {
public:
    MersenneRandomSource() : _engine(std::random_device{}()) {}
    double uniform(double low, double high) override { return std::uniform_real_distribution<double>(low, high)(_engine); }

private:
    std::mt19937 _engine;
};

}  // namespace

std::unique_ptr<RandomSource> make_random_source() { return std::make_unique<MersenneRandomSource>(); }

}  // namespace quillory
