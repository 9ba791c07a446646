/*
 * Walks a Windows executable held in memory and gathers a line of text for each property that
 * differs from what is expected. Headers come first, then imports, then resources, where the icons
 * are collected before the icon group that refers to them and the version block is read into a
 * tree before its parts are compared. The checks share one Problems list and carry on after a
 * mismatch, so a single run can report several. Damage that stops the reading surfaces as an
 * ImageError, which becomes one more line after those already found.
 */
#include "launcher_image.hpp"

#include "core/text.hpp"
#include "core/utf.hpp"
#include "version_strings.hpp"

#include <algorithm>
#include <array>
#include <cstdio>
#include <map>
#include <set>
#include <utility>

namespace image {

namespace {

constexpr std::uint16_t kMachineAMD64 = 0x8664;
constexpr std::uint16_t kPE32Plus = 0x20B;
constexpr std::uint16_t kSubsystemWindowsGUI = 2;

constexpr std::uint32_t kIconType = 3;
constexpr std::uint32_t kIconGroupType = 14;
constexpr std::uint32_t kVersionType = 16;
constexpr std::uint32_t kManifestType = 24;
// The one language each resource must carry. checkVersionBlock expects the same number in the
// Translation pair and, written 042A, as the first half of the string table's key.
constexpr std::uint32_t kVietnamese = 0x042A;

// The order matters: index i belongs to group entry i + 1 and to icon id i + 1, so 16 pixels is
// image 1 and 256 pixels is image 7.
constexpr std::array<unsigned, 7> kIconSizes = {16, 24, 32, 48, 64, 128, 256};

// The system DLLs the launcher may import; user32.dll in particular is
// loaded only when a notice box is needed.
const std::set<std::string> kAllowedImports = {"kernel32.dll", "msvcrt.dll"};

using expectations::kVersionStrings;

// Prints without padding, so 3 gives 0x3. The longest result, 0xFFFFFFFF, takes 11 characters with
// its NUL and fits the buffer.
std::string hex(std::uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%X", value);
    return text;
}

std::string quoted(const std::string& text) {
    return "\"" + text + "\"";
}

// Collects failures in the order the checks run and never throws for a failed check, so the caller
// decides whether to go on.
class Problems {
  public:
    // The message is built before the call even when the check passes, so whatever it reads must
    // be valid in both cases.
    void expect(bool ok, const std::string& problem) {
        if (!ok)
            list.push_back(problem);
    }
    // Narrower header fields widen to 32 bits here, and both numbers appear in hexadecimal: a
    // subsystem of 3 reads "is 0x3, expected 0x2".
    void expectEqual(std::uint32_t actual, std::uint32_t expected, const std::string& property) {
        expect(actual == expected, property + " is " + hex(actual) + ", expected " + hex(expected));
    }
    std::vector<std::string> list;
};

// Each bit is tested by itself, so other bits in the same field are neither required nor refused
// unless they have a line here.
void checkHeaders(const Headers& h, Problems& problems) {
    problems.expectEqual(h.machine, kMachineAMD64, "machine");
    problems.expectEqual(h.optionalMagic, kPE32Plus, "optional header kind (PE32+)");
    problems.expect((h.characteristics & 0x0002) != 0, "image is not marked executable");
    problems.expect((h.characteristics & 0x2000) == 0, "image is marked as a DLL");
    problems.expect((h.characteristics & 0x0020) != 0,
                    "image is not large-address aware, so high-entropy ASLR cannot apply");
    problems.expect((h.characteristics & 0x0001) == 0,
                    "relocation table is marked as stripped, so ASLR cannot move the image");
    problems.expectEqual(h.timeDateStamp, 0, "link time stamp (breaks repeatable builds)");
    problems.expectEqual(h.subsystem, kSubsystemWindowsGUI, "subsystem (2 is Windows GUI)");
    // Version 6.1 is Windows 7. Both halves must match exactly, so a newer minimum such as 10.0 is
    // reported just like an older one.
    problems.expect(h.majorOperatingSystemVersion == 6 && h.minorOperatingSystemVersion == 1,
                    "operating-system version is " + std::to_string(h.majorOperatingSystemVersion) +
                        "." + std::to_string(h.minorOperatingSystemVersion) + ", expected 6.1");
    problems.expect(h.majorSubsystemVersion == 6 && h.minorSubsystemVersion == 1,
                    "subsystem version is " + std::to_string(h.majorSubsystemVersion) + "." +
                        std::to_string(h.minorSubsystemVersion) + ", expected 6.1");

    // One row per required bit, so each missing one is named on its own line instead of one
    // mismatch for the whole field.
    const std::pair<std::uint16_t, const char*> required[] = {
        {0x0020, "high-entropy ASLR (HIGH_ENTROPY_VA)"},
        {0x0040, "ASLR (DYNAMIC_BASE)"},
        {0x0100, "DEP (NX_COMPAT)"},
        {0x8000, "terminal-server awareness (TERMINAL_SERVER_AWARE)"},
    };
    for (const auto& [bit, name] : required)
        problems.expect((h.dllCharacteristics & bit) != 0,
                        std::string("DLL characteristics lack ") + name);
    // A data directory of size 0 counts as absent. Relocations must be there and debug data must
    // not, hence the opposite comparisons.
    problems.expect(h.directories[kBaseRelocationDirectory].size != 0,
                    "image has no relocation table, so ASLR cannot move it");
    problems.expect(h.directories[kDebugDirectory].size == 0,
                    "image has a debug directory, which may hold a build path");
}

void checkImports(const PEImage& image, Problems& problems) {
    for (const std::string& dll : image.importedDLLs())
        problems.expect(kAllowedImports.contains(core::asciiLower(dll)),
                        "imports " + dll + ", which is not one of " +
                            "the system DLLs it may use (kernel32.dll, msvcrt.dll)");
}

// A PNG is a signature and a run of chunks (length, type, data, CRC),
// starting with IHDR and ending with IEND.
std::uint32_t crc32(Bytes bytes) {
    // The CRC-32 that PNG uses, worked bit by bit from the low end: the register starts as all
    // ones and is inverted at the end.
    std::uint32_t crc = 0xFFFFFFFF;
    for (std::uint8_t byte : bytes) {
        crc ^= byte;
        // 0 - (crc & 1) is all ones when the low bit is set and zero otherwise, so the polynomial
        // is applied only for a set bit, without a branch.
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320 & (0 - (crc & 1)));
    }
    return ~crc;
}

// PNG stores numbers high byte first, while u32 reads low byte first, so the four bytes are
// swapped. The bytes 00 00 00 0D are read as 0x0D000000 and come out as 13.
std::uint32_t bigEndian32(Bytes bytes, std::size_t offset) {
    const std::uint32_t little = u32(bytes, offset);
    return (little >> 24) | (little >> 8 & 0xFF00) | (little << 8 & 0xFF0000) | (little << 24);
}

// Checks one icon image against the size its group entry stands for. Only the header and the chunk
// structure are examined here; the pixel data is not decompressed.
void checkPNG(Bytes png, unsigned size, const std::string& name, Problems& problems) {
    constexpr std::array<std::uint8_t, 8> kSignature = {0x89, 'P',  'N',  'G',
                                                        '\r', '\n', 0x1A, '\n'};
    // Without the signature the chunk walk would take arbitrary bytes for lengths, so this is the
    // one mismatch that ends the check early.
    if (png.size() < 8 || !std::equal(kSignature.begin(), kSignature.end(), png.begin())) {
        problems.expect(false, name + " is not stored as PNG (no PNG signature)");
        return;
    }
    std::vector<std::string> chunks;
    // Starts just past the 8-byte signature; at is always the offset of a chunk's length field.
    for (std::size_t at = 8; at < png.size();) {
        const std::uint32_t length = bigEndian32(png, at);
        // The CRC covers the type and the data but not the length, hence 4 + length bytes from at
        // + 4. The length is widened first so that the sum is taken in size_t.
        const Bytes typeAndData = slice(png, at + 4, 4 + std::size_t{length});
        const std::string type(typeAndData.begin(), typeAndData.begin() + 4);
        problems.expect(crc32(typeAndData) == bigEndian32(png, at + 8 + length),
                        name + ": PNG chunk " + type + " has a wrong CRC");
        chunks.push_back(type);
        // Testing for 13 bytes keeps the fixed offsets below, up to header[12], inside the chunk's
        // data.
        if (type == "IHDR" && length == 13) {
            const Bytes header = typeAndData.subspan(4);
            const std::uint32_t width = bigEndian32(header, 0), height = bigEndian32(header, 4);
            problems.expect(width == size && height == size,
                            name + " is " + std::to_string(width) + " by " +
                                std::to_string(height) + " pixels, expected " +
                                std::to_string(size) + " by " + std::to_string(size));
            problems.expect(header[8] == 8, name + " has PNG bit depth " +
                                                std::to_string(header[8]) + ", expected 8");
            problems.expect(header[9] == 6, name + " has PNG colour type " +
                                                std::to_string(header[9]) + ", expected 6 (RGBA)");
            problems.expect(header[12] == 0, name + " is an interlaced PNG");
        }
        // Length, type and CRC take 12 bytes beside the data: an IHDR at 8 with 13 bytes of data
        // puts the next chunk at 33.
        at += 12 + std::size_t{length};
    }
    problems.expect(!chunks.empty() && chunks.front() == "IHDR",
                    name + ": PNG does not start with IHDR");
    problems.expect(!chunks.empty() && chunks.back() == "IEND",
                    name + ": PNG does not end with IEND");
    problems.expect(std::find(chunks.begin(), chunks.end(), "IDAT") != chunks.end(),
                    name + ": PNG has no image data");
}

// An icon group is a header (reserved 0, type 1, count) and one 14-byte
// entry per image: width, height, colours, reserved, planes, bit count,
// byte count and the image's id.
void checkIconGroup(Bytes group, const std::map<std::uint32_t, Bytes>& icons, Problems& problems) {
    // All fields of the group are little-endian, unlike those inside the PNG images it points to.
    problems.expect(u16(group, 0) == 0 && u16(group, 2) == 1,
                    "icon group header is not that of an icon group");
    const std::uint16_t count = u16(group, 4);
    problems.expect(count == kIconSizes.size(),
                    "icon group lists " + std::to_string(count) + " images, expected 7");
    // A wrong count is already reported; the smaller bound keeps kIconSizes[i] in range when the
    // group claims more than seven, and still checks the entries there are when it claims fewer.
    for (std::size_t i = 0; i < std::min<std::size_t>(count, kIconSizes.size()); ++i) {
        const std::size_t entry = 6 + 14 * i;
        const unsigned size = kIconSizes[i];
        const std::string name = "icon group entry " + std::to_string(i + 1);
        const std::uint16_t id = u16(group, entry + 12);
        problems.expect(id == i + 1, name + " names image " + std::to_string(id) + ", expected " +
                                         std::to_string(i + 1));
        // Width and height are single bytes, so 256 does not fit and is written as 0: 256 % 256 is
        // 0, while 48 % 256 stays 48.
        problems.expect(u8(group, entry) == size % 256 && u8(group, entry + 1) == size % 256,
                        name + " gives the size " + std::to_string(u8(group, entry)) + " by " +
                            std::to_string(u8(group, entry + 1)) + ", expected " +
                            std::to_string(size % 256) + " for " + std::to_string(size) +
                            " pixels");
        problems.expect(u8(group, entry + 2) == 0 && u8(group, entry + 3) == 0,
                        name + " has a palette size or reserved byte");
        problems.expect(u16(group, entry + 4) == 1, name + " does not give one plane");
        problems.expect(u16(group, entry + 6) == 32, name + " does not give 32-bit colour");
        const auto image = icons.find(id);
        // With no image there is neither a byte count to compare nor a PNG to check, so the loop
        // moves on to the next entry.
        if (image == icons.end()) {
            problems.expect(false, name + " names an icon image that does not exist");
            continue;
        }
        problems.expect(u32(group, entry + 8) == image->second.size(),
                        name + " gives " + std::to_string(u32(group, entry + 8)) +
                            " bytes, but the image has " + std::to_string(image->second.size()));
        checkPNG(image->second, size, "icon image " + std::to_string(id), problems);
    }
}

// A version block is a tree of nodes: length, value length, type, a
// UTF-16 key, then the value and the children, each aligned to 4 bytes.
struct VersionNode {
    // Without the NUL that ends it in the block.
    std::u16string key;
    // 1 marks a text value, whose stored length counts UTF-16 units; for other types the length
    // counts bytes.
    std::uint16_t type = 0;
    // Raw bytes of the value, without the padding around it; a text value still includes its
    // terminating NUL.
    Bytes value;
    std::vector<VersionNode> children;
};

// Rounds up to a multiple of 4 and leaves multiples alone: 38 gives 40, and 40 gives 40.
std::size_t align4(std::size_t offset) {
    return (offset + 3) & ~std::size_t{3};
}

// Reads the node at offset and, recursively, its children. The whole block is passed down with an
// offset because alignment counts from the block's start, not from the node's. A length under 6 is
// refused, which also guarantees that the loop over children moves forward.
VersionNode readVersionNode(Bytes block, std::size_t offset) {
    const std::uint16_t length = u16(block, offset);
    if (length < 6)
        throw ImageError("a version block node is too short to hold its own header");
    // Cuts off what follows this node but keeps what precedes it, so offsets stay relative to the
    // block and neither key, value nor children can run into the next node.
    const Bytes node = slice(block, 0, offset + length);
    VersionNode result;
    const std::uint16_t valueLength = u16(node, offset + 2);
    result.type = u16(node, offset + 4);
    std::size_t at = offset + 6;
    while (char16_t c = u16(node, at)) {
        result.key.push_back(c);
        at += 2;
    }
    // Skips the key's NUL and the padding. For the root, the 15-letter VS_VERSION_INFO starts at 6
    // and its NUL is at 36, so the value begins at align4(38), which is 40.
    at = align4(at + 2);
    const std::size_t valueBytes = result.type == 1 ? 2 * std::size_t{valueLength} : valueLength;
    result.value = slice(node, at, valueBytes);
    // The root's 52-byte value ends at 92, already aligned, so its first child is there. A child's
    // length leaves out the padding after it, so each step is aligned again.
    for (at = align4(at + valueBytes); at < node.size(); at = align4(at + u16(node, at)))
        result.children.push_back(readVersionNode(node, at));
    return result;
}

std::string keyOf(const VersionNode& node) {
    return core::toUTF8(node.key);
}

// Keeps the order and any duplicates, so comparing the result with an expected list catches
// missing, extra, repeated and reordered children alike.
std::vector<std::string> keysOf(const VersionNode& node) {
    std::vector<std::string> keys;
    for (const VersionNode& child : node.children)
        keys.push_back(keyOf(child));
    return keys;
}

std::string joined(const std::vector<std::string>& keys) {
    std::string text;
    for (const std::string& key : keys)
        text += (text.empty() ? "" : ", ") + key;
    return "[" + text + "]";
}

// Needs exactly the 52 bytes the caller has checked for: the table has 13 fields of 4 bytes.
void checkFixedInfo(Bytes fixed, Problems& problems) {
    // The version's four numbers, two to a 32-bit word, the first one high.
    constexpr std::uint32_t kVersionHigh = TARSEL_VERSION_MAJOR << 16 | TARSEL_VERSION_MINOR;
    constexpr std::uint32_t kVersionLow = TARSEL_VERSION_PATCH << 16 | TARSEL_VERSION_TWEAK;
    const std::pair<const char*, std::uint32_t> fields[] = {
        {"signature", 0xFEEF04BD},
        {"structure version", 0x00010000},
        {"file version (high)", kVersionHigh},
        {"file version (low)", kVersionLow},
        {"product version (high)", kVersionHigh},
        {"product version (low)", kVersionLow},
        {"flags mask", 0x3F},
        {"flags", 0},
        {"operating system", 0x40004},
        {"file type", 1},
        {"file subtype", 0},
        {"file date (high)", 0},
        {"file date (low)", 0},
    };
    // The position in the table is the position in the block, so reordering rows changes what is
    // read: the flags mask is row 6 and lies at byte 24.
    for (std::size_t i = 0; i < std::size(fields); ++i)
        problems.expectEqual(u32(fixed, 4 * i), fields[i].second,
                             std::string("version block: fixed part's ") + fields[i].first);
}

// First compares the keys as a list, order included, then each string whose key is known.
void checkStringTable(const VersionNode& table, Problems& problems) {
    std::vector<std::string> expectedKeys;
    for (const auto& [key, value] : kVersionStrings)
        expectedKeys.push_back(key);
    problems.expect(keysOf(table) == expectedKeys, "version block: strings are " +
                                                       joined(keysOf(table)) + ", expected " +
                                                       joined(expectedKeys));
    for (const VersionNode& string : table.children) {
        const auto expected = std::find_if(kVersionStrings.begin(), kVersionStrings.end(),
                                           [&](const auto& s) { return s.first == keyOf(string); });
        // An unknown key has no expected value, and the comparison of the key lists has already
        // reported it.
        if (expected == kVersionStrings.end())
            continue;
        std::u16string value;
        // Pairs bytes into UTF-16 units; the bound leaves a single trailing byte unread.
        for (std::size_t at = 0; at + 1 < string.value.size(); at += 2)
            value.push_back(u16(string.value, at));
        // An empty value counts as unterminated. The NUL is removed before the comparison, so a
        // missing NUL and a wrong text are reported separately.
        const bool terminated = !value.empty() && value.back() == u'\0';
        if (terminated)
            value.pop_back();
        problems.expect(string.type == 1, "version block: " + keyOf(string) + " is not text");
        problems.expect(terminated, "version block: " + keyOf(string) + " has no terminating NUL");
        problems.expect(core::toUTF8(value) == expected->second,
                        "version block: " + keyOf(string) + " is " + quoted(core::toUTF8(value)) +
                            ", expected " + quoted(expected->second));
    }
}

void checkVersionBlock(Bytes block, Problems& problems) {
    const VersionNode root = readVersionNode(block, 0);
    problems.expect(keyOf(root) == "VS_VERSION_INFO",
                    "version block: root key is " + quoted(keyOf(root)));
    problems.expect(root.value.size() == 52, "version block: fixed part is " +
                                                 std::to_string(root.value.size()) +
                                                 " bytes, expected 52");
    // A wrong size has been reported above; reading the fields anyway would go past a short value
    // or give misleading mismatches.
    if (root.value.size() == 52)
        checkFixedInfo(root.value, problems);

    const std::vector<std::string> expected = {"StringFileInfo", "VarFileInfo"};
    problems.expect(keysOf(root) == expected, "version block: children are " +
                                                  joined(keysOf(root)) + ", expected " +
                                                  joined(expected));
    for (const VersionNode& child : root.children) {
        if (keyOf(child) == "StringFileInfo") {
            // The key is the language and the code page in hexadecimal: 042A, then 04B0, which is
            // the 1200 expected in the Translation below.
            problems.expect(keysOf(child) == std::vector<std::string>{"042A04B0"},
                            "version block: string tables are " + joined(keysOf(child)) +
                                ", expected [042A04B0]");
            for (const VersionNode& table : child.children)
                checkStringTable(table, problems);
        } else if (keyOf(child) == "VarFileInfo") {
            // The order of the conditions matters: the count is tested before children[0] is
            // touched, and the size of 4 before its two numbers are read.
            const bool translation = child.children.size() == 1 &&
                                     keyOf(child.children[0]) == "Translation" &&
                                     child.children[0].value.size() == 4 &&
                                     u16(child.children[0].value, 0) == kVietnamese &&
                                     u16(child.children[0].value, 2) == 1200;
            problems.expect(translation,
                            "version block: Translation is not the one pair 0x042A, 1200");
        }
    }
}

// Sorts the resources by type in one pass and checks the group and version block afterwards,
// because entries of the group can be judged only once all icons are known.
void checkResources(const PEImage& image, Problems& problems) {
    std::map<std::uint32_t, Bytes> icons;
    std::vector<Bytes> groups, versions;
    for (const Resource& r : image.resources()) {
        const std::string what =
            "resource type " + std::to_string(r.type) + " id " + std::to_string(r.id);
        problems.expect(!r.named, what + " has a name where a number is expected");
        problems.expect(r.language == kVietnamese,
                        what + " has language " + hex(r.language) + ", expected 0x42A");
        // A second icon with the same id does not replace the first. Groups and version blocks
        // with an id other than 1 fall through to the last branch and are reported as unexpected.
        if (r.type == kIconType)
            icons.emplace(r.id, r.data);
        else if (r.type == kIconGroupType && r.id == 1)
            groups.push_back(r.data);
        else if (r.type == kVersionType && r.id == 1)
            versions.push_back(r.data);
        else if (r.type == kManifestType)
            problems.expect(false, "image holds an application manifest (" + what + ")");
        else
            problems.expect(false, "image holds an unexpected " + what);
    }
    // A map iterates in ascending order of its keys, so the ids compare directly with 1 to 7
    // whatever their order in the image.
    std::vector<std::uint32_t> iconIDs;
    for (const auto& [id, data] : icons)
        iconIDs.push_back(id);
    problems.expect(iconIDs == std::vector<std::uint32_t>{1, 2, 3, 4, 5, 6, 7},
                    "icon images are not exactly ids 1 to 7");
    problems.expect(groups.size() == 1, "image holds " + std::to_string(groups.size()) +
                                            " icon groups with id 1, "
                                            "expected exactly one");
    problems.expect(versions.size() == 1, "image holds " + std::to_string(versions.size()) +
                                              " version blocks, expected exactly one");
    // With none or several there is no single block to judge, and the count has been reported
    // already.
    if (groups.size() == 1)
        checkIconGroup(groups[0], icons, problems);
    if (versions.size() == 1)
        checkVersionBlock(versions[0], problems);
}

} // namespace

// The list is created outside the try block, so problems found before an ImageError are kept.
// Exceptions of other types pass through to the caller.
std::vector<std::string> launcherImageProblems(Bytes file) {
    Problems problems;
    try {
        const PEImage image(file);
        checkHeaders(image.headers(), problems);
        // The later checks are meant for PE32+ only. checkHeaders has recorded the mismatch by
        // now, so the list returned here is never empty.
        if (image.headers().optionalMagic != kPE32Plus)
            return problems.list;
        checkImports(image, problems);
        checkResources(image, problems);
    } catch (const ImageError& error) {
        problems.expect(false, std::string("image is damaged: ") + error.what());
    }
    return problems.list;
}

} // namespace image
