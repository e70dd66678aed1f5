// Shows the graph control the way the spectrum panels use it: one synthetic mass spectrum with
// its baseline, the fitted peak models and labelled peaks, and below it the same peaks as bars.
//   graph-demo [--screenshot FILE.png]

#include <QApplication>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "ui/PlotWidget.h"

using veltrane::PlotWidget;

namespace {

// Builds one synthetic spectrum and draws it into two stacked graph controls. main calls
// makeSpectrum once and hands the result read-only to drawLinePanel and drawBarPanel, which share
// no other data. Both clear their control's curves and notes, fill it, and set the visible range
// last, once the largest y is known. With a screenshot path, a timer saves the window and ends the
// event loop; otherwise the window stays open.
struct DemoPeak {
    double centre, height, sigma;
};

struct DemoSpectrum {
    std::vector<double> x, y, baseline;
    std::vector<DemoPeak> peaks;
};

double gauss(const DemoPeak& p, double x) {
    const double u = (x - p.centre) / p.sigma;
    return p.height * std::exp(-0.5 * u * u);
}

// A TOF-like axis (spacing growing with m/z), a decaying baseline, Gaussian peaks whose width
// grows with m/z, and a little deterministic noise.
DemoSpectrum makeSpectrum() {
    DemoSpectrum s;
    const int n = 9000;
    const double a = std::sqrt(2000.0), b = std::sqrt(9000.0);
    for (int i = 0; i < n; ++i) {
        // The square root of x is evenly spaced, so the step in x grows from about 0.5 at 2000 to
        // about 1.06 at 9000.
        const double t = a + (b - a) * i / (n - 1);
        s.x.push_back(t * t);
    }
    const double centres[] = {2210.0, 2745.0, 3160.0, 3330.0, 4270.0,
                              4630.0, 5905.0, 6630.0, 7765.0};
    const double heights[] = {620.0, 310.0, 880.0, 450.0, 1250.0, 380.0, 700.0, 260.0, 520.0};
    // The count 9 must match both arrays. Sigma is 0.16 % of the centre: about 3.5 at 2210 and
    // 12.4 at 7765.
    for (int k = 0; k < 9; ++k) s.peaks.push_back({centres[k], heights[k], centres[k] * 0.0016});
    unsigned state = 12345u;
    for (double x : s.x) {
        const double base = 420.0 * std::exp(-(x - 2000.0) / 1600.0) + 60.0;
        double y = base;
        for (const DemoPeak& p : s.peaks) y += gauss(p, x);
        // Unsigned arithmetic wraps by definition, and the fixed seed makes each run produce the
        // same noise.
        state = state * 1664525u + 1013904223u;
        // The upper 24 bits scale to [0, 1), so the noise lies in [-6, 6).
        y += (static_cast<double>(state >> 8) / 16777216.0 - 0.5) * 12.0;
        s.baseline.push_back(base);
        s.y.push_back(y);
    }
    return s;
}

// The label the panels write at a peak: x with two decimals, the last one dropped.
QString peakLabel(double x) { return QString::number(std::abs(x), 'f', 2).chopped(1); }

void drawLinePanel(PlotWidget& g, const DemoSpectrum& s) {
    g.resetCurves();
    g.setCurveColor(0x000000);
    g.setCurveStyle(veltrane::kCurveLine);
    g.setCurveWidth(1);
    // Curve 0 is filled without appendCurve; each later curve is appended first and addressed as
    // curveCount() - 1.
    g.setCurvePoints(s.x, s.y, 0);

    g.appendCurve();
    g.setCurveColor(0x0000C8);
    g.setCurveStyle(veltrane::kCurveLine);
    g.setCurveWidth(1);
    g.setCurvePoints(s.x, s.baseline, static_cast<short>(g.curveCount() - 1));

    for (const DemoPeak& p : s.peaks) {
        std::vector<double> mx, my;
        for (std::size_t i = 0; i < s.x.size(); ++i) {
            // At 3.5 sigma the Gaussian has fallen to about 0.2 % of its height, so each model is
            // a short piece around its peak.
            if (std::abs(s.x[i] - p.centre) > 3.5 * p.sigma) continue;
            mx.push_back(s.x[i]);
            // The baseline is added back so that the model lies on the spectrum rather than at
            // zero.
            my.push_back(gauss(p, s.x[i]) + s.baseline[i]);
        }
        g.appendCurve();
        g.setCurveColor(0x00C800);
        g.setCurveStyle(veltrane::kCurveModel);
        g.setCurveWidth(1);
        g.setCurvePoints(mx, my, static_cast<short>(g.curveCount() - 1));
    }

    g.removeNotes(0);
    for (const DemoPeak& p : s.peaks) {
        // Repeats the baseline formula of makeSpectrum at the centre, so the two must change
        // together. For the peak at 2210: 620 + 368 + 60, about 1048.
        const double top = p.height + 420.0 * std::exp(-(p.centre - 2000.0) / 1600.0) + 60.0;
        g.appendNote();
        g.setNoteX(p.centre);
        g.setNoteY(top);
        g.setNoteColorB(0xFFFFFF);
        g.setNoteColorA(0x000000);
        g.setNoteText(peakLabel(p.centre));
    }
    double ymax = 0.0;
    for (double y : s.y) ymax = std::max(ymax, y);
    g.showRange(s.x.front(), s.x.back(), 0.0, ymax * 1.15);
}

void drawBarPanel(PlotWidget& g, const DemoSpectrum& s) {
    g.resetCurves();
    g.setCurveColor(0x0000C8);
    g.setCurveStyle(veltrane::kCurveBars);
    g.setCurveWidth(1);
    double ymax = 0.0;
    g.removeNotes(0);
    for (const DemoPeak& p : s.peaks) {
        // Bars show the bare peak height without baseline, so the notes sit at p.height here.
        g.appendPoint(p.centre, p.height, 0);
        g.appendNote();
        g.setNoteX(p.centre);
        g.setNoteY(p.height);
        g.setNoteColorB(0xFFFFFF);
        g.setNoteColorA(0x000000);
        g.setNoteText(peakLabel(p.centre));
        ymax = std::max(ymax, p.height);
    }
    // Taking the x range from the spectrum, not the peaks, gives both panels the same x limits.
    g.showRange(s.x.front(), s.x.back(), 0.0, ymax * 1.15);
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const char* shot = nullptr;
    // The bound keeps argv[i + 1] valid; a trailing --screenshot without a file name is ignored.
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--screenshot") == 0) shot = argv[i + 1];

    const DemoSpectrum spectrum = makeSpectrum();
    QWidget window;
    window.setWindowTitle(QStringLiteral("Graph control demo"));
    window.setStyleSheet(QStringLiteral("background: white;"));
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(8, 8, 8, 8);
    auto* caption1 = new QLabel(QStringLiteral("1. Sample A: spectrum, baseline, peak models"));
    auto* lines = new PlotWidget;
    auto* caption2 = new QLabel(QStringLiteral("Average: peak bars"));
    auto* bars = new PlotWidget;
    for (PlotWidget* g : {lines, bars}) {
        g->setXTickFormat(QStringLiteral("%.1f"));
        g->setMinimumHeight(220);
    }
    // Adding the widgets to the window's layout makes the window their parent, which deletes them.
    layout->addWidget(caption1);
    layout->addWidget(lines, 1);
    layout->addWidget(caption2);
    layout->addWidget(bars, 1);
    drawLinePanel(*lines, spectrum);
    drawBarPanel(*bars, spectrum);
    lines->cursorOn();
    lines->setCursorTracking(1);
    window.resize(1100, 560);
    window.show();

    if (shot) {
        // The timer fires only once app.exec() runs, and the captured locals outlive that call.
        // The exit code passed here becomes main's return value.
        QTimer::singleShot(300, [&] {
            const bool ok = window.grab().save(QString::fromLocal8Bit(shot));
            std::fprintf(stderr, "%s %s\n", ok ? "wrote" : "could not write", shot);
            app.exit(ok ? 0 : 1);
        });
    }
    return app.exec();
}
