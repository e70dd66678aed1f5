#include "preprocess/MedianBaseline.h"

#include <algorithm>
#include <cstddef>
#include <numeric>

namespace veltrane {

namespace {

// The window's 2h + 1 slots in one array of heap positions -h .. h: position 0 holds the
// median, positions 1 .. h a min-heap of the larger values rooted at 1, positions -1 .. -h a
// max-heap of the smaller ones rooted at -1. The children of position q are 2q and 2q + 1 on
// the min side, 2q and 2q - 1 on the max side; the parent of both roots is the median.
class Mediator {
public:
    Mediator(MedianWork& work, int half) : w_(work), h_(half) {}

    // Fills the window with v[0 .. 2h] (slot t holds v[t]) in sorted order, which is a valid
    // heap on both sides.
    void start(std::span<const double> v) {
        const int k = 2 * h_ + 1;
        w_.window.assign(v.begin(), v.begin() + k);
        w_.heap.resize(static_cast<std::size_t>(k));
        w_.position.resize(static_cast<std::size_t>(k));
        std::vector<int>& order = w_.heap;
        std::iota(order.begin(), order.end(), 0);
        std::stable_sort(order.begin(), order.end(), [this](int a, int b) {
            return w_.window[static_cast<std::size_t>(a)] < w_.window[static_cast<std::size_t>(b)];
        });
        // Rank r goes to position r - h: the smaller half fills the max side outward from -1.
        for (int q = -h_; q <= h_; ++q) w_.position[static_cast<std::size_t>(order[static_cast<std::size_t>(q + h_)])] = q;
        for (int s = 0; s < k; ++s) slotAt(w_.position[static_cast<std::size_t>(s)]) = s;
    }

    [[nodiscard]] double median() const { return valueAt(0); }

    // Puts a new value into `slot` (the oldest one) and restores both heaps.
    void replace(int slot, double value) {
        const double old = w_.window[static_cast<std::size_t>(slot)];
        w_.window[static_cast<std::size_t>(slot)] = value;
        const int q = w_.position[static_cast<std::size_t>(slot)];
        if (q > 0) {
            if (value > old) minDown(q);
            else if (minUp(q)) pushMedianDown();
        } else if (q < 0) {
            if (value < old) maxDown(q);
            else if (maxUp(q)) pushMedianUp();
        } else if (h_ > 0) {
            if (valueAt(0) < valueAt(-1)) pushMedianDown();
            else if (valueAt(0) > valueAt(1)) pushMedianUp();
        }
    }

private:
    int& slotAt(int q) { return w_.heap[static_cast<std::size_t>(q + h_)]; }
    [[nodiscard]] double valueAt(int q) const {
        return w_.window[static_cast<std::size_t>(w_.heap[static_cast<std::size_t>(q + h_)])];
    }
    void swapAt(int a, int b) {
        int& sa = slotAt(a);
        int& sb = slotAt(b);
        std::swap(sa, sb);
        w_.position[static_cast<std::size_t>(sa)] = a;
        w_.position[static_cast<std::size_t>(sb)] = b;
    }
    // Moves a smaller value up the min side; true when it became the median.
    bool minUp(int q) {
        while (q > 0) {
            const int parent = q / 2;
            if (!(valueAt(q) < valueAt(parent))) return false;
            swapAt(q, parent);
            q = parent;
        }
        return true;
    }
    bool maxUp(int q) {
        while (q < 0) {
            const int parent = q / 2;  // truncation toward zero: -1 -> 0, -2 and -3 -> -1
            if (!(valueAt(q) > valueAt(parent))) return false;
            swapAt(q, parent);
            q = parent;
        }
        return true;
    }
    void minDown(int q) {
        for (;;) {
            int child = 2 * q;
            if (child > h_) return;
            if (child + 1 <= h_ && valueAt(child + 1) < valueAt(child)) ++child;
            if (!(valueAt(child) < valueAt(q))) return;
            swapAt(q, child);
            q = child;
        }
    }
    void maxDown(int q) {
        for (;;) {
            int child = 2 * q;
            if (child < -h_) return;
            if (child - 1 >= -h_ && valueAt(child - 1) > valueAt(child)) --child;
            if (!(valueAt(child) > valueAt(q))) return;
            swapAt(q, child);
            q = child;
        }
    }
    // A median smaller than the max side's top trades places with it.
    void pushMedianDown() {
        if (h_ > 0 && valueAt(0) < valueAt(-1)) {
            swapAt(0, -1);
            maxDown(-1);
        }
    }
    void pushMedianUp() {
        if (h_ > 0 && valueAt(0) > valueAt(1)) {
            swapAt(0, 1);
            minDown(1);
        }
    }

    MedianWork& w_;
    int h_;
};

double medianOfThree(double a, double b, double c) {
    return std::max(std::min(a, b), std::min(std::max(a, b), c));
}

// Median of an odd number of values (reorders them).
double medianOf(std::span<double> values) {
    const auto mid = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
    std::nth_element(values.begin(), mid, values.end());
    return *mid;
}

// Points 1 .. h-1 from one end: medians of the growing odd spans of the kept values,
// `at(j)` addressing point j counted from that end.
template <typename At>
void smoothEnd(std::size_t h, std::vector<double>& scratch, At at) {
    if (h < 2) return;
    std::vector<double> kept(2 * h - 1);
    for (std::size_t j = 0; j < kept.size(); ++j) kept[j] = at(j);
    for (std::size_t j = 1; j < h; ++j) {
        scratch.assign(kept.begin(), kept.begin() + static_cast<std::ptrdiff_t>(2 * j + 1));
        at(j) = medianOf(scratch);
    }
}

}  // namespace

void runningMedian(std::span<const double> v, int halfWindow, std::vector<double>& out,
                   MedianWork& work) {
    const std::size_t n = v.size();
    out.assign(v.begin(), v.end());
    if (n < 3 || halfWindow <= 0) return;
    const int h = std::min(halfWindow, static_cast<int>((n - 1) / 2));
    const auto hs = static_cast<std::size_t>(h);
    const std::size_t k = 2 * hs + 1;

    Mediator window(work, h);
    window.start(v);
    out[hs] = window.median();
    for (std::size_t i = hs + 1; i + hs < n; ++i) {
        window.replace(static_cast<int>((i - hs - 1) % k), v[i + hs]);
        out[i] = window.median();
    }

    smoothEnd(hs, work.ends, [&out](std::size_t j) -> double& { return out[j]; });
    smoothEnd(hs, work.ends, [&out, n](std::size_t j) -> double& { return out[n - 1 - j]; });
    out[0] = medianOfThree(v[0], out[1], 3.0 * out[1] - 2.0 * out[2]);
    out[n - 1] = medianOfThree(v[n - 1], out[n - 2], 3.0 * out[n - 2] - 2.0 * out[n - 3]);
}

}  // namespace veltrane
