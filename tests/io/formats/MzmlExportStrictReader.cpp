// The mzML export read back by an independent, strict reader (ProteoWizard's), which checks
// the index and the vocabulary as other tools will. A program of its own: the reader's
// headers are heavy and it is optional.

#include <gtest/gtest.h>

#include <pwiz/data/msdata/MSDataFile.hpp>

#include "../ImportTestSupport.h"
#include "io/Export.h"
#include "io/formats/MzmlWriter.h"
#include "support/SetBuilder.h"

namespace veltrane {
namespace {

TEST(MzmlExportStrictReader, ReadsTheSpectraNamesAndProcessing) {
    SpectrumSet set;
    testing::fillSet(set, {.axis = {1000.0152839999999, 1000.5, 1001.25, 1002, 1003},
                           .spectra = {{1, 2.5, 3e5, 0, -1}, {2, 2.5, 3e5, 0, -1}},
                           .names = {"A1", "serum 2"},
                           .average = {}});
    testing::ScratchFolder dir;
    const std::string path = dir.path("out.mzML");
    MzmlExportOptions options;
    options.intensities64 = true;
    options.processing = {{"Baseline", {{"window", "20"}}}};
    ASSERT_EQ(exportMzml(set, path, options), kExportWritten);

    pwiz::msdata::MSDataFile file(path);
    ASSERT_TRUE(file.run.spectrumListPtr);
    ASSERT_EQ(file.run.spectrumListPtr->size(), 2u);
    for (std::size_t k = 0; k < 2; ++k) {
        const pwiz::msdata::SpectrumPtr s = file.run.spectrumListPtr->spectrum(k, true);
        EXPECT_EQ(s->spotID, set.spectra[k].name);
        const auto& mz = s->getMZArray()->data;
        const auto& y = s->getIntensityArray()->data;
        EXPECT_EQ(std::vector<double>(mz.begin(), mz.end()), set.xAxis);
        EXPECT_EQ(std::vector<double>(y.begin(), y.end()), set.spectra[k].intensities);
    }
    // The index the reader found by its own means agrees with the written one.
    EXPECT_EQ(file.run.spectrumListPtr->find("index=1"), 1u);
    ASSERT_EQ(file.dataProcessingPtrs.size(), 1u);
    // The conversion itself, then every step, each with its vocabulary term.
    const auto& methods = file.dataProcessingPtrs[0]->processingMethods;
    ASSERT_EQ(methods.size(), 2u);
    EXPECT_TRUE(methods[0].hasCVParam(pwiz::cv::MS_Conversion_to_mzML));
    EXPECT_EQ(methods[1].userParam("processing step").value, "Baseline");
    EXPECT_EQ(methods[1].userParam("window").value, "20");
    EXPECT_TRUE(methods[1].hasCVParamChild(pwiz::cv::MS_data_transformation));
    // Every spectrum has a time: its place in the set, in seconds.
    for (std::size_t k = 0; k < 2; ++k) {
        const pwiz::msdata::SpectrumPtr s = file.run.spectrumListPtr->spectrum(k, false);
        ASSERT_EQ(s->scanList.scans.size(), 1u);
        EXPECT_EQ(s->scanList.scans[0].cvParam(pwiz::cv::MS_scan_start_time).timeInSeconds(),
                  static_cast<double>(k));
    }
}

}  // namespace
}  // namespace veltrane
