#include "signal/MedianBaseline.h"

#include <algorithm>
#include <cstddef>

namespace veltrane {

namespace {

// The window's 2h + 1 slots in one array of heap positions -h .. h: position 0 holds the
// median, positions 1 .. h a min-heap of the larger values rooted at 1, positions -1 .. -h a
// max-heap of the smaller ones rooted at -1. The children of position q are 2q and 2q + 1 on
// the min side, 2q and 2q - 1 on the max side; the parent of both roots is the median.
class Mediator {
public:
    using Entry = MedianWork::Entry;

    Mediator(MedianWork& work, int half) : w_(work), h_(half) {}

    // Fills the window with v[0 .. 2h] (slot t holds v[t]) in sorted order, which is a valid
    // heap on both sides: rank r goes to position r - h, the smaller half outward from -1.
    void start(std::span<const double> v) {
        const auto k = static_cast<std::size_t>(2 * h_ + 1);
        w_.heap.resize(k);
        w_.position.resize(k);
        for (std::size_t t = 0; t < k; ++t) w_.heap[t] = {v[t], static_cast<int>(t)};
        std::stable_sort(w_.heap.begin(), w_.heap.end(),
                         [](const Entry& a, const Entry& b) { return a.value < b.value; });
        heap_ = w_.heap.data() + h_;
        for (int q = -h_; q <= h_; ++q) w_.position[static_cast<std::size_t>(heap_[q].slot)] = q;
    }

    [[nodiscard]] double median() const { return heap_[0].value; }

    // Puts a new value into `slot` (the oldest one) and restores both heaps.
    void replace(int slot, double value) {
        const int q = w_.position[static_cast<std::size_t>(slot)];
        const double old = heap_[q].value;
        heap_[q].value = value;
        if (q > 0) {
            if (value > old)
                minDown(q);
            else if (minUp(q))
                pushMedianDown();
        } else if (q < 0) {
            if (value < old)
                maxDown(q);
            else if (maxUp(q))
                pushMedianUp();
        } else if (h_ > 0) {
            if (heap_[0].value < heap_[-1].value)
                pushMedianDown();
            else if (heap_[0].value > heap_[1].value)
                pushMedianUp();
        }
    }

private:
    void swapAt(int a, int b) {
        std::swap(heap_[a], heap_[b]);
        w_.position[static_cast<std::size_t>(heap_[a].slot)] = a;
        w_.position[static_cast<std::size_t>(heap_[b].slot)] = b;
    }
    // Moves a smaller value up the min side; true when it became the median.
    bool minUp(int q) {
        while (q > 0) {
            const int parent = q / 2;
            if (!(heap_[q].value < heap_[parent].value)) return false;
            swapAt(q, parent);
            q = parent;
        }
        return true;
    }
    bool maxUp(int q) {
        while (q < 0) {
            const int parent = q / 2;  // truncation toward zero: -1 -> 0, -2 and -3 -> -1
            if (!(heap_[q].value > heap_[parent].value)) return false;
            swapAt(q, parent);
            q = parent;
        }
        return true;
    }
    void minDown(int q) {
        for (;;) {
            int child = 2 * q;
            if (child > h_) return;
            if (child + 1 <= h_ && heap_[child + 1].value < heap_[child].value) ++child;
            if (!(heap_[child].value < heap_[q].value)) return;
            swapAt(q, child);
            q = child;
        }
    }
    void maxDown(int q) {
        for (;;) {
            int child = 2 * q;
            if (child < -h_) return;
            if (child - 1 >= -h_ && heap_[child - 1].value > heap_[child].value) --child;
            if (!(heap_[child].value > heap_[q].value)) return;
            swapAt(q, child);
            q = child;
        }
    }
    // A median smaller than the max side's top trades places with it.
    void pushMedianDown() {
        if (h_ > 0 && heap_[0].value < heap_[-1].value) {
            swapAt(0, -1);
            maxDown(-1);
        }
    }
    void pushMedianUp() {
        if (h_ > 0 && heap_[0].value > heap_[1].value) {
            swapAt(0, 1);
            minDown(1);
        }
    }

    MedianWork& w_;
    int h_;
    Entry* heap_ = nullptr;  // position 0 of w_.heap, so positions run -h .. h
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
    out[0] = medianOfThree(v[0], out[1], out[1] + 2.0 * (out[1] - out[2]));
    out[n - 1] = medianOfThree(v[n - 1], out[n - 2], out[n - 2] + 2.0 * (out[n - 2] - out[n - 3]));
}

}  // namespace veltrane
