#include "align/SegmentMoves.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <random>

#include "AlignFixtures.h"

namespace veltrane {
namespace {

// The moves exactly as the alignment methods state them: one point inserted or removed at a
// time on the whole vector. Out-of-range indices are bounded to the data the same way the
// production code bounds them.
struct Literal {
    std::vector<double> v;

    void insert(int i, double x) {
        i = std::clamp(i, 0, static_cast<int>(v.size()));
        v.insert(v.begin() + i, x);
    }
    double remove(int i) {
        i = std::clamp(i, 0, static_cast<int>(v.size()) - 1);
        const double x = v[static_cast<std::size_t>(i)];
        v.erase(v.begin() + i);
        return x;
    }
    double at(int i) const {
        return v[static_cast<std::size_t>(std::clamp(i, 0, static_cast<int>(v.size()) - 1))];
    }

    void shift(int start, int end, int lag) {
        // At the data's end there is no right neighbour: the stretch's own last point repeats.
        while (lag < 0) {
            const double next =
                v[static_cast<std::size_t>(std::min<std::size_t>(end, v.size() - 1))];
            remove(start);
            insert(end, next);
            ++lag;
        }
        while (lag > 0) {
            insert(start, at(start));
            remove(end);
            --lag;
        }
    }
    void carryMove(int b, int c, int lag, std::vector<double>& carry) {
        std::vector<double> fresh;
        while (lag < 0) {
            const double next = v[static_cast<std::size_t>(std::min<std::size_t>(c, v.size() - 1))];
            remove(b);
            insert(c, next);
            ++lag;
        }
        while (lag > 0) {
            if (!carry.empty()) {
                insert(b, carry.back());
                carry.pop_back();
            } else {
                insert(b, at(b));
            }
            fresh.push_back(remove(c));
            --lag;
        }
        carry = fresh;
    }
    void right(int jv, int kv, int p, int q, const std::vector<double>& fill,
               std::vector<double>& carry) {
        std::deque<double> fresh;
        for (int c = 0; p + c < q && p + c < static_cast<int>(v.size()); ++c) {
            if (!carry.empty()) {
                insert(jv - 1, carry.back());
                carry.pop_back();
            } else {
                insert(jv + c, fill[static_cast<std::size_t>(c)]);
            }
            fresh.push_front(remove(kv - 1));
        }
        carry.assign(fresh.begin(), fresh.end());
    }
    void left(int jv, int kv, int p, int q, const std::vector<double>& fill) {
        for (int c = 0; p - c > q && jv < static_cast<int>(v.size()); ++c) {
            remove(jv);
            insert(kv, fill[static_cast<std::size_t>(c)]);
        }
    }
};

std::vector<double> ramp(int n) {
    std::vector<double> v(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) v[static_cast<std::size_t>(i)] = i;
    return v;
}

TEST(SegmentMoves, ShiftStretchRepeatsTheNeighbourAndKeepsOutsidePoints) {
    struct Case {
        int start, end, lag;
        std::vector<double> expected;
    };
    const Case cases[] = {
        {2, 6, 2, {0, 1, 2, 2, 2, 3, 6, 7}},   // first point repeated
        {2, 6, -2, {0, 1, 4, 5, 6, 6, 6, 7}},  // right neighbour repeated
        {2, 6, -9, {0, 1, 6, 6, 6, 6, 6, 7}},  // more than the stretch
        {2, 6, 9, {0, 1, 2, 2, 2, 2, 6, 7}},
        {5, 8, -1, {0, 1, 2, 3, 4, 6, 7, 7}},  // stretch up to the end: the last point repeats
        {2, 6, 0, {0, 1, 2, 3, 4, 5, 6, 7}},
    };
    for (const Case& c : cases) {
        std::vector<double> v = ramp(8);
        shiftStretch(v, c.start, c.end, c.lag);
        EXPECT_EQ(v, c.expected) << c.start << ".." << c.end << " lag " << c.lag;
    }
}

TEST(SegmentMoves, TwoRightMovingSegmentsCarryTheirPointsInRemovalOrder) {
    // Segments [2, 6) and [6, 10) both move right by 2: the points 5 and 4 pushed out of the
    // first segment open the second, the former last point first.
    std::vector<double> v = ramp(12);
    std::vector<double> carry;
    moveSegmentCarrying(v, 2, 6, 2, carry);
    EXPECT_EQ(carry, (std::vector<double>{5, 4}));
    moveSegmentCarrying(v, 6, 10, 2, carry);
    EXPECT_EQ(v, (std::vector<double>{0, 1, 2, 2, 2, 3, 5, 4, 6, 7, 10, 11}));
    EXPECT_EQ(carry, (std::vector<double>{9, 8}));
    // A segment that does not move right empties the list.
    moveSegmentCarrying(v, 2, 6, 0, carry);
    EXPECT_TRUE(carry.empty());
}

TEST(SegmentMoves, FastMovesEqualThePointByPointMovesOnRandomGeometry) {
    std::mt19937 rng(11);
    std::uniform_int_distribution<int> pick(-3, 45);
    std::uniform_int_distribution<int> lagDist(-12, 12);
    std::uniform_int_distribution<int> carryLen(0, 8);
    for (int trial = 0; trial < 4000; ++trial) {
        const int n = 40;
        const auto base = testing::randomValues(rng, n);
        const auto fill = testing::randomValues(rng, 64, 5.0, 6.0);
        const auto carry0 = testing::randomValues(rng, carryLen(rng), 8.0, 9.0);
        SCOPED_TRACE(trial);

        {  // segment moves on valid stretches
            int b = std::clamp(pick(rng), 0, n - 1), c = std::clamp(pick(rng), 0, n);
            if (b > c) std::swap(b, c);
            if (b == c) continue;
            const int lag = lagDist(rng);
            Literal lit{base};
            std::vector<double> fast = base;
            lit.shift(b, c, lag);
            shiftStretch(fast, b, c, lag);
            ASSERT_EQ(fast, lit.v) << "shift " << b << " " << c << " " << lag;

            Literal lit2{base};
            std::vector<double> fast2 = base, carryLit = carry0, carryFast = carry0;
            lit2.carryMove(b, c, lag, carryLit);
            moveSegmentCarrying(fast2, b, c, lag, carryFast);
            ASSERT_EQ(fast2, lit2.v) << "carry " << b << " " << c << " " << lag;
            ASSERT_EQ(carryFast, carryLit);
        }
        {  // peak-matching moves, including valleys at 0, crossed valleys and the data's end
            const int p = std::clamp(pick(rng), 0, n - 1);
            const int q = std::clamp(p + lagDist(rng), 0, n - 1);
            const int jv = std::clamp(pick(rng) % 48, 0, n - 1);
            const int kv = std::clamp(pick(rng), 0, n - 1);
            Literal lit{base};
            std::vector<double> fast = base, carryLit = carry0, carryFast = carry0;
            if (q > p) {
                lit.right(jv, kv, p, q, fill, carryLit);
                moveStretchRight(fast, jv, kv, p, q, fill, carryFast);
                ASSERT_EQ(carryFast, carryLit)
                    << "right " << jv << " " << kv << " " << p << " " << q;
            } else {
                lit.left(jv, kv, p, q, fill);
                moveStretchLeft(fast, jv, kv, p, q, fill);
            }
            ASSERT_EQ(fast, lit.v) << jv << " " << kv << " " << p << " " << q;
        }
    }
}

TEST(SegmentMoves, RightMoveCarriesBetweenAdjacentStretches) {
    // Peak at 5 belongs at 8 (stretch between valleys 2 and 9); the next peak at 12 belongs at
    // 15 (valleys 9 and 17). The three points removed before the first right valley reappear at
    // the start of the second stretch, before its valley point.
    std::vector<double> v = ramp(20);
    std::vector<double> carry;
    const std::vector<double> fill(3, -1.0);
    moveStretchRight(v, 2, 9, 5, 8, fill, carry);
    EXPECT_EQ(v, (std::vector<double>{0,  1,  -1, -1, -1, 2,  3,  4,  8,  9,
                                      10, 11, 12, 13, 14, 15, 16, 17, 18, 19}));
    EXPECT_EQ(carry, (std::vector<double>{5, 6, 7}));
    moveStretchRight(v, 9, 17, 12, 15, fill, carry);
    EXPECT_EQ(v, (std::vector<double>{0, 1, -1, -1, -1, 2,  3,  4,  5,  6,
                                      7, 8, 9,  10, 11, 12, 16, 17, 18, 19}));
    EXPECT_EQ(carry, (std::vector<double>{13, 14, 15}));
}

}  // namespace
}  // namespace veltrane
