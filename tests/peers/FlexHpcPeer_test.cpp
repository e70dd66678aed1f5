// A Bruker flex acquisition calibrated with the high-precision calibration (HPClUse= yes), read
// here, against the vendor's own mzXML export of the same acquisition (CompassXport). Both come
// with Debian's r-cran-readbrukerflexdata as example data (Examples/hpc): the test reads them
// where the package installs them and is skipped when it is not installed.
//
// The export holds the acquisition's points of non-zero intensity, with 32-bit m/z: each of its
// points is found among ours by walking both in order and matching the intensities.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "io/TextImport.h"
#include "io/formats/SpectrumImport.h"

namespace veltrane {
namespace {

namespace fs = std::filesystem;

const fs::path kExample = "/usr/lib/R/site-library/readBrukerFlexData/Examples/hpc";

TEST(FlexHpcPeer, AgreesWithTheVendorsExportToOnePpm) {
    const fs::path fid = kExample / "fid/0_A20/1/1SRef/fid";
    const fs::path vendor = kExample / "mzXML/hpc.mzXML";
    if (!fs::exists(fid) || !fs::exists(vendor))
        GTEST_SKIP() << "r-cran-readbrukerflexdata's example acquisition is not installed";
    SpectrumSet ours, theirs;
    std::string note;
    ASSERT_EQ(importSpectrumFile(ours, fid.string(), true, nullptr, note), kImportDone) << note;
    ASSERT_EQ(importSpectrumFile(theirs, vendor.string(), true, nullptr, note), kImportDone)
        << note;
    const std::vector<double>& x = ours.xAxis;
    const std::vector<double>& y = ours.spectra.at(0).intensities;
    const std::vector<double>& vx = theirs.xAxis;
    const std::vector<double>& vy = theirs.spectra.at(0).intensities;
    // The calibration's range as the acquisition gives it.
    const double low = 736.502668, high = 3698.637732;

    // From the top: the vendor's last point is ours of the same intensity nearest to it.
    std::size_t i = static_cast<std::size_t>(
        std::lower_bound(x.begin(), x.end(), vx.back() * (1 + 1e-5)) - x.begin());
    std::vector<std::size_t> match(vx.size());
    std::size_t matched = 0;
    for (std::size_t k = vx.size(); k-- > 0 && i-- > 0;) {
        while (i > 0 && y[i] != vy[k]) --i;
        if (y[i] != vy[k]) break;
        match[k] = i;
        ++matched;
    }
    ASSERT_EQ(matched, vx.size());

    double worstInside = 0, worstOutside = 0;
    std::vector<double> inside;
    std::size_t seam = 0;  // points in the vendor's blend just below the range
    for (std::size_t k = 0; k < vx.size(); ++k) {
        const double ppm = (x[match[k]] - vx[k]) / vx[k] * 1e6;
        const double mz = x[match[k]];
        if (mz >= low && mz <= high) {
            worstInside = std::max(worstInside, std::abs(ppm));
            if (mz >= 1000 && mz < 1500) inside.push_back(std::abs(ppm));
        } else if (mz < low && mz > low - 2.5) {
            ++seam;
        } else {
            worstOutside = std::max(worstOutside, std::abs(ppm));
        }
    }
    EXPECT_LT(worstInside, 1.0);
    EXPECT_LT(worstOutside, 1.0);
    ASSERT_FALSE(inside.empty());
    std::nth_element(inside.begin(),
                     inside.begin() + static_cast<std::ptrdiff_t>(inside.size() / 2), inside.end());
    EXPECT_LT(inside[inside.size() / 2], 0.1);
    // The vendor blends the two calibrations over about 2 m/z just below the range; those few
    // points are not compared (see the manual).
    EXPECT_LT(seam, vx.size() / 500);
}

}  // namespace
}  // namespace veltrane
