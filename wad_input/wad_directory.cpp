#include "wad_input/wad_directory.h"

#include "core/binary_file.h"
#include "core/record_codec.h"
#include "core/wad_format.h"

namespace {

constexpr std::int32_t kMostLumps = 32767;

WadHeader ReadHeader(const InputFile& file) {
    if (file.size < kWadHeaderSize) {
        StopWithInputError("not a WAD file: " + std::to_string(file.size) + " bytes");
    }
    const std::vector<std::uint8_t> bytes = ReadBytes(file, 0, kWadHeaderSize);
    WadHeader header{};
    for (int i = 0; i < 4; ++i) header.identification[i] = static_cast<char>(bytes[i]);
    FieldReader fields{bytes.data() + 4};
    header.lumpCount = fields.Int32();
    header.directoryOffset = fields.Int32();
    if (header.lumpCount < 0 || header.lumpCount > kMostLumps) {
        StopWithInputError("the header gives " + std::to_string(header.lumpCount) +
                           " lumps; a WAD holds 0 to 32767");
    }
    return header;
}

DirEntry DecodeEntry(const std::uint8_t* bytes) {
    FieldReader fields{bytes};
    DirEntry entry;
    entry.filePos = fields.Int32();
    entry.size = fields.Int32();
    entry.name = CleanName(fields.Name());
    return entry;
}

}  // namespace

WadHeader ReadDirectory(const std::string& path, Directory& directory) {
    InputFile file;
    OpenInput(file, path);
    const WadHeader header = ReadHeader(file);
    directory.Create(header.lumpCount);
    const std::int64_t start = header.directoryOffset;
    if (header.lumpCount > 0 && start < 0) {
        StopWithInputError("the directory lies beyond the end of the file");
    }
    const std::vector<std::uint8_t> bytes =
        ReadBytes(file, start, static_cast<std::int64_t>(header.lumpCount) * kDirEntrySize);
    std::int32_t stored = 0;
    while (stored < header.lumpCount) {
        const std::int64_t entryEnd =
            start + (stored + 1) * static_cast<std::int64_t>(kDirEntrySize);
        if (entryEnd > file.size) {
            StopWithInputError("the directory lies beyond the end of the file");
        }
        directory[stored] = DecodeEntry(bytes.data() + stored * kDirEntrySize);
        ++stored;
        if (directory[stored - 1].name == "TEXTURE1") break;
    }
    directory.Shrink(stored);
    return header;
}

std::vector<DirEntry> ReadWholeDirectory(const std::string& path, WadHeader& header) {
    InputFile file;
    OpenInput(file, path);
    header = ReadHeader(file);
    const std::int64_t start = header.directoryOffset;
    const std::int64_t length = static_cast<std::int64_t>(header.lumpCount) * kDirEntrySize;
    if (header.lumpCount > 0 && (start < 0 || start + length > file.size)) {
        StopWithInputError("the directory lies beyond the end of the file");
    }
    const std::vector<std::uint8_t> bytes = ReadBytes(file, start, length);
    std::vector<DirEntry> entries;
    for (std::int32_t i = 0; i < header.lumpCount; ++i) {
        entries.push_back(DecodeEntry(bytes.data() + static_cast<std::size_t>(i) * kDirEntrySize));
    }
    return entries;
}
