#include "align/SegmentMoves.h"

#include <algorithm>
#include <deque>

namespace veltrane {

namespace {

// Replays single-point inserts and removals on a copy of the window [lo, hi) only. Every index
// the replay touches lies inside the window, and each insert is paired with a removal, so the
// points outside it are untouched and the window is written back at its old length.
class WindowReplay {
public:
    WindowReplay(std::span<double> values, int lo, int hi)
        : values_(values), lo_(lo), hi_(hi), window_(values.begin() + lo, values.begin() + hi) {}

    void insert(int index, double v) {
        const int size = currentSize();
        index = std::clamp(index, 0, size);
        window_.insert(window_.begin() + (index - lo_), v);
    }
    double remove(int index) {
        const int size = currentSize();
        index = std::clamp(index, 0, size - 1);
        const auto it = window_.begin() + (index - lo_);
        const double v = *it;
        window_.erase(it);
        return v;
    }
    void commit() { std::copy(window_.begin(), window_.end(), values_.begin() + lo_); }

private:
    [[nodiscard]] int currentSize() const {
        return static_cast<int>(values_.size()) + static_cast<int>(window_.size()) - (hi_ - lo_);
    }

    std::span<double> values_;
    int lo_;
    int hi_;
    std::vector<double> window_;
};

}  // namespace

void shiftStretch(std::span<double> values, int start, int end, int lag) {
    const int size = static_cast<int>(values.size());
    if (lag == 0 || start < 0 || start >= end || end > size) return;
    if (lag < 0) {
        // Each step drops the first point and repeats the right neighbour, so after n steps
        // position j holds the old point min(j + n, end).
        const int last = std::min(end, size - 1);
        const long n = -static_cast<long>(lag);
        for (int j = start; j < last; ++j)
            values[static_cast<std::size_t>(j)] =
                values[static_cast<std::size_t>(std::min<long>(j + n, last))];
    } else {
        // Each step repeats the first point and drops the last: position j holds the old point
        // max(j - n, start). Written from the right so every source is still unread.
        for (int j = end - 1; j > start; --j)
            values[static_cast<std::size_t>(j)] =
                values[static_cast<std::size_t>(std::max<long>(static_cast<long>(j) - lag, start))];
    }
}

void shiftSegment(Spectrum& spectrum, int start, int end, int lag) {
    shiftStretch(std::span<double>(spectrum.intensities), start, end, lag);
}

void moveSegmentCarrying(std::span<double> values, int b, int c, int lag,
                         std::vector<double>& carry) {
    std::vector<double> spare;
    moveSegmentCarrying(values, b, c, lag, carry, spare);
}

void moveSegmentCarrying(std::span<double> values, int b, int c, int lag,
                         std::vector<double>& carry, std::vector<double>& spare) {
    const int size = static_cast<int>(values.size());
    if (lag <= 0 || b < 0 || b >= c || c > size) {
        if (lag < 0 && b >= 0 && b < c) shiftStretch(values, b, c, lag);
        carry.clear();
        return;
    }
    const auto at = [&](int i) -> double& { return values[static_cast<std::size_t>(i)]; };
    const int n = lag;
    const int len = c - b;
    const int k = static_cast<int>(carry.size());
    // Value of the i-th insert at b: carried points from the back of the list first, then
    // copies of whatever stands at b, which is the last carried point or the old first point.
    const double front = k > 0 ? carry.front() : at(b);
    const auto inserted = [&](int i) {
        return i < k ? carry[static_cast<std::size_t>(k - 1 - i)] : front;
    };
    // The segment behaves as a queue of fixed length: [inserted reversed..., old b..c-1].
    // Elements beyond its length leave from the back, the old last point first.
    const auto queueAt = [&](int idx) { return idx < n ? inserted(n - 1 - idx) : at(b + idx - n); };
    spare.resize(static_cast<std::size_t>(n));
    for (int r = 0; r < n; ++r) spare[static_cast<std::size_t>(r)] = queueAt(n + len - 1 - r);
    for (int t = len - 1; t >= n; --t) at(b + t) = at(b + t - n);
    for (int t = 0; t < std::min(n, len); ++t) at(b + t) = inserted(n - 1 - t);
    carry.swap(spare);
}

void moveStretchRight(std::span<double> values, int leftValley, int rightValley, int p, int q,
                      std::span<const double> fill, std::vector<double>& carry) {
    const int size = static_cast<int>(values.size());
    const int n = std::max(0, std::min(q - p, size - p));
    if (n == 0) {
        carry.clear();
        return;
    }
    const int jv = leftValley;
    const int kv = rightValley;
    const auto at = [&](int i) -> double& { return values[static_cast<std::size_t>(i)]; };
    const bool regular = jv >= 0 && (carry.empty() || jv >= 1) && jv + n <= kv - 1 && kv <= size;
    if (regular) {
        // Every insert lands before the old point jv and every removal takes the old point
        // kv - 2 - c, so the stretch [jv - 1, kv - 1) is rebuilt as: carried values, the old
        // point jv - 1, the remaining fill, then old jv .. kv - 2 - n.
        const int k = static_cast<int>(carry.size());
        const int fromCarry = std::min(k, n);
        std::vector<double> removed(values.begin() + (kv - 1 - n), values.begin() + (kv - 1));
        std::copy_backward(values.begin() + jv, values.begin() + (kv - 1 - n),
                           values.begin() + (kv - 1));
        if (fromCarry > 0) {
            const double beforeValley = at(jv - 1);
            std::copy(carry.end() - fromCarry, carry.end(), values.begin() + (jv - 1));
            at(jv - 1 + fromCarry) = beforeValley;
        }
        for (int c = fromCarry; c < n; ++c) at(jv + c) = fill[static_cast<std::size_t>(c)];
        carry = std::move(removed);
        return;
    }
    const int lo = std::max(0, std::min({jv - 1, kv - 1}));
    const int hi = std::min(size, std::max({jv + n, kv, jv}) + 1);
    WindowReplay replay(values, lo, hi);
    std::deque<double> removed;
    for (int c = 0; c < n; ++c) {
        if (!carry.empty()) {
            replay.insert(jv - 1, carry.back());
            carry.pop_back();
        } else {
            replay.insert(jv + c, fill[static_cast<std::size_t>(c)]);
        }
        removed.push_front(replay.remove(kv - 1));
    }
    replay.commit();
    carry.assign(removed.begin(), removed.end());
}

void moveStretchLeft(std::span<double> values, int leftValley, int rightValley, int p, int q,
                     std::span<const double> fill) {
    const int size = static_cast<int>(values.size());
    const int jv = leftValley;
    const int kv = rightValley;
    const int n = (jv < size && p > q) ? p - q : 0;
    if (n == 0) return;
    if (jv >= 0 && jv + n <= kv && kv < size) {
        // The removals take old jv .. jv + n - 1; the fill follows the old right valley point.
        std::copy(values.begin() + (jv + n), values.begin() + (kv + 1), values.begin() + jv);
        std::copy(fill.begin(), fill.begin() + n, values.begin() + (kv + 1 - n));
        return;
    }
    const int lo = std::max(0, std::min(jv, kv));
    const int hi = std::min(size, std::max(jv, kv) + 2);
    WindowReplay replay(values, lo, hi);
    for (int c = 0; c < n; ++c) {
        replay.remove(jv);
        replay.insert(kv, fill[static_cast<std::size_t>(c)]);
    }
    replay.commit();
}

}  // namespace veltrane
