// The desktop program on a large project, offscreen. Two modes, each for a fresh process:
//   make N M OUT.vtn   writes a synthetic project of N spectra of M points (peaks on a decaying
//                      background with noise, seeded: the same file every time)
//   gui FILE.vtn       opens it in the main window and reports, one "key=value" per line:
//                      open_to_first_screen_s   opening by path until the first screen of
//                                               panels is painted (wall; _cpu_s: CPU of all
//                                               threads, steadier on a shared machine)
//                      screen_cpu_ms_median/max GUI-thread CPU time of a new screen of panels
//                                               (page down: bind, draw, paint)
//                      doc_mib, gui_mib, gui_share  RSS of the document alone, the most the
//                                               window adds after the panels were scrolled
//                                               through and after each view mode (the heat
//                                               map too), and that as a share of the
//                                               document; gui_share_after_* each reading
// bench/desktop_benchmark.sh runs both and prints the figures against their targets.

#include <malloc.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QScrollBar>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "data/SpectrumSet.h"
#include "document/CommandIds.h"
#include "io/ProjectFile.h"
#include "ui/Application.h"
#include "ui/DocumentWindow.h"
#include "ui/MainWindow.h"
#include "ui/UiCommands.h"
#include "ui/PanelsView.h"

using namespace veltrane;

namespace {

double rssMiB() {
    malloc_trim(0);
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
    return 0.0;
}

double processCpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

double cpuMs() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

int makeProject(int n, int m, const char* path) {
    SpectrumSet set;
    set.xAxis.resize(static_cast<std::size_t>(m));
    for (int j = 0; j < m; ++j) set.xAxis[std::size_t(j)] = 2000.0 + 18000.0 * j / (m - 1);
    std::mt19937 random(7);
    std::normal_distribution<double> noise(0.0, 2.0);
    std::uniform_real_distribution<double> shift(-3.0, 3.0);
    const double centres[] = {2500, 3300, 4100, 5600, 6800, 8900, 11200, 13900, 15500, 17800};
    for (int i = 0; i < n; ++i) {
        Spectrum s;
        s.name = "S" + std::to_string(i + 1);
        s.position = i;
        s.intensities.resize(static_cast<std::size_t>(m));
        const double d = shift(random);
        for (int j = 0; j < m; ++j) {
            const double x = set.xAxis[std::size_t(j)];
            double y = 400.0 * std::exp(-(x - 2000.0) / 4000.0) + noise(random);
            for (double c : centres) y += 300.0 * std::exp(-0.5 * std::pow((x - c - d) / 6.0, 2));
            s.intensities[std::size_t(j)] = y;
        }
        set.spectra.push_back(std::move(s));
    }
    set.rebindAxes();
    set.commitLoaded();
    return saveProject(set, path) ? 0 : 1;
}

int gui(const char* path) {
    const double rssStart = rssMiB();
    double docMiB = 0.0;
    {
        SpectrumSet alone;
        if (!openProject(alone, path)) return 1;
        docMiB = rssMiB() - rssStart;
    }
    Application::setApplicationNames();
    MainWindow frame;
    frame.resize(1600, 1000);
    frame.show();
    QApplication::processEvents();
    const double rssWindow = rssMiB();

    QElapsedTimer wall;
    wall.start();
    const double cpu0 = processCpuSeconds();
    DocumentWindow* child = frame.openDocumentFile(QString::fromLocal8Bit(path));
    if (!child) return 1;
    PanelsView& view = child->view();
    QApplication::processEvents();
    view.viewport()->repaint();
    const double openSeconds = static_cast<double>(wall.nsecsElapsed()) / 1e9;
    std::printf("open_to_first_screen_s=%.3f\n", openSeconds);
    std::printf("open_to_first_screen_cpu_s=%.3f\n", processCpuSeconds() - cpu0);

    QScrollBar* scroll = view.verticalScrollBar();
    const int page = view.viewport()->height();
    std::vector<double> screens;
    for (int y = page; y <= scroll->maximum() + page - 1; y += page) {
        const double c0 = cpuMs();
        scroll->setValue(std::min(y, scroll->maximum()));
        QApplication::processEvents();
        view.viewport()->repaint();
        screens.push_back(cpuMs() - c0);
    }
    std::sort(screens.begin(), screens.end());
    std::printf("screens=%zu\n", screens.size());
    std::printf("screen_cpu_ms_median=%.1f\n", screens.empty() ? 0.0 : screens[screens.size() / 2]);
    std::printf("screen_cpu_ms_p90=%.1f\n",
                screens.empty() ? 0.0 : screens[screens.size() * 9 / 10]);
    std::printf("screen_cpu_ms_max=%.1f\n", screens.empty() ? 0.0 : screens.back());

    // The window's memory after every view, the largest of them the figure that counts.
    double guiMiB = rssMiB() - rssWindow - docMiB;
    std::printf("gui_share_after_panels=%.3f\n", guiMiB / docMiB);
    for (const int id : {int{kCmdViewBar}, int{kCmdViewStacked}, int{kCmdViewOverlapping}, kCmdViewHeatMap,
                         int{kCmdViewLine}}) {
        const double c0 = cpuMs();
        frame.onCommand(id);
        QApplication::processEvents();
        view.viewport()->repaint();
        std::printf("view_%d_cpu_ms=%.0f\n", id, cpuMs() - c0);
        const double now = rssMiB() - rssWindow - docMiB;
        std::printf("gui_share_after_view_%d=%.3f\n", id, now / docMiB);
        guiMiB = std::max(guiMiB, now);
    }
    std::printf("doc_mib=%.0f\n", docMiB);
    std::printf("gui_mib=%.0f\n", guiMiB);
    std::printf("gui_share=%.3f\n", guiMiB / docMiB);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "make" && argc == 5)
        return makeProject(std::atoi(argv[2]), std::atoi(argv[3]), argv[4]);
    if (mode == "gui" && argc == 3) return gui(argv[2]);
    std::fprintf(stderr, "usage: desktop_bench make N M OUT.vtn | gui FILE.vtn\n");
    return 2;
}
