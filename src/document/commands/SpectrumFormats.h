#pragma once

// The document's side of the spectrum file formats: the filter of the import dialog and the
// processing a set went through, as the mzML export records it.

#include <vector>

#include "io/formats/MzmlWriter.h"

namespace veltrane {

class CVeltraneDoc;

// Import File's filter: every readable format at once first, then each on its own.
inline constexpr const char* kSpectrumFilesFilter =
    "All spectra files "
    "(*.csv;*.txt;*.mzML;*.imzML;*.mzXML;fid;acqus;*.xml;*.msd;*.gz;*.bz2;*.zip;*.tar;*.tgz)|"
    "*.csv;*.txt;*.mzML;*.mzml;*.imzML;*.imzml;*.mzXML;*.mzxml;fid;acqus;acqu;*.xml;*.msd;*.gz;*."
    "bz2;*.xz;*.zip;*.tar;*.tgz|"
    "CSV Files (*.csv)|*.csv|TAB delimited Files (*.txt)|*.txt|"
    "mzML and imzML Files (*.mzML;*.imzML)|*.mzML;*.mzml;*.imzML;*.imzml|"
    "mzXML Files (*.mzXML)|*.mzXML;*.mzxml|"
    "Bruker flex acquisitions (fid)|fid;acqus;acqu|"
    "Ciphergen XML Files (*.xml)|*.xml|"
    "mMass Documents (*.msd)|*.msd|"
    "Compressed Files and Archives "
    "(*.gz;*.bz2;*.zip;*.tar;*.tgz)|*.gz;*.bz2;*.xz;*.zip;*.tar;*.tgz|"
    "All Files (*.*)|*.*||";

// The processing of the document's set, oldest first, as far as the document knows it.
[[nodiscard]] std::vector<ProcessingStep> processingSteps(const CVeltraneDoc& doc);

}  // namespace veltrane
