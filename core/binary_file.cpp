#include "core/binary_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <memory>

#include "core/failure.h"
#include "core/file_names.h"

namespace {

constexpr std::size_t kOutputBufferSize = 1 << 16;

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

void SeekOutput(OutputFile& file, long offset, int origin) {
    if (std::fseek(file.stream, offset, origin) != 0) FailWithErrnoWhile(errno, Writing(file));
}

std::function<void()>& BeforeEachRead() {
    static std::function<void()> hook;
    return hook;
}

}  // namespace

void FailToOpen(const std::string& path, int errorNumber, const std::string& doing,
                const char* file, int line) {
    if (errorNumber == ENOENT && !IsDirectory(DirectoryOf(path)))
        FailExplained("Path not found", doing, file, line);
    FailWithErrnoWhile(errorNumber, doing, file, line);
}

void RunBeforeEachReadForTests(std::function<void()> hook) { BeforeEachRead() = std::move(hook); }

InputFile::~InputFile() {
    if (descriptor >= 0) close(descriptor);
}

void OpenInput(InputFile& file, const std::string& path) {
    file.path = path;
    file.descriptor = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (file.descriptor < 0) FailToOpen(path, errno, "opening " + path);
    struct stat status {};
    if (fstat(file.descriptor, &status) != 0) FailWithErrnoWhile(errno, "opening " + path);
    file.size = status.st_size;
}

std::vector<std::uint8_t> ReadBytes(const InputFile& file, std::int64_t offset,
                                    std::int64_t count) {
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(count), 0);
    const std::int64_t existing = std::clamp<std::int64_t>(file.size - offset, 0, count);
    std::int64_t done = 0;
    while (done < existing) {
        if (BeforeEachRead()) BeforeEachRead()();
        const ssize_t got = pread(file.descriptor, bytes.data() + done,
                                  static_cast<std::size_t>(existing - done), offset + done);
        if (got < 0) {
            if (errno == EINTR) continue;
            FailWithErrnoWhile(errno, Reading(file));
        }
        if (got == 0)
            FailExplained("Device I/O error",
                          Reading(file) + ", which became shorter while it was read");
        done += got;
    }
    return bytes;
}

OutputFile::~OutputFile() {
    if (stream != nullptr) std::fclose(stream);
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
        FailToOpen(pattern, errno, "creating a temporary file in " + DirectoryOf(path));
    file.temporaryPath = pattern;
    RememberTemporary(pattern);
    file.stream = fdopen(descriptor, "w+b");
    if (file.stream == nullptr) {
        const int error = errno;
        close(descriptor);
        FailWithErrnoWhile(error, "creating a temporary file in " + DirectoryOf(path));
    }
    // The C library ignores the size unless it is given the buffer too.
    file.buffer = std::make_unique<char[]>(kOutputBufferSize);
    std::setvbuf(file.stream, file.buffer.get(), _IOFBF, kOutputBufferSize);
}

void WriteBytes(OutputFile& file, const void* data, std::size_t count) {
    if (count == 0) return;
    if (std::fwrite(data, 1, count, file.stream) != count)
        FailWithErrnoWhile(errno != 0 ? errno : EIO, Writing(file));
}

std::int32_t OutputLength(OutputFile& file) {
    const long position = std::ftell(file.stream);
    if (position < 0) FailWithErrnoWhile(errno, Writing(file));
    return static_cast<std::int32_t>(position);
}

void WriteBytesAt(OutputFile& file, std::int32_t offset, const void* data, std::size_t count) {
    SeekOutput(file, offset, SEEK_SET);
    WriteBytes(file, data, count);
    SeekOutput(file, 0, SEEK_END);
}

void CutOutput(OutputFile& file, std::int32_t length) {
    if (std::fflush(file.stream) != 0) FailWithErrnoWhile(errno, Writing(file));
    if (ftruncate(fileno(file.stream), length) != 0) FailWithErrnoWhile(errno, Writing(file));
    SeekOutput(file, 0, SEEK_END);
}

void CommitOutput(OutputFile& file) {
    if (std::fflush(file.stream) != 0) FailWithErrnoWhile(errno, Writing(file));
    const int descriptor = fileno(file.stream);
    if (file.replacesFile && fsync(descriptor) != 0 && errno != EINVAL)
        FailWithErrnoWhile(errno, Writing(file));
    if (fchmod(descriptor, static_cast<mode_t>(file.permissions)) != 0)
        FailWithErrnoWhile(errno, "setting the permissions of " + file.finalPath);
    std::FILE* stream = file.stream;
    file.stream = nullptr;
    if (std::fclose(stream) != 0) FailWithErrnoWhile(errno, Writing(file));
    if (std::rename(file.temporaryPath.c_str(), file.finalPath.c_str()) != 0)
        FailWithErrnoWhile(errno,
                           (file.replacesFile ? "replacing " : "creating ") + file.finalPath);
    file.temporaryPath.clear();
    ForgetTemporary();
}
