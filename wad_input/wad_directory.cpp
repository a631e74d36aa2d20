/*
 * Turns the bytes of a WAD into its header and a list of directory entries, with the same code for
 * a file and for a block of memory. Every read ends in ReadInto, which hides where the bytes come
 * from. The header has to be read first, since it gives the directory's offset and length. From
 * there the two extents differ in when they check: the whole directory is measured against the
 * file before it is read, the shorter one entry by entry, so that damage after TEXTURE1 does not
 * stop the run.
 */
#include "wad_input/wad_directory.h"

#include <algorithm>

#include "core/failure_places.h"
#include "core/record_codec.h"

namespace {

// Binds only the reading up to TEXTURE1; a whole directory may announce more.
constexpr std::int32_t kMostLumps = 32767;

// The fields are taken in the order they are stored, so these calls cannot be swapped. The name
// goes through CleanName here, while ReadNameFields leaves it raw.
DirEntry DecodeEntry(const std::uint8_t* bytes) {
    FieldReader fields{bytes};
    DirEntry entry;
    entry.filePos = fields.Int32();
    entry.size = fields.Int32();
    entry.name = CleanName(fields.Name());
    return entry;
}

// The bytes of every entry the header announces; a directory that does not
// lie wholly within the file is an input error.
std::vector<std::uint8_t> WholeDirectoryBytes(const WadReader& wad, const WadHeader& header) {
    const std::int64_t start = header.directoryOffset;
    // Widened before the multiplication: 200,000,000 entries of 16 bytes make 3.2 billion, which
    // 32 bits cannot hold.
    const std::int64_t end = start + static_cast<std::int64_t>(header.lumpCount) * kDirEntrySize;
    // A negative count would put the end before the start and pass the last test, so it is refused
    // by itself. An empty directory may start exactly at the end of the file.
    if (header.lumpCount < 0 || start < 0 || end > wad.Size()) {
        StopWithInputError("the directory lies beyond the end of the file");
    }
    return wad.Read(start, end - start);
}

}  // namespace

WadReader::WadReader(const std::string& path) { OpenInput(file_, path); }

// Only the address is kept; a non-null memory_ is what tells the other methods not to use file_.
WadReader::WadReader(const std::vector<std::uint8_t>& bytes) : memory_(&bytes) {}

std::int64_t WadReader::Size() const {
    return memory_ != nullptr ? static_cast<std::int64_t>(memory_->size()) : file_.size;
}

std::vector<std::uint8_t> WadReader::Read(std::int64_t offset, std::int64_t count) const {
    // `count` must not be negative, as the cast would turn it into a huge size.
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(count));
    ReadInto(offset, count, bytes.data());
    return bytes;
}

void WadReader::ReadInto(std::int64_t offset, std::int64_t count, std::uint8_t* bytes) const {
    if (memory_ == nullptr) {
        ReadBytesInto(file_, offset, count, bytes);
        return;
    }
    // Zeroes first, then the part that overlaps the memory. With 10 bytes in memory, offset 8 and
    // count 4, bytes 8 and 9 are copied and the last two stay zero.
    std::fill(bytes, bytes + count, std::uint8_t{0});
    const std::int64_t first = std::max<std::int64_t>(offset, 0);
    const std::int64_t end = std::min(offset + count, Size());
    // False when the range lies wholly outside the memory, which leaves only zeroes.
    if (first < end) {
        std::copy(memory_->begin() + first, memory_->begin() + end, bytes + (first - offset));
    }
}

WadHeader ReadHeader(const WadReader& wad) {
    // Read fills what is missing with zeroes, so without this test a short file would pass for one
    // with an empty directory.
    if (wad.Size() < kWadHeaderSize) {
        StopWithInputError("not a WAD file: " + std::to_string(wad.Size()) + " bytes");
    }
    const std::vector<std::uint8_t> bytes = wad.Read(0, kWadHeaderSize);
    WadHeader header{};
    for (int i = 0; i < 4; ++i) header.identification[i] = static_cast<char>(bytes[i]);
    FieldReader fields{bytes.data() + 4};
    header.lumpCount = fields.Int32();
    header.directoryOffset = fields.Int32();
    return header;
}

namespace {

// The entries up to the first TEXTURE1, read one by one, in an array held
// to the classic directory's limit.
std::vector<DirEntry> EntriesUpToTexture1(const WadReader& wad, const WadHeader& header) {
    Directory directory;
    if (header.lumpCount < 0 || header.lumpCount > kMostLumps) {
        StopWithInputError("the header gives " + std::to_string(header.lumpCount) +
                           " lumps; a WAD holds 0 to 32767");
    }
    directory.Create(header.lumpCount, failure_places::kDirectoryRead);
    const std::int64_t start = header.directoryOffset;
    // With no lumps the offset is not looked at, since no entry is read from it.
    if (header.lumpCount > 0 && start < 0) {
        StopWithInputError("the directory lies beyond the end of the file");
    }
    // Read in one go, though the file may end sooner; the loop stops before it decodes an entry
    // that is not wholly there.
    const std::vector<std::uint8_t> bytes =
        wad.Read(start, static_cast<std::int64_t>(header.lumpCount) * kDirEntrySize);
    std::int32_t stored = 0;
    while (stored < header.lumpCount) {
        const std::int64_t entryEnd =
            start + (stored + 1) * static_cast<std::int64_t>(kDirEntrySize);
        // If 10 entries are announced and the file ends after 6, a TEXTURE1 in fourth place still
        // gives a result; without one, the seventh stops the run.
        if (entryEnd > wad.Size()) {
            StopWithInputError("the directory lies beyond the end of the file");
        }
        directory[stored] = DecodeEntry(bytes.data() + stored * kDirEntrySize);
        ++stored;
        // Tested after the count has gone up, so that TEXTURE1 itself is kept.
        if (directory[stored - 1].name == "TEXTURE1") break;
    }
    directory.Shrink(stored);
    // A member of a local is not moved by a plain return; without std::move the entries would be
    // copied.
    return std::move(directory.elements);
}

std::vector<DirEntry> WholeDirectory(const WadReader& wad, const WadHeader& header) {
    const std::vector<std::uint8_t> bytes = WholeDirectoryBytes(wad, header);
    std::vector<DirEntry> entries;
    // WholeDirectoryBytes has already stopped on a negative count, so the cast keeps its value.
    entries.reserve(static_cast<std::size_t>(header.lumpCount));
    for (std::int32_t i = 0; i < header.lumpCount; ++i)
        entries.push_back(DecodeEntry(bytes.data() + static_cast<std::size_t>(i) * kDirEntrySize));
    return entries;
}

}  // namespace

WadDirectory ReadDirectory(const WadReader& wad, DirectoryExtent extent) {
    WadDirectory directory{ReadHeader(wad), {}};
    directory.entries = extent == DirectoryExtent::kWhole
                            ? WholeDirectory(wad, directory.header)
                            : EntriesUpToTexture1(wad, directory.header);
    return directory;
}

std::vector<std::string> ReadNameFields(const WadReader& wad, const WadHeader& header) {
    const std::vector<std::uint8_t> bytes = WholeDirectoryBytes(wad, header);
    std::vector<std::string> names;
    names.reserve(static_cast<std::size_t>(header.lumpCount));
    for (std::int32_t i = 0; i < header.lumpCount; ++i) {
        // The 8 skips the entry's position and size, 4 bytes each.
        FieldReader fields{bytes.data() + static_cast<std::size_t>(i) * kDirEntrySize + 8};
        names.emplace_back(fields.Name());
    }
    return names;
}

bool LiesWithinFile(const WadReader& wad, const DirEntry& entry) {
    // Summed in 64 bits, since a position and a size near the 32-bit limit would overflow. An
    // entry of size 0 at the very end of the file counts as within it.
    const std::int64_t end = static_cast<std::int64_t>(entry.filePos) + entry.size;
    return entry.filePos >= 0 && entry.size >= 0 && end <= wad.Size();
}
