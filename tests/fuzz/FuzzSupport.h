#pragma once

// Shared by the fuzz targets: the input handed to a reader as a file without touching the disk,
// a scratch folder of the process's own, and a check that stops the run on a broken set.

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "data/Parallel.h"
#include "data/SpectrumSet.h"
#include "io/TextImport.h"
#include "io/formats/ByteStream.h"
#include "io/formats/SpectrumReaders.h"

namespace veltrane::fuzz {

// Results must not depend on the thread count, and one thread keeps a run reproducible.
inline void setUpOnce() {
    static const bool done = [] {
        setParallelThreads(1);
        return true;
    }();
    (void)done;
}

// Answers the reconciliation question of an import with the choice the input's first byte made.
class FixedChoice final : public IRescaleAsker {
public:
    explicit FixedChoice(int choice) : choice_(choice) {}
    bool ask(AxisReconcileChoice& dialog) override {
        dialog.choice = choice_;
        return true;
    }

private:
    int choice_;
};

// Gives back everything the run allocated in the set. libFuzzer takes a run that ends with more
// allocations than releases for a possible leak and repeats it under the leak checker, which
// costs more than the run itself.
inline void releaseSet(SpectrumSet& set) {
    set.clearSavedStates();
    std::vector<Spectrum>().swap(set.spectra);
    set.average = Spectrum();
    std::vector<double>().swap(set.xAxis);
    set.rebindAxes();
}

// An empty set for this run. One set serves every run: a new SpectrumSet zero-fills a work
// buffer of several megabytes, which would cost more than reading a small input.
inline SpectrumSet& emptySet() {
    static SpectrumSet set;
    releaseSet(set);
    set.lastProcess = 0;
    set.setProgressBar(nullptr);
    return set;
}

// Releases the set when the run ends, whichever way it returns.
struct ReleasedAtEnd {
    SpectrumSet& set;
    ~ReleasedAtEnd() { releaseSet(set); }
};

// An in-memory file holding the input, opened again through its /proc path by the readers.
class MemoryFile {
public:
    MemoryFile() : fd_(::memfd_create("fuzz-input", MFD_CLOEXEC)) {
        if (fd_ < 0) std::abort();
        path_ = "/proc/self/fd/" + std::to_string(fd_);
    }
    ~MemoryFile() { ::close(fd_); }
    MemoryFile(const MemoryFile&) = delete;
    MemoryFile& operator=(const MemoryFile&) = delete;

    const std::string& hold(const std::uint8_t* data, std::size_t size) {
        if (::ftruncate(fd_, 0) != 0) std::abort();
        std::size_t done = 0;
        while (done < size) {
            const ssize_t n = ::pwrite(fd_, data + done, size - done, static_cast<off_t>(done));
            if (n <= 0) std::abort();
            done += static_cast<std::size_t>(n);
        }
        return path_;
    }

private:
    int fd_;
    std::string path_;
};

// A folder of this process's own in the temporary folder, removed when the process ends.
inline const std::filesystem::path& scratchFolder() {
    static const std::filesystem::path folder = [] {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "veltrane-fuzz-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) std::abort();
        static const std::string removeAtExit = pattern;
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(removeAtExit, ec);
        });
        return std::filesystem::path(pattern);
    }();
    return folder;
}

// Every spectrum as long as the axis, every axis pointer on the set's axis: what every reader
// must leave, whatever it was given.
inline void requireConsistent(const SpectrumSet& set) {
    for (const Spectrum& s : set.spectra) {
        if (s.intensities.size() != set.xAxis.size() || s.axis != &set.xAxis) {
            std::fprintf(stderr, "inconsistent set: %zu values on an axis of %zu\n",
                         s.intensities.size(), set.xAxis.size());
            std::abort();
        }
    }
    if (!set.average.intensities.empty() && set.average.intensities.size() != set.xAxis.size()) {
        std::fprintf(stderr, "inconsistent average\n");
        std::abort();
    }
}

// The input as a stream, for the readers that take one.
class MemoryBytes final : public ByteStream {
public:
    MemoryBytes(const std::uint8_t* data, std::size_t size)
        : data_(reinterpret_cast<const char*>(data)), left_(size) {}
    std::size_t read(char* buffer, std::size_t n) override {
        const std::size_t got = n < left_ ? n : left_;
        std::copy_n(data_, got, buffer);
        data_ += got;
        left_ -= got;
        consumed_ += got;
        return got;
    }

private:
    const char* data_;
    std::size_t left_;
};

// What a reader hands on must hold together whatever it was given: as many m/z values as
// intensities (or the axis of the spectrum before), and no spectrum without an axis.
class CheckedSink {
public:
    void operator()(ReadSpectrum& s) {
        const std::size_t points = s.sameMzAsBefore ? last_ : s.mz.size();
        if (points != s.intensity.size() || (s.sameMzAsBefore && !any_)) {
            std::fprintf(stderr, "a spectrum of %zu m/z values and %zu intensities\n", points,
                         s.intensity.size());
            std::abort();
        }
        last_ = points;
        any_ = true;
    }

private:
    std::size_t last_ = 0;
    bool any_ = false;
};

// A reader given the input as one document (read(bytes, input, sink)): every spectrum it hands
// on is checked, and a refusal (FormatError) is a fine answer to any input.
template <class Read>
int readOneDocument(const std::uint8_t* data, std::size_t size, Read read) {
    setUpOnce();
    MemoryBytes bytes(data, size);
    CheckedSink check;
    try {
        read(bytes, ReadInput{.path = {}, .title = "f", .progress = {}},
             [&](ReadSpectrum& s) { check(s); });
    } catch (const FormatError&) {
    }
    return 0;
}

}  // namespace veltrane::fuzz
