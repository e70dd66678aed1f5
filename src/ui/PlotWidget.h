#pragma once

// The graph control every spectrum panel and the combined graph draw with: a list of curves
// (elements), text annotations, an x/y range, a tracking cursor and picture export, on top of
// QCustomPlot.

#include <QColor>
#include <QImage>
#include <QMargins>
#include <QPointF>
#include <QString>
#include <QWidget>
#include <cstdint>
#include <span>
#include <vector>

class QCPGraph;
class QCPItemText;
class QCPItemStraightLine;
class QCPItemPixmap;
class QCPLayer;
class QCustomPlot;
class QMouseEvent;
class QPaintDevice;
class QPrinter;

namespace veltrane {

class GraphCanvas;

// OLE colours are laid out 0x00BBGGRR; the top byte is ignored.
[[nodiscard]] QColor colorFromOle(std::uint32_t ole);
[[nodiscard]] std::uint32_t oleFromColor(const QColor& color);

// Drawing styles of an element.
enum CurveStyle : int {
    kCurveLine = 0,
    kCurveDots = 1,
    kCurveModel = 2,
    kCurveDashes = 3,
    kCurveDashDot = 4,
    kCurveDashDotDot = 5,
    kCurveBars = 9,  // one vertical bar from y = 0 to each point
};

// Every call is accepted in any state: indices that name no element are ignored, note
// properties written while there is no annotation are ignored, and a range whose minimum equals
// its maximum is reported back exactly while the axis is drawn slightly widened.
//
// Mouse presses are announced with `mousePressed` and passed on to the parent widget (and from
// there up while nobody accepts them), where the panel and the view apply the active tool.
//
// Redraws are merged: every change queues one replot for the next turn of the event loop, and a
// control out of sight (hidden, or scrolled outside its scroll area) replots only when it is
// painted next.
class PlotWidget : public QWidget {
    Q_OBJECT
    Q_PROPERTY(quint32 curveColor READ curveColor WRITE setCurveColor)
    Q_PROPERTY(int curveStyle READ curveStyle WRITE setCurveStyle)
    Q_PROPERTY(int curveWidth READ curveWidth WRITE setCurveWidth)
    Q_PROPERTY(QString curveLabel READ curveLabel WRITE setCurveLabel)
    Q_PROPERTY(bool curveStacked READ curveStacked WRITE setCurveStacked)
    Q_PROPERTY(QString noteText READ noteText WRITE setNoteText)
    Q_PROPERTY(double noteX READ noteX WRITE setNoteX)
    Q_PROPERTY(double noteY READ noteY WRITE setNoteY)
    Q_PROPERTY(quint32 noteColorA READ noteColorA WRITE setNoteColorA)
    Q_PROPERTY(quint32 noteColorB READ noteColorB WRITE setNoteColorB)
    Q_PROPERTY(short activeCurve READ activeCurve WRITE setActiveCurve)
    Q_PROPERTY(QString xTickFormat READ xTickFormat WRITE setXTickFormat)
    Q_PROPERTY(int cursorTracking READ cursorTracking WRITE setCursorTracking)
    Q_PROPERTY(short curveCount READ curveCount)

public:
    explicit PlotWidget(QWidget* parent = nullptr);
    ~PlotWidget() override;

    // Properties of the current element.
    [[nodiscard]] quint32 curveColor() const;
    void setCurveColor(quint32 ole);
    [[nodiscard]] int curveStyle() const;
    void setCurveStyle(int style);  // CurveStyle; other values draw as a line
    [[nodiscard]] int curveWidth() const;
    void setCurveWidth(int width);  // pixels; values below 1 draw 1 pixel wide
    [[nodiscard]] QString curveLabel() const;
    void setCurveLabel(const QString& label);
    [[nodiscard]] bool curveStacked() const;
    void setCurveStacked(bool stacked);  // kept for the caller; does not change the drawing

    // Whether y values are intensities, drawn in the chosen intensity scale (the default; the
    // data handed over and read back stay in data units). Off for a graph whose y values are
    // laid out by its caller, as the stacked bands.
    void setIntensityScaled(bool on);
    [[nodiscard]] bool intensityScaled() const { return intensityScaled_; }
    // The intensity drawn as 100 %, for relative intensity display (see IntensityDisplay.h):
    // for the range, the notes and every element without one of its own; 0 (the default)
    // draws intensities as they are. An element's own (0: as it is) is kept until the elements
    // are reset. Set before the points are handed over; the y title says "% of max".
    void setRelativeFull(double full);
    void setCurveFull(short element, double full);
    // A y value (data units) where this graph draws it, with the graph's own full intensity.
    [[nodiscard]] double shownValue(double y) const { return shownY(y); }

    [[nodiscard]] short activeCurve() const;
    void setActiveCurve(short element);
    [[nodiscard]] short curveCount() const;

    // Properties of the current annotation (noteColorA: text, noteColorB: background).
    [[nodiscard]] QString noteText() const;
    void setNoteText(const QString& text);
    [[nodiscard]] double noteX() const;
    void setNoteX(double x);
    [[nodiscard]] double noteY() const;
    void setNoteY(double y);
    [[nodiscard]] quint32 noteColorA() const;
    void setNoteColorA(quint32 ole);
    [[nodiscard]] quint32 noteColorB() const;
    void setNoteColorB(quint32 ole);
    [[nodiscard]] int noteCount() const;

    // A printf format with exactly one floating-point conversion (%f, %e, %g, with flags, width
    // and precision) and any literal text; any other format is refused and the previous one
    // stays. Returns whether it was taken.
    bool setXTickFormat(const QString& format);
    [[nodiscard]] QString xTickFormat() const;

    [[nodiscard]] int cursorTracking() const;
    void setCursorTracking(int on);

    // Range.
    void showRange(double xmin, double xmax, double ymin, double ymax);
    void fitToData();
    [[nodiscard]] double shownXMin() const;
    [[nodiscard]] double shownXMax() const;
    [[nodiscard]] double shownYMin() const;
    [[nodiscard]] double shownYMax() const;
    // Pixel columns, in this widget's coordinates, at which shownXMin and shownXMax are drawn.
    [[nodiscard]] int plotLeftPixel() const;
    [[nodiscard]] int plotRightPixel() const;
    // Height of the plot area in pixels (at least 1).
    [[nodiscard]] int plotHeightPixels() const;

    // Elements.
    void appendCurve();
    void removeCurve(short element);
    void resetCurves();
    // A picture under the curves, stretched over [x0, x1] x [y0, y1] in plot coordinates (the
    // count of curves per pixel, when there are too many curves to draw one by one); a null
    // image removes it.
    void setBackdrop(const QImage& image, double x0, double x1, double y0, double y1);
    [[nodiscard]] bool hasBackdrop() const { return backdrop_ != nullptr; }
    void appendPoint(double x, double y, short element);
    // Replaces the element's points by (x[i], y[i]) for i below the shorter length. O(n) for
    // ascending x; other orders are sorted by x (O(n log n)), as the plot needs ascending keys.
    void setCurvePoints(std::span<const double> x, std::span<const double> y, short element);
    [[nodiscard]] int pointCount(short element) const;  // 0 for an index that names no element
    // Point k of an element as (x, y); both NaN when there is no such point.
    [[nodiscard]] QPointF pointAt(short element, int k) const;

    // Annotations.
    void appendNote();
    void removeNotes(short unused = 0);

    // Tracking cursor.
    void cursorOn();
    void cursorOff(short unused = 0);
    // "x = ..., y = ..." at the last mouse position while tracking; empty otherwise.
    [[nodiscard]] QString trackingReadout() const;

    // Pictures.
    void copyPicture();
    // Asks for the printer with the Qt print dialog, which starts from the application's
    // printer setup; during a direct print it prints there without asking.
    void printPicture();
    // False when the printer could not be opened or did not finish the page.
    bool printTo(QPrinter& printer);
    // Draws the graph into `area` (device pixels) of any paint device, laid out as on screen
    // and scaled to fill the area; false when the device cannot be painted on.
    bool renderPage(QPaintDevice& page, const QRectF& area);
    [[nodiscard]] QImage picture();

    // Titles of the x and y axes ("m/z" and "Intensity" unless the data name others).
    void setAxisTitles(const QString& x, const QString& y);

    // Fixes the space around the plot area (pixels left, top, right, bottom) instead of sizing it
    // to the tick labels, so that panels of equal width share their plot edges and one panel's
    // edges convert mouse columns for all of them. Negative values restore the automatic sizing.
    void setPlotMargins(const QMargins& margins);

    // Drops the plot's pixel buffers until the next replot; for controls scrolled out of sight.
    void releasePaintBuffers();

    // The plot itself, for benchmarks and tests that must look inside.
    [[nodiscard]] QCustomPlot* plot() const;
    // The same as a widget (the target of mouse events), without the plotting library's header.
    [[nodiscard]] QWidget* plotWidget() const;

    // Curves with more points than this are drawn without antialiasing.
    static constexpr int kAntialiasLimit = 5000;

signals:
    // A mouse button went down at `pos` (this widget's coordinates).
    void mousePressed(Qt::MouseButton button, QPoint pos);
    // The tracking cursor moved to the data position (x, y).
    void cursorMoved(double x, double y);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    [[nodiscard]] double shownY(double y, double full = -1.0) const;
    [[nodiscard]] double dataY(double shown, double full = -1.0) const;
    void updateYTitle();
    void fitXTickCount();
    static constexpr int kDefaultXTicks = 5;
    bool intensityScaled_ = true;
    double full_ = 0.0;
    QString yTitle_;
    struct Element {
        QCPGraph* graph = nullptr;
        quint32 color = 0x000000;
        int style = kCurveLine;
        int width = 1;
        bool stacked = false;
        double full = -1.0;  // below 0: the graph's
    };
    struct Note {
        QCPItemText* item = nullptr;
        double x = 0.0;
        double y = 0.0;
        quint32 colorA = 0x000000;
        quint32 colorB = 0xFFFFFF;
    };

    [[nodiscard]] bool validElement(int element) const;
    Element& current() { return elements_[static_cast<std::size_t>(current_)]; }
    [[nodiscard]] const Element& current() const {
        return elements_[static_cast<std::size_t>(current_)];
    }
    Note* currentNote();
    [[nodiscard]] const Note* currentNote() const;
    Element makeElement();
    void applyStyle(Element& element);
    void applyAxisRanges();
    void queueReplot();
    void onMouseMove(QPoint pos);
    void onMousePress(const QMouseEvent& event);
    void ensureLayout() const;

    GraphCanvas* plot_ = nullptr;
    std::vector<Element> elements_;
    int current_ = 0;
    std::vector<Note> notes_;
    int currentNote_ = -1;
    QString xTickFormat_;
    double xMin_ = 0.0, xMax_ = 1.0, yMin_ = 0.0, yMax_ = 1.0;
    bool tracking_ = false;
    QCPLayer* cursorLayer_ = nullptr;
    QCPItemStraightLine* cursorLine_ = nullptr;
    QCPItemPixmap* backdrop_ = nullptr;
    QCPItemText* cursorText_ = nullptr;
    QString readout_;
    bool replotPending_ = false;

    friend class GraphCanvas;
};

}  // namespace veltrane
