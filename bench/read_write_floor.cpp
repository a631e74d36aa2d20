// The floor under any node builder's run: start, read the input file, and
// write 128 KB (about a built level of freedoom2's size) through a
// temporary file renamed over the output, then exit. A builder can take no
// less than this program on the same machine; bench/compare_peers.py times
// it beside the builders, linked statically as Korvane is.
//
//     read_write_floor INPUT OUTPUT
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <vector>

namespace {

constexpr std::size_t kOutputBytes = 128 * 1024;

bool ReadWhole(const char* path, std::vector<unsigned char>& bytes) {
    const int file = open(path, O_RDONLY);
    if (file < 0) return false;
    struct stat status {};
    bool readAll = fstat(file, &status) == 0;
    if (readAll) {
        bytes.resize(static_cast<std::size_t>(status.st_size));
        std::size_t done = 0;
        while (readAll && done < bytes.size()) {
            const ssize_t got = read(file, bytes.data() + done, bytes.size() - done);
            readAll = got > 0;
            if (readAll) done += static_cast<std::size_t>(got);
        }
    }
    return close(file) == 0 && readAll;
}

bool WriteWhole(const char* path, const std::vector<unsigned char>& bytes) {
    const int file = open(path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (file < 0) return false;
    std::size_t done = 0;
    bool written = true;
    while (written && done < bytes.size()) {
        const ssize_t put = write(file, bytes.data() + done, bytes.size() - done);
        written = put > 0;
        if (written) done += static_cast<std::size_t>(put);
    }
    return close(file) == 0 && written;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fputs("usage: read_write_floor INPUT OUTPUT\n", stderr);
        return 2;
    }
    std::vector<unsigned char> input;
    if (!ReadWhole(argv[1], input)) {
        std::perror(argv[1]);
        return 1;
    }
    // The output's bytes come from the input, as a builder's do.
    std::vector<unsigned char> output(kOutputBytes);
    for (std::size_t i = 0; i < output.size() && !input.empty(); ++i) {
        output[i] = input[i % input.size()];
    }
    std::vector<char> temporary(std::strlen(argv[2]) + 5);
    std::snprintf(temporary.data(), temporary.size(), "%s.tmp", argv[2]);
    if (!WriteWhole(temporary.data(), output) || rename(temporary.data(), argv[2]) != 0) {
        std::perror(argv[2]);
        unlink(temporary.data());
        return 1;
    }
    return 0;
}
