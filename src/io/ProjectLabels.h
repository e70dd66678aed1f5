#pragma once

// The text class labels and groups of the spectra kept in a project file: a member named
// "labels.txt" beside the project's data entry, which keeps its own form (the integer class
// stays there), so that readers that know no text labels see the same project as before.
//     # Veltrane spectrum labels: number,class,group
//     1,control,patient1
// Class and group go through encodeField; a spectrum without either has no line.

#include <string>

#include "data/SpectrumSet.h"

namespace veltrane {

inline constexpr const char* kProjectLabelsMember = "labels.txt";
// The spectra that are peak lists (read as centroid), in a member of their own, so that the
// data entry and labels.txt keep their bytes:
//     # Veltrane centroid spectra: number
//     2
// A project without it (as every project before it) holds profile spectra only.
inline constexpr const char* kProjectCentroidMember = "centroid.txt";

// The member's text for the set; empty when no spectrum is a centroid one.
[[nodiscard]] std::string projectCentroidText(const SpectrumSet& set);
// Marks the spectra the text numbers as centroid (numbers outside the set are skipped).
void applyProjectCentroid(SpectrumSet& set, const std::string& text);

// The member's text for the set; empty when no spectrum has a text class or a group.
[[nodiscard]] std::string projectLabelsText(const SpectrumSet& set);
// Gives the spectra the labels of the text (lines for numbers outside the set are skipped).
void applyProjectLabels(SpectrumSet& set, const std::string& text);

// Adds (or replaces) the labels and centroid members; nothing is written for a member the set
// has nothing for. False when the archive cannot be changed (the saved project then stays as
// it was).
bool writeProjectLabels(const std::string& archivePath, const SpectrumSet& set);
// Reads both members into the set's spectra; a project without one leaves them as they are.
void readProjectLabels(const std::string& archivePath, SpectrumSet& set);

}  // namespace veltrane
