#include <gtest/gtest.h>

#include <QImage>
#include <QSvgRenderer>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "Pipeline.h"
#include "support/FileBytes.h"
#include "support/ScratchFolder.h"

namespace veltrane::cli {
namespace {

namespace fs = std::filesystem;
using veltrane::testing::readBytes;

// The plot step over a small set with an average and a labelled peak.
class PlotStepTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The axis runs from 1000 to 1995 in steps of 5.
        for (int i = 0; i < 200; ++i) session.set.xAxis.push_back(1000.0 + 5.0 * i);
        for (int j = 0; j < 3; ++j) {
            Spectrum s;
            s.name = "s" + std::to_string(j + 1);
            s.position = j;
            // The spike moves by one point per spectrum: index 80, 81 and 82, which is 1400, 1405
            // and 1410 on the axis. The background rises with j as well, from 10 to 12.
            for (int i = 0; i < 200; ++i)
                s.intensities.push_back(10.0 + (i == 80 + j ? 500.0 : 0.0) + j);
            Peak p;
            p.index = 80;
            p.x = session.set.xAxis[80];
            // The value of the first spectrum at index 80: 10 of background plus 500.
            p.height = 510.0;
            s.peaks = {p};
            session.set.spectra.push_back(s);
        }
        // A copy of the first spectrum, with its peak, and not a computed mean; the plot just
        // needs an average to be present.
        session.set.average = session.set.spectra[0];
    }
    std::string file(const std::string& name) const { return (folder / name).string(); }
    int run(const std::vector<std::string>& args) {
        return runPipeline(args, session.out, session.err, session);
    }

    veltrane::testing::ScratchFolder scratch;
    // Initialised from scratch, so it has to be declared after it.
    const fs::path folder = scratch.path();
    std::ostringstream out, err;
    CliSession session{out, err};
};

TEST_F(PlotStepTest, WritesEachFormatAtTheRequestedSize) {
    // PNG: the pixel size and the resolution asked for, and not a blank page.
    ASSERT_EQ(run({"plot", file("c.png"), "--combined", "--width", "640", "--height", "480",
                   "--dpi", "192"}),
              kExitOk)
        << err.str();
    const QImage png(QString::fromStdString(file("c.png")));
    ASSERT_FALSE(png.isNull());
    EXPECT_EQ(png.size(), QSize(640, 480));
    EXPECT_NEAR(png.dotsPerMeterX() * 0.0254, 192.0, 1.0);
    int dark = 0;
    for (int y = 0; y < png.height(); y += 2)
        for (int x = 0; x < png.width(); x += 2) dark += qGray(png.pixel(x, y)) < 128 ? 1 : 0;
    EXPECT_GT(dark, 200);

    // SVG: a document an SVG reader accepts, of the size asked for, with the axis titles.
    ASSERT_EQ(run({"plot", file("p.svg"), "--panel", "0,1,3", "--width", "500", "--height", "700"}),
              kExitOk)
        << err.str();
    QSvgRenderer svg(QString::fromStdString(file("p.svg")));
    ASSERT_TRUE(svg.isValid());
    EXPECT_EQ(svg.defaultSize(), QSize(500, 700));
    const std::string svgText = readBytes(file("p.svg"));
    EXPECT_NE(svgText.find("m/z"), std::string::npos);
    EXPECT_NE(svgText.find("Intensity"), std::string::npos);
    EXPECT_NE(svgText.find("Average"), std::string::npos);
    EXPECT_NE(svgText.find("3. s3"), std::string::npos);  // the third panel's title

    // In the scale asked for, as View > Intensity scale and Relative intensity show it, with
    // "log" a step's name: the option takes no value that could be read as the next step.
    ASSERT_EQ(run({"plot", file("log.svg"), "--combined", "--log-scale", "--relative", "info"}),
              kExitOk)
        << err.str();
    EXPECT_NE(readBytes(file("log.svg")).find("Intensity (% of max, log)"), std::string::npos);

    // PDF: one page of the size asked for, in points.
    ASSERT_EQ(run({"plot", file("h.pdf"), "--heatmap", "--width", "600", "--height", "400"}),
              kExitOk)
        << err.str();
    const std::string pdf = readBytes(file("h.pdf"));
    ASSERT_EQ(pdf.rfind("%PDF", 0), 0u);
    EXPECT_TRUE(std::regex_search(pdf, std::regex(R"(/MediaBox \[0 0 600(\.0+)? 400(\.0+)?\])")));
}

TEST_F(PlotStepTest, RefusesWhatItCannotDraw) {
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string message;
    };
    const Case cases[] = {
        {{"plot", file("x.bmp")}, kExitStepFailed, ".png, .svg or .pdf"},
        {{"plot", file("x.png"), "--panel", "7"}, kExitStepFailed, "does not exist"},
        {{"plot", file("x.png"), "--panel", "1", "--heatmap"}, kExitStepFailed, "Choose one"},
        {{"plot", file("x.png"), "--from", "2000", "--to", "1500"}, kExitStepFailed, "--from"},
        {{"plot", file("x.png"), "--width", "20"}, kExitUsage, "width"},
        {{"plot", file("x.png"), "--sqrt-scale", "--log-scale"}, kExitStepFailed, "Choose one"},
        // The system's reason comes with a write that fails.
        {{"plot", file("missing/x.png")}, kExitStepFailed,
         "Error writing to file " + file("missing/x.png") + ": No such file or directory"},
    };
    for (const Case& c : cases) {
        err.str({});
        EXPECT_EQ(run(c.args), c.status) << c.args[1];
        EXPECT_NE(err.str().find(c.message), std::string::npos) << err.str();
        EXPECT_FALSE(fs::exists(c.args[1])) << c.args[1];
    }
}

// A figure of a table whose header names its x column carries that title, not "m/z".
TEST(PlotStepTitles, TheFigureTakesTheTitlesOfTheData) {
    veltrane::testing::ScratchFolder scratch;
    const fs::path folder = scratch.path();
    std::ofstream(folder / "t.csv") << "Time,a,b\n1,2,3\n2,5,4\n3,4,9\n4,1,2\n";
    std::ostringstream out, err;
    CliSession session{out, err};
    ASSERT_EQ(runPipeline({"import-file", (folder / "t.csv").string(), "plot",
                           (folder / "c.svg").string(), "--combined"},
                          out, err, session),
              0)
        << err.str();
    const std::string svg = readBytes(folder / "c.svg");
    // With the angle brackets the search matches a complete text element, so a title that merely
    // contains the word does not count.
    EXPECT_NE(svg.find(">Time<"), std::string::npos);
    EXPECT_EQ(svg.find(">m/z<"), std::string::npos);
    // The header names only the x column, so the y title keeps its default.
    EXPECT_NE(svg.find(">Intensity<"), std::string::npos);
}

}  // namespace
}  // namespace veltrane::cli
