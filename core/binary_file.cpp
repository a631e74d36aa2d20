#include "core/binary_file.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>

#include "core/failure.h"
#include "core/failure_places.h"
#include "core/file_names.h"
#include "core/test_seams.h"

namespace {

using namespace failure_places;

// The temporary output of this run, for the signal handler: the
// descriptor of the folder it was made in and its name there, so that it
// is removed from that folder even after the folder was moved.
char pendingName[256];
volatile std::sig_atomic_t pendingFolder = -1;

// The signals whose default action ends the process (SIGPIPE and SIGXFSZ
// are ignored from the start, see PrepareStandardStreams).
constexpr int kEndingSignals[] = {SIGHUP,    SIGINT,  SIGQUIT, SIGTERM, SIGUSR1, SIGUSR2, SIGALRM,
                                  SIGVTALRM, SIGPROF, SIGXCPU, SIGSEGV, SIGBUS,  SIGFPE,  SIGABRT};

extern "C" void RemoveTemporaryAndEnd(int signalNumber) {
    const int savedErrno = errno;
    const int folder = pendingFolder;
    if (folder >= 0) unlinkat(folder, pendingName, 0);
    struct sigaction byDefault {};
    byDefault.sa_handler = SIG_DFL;
    sigemptyset(&byDefault.sa_mask);
    sigaction(signalNumber, &byDefault, nullptr);
    // The signal is blocked while its handler runs: raised again and let
    // through, it takes its default action at once and ends the process as
    // it would have.
    raise(signalNumber);
    sigset_t signalAlone;
    sigemptyset(&signalAlone);
    sigaddset(&signalAlone, signalNumber);
    pthread_sigmask(SIG_UNBLOCK, &signalAlone, nullptr);
    errno = savedErrno;
}

// A stack of its own for the handler, so that it runs after a stack
// overflow too; kept when the thread has one already (a sanitizer's).
void GiveTheHandlerAStack() {
    static std::vector<char> stack(1 << 16);
    stack_t current{};
    if (sigaltstack(nullptr, &current) != 0 || (current.ss_flags & SS_DISABLE) == 0) return;
    stack_t own{};
    own.ss_sp = stack.data();
    own.ss_size = stack.size();
    sigaltstack(&own, nullptr);
}

// Arms the handler for the signals that end a run by default. A signal the
// process was started ignoring (under nohup, or in a background job) stays
// ignored, and one that another handler owns (a sanitizer's, a fuzzer's,
// which may not end the process) stays its.
void ArmHandlers() {
    GiveTheHandlerAStack();
    for (const int signalNumber : kEndingSignals) {
        struct sigaction current {};
        if (sigaction(signalNumber, nullptr, &current) != 0 || current.sa_handler != SIG_DFL)
            continue;
        struct sigaction removal {};
        removal.sa_handler = RemoveTemporaryAndEnd;
        removal.sa_flags = SA_ONSTACK;
        sigemptyset(&removal.sa_mask);
        for (const int other : kEndingSignals) sigaddset(&removal.sa_mask, other);
        sigaction(signalNumber, &removal, nullptr);
    }
}

void RememberTemporary(int folder, const std::string& name) {
    std::memcpy(pendingName, name.c_str(), name.size() + 1);
    std::atomic_signal_fence(std::memory_order_release);
    pendingFolder = folder;
    ArmHandlers();
}

void ForgetTemporary() {
    pendingFolder = -1;
    std::atomic_signal_fence(std::memory_order_release);
}

// "a.wad" gives ".", "/a.wad" gives "/" and "maps/a.wad" gives "maps".
std::string DirectoryOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

// The bits a new file gets: what the process's umask allows of rw-rw-rw-.
unsigned DefaultPermissions() {
    // The mask can be read only by setting it, so the second call puts it back. A mask of 022
    // gives 0644.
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
    if (!temporaryName.empty()) {
        ForgetTemporary();
        unlinkat(folder, temporaryName.c_str(), 0);
    }
    if (folder >= 0) close(folder);
}

namespace {

std::string BaseNameOf(const std::string& path) { return path.substr(path.rfind('/') + 1); }

// A name for a temporary file that no file in the folder has yet: the
// stem and six characters, as mkstemp makes them.
std::string TemporaryName(unsigned attempt) {
    static constexpr char kCharacters[] =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::uint64_t mixed =
        static_cast<std::uint64_t>(getpid()) << 32 ^
        static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
        attempt * 0x9E3779B97F4A7C15ull;
    std::string name = ".korvane-";
    for (int i = 0; i < 6; ++i) {
        mixed = (mixed ^ (mixed >> 31)) * 0xBF58476D1CE4E5B9ull;
        name += kCharacters[(mixed >> 33) % (sizeof kCharacters - 1)];
    }
    return name;
}

// Creates a new temporary file in the folder `folder` opens; its name goes
// to `name`. -1, with errno, when it cannot.
int CreateTemporaryIn(int folder, std::string& name) {
    for (unsigned attempt = 0; attempt < 100; ++attempt) {
        name = TemporaryName(attempt);
        const int descriptor =
            openat(folder, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (descriptor >= 0 || errno != EEXIST) return descriptor;
    }
    return -1;
}

}  // namespace

void CreateOutput(OutputFile& file, const std::string& path) {
    file.finalPath = path;
    struct stat existing {};
    file.replacesFile = stat(path.c_str(), &existing) == 0;
    file.permissions =
        file.replacesFile ? static_cast<unsigned>(existing.st_mode) & 07777u : DefaultPermissions();
    const std::string folder = DirectoryOf(path);
    const std::string creating = "creating a temporary file in " + folder;
    const std::string pattern = folder + "/.korvane-XXXXXX";
    file.folder = open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (file.folder < 0) FailToOpen(pattern, errno, creating, kCreatingTemporary);
    std::string name;
    const int descriptor = CreateTemporaryIn(file.folder, name);
    if (descriptor < 0) FailToOpen(pattern, errno, creating, kCreatingTemporary);
    file.descriptor = descriptor;
    file.temporaryName = name;
    RememberTemporary(file.folder, name);
    file.pending.reserve(kOutputBlock);
}

void WriteBytes(OutputFile& file, const void* data, std::size_t count) {
    CheckRoomInWad(file, count);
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
    // Both updates follow a successful write and belong together: the bytes leave `pending` as
    // `written` grows, so the output's length does not change.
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
    if (end > OutputLength(file)) {
        CheckRoomInWad(file, static_cast<std::size_t>(end - OutputLength(file)));
        file.pending.resize(static_cast<std::size_t>(end - file.written));
    }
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
    if (renameat(file.folder, file.temporaryName.c_str(), file.folder,
                 BaseNameOf(file.finalPath).c_str()) != 0)
        FailWithErrnoWhile(errno, (file.replacesFile ? "replacing " : "creating ") + file.finalPath,
                           kReplacing);
    ForgetTemporary();
    file.temporaryName.clear();
}
