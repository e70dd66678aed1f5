// What a command holds beside the data: the guard that puts curves back after a failure copies
// them only for the flow that may replace them.

#include <gtest/gtest.h>

#include <malloc.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <new>

#include "DocFixture.h"
#include "data/Parallel.h"
#include "document/dialogs/MethodDialogs.h"

// The bytes held through operator new, and their peak: this program's allocations are counted
// so that what a command holds at its peak can be told from the heap the earlier tests left
// (the resident memory would not tell it). Not under the address sanitizer, whose own
// operator new checks the pairs.
#if !defined(__SANITIZE_ADDRESS__)
namespace {
std::atomic<long long> heldBytes{0}, peakBytes{0};
void noteHeld(long long change) {
    const long long now = heldBytes.fetch_add(change) + change;
    long long peak = peakBytes.load();
    while (now > peak && !peakBytes.compare_exchange_weak(peak, now)) {
    }
}
void* allocate(std::size_t n) {
    void* p = std::malloc(n == 0 ? 1 : n);
    if (p == nullptr) throw std::bad_alloc();
    noteHeld(static_cast<long long>(malloc_usable_size(p)));
    return p;
}
void release(void* p) noexcept {
    if (p == nullptr) return;
    noteHeld(-static_cast<long long>(malloc_usable_size(p)));
    std::free(p);
}
}  // namespace

void* operator new(std::size_t n) { return allocate(n); }
void* operator new[](std::size_t n) { return allocate(n); }
void operator delete(void* p) noexcept { release(p); }
void operator delete[](void* p) noexcept { release(p); }
void operator delete(void* p, std::size_t) noexcept { release(p); }
void operator delete[](void* p, std::size_t) noexcept { release(p); }
#endif

namespace veltrane::testing {
namespace {

class CommandMemory : public DocFixture {};

// A baseline command makes one set of baselines. The refresh of the noise curves that follows
// every command ran under the same guard, which copied all the new baselines once more (a third
// copy of the data at the peak of a pipeline).
TEST_F(CommandMemory, ABaselineCommandHoldsOneSetOfBaselines) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the allocations are counted only without the address sanitizer";
#else
    std::vector<double> x;
    for (int i = 0; i < 100000; ++i) x.push_back(1000.0 + 0.01 * i);
    std::vector<std::vector<double>> rows(20, std::vector<double>(x.size()));
    for (std::size_t k = 0; k < rows.size(); ++k)
        for (std::size_t i = 0; i < x.size(); ++i)
            rows[k][i] = 50.0 + 10.0 * std::sin(0.001 * static_cast<double>(i + k));
    load(x, rows);
    rows.clear();
    rows.shrink_to_fit();
    const double data = 20.0 * 100000.0 * sizeof(double);  // 16 MB
    user.fillDialog<TopHatBaselineParams>([](TopHatBaselineParams& d) { d.halfWindow = 50; });
    // Each worker holds a work area of a few spectra's length: two of them, whatever the machine.
    setParallelThreads(2);
    const long long before = heldBytes.load();
    peakBytes.store(before);
    run(kCmdBaselineTopHat);
    setParallelThreads(0);
    ASSERT_EQ(doc.set.spectra[19].baseline.size(), x.size());
    const double held = static_cast<double>(heldBytes.load() - before);
    const double peak = static_cast<double>(peakBytes.load() - before);
    EXPECT_GT(held, 0.95 * data);  // the baselines
    EXPECT_LT(peak, 1.5 * data);
#endif
}

}  // namespace
}  // namespace veltrane::testing
