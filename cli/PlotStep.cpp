// The plot step: a figure of the set (a panel, several panels, the combined graph or the heat
// map) as PNG, SVG or PDF, drawn off screen so that it works without a display. Qt starts only
// when this step runs; the other steps never load a platform.

#include <QApplication>
#include <QFile>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>

#include "StepGroups.h"
#include "data/SpectrumList.h"
#include "ui/FigureExport.h"

namespace veltrane::cli {

namespace {

// The platform's notes about the session (no runtime folder, no fonts configured) are no
// news for a tool that only writes files; real failures still reach stderr.
void quietMessages(QtMsgType type, const QMessageLogContext&, const QString& text) {
    if (type == QtCriticalMsg || type == QtFatalMsg)
        std::cerr << text.toLocal8Bit().constData() << '\n';
}

void startOffscreenApplication() {
    if (QApplication::instance()) return;
    // Drawn into files only: no display needed, whatever the environment names.
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    qInstallMessageHandler(quietMessages);
    static int argc = 1;
    static char name[] = "veltrane-cli";
    static char* argv[] = {name, nullptr};
    // Kept to the end of the process: destroying it while static Qt objects are torn down
    // crashed the exit.
    new QApplication(argc, argv);
}

class PlotStep final : public Step {
public:
    void define(StepOptions& app) override {
        app.add_option("path", path_, "Figure to write: .png, .svg or .pdf")->required();
        app.add_option("--panel", panels_,
                       "Spectrum panels to draw, e.g. 1 or 1,3,5-8 (0 is the average)");
        app.add_flag("--combined", combined_, "All spectra in one graph with a legend (default)");
        app.add_flag("--heatmap", heatmap_, "Spectra as rows, m/z as columns, the average on top");
        app.add_option("--width", width_, "Width in pixels (PNG, SVG) or points (PDF)")
            ->range(kMinFigureSide, kMaxFigureSide)
            ->capture_default_str();
        app.add_option("--height", height_, "Height in pixels (PNG, SVG) or points (PDF)")
            ->range(kMinFigureSide, kMaxFigureSide)
            ->capture_default_str();
        app.add_option("--dpi", dpi_, "Resolution of a PNG in dots per inch")
            ->range(kMinFigureDpi, kMaxFigureDpi)
            ->capture_default_str();
        app.add_option("--from", from_, "Lowest m/z drawn (default: the whole axis)");
        app.add_option("--to", to_, "Highest m/z drawn");
        // Flags rather than a value: "log" after an option would be read as the log step.
        app.add_flag("--sqrt-scale", sqrt_, "Intensities on a square-root scale (display only)");
        app.add_flag("--log-scale", log_, "Intensities on a log scale, log10(1 + |y|) (display only)");
        app.add_flag("--relative", relative_,
                     "Each spectrum as a percentage of its largest intensity (display only)");
    }

    void run(CliSession& session) override {
        const SpectrumSet& set = session.set;
        const int kinds = (panels_ ? 1 : 0) + (combined_ ? 1 : 0) + (heatmap_ ? 1 : 0);
        if (kinds > 1) throw StepFailed("Choose one of --panel, --combined and --heatmap");
        FigureRequest request;
        request.kind = heatmap_ ? FigureKind::HeatMap : FigureKind::Combined;
        if (panels_) {
            request.kind = FigureKind::Panels;
            // Items one by one, so that 0 (the average) may stand among spectrum numbers.
            std::stringstream items(*panels_);
            for (std::string item; std::getline(items, item, ',');) {
                if (item.find_first_not_of(" ") == std::string::npos) continue;
                if (item.find_first_not_of(" 0") == std::string::npos) {
                    request.positions.push_back(-1);
                    continue;
                }
                const auto numbers = parseSpectrumList(item, static_cast<int>(set.spectra.size()));
                if (!numbers || numbers->empty())
                    throw StepFailed(std::string(kSpectrumMissingMessage));
                for (const int n : *numbers) request.positions.push_back(n - 1);
            }
            if (request.positions.empty()) throw StepFailed(std::string(kSpectrumMissingMessage));
        }
        request.width = width_;
        request.height = height_;
        request.dpi = dpi_;
        request.scope.setTitles(session.doc.axisTitles);
        if (sqrt_ && log_) throw StepFailed("Choose one of --sqrt-scale and --log-scale");
        request.scope.scale = log_    ? IntensityScale::Log
                              : sqrt_ ? IntensityScale::SquareRoot
                                      : IntensityScale::Linear;
        request.scope.relative = relative_;
        if (from_ || to_) {
            if (set.xAxis.empty()) throw StepFailed("No spectra to draw.");
            request.scope.xMin = from_.value_or(set.xAxis.front());
            request.scope.xMax = to_.value_or(set.xAxis.back());
            if (!(request.scope.xMin < request.scope.xMax))
                throw StepFailed("--from must be below --to");
        }
        const QString path = QFile::decodeName(QByteArray::fromStdString(path_));
        const QString problem = checkFigure(set, request, path);
        if (!problem.isEmpty()) throw StepFailed(problem.toStdString());
        startOffscreenApplication();
        QString error;
        if (!exportFigure(set, request, path, &error)) throw StepFailed(error.toStdString());
    }

private:
    std::string path_;
    std::optional<std::string> panels_;
    bool combined_ = false;
    bool heatmap_ = false;
    int width_ = 1200;
    int height_ = 800;
    int dpi_ = 150;
    std::optional<double> from_;
    std::optional<double> to_;
    bool sqrt_ = false;
    bool log_ = false;
    bool relative_ = false;
};

}  // namespace

void addPlotSteps(StepRegistry& registry) {
    registry.add("plot",
                 "Write a figure (PNG, SVG or PDF) of a panel, the combined graph or the heat map",
                 [] { return std::make_unique<PlotStep>(); }, StepPath::WritesFile, false);
}

}  // namespace veltrane::cli
