// Drawing-speed spike for the graph control on a large cohort (offscreen). Three modes, each
// meant for a fresh process so that its memory figures stand alone:
//   paint FILE  one control with the first spectrum: setCurvePoints and replot times, with and
//               without antialiasing and adaptive sampling
//   all   FILE  one control per spectrum in a scroll area, every curve given to its control:
//               time and memory, then the time per screenful while scrolling
//   pool  FILE  the same view with only a screenful of controls, rebound to the spectra that
//               scroll into sight: time per screenful and memory
// Times are wall-clock and thread CPU (the CPU figure is the steadier one on a shared machine).

#include <malloc.h>
#include <qcustomplot.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QScrollArea>
#include <QScrollBar>
#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "ui/PlotWidget.h"

using veltrane::PlotWidget;

namespace {

constexpr int kPanelWidth = 1100;
constexpr int kPanelHeight = 160;
constexpr int kPanelsPerScreen = 8;

struct Cohort {
    std::vector<double> x;
    std::vector<std::vector<double>> y;
    [[nodiscard]] double bytes() const {
        double b = static_cast<double>(x.size()) * sizeof(double);
        for (const auto& s : y) b += static_cast<double>(s.size()) * sizeof(double);
        return b;
    }
};

// The table format of the cohort generator: a header line, then "x,y1,...,yN" per line.
// `maxSpectra` limits how many columns are kept.
Cohort loadCohort(const char* path, std::size_t maxSpectra) {
    std::ifstream in(path, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    Cohort c;
    const char* p = text.data();
    const char* end = p + text.size();
    const char* eol =
        static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
    const std::size_t columns =
        static_cast<std::size_t>(std::count(p, eol, ','));  // spectra = commas in the header
    c.y.resize(std::min(columns, maxSpectra));
    p = eol + 1;
    while (p < end) {
        eol = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
        if (!eol) eol = end;
        double v = 0.0;
        auto r = std::from_chars(p, eol, v);
        if (r.ec != std::errc()) break;
        c.x.push_back(v);
        p = r.ptr;
        for (auto& column : c.y) {
            ++p;  // the comma
            r = std::from_chars(p, eol, v);
            column.push_back(v);
            p = r.ptr;
        }
        p = eol + 1;
    }
    return c;
}

// Freed blocks go back to the system first, so that RSS shows what is still in use.
double rssMiB() {
    malloc_trim(0);
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
    return 0.0;
}

double cpuMs() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

// Wall and CPU milliseconds of one call.
struct Timing {
    double wall = 0.0, cpu = 0.0;
};
template <class F>
Timing timed(F&& f) {
    QElapsedTimer t;
    const double c0 = cpuMs();
    t.start();
    f();
    return {static_cast<double>(t.nsecsElapsed()) / 1e6, cpuMs() - c0};
}

struct Summary {
    double medianWall, medianCpu, maxWall;
};
Summary summarise(std::vector<Timing> v) {
    std::vector<double> w, c;
    for (const Timing& t : v) w.push_back(t.wall), c.push_back(t.cpu);
    std::sort(w.begin(), w.end());
    std::sort(c.begin(), c.end());
    return {w[w.size() / 2], c[c.size() / 2], w.back()};
}

void print(const char* what, const Summary& s) {
    std::printf("%-44s median %8.2f ms wall %8.2f ms cpu   max %8.2f ms wall\n", what, s.medianWall,
                s.medianCpu, s.maxWall);
}

void drawSpectrum(PlotWidget& g, const Cohort& c, std::size_t i) {
    g.resetCurves();
    g.setCurveColor(0x000000);
    g.setCurveStyle(0);
    g.setCurveWidth(1);
    g.setCurvePoints(c.x, c.y[i], 0);
    const auto [lo, hi] = std::minmax_element(c.y[i].begin(), c.y[i].end());
    g.showRange(c.x.front(), c.x.back(), std::min(*lo, 0.0) * 1.15, *hi * 1.15);
}

int paintMode(const char* path) {
    const Cohort c = loadCohort(path, 1);
    std::printf("one spectrum of %zu points\n", c.x.size());
    PlotWidget g;
    g.setXTickFormat(QStringLiteral("%.1f"));
    g.resize(kPanelWidth, kPanelHeight);
    g.show();
    QApplication::processEvents();

    std::vector<Timing> set;
    for (int r = 0; r < 30; ++r) set.push_back(timed([&] { drawSpectrum(g, c, 0); }));
    print("setCurvePoints + range (42000 points)", summarise(set));
    QApplication::processEvents();

    QCPGraph* graph = g.plot()->graph(0);
    struct Variant {
        const char* name;
        bool antialiased, adaptive;
    };
    for (const Variant& v : {Variant{"replot+paint, plain, adaptive sampling", false, true},
                             Variant{"replot+paint, antialiased, adaptive", true, true},
                             Variant{"replot+paint, plain, no adaptive sampling", false, false},
                             Variant{"replot+paint, antialiased, no adaptive", true, false}}) {
        graph->setAntialiased(v.antialiased);
        graph->setAdaptiveSampling(v.adaptive);
        std::vector<Timing> paint;
        for (int r = 0; r < 20; ++r)
            paint.push_back(timed([&] { g.plot()->replot(QCustomPlot::rpImmediateRefresh); }));
        print(v.name, summarise(paint));
    }

    // Peak labels: the cohort has about 120 peaks, each labelled in every panel.
    graph->setAntialiased(false);
    graph->setAdaptiveSampling(true);
    g.removeNotes(0);
    const double x0 = c.x.front(), x1 = c.x.back();
    for (int k = 0; k < 120; ++k) {
        const double x = x0 + (x1 - x0) * (k + 0.5) / 120.0;
        g.appendNote();
        g.setNoteX(x);
        g.setNoteY(c.y[0][static_cast<std::size_t>(std::lower_bound(c.x.begin(), c.x.end(), x) -
                                                   c.x.begin())]);
        g.setNoteColorB(0xFFFFFF);
        g.setNoteColorA(0x000000);
        g.setNoteText(QString::number(x, 'f', 1));
    }
    std::vector<Timing> labelled;
    for (int r = 0; r < 20; ++r)
        labelled.push_back(timed([&] { g.plot()->replot(QCustomPlot::rpImmediateRefresh); }));
    print("replot+paint with 120 peak labels", summarise(labelled));
    return 0;
}

// One scroll area of `count` panel slots; `controls` fill it (all of them, or a pool).
struct View {
    QScrollArea area;
    QWidget* content = new QWidget;
    View(int count) {
        area.setWidgetResizable(false);
        content->resize(kPanelWidth, count * kPanelHeight);
        area.setWidget(content);
        area.viewport()->resize(kPanelWidth, kPanelsPerScreen * kPanelHeight);
        area.resize(kPanelWidth + area.verticalScrollBar()->sizeHint().width() + 4,
                    kPanelsPerScreen * kPanelHeight + 4);
        area.show();
        QApplication::processEvents();
    }
    void scrollTo(int y) { area.verticalScrollBar()->setValue(y); }
    void paintNow() { area.viewport()->repaint(); }
};

int allMode(const char* path) {
    const double rss0 = rssMiB();
    Cohort c = loadCohort(path, 100000);
    const double rssData = rssMiB();
    const int n = static_cast<int>(c.y.size());
    std::printf("%d spectra x %zu points: data %.0f MiB, RSS %.0f MiB (process before load %.0f)\n",
                n, c.x.size(), c.bytes() / 1048576.0, rssData, rss0);

    View view(n);
    std::vector<PlotWidget*> controls;
    const Timing create = timed([&] {
        for (int i = 0; i < n; ++i) {
            auto* g = new PlotWidget(view.content);
            g->setXTickFormat(QStringLiteral("%.1f"));
            g->setGeometry(0, i * kPanelHeight, kPanelWidth, kPanelHeight);
            g->show();
            controls.push_back(g);
        }
        QApplication::processEvents();
    });
    const double rssControls = rssMiB();
    std::printf("create %d controls: %.0f ms wall %.0f ms cpu, +%.0f MiB (%.1f KiB each)\n", n,
                create.wall, create.cpu, rssControls - rssData,
                (rssControls - rssData) * 1024.0 / n);

    const Timing give = timed([&] {
        for (int i = 0; i < n; ++i)
            drawSpectrum(*controls[static_cast<std::size_t>(i)], c, static_cast<std::size_t>(i));
    });
    const double rssGiven = rssMiB();
    std::printf("give all %d curves: %.0f ms wall %.0f ms cpu, +%.0f MiB\n", n, give.wall, give.cpu,
                rssGiven - rssControls);
    const Timing settle = timed([&] { QApplication::processEvents(); });
    std::printf("queued replots after that (only panels in sight): %.0f ms wall %.0f ms cpu\n",
                settle.wall, settle.cpu);
    const Timing again = timed([&] {
        for (int i = 0; i < n; ++i)
            drawSpectrum(*controls[static_cast<std::size_t>(i)], c, static_cast<std::size_t>(i));
        QApplication::processEvents();
    });
    std::printf("give all %d curves again (a redraw of every panel): %.0f ms wall %.0f ms cpu\n", n,
                again.wall, again.cpu);

    std::vector<Timing> firstVisit, revisit;
    const int pages = std::min(60, n / kPanelsPerScreen - 1);
    for (int p = 1; p <= pages; ++p)
        firstVisit.push_back(timed([&] {
            view.scrollTo(p * kPanelsPerScreen * kPanelHeight);
            QApplication::processEvents();
            view.paintNow();
        }));
    for (int p = 1; p <= pages; ++p)
        revisit.push_back(timed([&] {
            view.scrollTo(p * kPanelsPerScreen * kPanelHeight);
            QApplication::processEvents();
            view.paintNow();
        }));
    print("screenful, first visit (replot 8 panels)", summarise(firstVisit));
    print("screenful, revisit (buffers kept)", summarise(revisit));
    const double rssScrolled = rssMiB();
    std::printf("RSS after visiting %d screens: %.0f MiB (%.2f x data)\n", pages, rssScrolled,
                rssScrolled / (c.bytes() / 1048576.0));

    // Every control drawn once, as after scrolling through the whole view.
    const Timing full = timed([&] {
        for (PlotWidget* g : controls) g->plot()->replot(QCustomPlot::rpQueuedRefresh);
    });
    const double rssFull = rssMiB();
    std::printf(
        "replot of all %d (all paint buffers exist): %.0f ms wall; RSS %.0f MiB (%.2f x data)\n", n,
        full.wall, rssFull, rssFull / (c.bytes() / 1048576.0));
    for (PlotWidget* g : controls)
        if (g->visibleRegion().isEmpty()) g->releasePaintBuffers();
    std::printf("after releasing the paint buffers of panels out of sight: RSS %.0f MiB\n",
                rssMiB());
    std::vector<Timing> back;
    for (int p = pages; p >= 1; --p)
        back.push_back(timed([&] {
            view.scrollTo(p * kPanelsPerScreen * kPanelHeight);
            QApplication::processEvents();
            view.paintNow();
        }));
    print("screenful after the release (replot 8)", summarise(back));
    for (PlotWidget* g : controls)
        if (g->visibleRegion().isEmpty()) g->releasePaintBuffers();
    for (PlotWidget* g : controls) g->resetCurves();
    std::printf("after dropping the curves too: RSS %.0f MiB\n", rssMiB());
    return 0;
}

// `panels` above the number of spectra repeats them (panel i shows spectrum i mod count), to
// see what a longer view costs.
int poolMode(const char* path, int panels) {
    Cohort c = loadCohort(path, 100000);
    const double rssData = rssMiB();
    const int spectra = static_cast<int>(c.y.size());
    const int n = std::max(panels, spectra);
    std::printf("%d spectra in %d panels: data %.0f MiB, RSS %.0f MiB\n", spectra, n,
                c.bytes() / 1048576.0, rssData);

    View view(n);
    // A screenful plus one partly shown panel; slot k always holds a panel index = k mod size.
    const int poolSize = kPanelsPerScreen + 1;
    std::vector<PlotWidget*> pool;
    std::vector<int> bound(static_cast<std::size_t>(poolSize), -1);
    for (int k = 0; k < poolSize; ++k) {
        auto* g = new PlotWidget(view.content);
        g->setXTickFormat(QStringLiteral("%.1f"));
        g->resize(kPanelWidth, kPanelHeight);
        g->show();
        pool.push_back(g);
    }
    auto place = [&](int top) {
        const int first = top / kPanelHeight;
        for (int i = first; i < std::min(n, first + poolSize); ++i) {
            const auto k = static_cast<std::size_t>(i % poolSize);
            if (bound[k] != i) {
                drawSpectrum(*pool[k], c, static_cast<std::size_t>(i % spectra));
                pool[k]->move(0, i * kPanelHeight);
                bound[k] = i;
            }
        }
        view.scrollTo(top);
        QApplication::processEvents();  // the queued replots of the rebound controls
        view.paintNow();
    };
    place(0);
    const double rssPool = rssMiB();
    std::printf("pool of %d controls bound: RSS %.0f MiB (+%.0f, %.2f x data)\n", poolSize, rssPool,
                rssPool - rssData, rssPool / (c.bytes() / 1048576.0));

    std::vector<Timing> pages, steps;
    // Pages spread over the whole view, so that a long view is crossed from top to bottom.
    const int pageCount = std::min(60, n / kPanelsPerScreen - 1);
    const int pageStride = std::max(1, (n / kPanelsPerScreen - 1) / pageCount);
    for (int p = 1; p <= pageCount; ++p)
        pages.push_back(timed([&] { place(p * pageStride * kPanelsPerScreen * kPanelHeight); }));
    print("screenful by page (rebind + replot 8)", summarise(pages));
    // Wheel-sized steps of 3 lines (60 px): most steps bind nothing new, some bind one panel.
    const int start = pageCount * pageStride * kPanelsPerScreen * kPanelHeight - 200 * 60;
    for (int s = 1; s <= 200; ++s) steps.push_back(timed([&] { place(start + s * 60); }));
    print("scroll step of 60 px", summarise(steps));
    std::printf("RSS at the end: %.0f MiB (%.2f x data)\n", rssMiB(),
                rssMiB() / (c.bytes() / 1048576.0));
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: graph_spike paint|all|pool COHORT.csv [PANELS for pool]\n");
        return 2;
    }
    const std::string mode = argv[1];
    std::printf("== %s ==\n", mode.c_str());
    if (mode == "paint") return paintMode(argv[2]);
    if (mode == "all") return allMode(argv[2]);
    if (mode == "pool") return poolMode(argv[2], argc > 3 ? std::atoi(argv[3]) : 0);
    std::fprintf(stderr, "unknown mode %s\n", mode.c_str());
    return 2;
}
