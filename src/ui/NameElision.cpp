#include "ui/NameElision.h"

#include <algorithm>

#include "data/Spectrum.h"

namespace veltrane {

namespace {

// Shorter shared ends are kept: an ellipsis in their place would save nothing.
constexpr int kLongestKept = 4;
// A name this short fits beside its panel and in the dock whole: cutting it would only hide
// what the user typed ("syn0001" is not clearer as "…01").
constexpr int kShownWhole = 12;

}  // namespace

SharedAffixes sharedAffixes(const std::vector<Spectrum>& spectra) {
    if (spectra.size() < 2) return {};
    const std::string& first = spectra.front().name;
    std::size_t prefix = first.size();
    std::size_t suffix = first.size();
    std::size_t shortest = first.size();
    for (const Spectrum& s : spectra) {
        const std::string& n = s.name;
        shortest = std::min(shortest, n.size());
        prefix = std::min(prefix, n.size());
        std::size_t p = 0;
        while (p < prefix && n[p] == first[p]) ++p;
        prefix = p;
        suffix = std::min(suffix, n.size());
        std::size_t q = 0;
        while (q < suffix && n[n.size() - 1 - q] == first[first.size() - 1 - q]) ++q;
        suffix = q;
        if (prefix == 0 && suffix == 0) break;
    }
    // Identical names share everything; a name must keep something of its own.
    if (prefix + suffix > shortest) suffix = shortest > prefix ? shortest - prefix : 0;
    // Cut in UTF-8 only between characters.
    while (prefix > 0 && (static_cast<unsigned char>(first[prefix]) & 0xC0) == 0x80) --prefix;
    while (suffix > 0 &&
           (static_cast<unsigned char>(first[first.size() - suffix]) & 0xC0) == 0x80)
        --suffix;
    return {static_cast<int>(prefix), static_cast<int>(suffix)};
}

QString distinctName(const std::string& name, SharedAffixes shared) {
    const auto size = static_cast<int>(name.size());
    if (QString::fromStdString(name).size() <= kShownWhole) return QString::fromStdString(name);
    int from = shared.prefix > kLongestKept ? shared.prefix : 0;
    int to = shared.suffix > kLongestKept ? size - shared.suffix : size;
    if (from == 0 && to == size) return QString::fromStdString(name);
    if (to <= from) return QString::fromStdString(name);
    const QChar ellipsis(0x2026);
    QString out;
    if (from > 0) out += ellipsis;
    out += QString::fromStdString(name.substr(static_cast<std::size_t>(from),
                                              static_cast<std::size_t>(to - from)));
    if (to < size) out += ellipsis;
    return out;
}

}  // namespace veltrane
