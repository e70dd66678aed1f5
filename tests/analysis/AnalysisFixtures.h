#pragma once

// Small sets and a recording progress bar shared by the analysis tests.

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "data/SpectrumSet.h"
#include "support/FileBytes.h"
#include "support/RecordingProgressBar.h"
#include "support/SetBuilder.h"

namespace veltrane::testing {

using RecordingBar = veltrane::testing::RecordingProgressBar;

// A deterministic wiggly positive signal: spectrum k of the set, point i.
inline double wiggle(int k, int i) {
    // The waves take away at most 27, so for i >= 0 the value stays between 23 and 89 and is never
    // zero. Example: wiggle(0, 0) = 50 + 0 + 7 + 0 = 57.
    return 50.0 + 20.0 * std::sin(0.05 * i * (k + 1)) + 7.0 * std::cos(0.31 * i + k) + (i % 13);
}

inline void fillSet(SpectrumSet& set, int spectra, int points) {
    SetContents contents{.axis = evenAxis(static_cast<std::size_t>(points), 1000.0),
                         .spectra = {},
                         .names = numberedNames(static_cast<std::size_t>(spectra), "S"),
                         .average = {}};
    for (int k = 0; k < spectra; ++k) {
        contents.spectra.emplace_back();
        for (int i = 0; i < points; ++i) contents.spectra.back().push_back(wiggle(k, i));
    }
    fillSet(set, std::move(contents));
}

// Splits at CR LF; the text must end with one.
inline std::vector<std::string> crlfLines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t p; (p = text.find("\r\n", start)) != std::string::npos; start = p + 2)
        lines.push_back(text.substr(start, p - start));
    // Leftover text becomes an extra marked line, so a missing final CR LF also shows as a wrong
    // line count.
    if (start != text.size()) lines.push_back("<no line end>" + text.substr(start));
    return lines;
}

inline std::vector<double> splitNumbers(const std::string& line) {
    std::vector<double> out;
    std::stringstream ss(line);
    // A trailing comma adds no cell: "1,2," gives two numbers. An empty cell in the middle, or
    // text such as S1, makes std::stod throw.
    for (std::string cell; std::getline(ss, cell, ',');) out.push_back(std::stod(cell));
    return out;
}

}  // namespace veltrane::testing
