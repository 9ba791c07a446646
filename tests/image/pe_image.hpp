// A reader for the parts of a 64-bit Windows executable that say how it
// presents itself: the file and optional headers, the section table, the
// import table and the resource tree. It works on the file's bytes alone,
// so the image can be checked on any host, and it throws ImageError instead
// of reading past the end of a damaged file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace image {

class ImageError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

using Bytes = std::span<const std::uint8_t>;

// Little-endian reads with a bounds check.
std::uint8_t u8(Bytes bytes, std::size_t offset);
std::uint16_t u16(Bytes bytes, std::size_t offset);
std::uint32_t u32(Bytes bytes, std::size_t offset);
Bytes slice(Bytes bytes, std::size_t offset, std::size_t length);

struct Section {
    std::string name;
    std::uint32_t virtualAddress = 0, virtualSize = 0;
    std::uint32_t rawOffset = 0, rawSize = 0;
};

struct DataDirectory {
    std::uint32_t rva = 0, size = 0;
};

// Indices into the optional header's data directories.
enum DirectoryIndex : std::size_t {
    kImportDirectory = 1,
    kResourceDirectory = 2,
    kBaseRelocationDirectory = 5,
    kDebugDirectory = 6,
};

struct Headers {
    std::uint16_t machine = 0;
    std::uint16_t characteristics = 0;
    std::uint32_t timeDateStamp = 0;
    std::uint16_t optionalMagic = 0;
    std::uint16_t majorOperatingSystemVersion = 0, minorOperatingSystemVersion = 0;
    std::uint16_t majorSubsystemVersion = 0, minorSubsystemVersion = 0;
    std::uint16_t subsystem = 0;
    std::uint16_t dllCharacteristics = 0;
    std::vector<DataDirectory> directories;
    std::vector<Section> sections;
    // File offsets of the fields above that a test may want to patch.
    std::size_t fileHeaderOffset = 0, optionalHeaderOffset = 0;
};

// One leaf of the resource tree. Names given as text instead of numbers
// are kept as `named`, since the launcher's resources use numbers only.
struct Resource {
    std::uint32_t type = 0, id = 0, language = 0;
    bool named = false;
    Bytes data;
    std::size_t dataOffset = 0;    // file offset of `data`
    std::size_t languageEntry = 0; // file offset of the language's directory entry
};

class PEImage {
  public:
    explicit PEImage(Bytes bytes);

    const Headers& headers() const { return headers_; }
    Bytes bytes() const { return bytes_; }

    // The file offset of `length` bytes at a relative virtual address.
    std::size_t fileOffset(std::uint32_t rva, std::size_t length = 1) const;
    // The NUL-terminated ASCII text at a relative virtual address.
    std::string textAt(std::uint32_t rva) const;

    std::vector<std::string> importedDLLs() const;
    std::vector<Resource> resources() const;

  private:
    void readResourceLevel(std::size_t directory, int level, const Resource& path,
                           std::vector<Resource>& found) const;

    Bytes bytes_;
    Headers headers_;
};

} // namespace image
