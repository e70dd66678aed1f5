#pragma once

// Which spectra a document window leaves out of its combined graph, heat map and figures: a
// display choice made in the Spectra dock, kept per view and never written into the data. It
// follows positions, and starts over when the number of spectra changes (a removal or an
// import renumbers them).

#include <QObject>
#include <vector>

namespace veltrane {

class PanelsView;

class SpectrumVisibility : public QObject {
    Q_OBJECT

public:
    // The visibility of the view's spectra, made on first use and owned by the view.
    static SpectrumVisibility& of(PanelsView& view);

    [[nodiscard]] bool isHidden(int position) const;
    // For a set of `count` spectra; a position outside it is ignored.
    void setHidden(int position, bool hidden, int count);
    // Flags by position for a set of `count` spectra; all visible when the count changed.
    [[nodiscard]] const std::vector<char>& hiddenFlags(int count);

signals:
    void changed();

private:
    explicit SpectrumVisibility(QObject* parent) : QObject(parent) {}
    std::vector<char> hidden_;
};

}  // namespace veltrane
