/*
 * Writes deflated zip archives from text handed over chunk by chunk, and reads the first entry of
 * an archive back as a LineSource. Both streaming writers end in fillAndClose, where nothing is
 * produced until zip_close pulls the text through ProducedSource, so the producer and any extra
 * member must live until then. Reading goes through openFirstZipEntry, whose ZipEntrySource owns
 * the archive and closes it when destroyed. Where a caller passes osError, it receives the
 * system's errno, or 0 when the failure came from elsewhere, such as a file that is no zip.
 */
#include "io/ZipArchive.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <exception>
#include <stdexcept>
#include <vector>

namespace veltrane {

namespace {

// The errno libzip kept for an error, or 0 when the error is none of the system's.
int systemReason(zip_error_t* error) {
    return zip_error_system_type(error) == ZIP_ET_SYS ? zip_error_code_system(error) : 0;
}

// Feeds libzip the entry's text chunk by chunk as it deflates.
class ProducedSource {
public:
    explicit ProducedSource(const ChunkProducer& produce) : produce_(produce) {
        zip_error_init(&error_);
    }
    ~ProducedSource() { zip_error_fini(&error_); }
    ProducedSource(const ProducedSource&) = delete;
    ProducedSource& operator=(const ProducedSource&) = delete;

    // libzip takes a plain C function, so this static member gets the object back from the state
    // pointer that fillAndClose registered.
    static zip_int64_t callback(void* state, void* data, zip_uint64_t length,
                                zip_source_cmd_t command) {
        return static_cast<ProducedSource*>(state)->handle(data, length, command);
    }

private:
    // Answers libzip's requests. Seeking is not among the supported commands and opening does not
    // reset the position, so the text can be pulled through just once.
    zip_int64_t handle(void* data, zip_uint64_t length, zip_source_cmd_t command) {
        switch (command) {
            // Nothing to release on FREE: the object sits on the stack of fillAndClose, not on the
            // heap.
            case ZIP_SOURCE_OPEN:
            case ZIP_SOURCE_CLOSE:
            case ZIP_SOURCE_FREE:
                return 0;
            case ZIP_SOURCE_READ:
                return read(static_cast<char*>(data), length);
            case ZIP_SOURCE_STAT: {
                auto* st = static_cast<zip_stat_t*>(data);
                zip_stat_init(st);
                st->mtime = std::time(nullptr);
                // Only the time is marked valid; the size stays unknown, because the producer has
                // not run yet.
                st->valid |= ZIP_STAT_MTIME;
                return sizeof(zip_stat_t);
            }
            case ZIP_SOURCE_ERROR:
                return zip_error_to_data(&error_, data, length);
            case ZIP_SOURCE_SUPPORTS:
                return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ,
                                                      ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                                      ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
            default:
                zip_error_set(&error_, ZIP_ER_OPNOTSUPP, 0);
                return -1;
        }
    }

    // Copies out at most `length` bytes and asks the producer for more only when the chunk is used
    // up. With a chunk of 100000 bytes and a length of 8192, twelve calls return 8192 and the
    // thirteenth 1696.
    zip_int64_t read(char* into, zip_uint64_t length) {
        // A loop, since the producer may return true with an empty chunk: returning 0 then would
        // tell libzip that the text has ended. Text added in the call that returns false is still
        // delivered, as done_ is looked at only once the chunk is empty.
        while (at_ == chunk_.size() && !done_) {
            chunk_.clear();
            at_ = 0;
            // No exception may pass through libzip's C frames, so each one becomes an error return
            // here.
            try {
                done_ = !produce_(chunk_);
            } catch (...) {
                // Out of memory, say: libzip abandons the archive.
                zip_error_set(&error_, ZIP_ER_MEMORY, 0);
                return -1;
            }
        }
        const std::size_t n = std::min<std::size_t>(length, chunk_.size() - at_);
        std::memcpy(into, chunk_.data() + at_, n);
        at_ += n;
        return static_cast<zip_int64_t>(n);
    }

    // A reference, not a copy: the producer must outlive this object.
    const ChunkProducer& produce_;
    std::string chunk_;
    std::size_t at_ = 0;
    bool done_ = false;
    zip_error_t error_{};
};

// The first entry of an open archive; rewinding opens the entry again.
class ZipEntrySource final : public LineSource {
public:
    // Takes ownership of the archive, even when the entry cannot be opened; the caller must check
    // opened().
    explicit ZipEntrySource(zip_t* archive) : archive_(archive) {
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat_index(archive_, 0, 0, &st) == 0 && (st.valid & ZIP_STAT_SIZE))
            size_ = static_cast<std::int64_t>(std::min<zip_uint64_t>(st.size, INT64_MAX));
        entry_ = zip_fopen_index(archive_, 0, 0);
        if (!entry_) error_ = systemReason(zip_get_error(archive_));
    }
    // The entry is closed before the archive it reads from. zip_discard frees the archive without
    // writing anything.
    ~ZipEntrySource() override {
        if (entry_) zip_fclose(entry_);
        zip_discard(archive_);
    }
    ZipEntrySource(const ZipEntrySource&) = delete;
    ZipEntrySource& operator=(const ZipEntrySource&) = delete;

    [[nodiscard]] bool opened() const { return entry_ != nullptr; }
    // Returns the bytes read, 0 at the end of the entry, or -1 on failure. After a failure
    // osError() may still be 0, for damaged data for instance.
    std::ptrdiff_t read(char* into, std::size_t bytes) override {
        if (!entry_) return -1;
        const zip_int64_t got = zip_fread(entry_, into, bytes);
        if (got >= 0) return static_cast<std::ptrdiff_t>(got);
        error_ = systemReason(zip_file_get_error(entry_));
        return -1;
    }
    // If reopening fails, entry_ is null, so later reads return -1 and the destructor has no entry
    // to close.
    bool rewind() override {
        if (entry_) zip_fclose(entry_);
        entry_ = zip_fopen_index(archive_, 0, 0);
        if (!entry_) error_ = systemReason(zip_get_error(archive_));
        return entry_ != nullptr;
    }
    [[nodiscard]] std::int64_t size() const override { return size_; }
    [[nodiscard]] int osError() const override { return error_; }

private:
    zip_t* archive_;
    zip_file_t* entry_ = nullptr;
    // Uncompressed size of the entry, or -1 when the archive does not tell it.
    std::int64_t size_ = -1;
    int error_ = 0;
};

}  // namespace

namespace {

// Adds the members to the open `archive` and closes it, which pulls the text through the source
// and deflates it; the archive is freed either way.
bool fillAndClose(zip_t* archive, const std::string& entryName, int level,
                  const ChunkProducer& produce, int& reason, const ZipTextMember* extra) {
    // Declared before anything that may call back into it, so that it is still alive when libzip
    // frees the source, on the error paths too.
    ProducedSource state(produce);
    zip_source_t* source = zip_source_function(archive, &ProducedSource::callback, &state);
    if (!source) {
        zip_discard(archive);
        return false;
    }
    const zip_int64_t index = zip_file_add(archive, entryName.c_str(), source, ZIP_FL_ENC_UTF_8);
    // A source belongs to the caller until zip_file_add succeeds, so it is freed by hand here.
    // From then on the archive owns it and zip_discard alone releases it; freeing it again would
    // be a double free.
    if (index < 0) {
        zip_source_free(source);
        zip_discard(archive);
        return false;
    }
    if (zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE,
                                 static_cast<zip_uint32_t>(level)) != 0) {
        zip_discard(archive);
        return false;
    }
    if (extra) {
        // libzip reads the text only in zip_close, which `extra` outlives.
        zip_source_t* text = zip_source_buffer(archive, extra->text.data(), extra->text.size(), 0);
        if (!text) {
            zip_discard(archive);
            return false;
        }
        // Added second, so the streamed text stays entry 0, the one openFirstZipEntry reads.
        // `level` is not applied to this member.
        if (zip_file_add(archive, extra->name.c_str(), text, ZIP_FL_ENC_UTF_8) < 0) {
            zip_source_free(text);
            zip_discard(archive);
            return false;
        }
    }
    // zip_close frees the archive only on success.
    if (zip_close(archive) != 0) {
        // Fetched before zip_discard, which frees the error along with the archive.
        reason = systemReason(zip_get_error(archive));
        zip_discard(archive);
        return false;
    }
    return true;
}

}  // namespace

bool writeStreamedZip(const std::string& archivePath, const std::string& entryName, int level,
                      const ChunkProducer& produce, int* osError, const ZipTextMember* extra) {
    int ignored = 0;
    // Bound to a local when the caller wants no reason, so the code below can assign it without
    // null checks.
    int& reason = osError ? *osError : ignored;
    reason = 0;
    int error = 0;
    // libzip builds the archive in its own temporary file, renamed into place at the end.
    zip_t* archive = zip_open(archivePath.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!archive) {
        // libzip takes errno for the system's part of the error as it is made.
        zip_error_t opened;
        zip_error_init_with_code(&opened, error);
        if (zip_error_system_type(&opened) == ZIP_ET_SYS) reason = zip_error_code_system(&opened);
        zip_error_fini(&opened);
        return false;
    }
    return fillAndClose(archive, entryName, level, produce, reason, extra);
}

// Builds the whole compressed archive in memory, then copies it to `fd` from its current position.
// The descriptor stays open and remains the caller's; after a failed write it may hold part of the
// archive.
bool writeStreamedZipTo(int fd, const std::string& entryName, int level,
                        const ChunkProducer& produce, int* osError, const ZipTextMember* extra) {
    int ignored = 0;
    int& reason = osError ? *osError : ignored;
    reason = 0;
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* memory = zip_source_buffer_create(nullptr, 0, 0, &error);
    zip_t* archive = memory ? zip_open_from_source(memory, ZIP_CREATE | ZIP_TRUNCATE, &error)
                            : nullptr;
    zip_error_fini(&error);
    if (!archive) {
        if (memory) zip_source_free(memory);
        return false;
    }
    // The archive's bytes stay in the buffer after zip_close.
    zip_source_keep(memory);
    // The extra reference taken by zip_source_keep is released by this function on both paths,
    // whatever fillAndClose did with the archive.
    if (!fillAndClose(archive, entryName, level, produce, reason, extra)) {
        zip_source_free(memory);
        return false;
    }
    const bool opened = zip_source_open(memory) == 0;
    bool ok = opened;
    std::vector<char> chunk(std::size_t{1} << 16);
    while (ok) {
        const zip_int64_t got = zip_source_read(memory, chunk.data(), chunk.size());
        if (got <= 0) {
            // 0 is the end of the archive, a negative value a read error.
            ok = got == 0;
            break;
        }
        // write may accept less than asked: if 40000 of 65536 bytes go out, the next round sends
        // the remaining 25536 from offset 40000.
        for (zip_int64_t done = 0; ok && done < got;) {
            const ssize_t written =
                ::write(fd, chunk.data() + done, static_cast<std::size_t>(got - done));
            if (written < 0 && errno == EINTR) continue;
            if (written <= 0) {
                reason = errno;
                ok = false;
            } else {
                done += written;
            }
        }
    }
    if (opened) zip_source_close(memory);
    zip_source_free(memory);
    return ok;
}

bool writeSingleEntryZip(const std::string& archivePath, const std::string& sourcePath,
                         const std::string& entryName, int level) {
    const int fd = ::open(sourcePath.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    bool failed = false;
    const bool written = writeStreamedZip(archivePath, entryName, level, [&](std::string& chunk) {
        chunk.resize(1 << 16);
        const ssize_t got = ::read(fd, chunk.data(), chunk.size());
        if (got < 0) failed = true;
        chunk.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
        // Throwing makes ProducedSource::read return -1, so the archive is abandoned. Returning
        // false instead would end the entry normally and leave a valid archive with truncated
        // text.
        if (failed) throw std::runtime_error("read");
        return got > 0;
    });
    ::close(fd);
    return written && !failed;
}

std::unique_ptr<LineSource> openFirstZipEntry(const std::string& archivePath, int* osError,
                                              std::string* entryName) {
    int ignored = 0;
    int& reason = osError ? *osError : ignored;
    reason = 0;
    // The file is opened here rather than by libzip, whose open errors keep no errno (a missing
    // file, a folder) and whose read errors during zip_open keep it only in a zip_error_t.
    const int fd = ::open(archivePath.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        reason = errno;
        return nullptr;
    }
    // Zeroed so that S_ISDIR is false when fstat fails, and errno is reported rather than EISDIR.
    struct stat info {};
    // Opening a folder read-only succeeds, so it has to be caught here.
    if (::fstat(fd, &info) != 0 || S_ISDIR(info.st_mode)) {
        reason = S_ISDIR(info.st_mode) ? EISDIR : errno;
        ::close(fd);
        return nullptr;
    }
    // From here the stream owns the descriptor, and fclose closes both.
    std::FILE* file = ::fdopen(fd, "rb");
    if (!file) {
        reason = errno;
        ::close(fd);
        return nullptr;
    }
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* data = zip_source_filep_create(file, 0, -1, &error);
    // The stream passes to libzip only when the source is created; until then it is closed here.
    if (!data) {
        std::fclose(file);
        zip_error_fini(&error);
        return nullptr;
    }
    zip_t* archive = zip_open_from_source(data, ZIP_RDONLY, &error);
    if (!archive) {
        reason = systemReason(&error);
        zip_source_free(data);  // closes the file
        zip_error_fini(&error);
        return nullptr;
    }
    zip_error_fini(&error);
    if (zip_get_num_entries(archive, 0) < 1) {
        zip_discard(archive);
        return nullptr;
    }
    if (entryName) {
        const char* name = zip_get_name(archive, 0, 0);
        *entryName = name ? name : "";
    }
    // The source now owns the archive, so returning null below also discards it.
    auto source = std::make_unique<ZipEntrySource>(archive);
    if (!source->opened()) {
        reason = source->osError();
        return nullptr;
    }
    return source;
}

// Writes the uncompressed bytes of the first entry to `fd`, which stays open. On false, part of
// the entry may already have been written.
bool extractFirstZipEntry(const std::string& archivePath, int fd) {
    const std::unique_ptr<LineSource> entry = openFirstZipEntry(archivePath);
    if (!entry) return false;
    std::vector<char> chunk(std::size_t{1} << 16);
    for (;;) {
        const std::ptrdiff_t got = entry->read(chunk.data(), chunk.size());
        if (got < 0) return false;
        if (got == 0) return true;
        for (std::ptrdiff_t done = 0; done < got;) {
            const ssize_t written =
                ::write(fd, chunk.data() + done, static_cast<std::size_t>(got - done));
            if (written <= 0) return false;
            done += written;
        }
    }
}

}  // namespace veltrane
