#include "core/binary_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>

#include "core/failure.h"
#include "core/failure_places.h"
#include "core/file_names.h"
#include "core/test_seams.h"

namespace {

using namespace failure_places;

// The temporary output of this run, for the signal handler: an interrupted
// run (Ctrl-C, a kill) must not leave it behind either.
char pendingTemporary[4096];
volatile std::sig_atomic_t havePendingTemporary = 0;

extern "C" void RemoveTemporaryAndStop(int signalNumber) {
    if (havePendingTemporary != 0) unlink(pendingTemporary);
    std::signal(signalNumber, SIG_DFL);
    std::raise(signalNumber);
}

// Arms the handler for the signals that end a run; a signal the process
// was started ignoring (under nohup, or in a background job) stays ignored.
void RememberTemporary(const std::string& path) {
    if (path.size() >= sizeof pendingTemporary) return;
    std::memcpy(pendingTemporary, path.c_str(), path.size() + 1);
    std::atomic_signal_fence(std::memory_order_release);
    havePendingTemporary = 1;
    for (const int signalNumber : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction previous {};
        if (sigaction(signalNumber, nullptr, &previous) != 0 || previous.sa_handler == SIG_IGN)
            continue;
        struct sigaction removal {};
        removal.sa_handler = RemoveTemporaryAndStop;
        sigemptyset(&removal.sa_mask);
        sigaction(signalNumber, &removal, nullptr);
    }
}

void ForgetTemporary() { havePendingTemporary = 0; }

std::string DirectoryOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

// The bits a new file gets: what the process's umask allows of rw-rw-rw-.
unsigned DefaultPermissions() {
    const mode_t mask = umask(0);
    umask(mask);
    return 0666u & ~static_cast<unsigned>(mask);
}

std::string Writing(const OutputFile& file) { return "writing " + file.finalPath; }

std::string Reading(const InputFile& file) { return "reading " + file.path; }

// Writes `count` bytes at `offset` of the file, however many calls it takes;
// a write that puts nothing is an I/O error.
void WriteOut(const OutputFile& file, const std::uint8_t* bytes, std::size_t count,
              std::int64_t offset) {
    std::size_t done = 0;
    while (done < count) {
        const ssize_t put = pwrite(file.descriptor, bytes + done, count - done,
                                   static_cast<off_t>(offset) + static_cast<off_t>(done));
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) FailWithErrnoWhile(put < 0 ? errno : EIO, Writing(file), kWriting);
        done += static_cast<std::size_t>(put);
    }
}

}  // namespace

void FailToOpen(const std::string& path, int errorNumber, const std::string& doing,
                FailurePlace place) {
    if (errorNumber == ENOENT && !IsDirectory(DirectoryOf(path)))
        FailExplained("Path not found", doing, place);
    FailWithErrnoWhile(errorNumber, doing, place);
}

InputFile::~InputFile() {
    if (descriptor >= 0) close(descriptor);
}

void OpenInput(InputFile& file, const std::string& path) {
    file.path = path;
    file.descriptor = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (file.descriptor < 0) FailToOpen(path, errno, "opening " + path, kOpening);
    struct stat status {};
    if (fstat(file.descriptor, &status) != 0)
        FailWithErrnoWhile(errno, "opening " + path, kOpenedFileSize);
    file.size = status.st_size;
}

void ReadBytesInto(const InputFile& file, std::int64_t offset, std::int64_t count,
                   std::uint8_t* bytes) {
    const std::int64_t existing = std::clamp<std::int64_t>(file.size - offset, 0, count);
    if (existing < count)
        std::memset(bytes + existing, 0, static_cast<std::size_t>(count - existing));
    std::int64_t done = 0;
    while (done < existing) {
        if (Seams().beforeEachRead) Seams().beforeEachRead();
        const ssize_t got = pread(file.descriptor, bytes + done,
                                  static_cast<std::size_t>(existing - done), offset + done);
        if (got < 0) {
            if (errno == EINTR) continue;
            FailWithErrnoWhile(errno, Reading(file), kReading);
        }
        if (got == 0)
            FailExplained("Device I/O error",
                          Reading(file) + ", which became shorter while it was read",
                          kReadingShrunkFile);
        done += got;
    }
}

std::vector<std::uint8_t> ReadBytes(const InputFile& file, std::int64_t offset,
                                    std::int64_t count) {
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(count));
    ReadBytesInto(file, offset, count, bytes.data());
    return bytes;
}

OutputFile::~OutputFile() {
    if (descriptor >= 0) close(descriptor);
    if (!temporaryPath.empty()) unlink(temporaryPath.c_str());
    ForgetTemporary();
}

void CreateOutput(OutputFile& file, const std::string& path) {
    file.finalPath = path;
    struct stat existing {};
    file.replacesFile = stat(path.c_str(), &existing) == 0;
    file.permissions =
        file.replacesFile ? static_cast<unsigned>(existing.st_mode) & 07777u : DefaultPermissions();
    std::string pattern = DirectoryOf(path) + "/.korvane-XXXXXX";
    const int descriptor = mkstemp(pattern.data());
    if (descriptor < 0)
        FailToOpen(pattern, errno, "creating a temporary file in " + DirectoryOf(path),
                   kCreatingTemporary);
    file.descriptor = descriptor;
    file.temporaryPath = pattern;
    RememberTemporary(pattern);
    file.pending.reserve(kOutputBlock);
}

void WriteBytes(OutputFile& file, const void* data, std::size_t count) {
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    while (count > 0) {
        const std::size_t piece = std::min(count, RoomInBlock(file));
        file.pending.insert(file.pending.end(), bytes, bytes + piece);
        WriteWholeBlocks(file);
        bytes += piece;
        count -= piece;
    }
}

void WriteWholeBlocks(OutputFile& file) {
    const std::size_t whole = file.pending.size() - file.pending.size() % kOutputBlock;
    if (whole == 0) return;
    WriteOut(file, file.pending.data(), whole, file.written);
    file.written += static_cast<std::int64_t>(whole);
    file.pending.erase(file.pending.begin(),
                       file.pending.begin() + static_cast<std::ptrdiff_t>(whole));
}

std::int32_t OutputLength(OutputFile& file) {
    return static_cast<std::int32_t>(file.written + static_cast<std::int64_t>(file.pending.size()));
}

void WriteBytesAt(OutputFile& file, std::int32_t offset, const void* data, std::size_t count) {
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    const std::int64_t end = offset + static_cast<std::int64_t>(count);
    if (end > OutputLength(file)) file.pending.resize(static_cast<std::size_t>(end - file.written));
    // The part in the file already, then the part still pending.
    const std::int64_t inFile =
        std::clamp<std::int64_t>(file.written - offset, 0, static_cast<std::int64_t>(count));
    if (inFile > 0) WriteOut(file, bytes, static_cast<std::size_t>(inFile), offset);
    if (end > file.written) {
        std::memcpy(file.pending.data() + (offset + inFile - file.written), bytes + inFile,
                    static_cast<std::size_t>(end - offset - inFile));
    }
}

void CutOutput(OutputFile& file, std::int32_t length) {
    if (length >= file.written) {
        file.pending.resize(static_cast<std::size_t>(length - file.written));
        return;
    }
    file.pending.clear();
    if (ftruncate(file.descriptor, length) != 0)
        FailWithErrnoWhile(errno, Writing(file), kCuttingOutput);
    file.written = length;
}

void CommitOutput(OutputFile& file) {
    WriteOut(file, file.pending.data(), file.pending.size(), file.written);
    file.written += static_cast<std::int64_t>(file.pending.size());
    file.pending.clear();
    const int descriptor = file.descriptor;
    if (file.replacesFile && fsync(descriptor) != 0 && errno != EINVAL)
        FailWithErrnoWhile(errno, Writing(file), kFlushingReplacement);
    if (fchmod(descriptor, static_cast<mode_t>(file.permissions)) != 0)
        FailWithErrnoWhile(errno, "setting the permissions of " + file.finalPath,
                           kSettingPermissions);
    file.descriptor = -1;
    if (close(descriptor) != 0) FailWithErrnoWhile(errno, Writing(file), kClosingOutput);
    if (std::rename(file.temporaryPath.c_str(), file.finalPath.c_str()) != 0)
        FailWithErrnoWhile(errno, (file.replacesFile ? "replacing " : "creating ") + file.finalPath,
                           kReplacing);
    file.temporaryPath.clear();
    ForgetTemporary();
}
