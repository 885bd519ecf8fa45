// One pointer movement through update: the zone check, the centres, the
// scales and the hit test.
#include <benchmark/benchmark.h>

#include "dock/state.hpp"

namespace {

// The n items are all alike, with the same strings and an icon made from empty pixels, so n is the
// only thing that varies between runs.
std::vector<catalogue::DockItem> items(size_t n) {
    std::vector<catalogue::DockItem> out;
    for (size_t i = 0; i < n; ++i) out.push_back({"app", "app", ui::IconImage::from_pixels({})});
    return out;
}

void BM_PointerMovement(benchmark::State& bench) {
    const auto n = static_cast<size_t>(bench.range(0));
    dock::DockState state = dock::initial_state(items(n), 48, 1.67f, true);
    // Ten items give 10 * 54 + 22 = 562.
    const float width = static_cast<float>(n) * 54.0f + 22.0f;
    float x = 0.0f;
    for (auto _ : bench) {
        dock::update(state, dock::Event{ui::PointerMoved{x, 40.0f}});
        benchmark::DoNotOptimize(state.hovered);
        // The pointer advances 7 per pass and returns to 0 before reaching the width. With ten
        // items it runs from 0 to 560, then starts over, while the state carries on from the
        // previous movement.
        x = x + 7.0f < width ? x + 7.0f : 0.0f;
    }
    bench.SetComplexityN(static_cast<int64_t>(n));
}
BENCHMARK(BM_PointerMovement)->Arg(10)->Arg(200)->Complexity(benchmark::oN);

}  // namespace
