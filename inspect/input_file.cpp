/*
 * Reads a whole input into memory with POSIX calls and replaces an output file through the core
 * output functions. Reading remembers the device and inode of the open descriptor, so a later path
 * can be compared with the input itself rather than with its name. Failed reads leave as
 * InspectError, while failed writes come back as text.
 */
#include "inspect/input_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "core/binary_file.h"
#include "core/failure.h"
#include "inspect/wad_file.h"

namespace {

// Closes the descriptor on every way out.
struct Descriptor {
    int value;
    ~Descriptor() {
        if (value >= 0) close(value);
    }
};

void ReadAll(int descriptor, std::vector<std::uint8_t>& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t got = read(descriptor, bytes.data() + done, bytes.size() - done);
        // A signal can interrupt the call before any byte arrives; `done` is unchanged, so the
        // same range is asked for again.
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) throw InspectError{std::strerror(errno)};
        if (got == 0) throw InspectError{"the file became shorter while it was read"};
        done += static_cast<std::size_t>(got);
    }
}

}  // namespace

InputBytes ReadInputFile(const std::string& path) {
    // Without O_NONBLOCK, opening a FIFO would wait for a writer.
    const Descriptor file{open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)};
    if (file.value < 0) throw InspectError{std::strerror(errno)};
    struct stat status {};
    if (fstat(file.value, &status) != 0) throw InspectError{std::strerror(errno)};
    if (!S_ISREG(status.st_mode)) throw InspectError{"not an ordinary file"};
    InputBytes input;
    input.device = status.st_dev;
    input.inode = status.st_ino;
    // The size is fixed here: bytes appended later are not read, and an empty file gives an empty
    // vector without a read.
    input.bytes.resize(static_cast<std::size_t>(status.st_size));
    ReadAll(file.value, input.bytes);
    return input;
}

bool IsInputFile(const std::string& path, const InputBytes& input) {
    struct stat status {};
    // A path that cannot be examined, such as one that does not exist yet, counts as not the
    // input.
    return stat(path.c_str(), &status) == 0 && status.st_dev == input.device &&
           status.st_ino == input.inode;
}

std::string WriteFileInPlaceOf(const std::string& path, const std::string& text) {
    try {
        OutputFile file;
        CreateOutput(file, path);
        WriteBytes(file, text.data(), text.size());
        CommitOutput(file);
    } catch (const UnhandledFailure& failure) {
        return failure.what();
    }
    return "";
}
