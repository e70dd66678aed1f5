/*
 * Turns typed spectrum numbers into ranges, checked number lists and removal positions. Parsing
 * never fails: odd text becomes some pair of numbers, and only parseSpectrumList compares these
 * with the spectrum count, before it expands them. Its result can go on to removalOrder, which
 * does no range check of its own.
 */
#include "data/SpectrumList.h"

#include <cctype>
#include <limits>

namespace veltrane {

namespace {

// atoi without its undefined overflow: saturates far outside any spectrum count instead.
long long readLeadingInteger(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
        negative = s[i] == '-';
        ++i;
    }
    // One more than the largest int, so a capped value exceeds every possible count. Capping after
    // each digit also keeps the next multiplication by ten well inside long long.
    constexpr long long kCap = std::numeric_limits<int>::max() + 1LL;
    long long value = 0;
    for (; i < s.size() && std::isdigit(static_cast<unsigned char>(s[i])); ++i) {
        value = value * 10 + (s[i] - '0');
        if (value > kCap) value = kCap;
    }
    return negative ? -value : value;
}

std::vector<std::string_view> splitSkippingEmpty(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find(separator, start);
        if (end == std::string_view::npos) end = text.size();
        if (end > start) parts.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

}  // namespace

std::vector<SpectrumRange> parseSpectrumRanges(std::string_view text) {
    std::vector<SpectrumRange> ranges;
    for (std::string_view item : splitSkippingEmpty(text, ',')) {
        if (item.find('-') == std::string_view::npos) {
            const long long n = readLeadingInteger(item);
            ranges.push_back({n, n});
            continue;
        }
        // Skipping empty parts means a minus sign never reaches the number reader here: "-5" and
        // "5-" both give 5..0, an empty range, while a lone "-" gives 0..0, which the range check
        // refuses.
        const auto parts = splitSkippingEmpty(item, '-');
        const long long a = parts.size() > 0 ? readLeadingInteger(parts[0]) : 0;
        const long long b = parts.size() > 1 ? readLeadingInteger(parts[1]) : 0;
        ranges.push_back({a, b});
    }
    return ranges;
}

std::optional<std::vector<int>> parseSpectrumList(std::string_view text, int count) {
    const auto ranges = parseSpectrumRanges(text);
    std::size_t total = 0;
    for (const auto& r : ranges) {
        // Empty ranges are passed over before the bounds check, so "9-2" is accepted and adds
        // nothing even when the set has five spectra.
        if (r.empty()) continue;
        if (r.first < 1 || r.last > count) return std::nullopt;
        total += static_cast<std::size_t>(r.last - r.first + 1);
    }
    std::vector<int> numbers;
    numbers.reserve(total);
    for (const auto& r : ranges)
        for (long long n = r.first; n <= r.last; ++n) numbers.push_back(static_cast<int>(n));
    return numbers;
}

std::vector<int> removalOrder(std::vector<int> numbers) {
    std::vector<int> order;
    order.reserve(numbers.size());
    for (std::size_t i = 0; i < numbers.size(); ++i) {
        const int n = numbers[i];
        order.push_back(n - 1);
        // Equal numbers stay as they are: 1, 3, 3 becomes positions 0, 1, 1.
        for (std::size_t j = i + 1; j < numbers.size(); ++j)
            if (numbers[j] > n) --numbers[j];
    }
    return order;
}

}  // namespace veltrane
