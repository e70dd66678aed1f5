#pragma once

// Names of one cohort often share a long prefix and suffix (instrument, run, date) and differ
// only in a few characters between them: cut anywhere else, they all look alike. The shown
// form drops what every name of the set shares and keeps the part where they differ.

#include <QString>
#include <string>
#include <vector>

namespace veltrane {

class Spectrum;

struct SharedAffixes {
    int prefix = 0;  // characters every name starts with
    int suffix = 0;  // characters every name ends with, apart from the prefix
};

// What the names of the set share at both ends (nothing for fewer than two names).
[[nodiscard]] SharedAffixes sharedAffixes(const std::vector<Spectrum>& spectra);

// The name with a shared prefix or suffix of more than a few characters replaced by an
// ellipsis ("…0020740_18…" for "sPankreas_HB_L_0020740_18_2019.txt"); the name itself when
// nothing long is shared or the name is short enough to be shown whole.
[[nodiscard]] QString distinctName(const std::string& name, SharedAffixes shared);

}  // namespace veltrane
