#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "data/PickMemo.h"
#include "data/Progress.h"
#include "data/Spectrum.h"
#include "data/SpillFile.h"

namespace veltrane {

// Process kinds recorded with each undo snapshot; the document uses them after an undo to
// decide what to redraw.
enum ProcessKind : int {
    kProcessTic = 0,
    kProcessRelative = 1,
    kProcessPeakMatching = 2,
    kProcessCrop = 3,
    kProcessRemoveSpectrum = 4,
    kProcessMoveSpectrum = 5,
    kProcessBin = 6,
    kProcessSmooth = 7,
    kProcessScale = 8,
    kProcessSubtractBaseline = 9,
    kProcessManualPeak = 10,
    kProcessManualRemoveOrRescale = 11,
    kProcessRemoveNegative = 12,
    kProcessPafft = 13,
    kProcessRafft = 14,
    kProcessDenoise = 15,
    kProcessRecalibrate = 16,
};

// The whole-set results of a set that holds only a block of a larger set's spectra (a streamed
// run reads the spectra block by block; see cli/StreamRun.h). The operations that would compute
// them from `spectra` (the TIC target of normalizeTic, the mean of computeMeanSpectrum, also
// when an operation builds a temporary mean) ask here instead, so a block runs through the same
// commands as the whole set and comes out bit for bit as it would there. A block replays the
// same steps as every other block, so it asks for the results in the same order: the k-th
// request is answered by known[k]. The first request no result is known for yet hands out the
// block's share of it (and the runner stops the block after that step).
struct WholeSetTotals {
    // Thrown, when `stopAtShare` is set, right after a block has handed out its share: the rest
    // of that step would run on the block's own partial result, for nothing, since the block
    // is dropped and the step runs again once the whole-set result is known. Not a
    // std::exception, so no command takes it for a failure of its own.
    struct ShareTaken {};
    bool stopAtShare = false;

    struct Result {
        bool tic = false;  // a TIC target, else a mean spectrum
        double ticTarget = 0.0;
        std::vector<double> mean;
        int meanCount = 0;
        // A gathered result (the cohort steps' peaks of every spectrum): the shares of every
        // block in spectrum order, as the steps wrote them; `memo` keeps what a step made of
        // them, so the blocks after the first do not make it again.
        bool gathered = false;
        std::vector<double> data;
        mutable std::shared_ptr<const void> memo;
    };
    std::vector<Result> known;
    // Per block: how many results it asked for, and whether it handed out a share.
    std::size_t asked = 0;
    bool collected = false;
    bool collectedTic = false;
    bool collectedGathered = false;
    bool diverged = false;  // a known result of the other kind was asked for
    // The index, among every spectrum of the run, of the block's first spectrum.
    std::size_t firstSpectrum = 0;
    std::size_t totalSpectra = 0;  // of the whole run
    // The share of a gathered result: what the block's steps appended, block after block.
    std::vector<double> gatheredShare;
    // The share of a TIC target: each spectrum's mean over the range in spectrum order (0 for
    // one without a usable factor).
    std::vector<double> ticMeans;
    // The share of a mean spectrum: the block's spectra, in order.
    std::function<void(const std::vector<Spectrum>&)> addToMean;

    // The known result for the next request, or null (after handing out the share when this
    // request is the first unknown one: `share` is called then).
    const Result* next(bool tic, const std::function<void()>& share);
    // The same for a gathered result: `share` appends the block's part to gatheredShare.
    const Result* nextGathered(const std::function<void()>& share);
};

// The mean spectrum is summed point by point in spectrum order; a run that sees the spectra in
// blocks (or on several processes) adds them in the same order with these two, so the sums
// associate exactly as in computeMeanSpectrum.
void addToSum(std::vector<double>& sum, const std::vector<double>& intensities);
void divideSum(std::vector<double>& sum, std::size_t count);

// The longest stretch the FFT work area holds without growing.
inline constexpr std::size_t kFftWorkLength = 131072;

// The dataset of one document: the spectra, their shared ascending x axis, the average
// spectrum, one level of undo and the state right after the last load.
//
// Invariant after every completed operation: each spectrum's intensities (and baseline, when
// not empty) are exactly as long as xAxis.
//
// The undo and loaded states own their values: nothing is shared with the current spectra, so
// any edit of the current data (with a snapshot or in place without one) leaves them intact.
//
// A large loaded state is kept in a temporary file rather than in memory: it is read back only by
// Undo all and loadedState(), and in memory it would be one more copy of the whole data set for
// the entire session. The undo state of a large set goes to a file of its own likewise (its
// intensities and baselines; the spectra's other fields stay in previousSpectra): read back
// only by Undo, it would otherwise hold a third copy of the data beside the current values and
// their baselines. The spectra's other fields stay in memory; only the per-point values
// (intensities, baseline and the two per-spectrum caches) go to the file. When the file cannot
// be made or written, the values are kept in memory as for a small set.
class SpectrumSet {
public:
    SpectrumSet();
    SpectrumSet(const SpectrumSet&) = delete;
    SpectrumSet& operator=(const SpectrumSet&) = delete;
    virtual ~SpectrumSet() = default;

    std::vector<Spectrum> spectra;
    std::vector<Spectrum> previousSpectra;
    Spectrum average;
    Spectrum previousAverage;
    Spectrum loadedAverage;
    std::vector<double> xAxis;
    std::vector<double> previousXAxis;
    std::vector<double> loadedXAxis;
    // Work area of the FFT cross-correlation: empty until the first alignment makes it
    // 4 x kFftWorkLength doubles; a longer stretch may grow it.
    std::vector<double> fftWork;
    int lastProcess = 0;
    // Set while the set holds one block of a streamed run; never owned.
    WholeSetTotals* wholeSet = nullptr;
    // The last automatic pick, kept while its inputs stay as they were.
    PickMemo pickMemo;

    void recordSnapshot(int kind);
    // The same for an operation that then drops every spectrum's baseline (subtracting it): the
    // snapshot takes the baselines over instead of copying them, so the operation holds them
    // once, and the current spectra are left without a baseline.
    void recordSnapshotTakingBaselines(int kind);
    // A front end that knows no Undo can follow (a command-line run without an undo step
    // ahead) turns this off: a snapshot then keeps the spectra's other fields but not their
    // per-point values, so an operation of the whole set writes no second copy of it (to a
    // temporary file for a large set). The snapshot still counts, and taken baselines are
    // still handed over, so everything but Undo itself behaves as with a full snapshot.
    bool keepUndoValues = true;
    // The last snapshot holds its values: Undo can bring them back.
    [[nodiscard]] bool undoValuesKept() const { return !previousValuesDropped_; }
    // The same for the state right after a load, which only Undo all reads back: off, a load
    // keeps the spectra's other fields (the count included) but writes no copy of the values.
    bool keepLoadedValues = true;
    // How many snapshots were recorded so far: tells whether an operation recorded one.
    [[nodiscard]] unsigned long snapshotCount() const { return snapshots_; }
    // Throws std::runtime_error, leaving the current data as they were, when an undo state kept
    // on disk cannot be read back or its values were not kept.
    int undoProcess();
    void commitLoaded();
    // Throws std::runtime_error, leaving the current data as they were, when a loaded state kept
    // on disk cannot be read back or its values were not kept.
    void undoAll();
    // Forgets the undo and loaded states (before a whole new data set is read in).
    void clearSavedStates();
    // The spectra as they were right after the last load, intensities included (throws as
    // undoAll does).
    [[nodiscard]] std::vector<Spectrum> loadedState() const;
    [[nodiscard]] std::size_t loadedCount() const { return loaded_.size(); }

    // Where the loaded state goes to disk: in `folder` (the system temp folder when empty), once
    // its values take at least `minimumBytes`. Below that, the copy in memory costs less than
    // the file and the memory hardly matters.
    struct LoadedSpill {
        std::string folder;
        std::size_t minimumBytes = std::size_t{64} << 20;
    };
    void setLoadedSpill(LoadedSpill spill) { spill_ = std::move(spill); }
    [[nodiscard]] bool loadedOnDisk() const { return loadedFile_.isOpen(); }
    // The undo state's values are in their file (the same folder and size rule as the loaded
    // state's).
    [[nodiscard]] bool previousOnDisk() const { return previousFile_.isOpen(); }

    // Point index for x: 0 below the axis, the last index above it, else the first index whose
    // x is >= the value. Requires a non-empty axis. O(log n).
    [[nodiscard]] int indexOfX(double x) const;

    bool removeSpectrum(int i);
    // Removes the spectra at `positions`, one after another as removeSpectrum would, as one
    // operation with one snapshot: Undo Process brings them all back together. False, with
    // nothing removed, when any position lies outside the set at its turn; an empty list
    // removes nothing and records no snapshot.
    bool removeSpectra(const std::vector<int>& positions);
    bool moveSpectrum(int from, int to);
    std::vector<double> computeMeanSpectrum();

    [[nodiscard]] bool empty() const { return spectra.empty(); }
    [[nodiscard]] bool hasAverage() const { return !average.intensities.empty(); }

    // Points every spectrum (current, previous, loaded and the averages) at this set's xAxis.
    void rebindAxes();

    // Where long operations report progress; silent unless a front end installs its own bar.
    [[nodiscard]] IProgressBar& progress() const { return *progress_; }
    void setProgressBar(IProgressBar* bar) { progress_ = bar ? bar : &silent_; }

private:
    // The loaded spectra: whole, or without their per-point values when those are in the file,
    // where spectrum k's lie at stored_[k].
    struct Stored {
        std::uint64_t at = 0;
        std::size_t sizes[4] = {};
    };
    bool spillLoaded();
    bool spillPrevious();
    std::vector<Spectrum> readPrevious() const;
    void dropLoaded();
    std::vector<Spectrum> readLoaded(bool withCaches) const;

    std::vector<Spectrum> loaded_;
    std::vector<Stored> stored_;
    SpillFile loadedFile_;
    // The undo state's intensities and baselines (stored_'s layout), when on disk.
    SpillFile previousFile_;
    std::vector<Stored> previousStored_;
    LoadedSpill spill_;
    unsigned long snapshots_ = 0;
    bool previousValuesDropped_ = false;
    bool loadedValuesDropped_ = false;
    mutable SilentProgressBar silent_;
    IProgressBar* progress_ = &silent_;
};

}  // namespace veltrane
