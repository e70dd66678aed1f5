// export-mzml, and import-file / import-folder on the other formats.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "Pipeline.h"
#include "ToolRun.h"
#include "support/FileBytes.h"
#include "support/ScratchFolder.h"

namespace veltrane::cli {
namespace {

namespace fs = std::filesystem;

using testing::runTool;
using testing::ToolRun;

class MzmlSteps : public ::testing::Test {
protected:
    std::string path(const std::string& name) const { return (dir_ / name).string(); }

    veltrane::testing::ScratchFolder scratch_;
    const fs::path dir_ = scratch_.path();
};

TEST_F(MzmlSteps, ExportedFileImportsBackWithTheSamePointsAndNames) {
    // The temporary stream closes the file at the end of the statement, so the step reads it
    // complete.
    std::ofstream(path("t.csv")) << "m/z,A,B\n100,1,2\n101,3,4.5\n102,5,6\n";
    // Both tables come from export-single, one before and one after the round trip, so equal bytes
    // mean equal points and names. With 64 bits the intensities keep the precision of a double.
    const ToolRun write = runTool({"import-file", path("t.csv"), "export-mzml", path("out.mzML"),
                                   "--intensity-bits", "64", "export-single", path("before.csv")});
    ASSERT_EQ(write.status, kExitOk) << write.err;
    const ToolRun read =
        runTool({"import-file", path("out.mzML"), "export-single", path("after.csv")});
    ASSERT_EQ(read.status, kExitOk) << read.err;
    EXPECT_EQ(veltrane::testing::readBytes(path("after.csv")),
              veltrane::testing::readBytes(path("before.csv")));
}

TEST_F(MzmlSteps, ImportFolderReadsFlexAcquisitionsAndNamesTheFaultOfABadOne) {
    const fs::path acq = dir_ / "s" / "0_A1" / "1" / "1SLin";
    fs::create_directories(acq);
    // TD announces three points, which the fid below holds as four-byte integers, 12 bytes in all.
    std::ofstream(acq / "acqus") << "##$TD= 3\n##$BYTORDA= 0\n##$DELAY= 10000\n##$DW= 20\n##$ML1= "
                                    "2400000\n##$ML2= 280\n##$ML3= 0\n";
    const std::int32_t counts[] = {1, 2, 3};
    std::ofstream(acq / "fid", std::ios::binary)
        .write(reinterpret_cast<const char*>(counts), sizeof counts);
    const ToolRun ok = runTool({"import-folder", path("s"), "info"});
    // Checked first, so that the failure further down can be put down to the shortened fid and not
    // to the folder's layout.
    ASSERT_EQ(ok.status, kExitOk) << ok.err;
    EXPECT_NE(ok.out.find("points: 3"), std::string::npos) << ok.out;

    // Opening for output truncates the fid, so 8 bytes remain: two four-byte points against the
    // three that acqus still announces.
    std::ofstream(acq / "fid", std::ios::binary).write(reinterpret_cast<const char*>(counts), 8);
    const ToolRun bad = runTool({"import-folder", path("s")});
    EXPECT_EQ(bad.status, kExitStepFailed);
    EXPECT_EQ(bad.err,
              "import-folder: Error reading file fid: the fid holds 2 points, fewer than the 3 "
              "(TD) that acqus announces\n");
}

}  // namespace
}  // namespace veltrane::cli
