#pragma once

// The graph's x-axis ticker for labels in a printf format. Apart from the tick formatting
// itself (ui/TickFormat.h) so that only the graph control compiles the plotting library's
// header, which brings in most of Qt.

#include <qcustomplot.h>

#include <utility>

#include "ui/TickFormat.h"

namespace veltrane {

class FormatTicker final : public QCPAxisTicker {
public:
    explicit FormatTicker(QString format) : format_(std::move(format)) {}

protected:
    QString getTickLabel(double tick, const QLocale&, QChar, int) override {
        return formatTick(format_, tick);
    }

private:
    QString format_;
};

// Intensity ticks in few characters ("100k"), so that tick labels of a low panel never run
// into each other and the axis leaves the plot its width.
class CompactTicker final : public QCPAxisTicker {
protected:
    QString getTickLabel(double tick, const QLocale&, QChar, int) override {
        return compactTick(tick);
    }
};

}  // namespace veltrane
