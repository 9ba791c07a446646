/*
 * Parses the headers and section table once, in the constructor, then resolves addresses through
 * that table when imports or resources are asked for. The bounds test in need() stands under the
 * reads, so a truncated file or a wild offset ends in an ImageError. PEImage holds a view of the
 * caller's buffer, not a copy: the buffer must outlive the object and the spans in the Resources
 * it returns.
 */
#include "pe_image.hpp"

#include <algorithm>

namespace image {

namespace {

constexpr std::uint32_t kPESignature = 0x00004550; // "PE\0\0"
constexpr std::size_t kFileHeaderSize = 20;
constexpr std::size_t kSectionHeaderSize = 40;
constexpr std::uint32_t kHighBit = 0x80000000;

void need(Bytes bytes, std::size_t offset, std::size_t length) {
    // Subtracting instead of adding keeps a huge length from wrapping. With 100 bytes, offset 98
    // and length 4 pass the first test and fail the second, as 4 > 2. The first test must stay
    // first, or size() - offset would itself wrap.
    if (offset > bytes.size() || length > bytes.size() - offset)
        throw ImageError("the file ends before offset " + std::to_string(offset + length));
}

} // namespace

std::uint8_t u8(Bytes bytes, std::size_t offset) {
    need(bytes, offset, 1);
    return bytes[offset];
}

std::uint16_t u16(Bytes bytes, std::size_t offset) {
    need(bytes, offset, 2);
    return static_cast<std::uint16_t>(bytes[offset] | bytes[offset + 1] << 8);
}

std::uint32_t u32(Bytes bytes, std::size_t offset) {
    // The upper half is widened before the shift, since a 16-bit value promotes to signed int and
    // its top bit would land on the sign.
    return u16(bytes, offset) | static_cast<std::uint32_t>(u16(bytes, offset + 2)) << 16;
}

Bytes slice(Bytes bytes, std::size_t offset, std::size_t length) {
    need(bytes, offset, length);
    return bytes.subspan(offset, length);
}

PEImage::PEImage(Bytes bytes) : bytes_(bytes) {
    if (u16(bytes, 0) != 0x5A4D)
        throw ImageError("no MZ signature at the start of the file");
    const std::size_t pe = u32(bytes, 0x3C);
    if (u32(bytes, pe) != kPESignature)
        throw ImageError("no PE signature where the DOS header points");

    Headers& h = headers_;
    // The 4-byte signature comes first, then the 20-byte file header, then the optional header: a
    // signature at 0x80 puts them at 0x84 and 0x98.
    h.fileHeaderOffset = pe + 4;
    h.machine = u16(bytes, h.fileHeaderOffset);
    const std::uint16_t sectionCount = u16(bytes, h.fileHeaderOffset + 2);
    h.timeDateStamp = u32(bytes, h.fileHeaderOffset + 4);
    const std::uint16_t optionalSize = u16(bytes, h.fileHeaderOffset + 16);
    h.characteristics = u16(bytes, h.fileHeaderOffset + 18);

    const std::size_t opt = h.fileHeaderOffset + kFileHeaderSize;
    h.optionalHeaderOffset = opt;
    h.optionalMagic = u16(bytes, opt);
    // Leaving here keeps `directories` and `sections` empty, so optionalMagic must be 0x20B before
    // importedDLLs() or resources() is called, as both index `directories`.
    if (h.optionalMagic != 0x20B)
        return; // not PE32+: the layout below does not apply
    h.majorOperatingSystemVersion = u16(bytes, opt + 40);
    h.minorOperatingSystemVersion = u16(bytes, opt + 42);
    h.majorSubsystemVersion = u16(bytes, opt + 48);
    h.minorSubsystemVersion = u16(bytes, opt + 50);
    h.subsystem = u16(bytes, opt + 68);
    h.dllCharacteristics = u16(bytes, opt + 70);
    // The count comes from the file and is capped at 16, so a corrupt value cannot drive the loop
    // further.
    const std::uint32_t directoryCount = std::min<std::uint32_t>(u32(bytes, opt + 108), 16);
    for (std::uint32_t i = 0; i < directoryCount; ++i)
        h.directories.push_back({u32(bytes, opt + 112 + 8 * i), u32(bytes, opt + 116 + 8 * i)});
    // Pads a shorter list with zero entries, so a DirectoryIndex stays in range and an absent
    // directory shows as size 0.
    h.directories.resize(16);

    // The optional header varies in length, so the table is found by its declared size and not by
    // the fields read above.
    const std::size_t table = opt + optionalSize;
    for (std::uint16_t i = 0; i < sectionCount; ++i) {
        const std::size_t at = table + kSectionHeaderSize * i;
        Bytes name = slice(bytes, at, 8);
        Section s;
        // A name that fills all 8 bytes has no terminator; the search then stops at the end of the
        // slice.
        s.name.assign(name.begin(), std::find(name.begin(), name.end(), 0));
        s.virtualSize = u32(bytes, at + 8);
        s.virtualAddress = u32(bytes, at + 12);
        s.rawSize = u32(bytes, at + 16);
        s.rawOffset = u32(bytes, at + 20);
        h.sections.push_back(s);
    }
}

// With a section at address 0x1000, rawOffset 0x400 and rawSize 0x200, rva 0x1010 gives 0x410,
// while 0x1200 is refused for length 1. The limit is rawSize, not virtualSize, because a
// zero-filled tail has no bytes in the file. The whole range must fit in one section.
std::size_t PEImage::fileOffset(std::uint32_t rva, std::size_t length) const {
    for (const Section& s : headers_.sections) {
        if (rva < s.virtualAddress)
            continue;
        const std::size_t into = rva - s.virtualAddress;
        if (into <= s.rawSize && length <= s.rawSize - into) {
            // The section header may itself point past the end of the file.
            need(bytes_, s.rawOffset + into, length);
            return s.rawOffset + into;
        }
    }
    throw ImageError("address " + std::to_string(rva) + " lies in no section's file data");
}

std::string PEImage::textAt(std::uint32_t rva) const {
    std::size_t at = fileOffset(rva);
    std::string text;
    // Only the first byte is resolved as an address; the rest follow it in the file, and text
    // without a NUL ends in ImageError at the file's end.
    while (std::uint8_t c = u8(bytes_, at++))
        text.push_back(static_cast<char>(c));
    return text;
}

std::vector<std::string> PEImage::importedDLLs() const {
    const DataDirectory imports = headers_.directories[kImportDirectory];
    std::vector<std::string> names;
    if (imports.size == 0)
        return names;
    constexpr std::size_t kDescriptorSize = 20;
    // The size only tells whether a table exists. The walk ends at a descriptor with a zero name
    // address, or throws when an address no longer resolves.
    for (std::uint32_t rva = imports.rva;; rva += kDescriptorSize) {
        const std::size_t at = fileOffset(rva, kDescriptorSize);
        const std::uint32_t nameRVA = u32(bytes_, at + 12);
        if (nameRVA == 0)
            break;
        names.push_back(textAt(nameRVA));
    }
    return names;
}

std::vector<Resource> PEImage::resources() const {
    std::vector<Resource> found;
    const DataDirectory root = headers_.directories[kResourceDirectory];
    if (root.size != 0)
        readResourceLevel(fileOffset(root.rva, 16), 0, {}, found);
    return found;
}

// The tree has three levels, type, id and language, each a directory of
// entries whose offsets count from the tree's root.
void PEImage::readResourceLevel(std::size_t directory, int level, const Resource& path,
                                std::vector<Resource>& found) const {
    // Found again at each level because targets count from the root, not from the directory that
    // holds them.
    const std::size_t root = fileOffset(headers_.directories[kResourceDirectory].rva);
    // Entries with text names and entries with numbers are counted apart but stored back to back,
    // so one loop covers both.
    const std::size_t entries = u16(bytes_, directory + 12) + u16(bytes_, directory + 14);
    for (std::size_t i = 0; i < entries; ++i) {
        const std::size_t entry = directory + 16 + 8 * i;
        const std::uint32_t name = u32(bytes_, entry);
        const std::uint32_t target = u32(bytes_, entry + 4);
        // A fresh copy for each entry keeps one sibling's keys and `named` flag out of the next.
        Resource leaf = path;
        leaf.named = leaf.named || (name & kHighBit) != 0;
        std::uint32_t& key = level == 0 ? leaf.type : level == 1 ? leaf.id : leaf.language;
        key = name & ~kHighBit;
        const bool isDirectory = (target & kHighBit) != 0;
        // The fixed depth also bounds the recursion: a directory that points to itself is refused
        // at the language level.
        if (level < 2) {
            if (!isDirectory)
                throw ImageError("a resource tree ends before the language level");
            readResourceLevel(root + (target & ~kHighBit), level + 1, leaf, found);
            continue;
        }
        if (isDirectory)
            throw ImageError("a resource tree goes deeper than the language level");
        leaf.languageEntry = entry;
        const std::size_t dataEntry = root + target;
        const std::uint32_t size = u32(bytes_, dataEntry + 4);
        // The data entry was found by an offset from the root, but the data it describes is given
        // by a relative virtual address and needs the section table.
        leaf.dataOffset = fileOffset(u32(bytes_, dataEntry), size);
        leaf.data = slice(bytes_, leaf.dataOffset, size);
        found.push_back(leaf);
    }
}

} // namespace image
