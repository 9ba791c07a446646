// Checks the built Tarsel-PC.exe byte by byte, and proves on damaged copies
// of it that each wrong property is caught and named.
#include "launcher_image.hpp"
#include "png_pixels.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

namespace {

using image::PEImage;
using Image = std::vector<std::uint8_t>;

// The launcher of the Windows build, or the one TARSEL_LAUNCHER names (a
// release, for example).
const std::filesystem::path kLauncher =
    std::getenv("TARSEL_LAUNCHER") != nullptr
        ? std::filesystem::path(std::getenv("TARSEL_LAUNCHER"))
        : std::filesystem::path(TARSEL_WINDOWS_BUILD) / "Tarsel-PC.exe";

// Read once, at the first call, and shared by the tests, which must copy it before changing bytes.
// A file that cannot be opened gives an empty image, not an exception.
const Image& launcher() {
    static const Image bytes = [] {
        std::ifstream file(kLauncher, std::ios::binary);
        return Image(std::istreambuf_iterator<char>(file), {});
    }();
    return bytes;
}

std::string listed(const std::vector<std::string>& problems) {
    std::string text;
    for (const std::string& problem : problems)
        text += "\n  " + problem;
    return text;
}

// Gives the offset of the first match or npos. The cast is needed where char is signed: 0xEC would
// otherwise be compared as -20 and never equal the byte 236.
std::size_t find(const Image& bytes, const std::string& needle) {
    const auto at =
        std::search(bytes.begin(), bytes.end(), needle.begin(), needle.end(),
                    [](std::uint8_t b, char c) { return b == static_cast<std::uint8_t>(c); });
    return at == bytes.end() ? std::string::npos : static_cast<std::size_t>(at - bytes.begin());
}

// Puts a zero byte after each character, which is little-endian UTF-16 for ASCII only: "tr"
// becomes 74 00 72 00.
std::string utf16(const std::string& ascii) {
    std::string wide;
    for (char c : ascii)
        wide += {c, '\0'};
    return wide;
}

// Writes low byte first, as the image stores its numbers. at() throws if the offset lies outside
// the image, so a wrong offset cannot corrupt memory.
void put16(Image& bytes, std::size_t at, std::uint16_t value) {
    bytes.at(at) = static_cast<std::uint8_t>(value);
    bytes.at(at + 1) = static_cast<std::uint8_t>(value >> 8);
}

void put32(Image& bytes, std::size_t at, std::uint32_t value) {
    put16(bytes, at, static_cast<std::uint16_t>(value));
    put16(bytes, at + 2, static_cast<std::uint16_t>(value >> 16));
}

// The reference points into a static list that the next call replaces, so finish with one resource
// before asking for another. A missing resource throws, which fails the test.
const image::Resource& resource(const PEImage& pe, std::uint32_t type, std::uint32_t id) {
    static std::vector<image::Resource> all;
    all = pe.resources();
    const auto r = std::find_if(all.begin(), all.end(),
                                [&](const auto& x) { return x.type == type && x.id == id; });
    if (r == all.end())
        throw std::runtime_error("the launcher has no resource " + std::to_string(type) + "/" +
                                 std::to_string(id));
    return *r;
}

TEST(LauncherImage, HasEveryPropertyItMust) {
    // Stops here when the launcher is missing or unreadable, so that the failure names the file
    // and not a damaged image.
    ASSERT_GT(launcher().size(), 4096u) << "cannot read " << kLauncher;
    const auto problems = image::launcherImageProblems(launcher());
    EXPECT_TRUE(problems.empty()) << kLauncher << ":" << listed(problems);
}

TEST(LauncherImage, HoldsNoPathOfTheMachineThatBuiltIt) {
    // Each folder is searched for both as plain bytes and as UTF-16, since either form could be
    // embedded in a Windows binary.
    for (const std::string folder : {TARSEL_WINDOWS_BUILD, TARSEL_SOURCE_DIR}) {
        EXPECT_EQ(find(launcher(), folder), std::string::npos) << folder;
        EXPECT_EQ(find(launcher(), utf16(folder)), std::string::npos) << folder << " in UTF-16";
    }
}

// The icon images are recompressed after rendering; each must still hold
// exactly the rendered pixels.
TEST(LauncherImage, IconsHoldTheRenderedPixels) {
    const PEImage pe(launcher());
    // Ids count from 1 and the array from 0, so id 7 takes sizes[6], which is 256.
    const std::uint32_t sizes[] = {16, 24, 32, 48, 64, 128, 256};
    for (std::uint32_t id = 1; id <= 7; ++id) {
        const std::uint32_t size = sizes[id - 1];
        SCOPED_TRACE("icon image " + std::to_string(id) + ", " + std::to_string(size) + " pixels");
        std::ifstream file(std::filesystem::path(TARSEL_WINDOWS_BUILD) / "icon" /
                               ("icon-" + std::to_string(size) + ".rendered.png"),
                           std::ios::binary);
        const Image rendered(std::istreambuf_iterator<char>(file), {});
        // Both files are decoded first, because recompression changes the bytes of a PNG while the
        // pixels must stay equal.
        const image::Pixels expected = image::decodeRGBA(rendered);
        const image::Pixels stored = image::decodeRGBA(resource(pe, 3, id).data);
        EXPECT_EQ(expected.width, size);
        EXPECT_TRUE(stored == expected);
    }
}

// One way to spoil a good launcher, with the complaint it must cause.
struct Damage {
    const char* what;
    // Edits the copy in its first argument; the second describes the undamaged launcher, whose
    // offsets still hold for the copy.
    std::function<void(Image&, const PEImage&)> apply;
    // A fragment that must occur in at least one reported line; other problems may be reported
    // beside it.
    const char* expectedProblem;
};

// Guards the checker itself: a check that stopped noticing its property would still pass the good
// launcher, but fails here.
TEST(LauncherImage, NamesEachDamagedProperty) {
    const PEImage pe(launcher());
    const std::size_t fileHeader = pe.headers().fileHeaderOffset;
    const std::size_t optional = pe.headers().optionalHeaderOffset;
    // Offsets are built from the layouts. In an icon's PNG the colour type is at 25: 8 bytes of
    // signature, 8 of chunk length and type, then byte 9 of the header. The second group entry's
    // byte count is at 6 + 14 + 8, which is 28.
    const std::vector<Damage> damages = {
        {"console subsystem", [&](Image& b, auto&) { put16(b, optional + 68, 3); },
         "subsystem (2 is Windows GUI) is 0x3"},
        {"Windows XP as the oldest system", [&](Image& b, auto&) { put16(b, optional + 40, 5); },
         "operating-system version is 5.1"},
        {"no high-entropy ASLR", [&](Image& b, auto&) { b.at(optional + 70) &= 0xDF; },
         "HIGH_ENTROPY_VA"},
        {"not terminal-server aware", [&](Image& b, auto&) { b.at(optional + 71) &= 0x7F; },
         "TERMINAL_SERVER_AWARE"},
        {"relocations stripped", [&](Image& b, auto&) { b.at(fileHeader + 18) |= 1; },
         "relocation table is marked as stripped"},
        {"a link time stamp", [&](Image& b, auto&) { put32(b, fileHeader + 4, 0x5F000000); },
         "link time stamp"},
        {"user32.dll imported",
         [&](Image& b, auto&) {
             // Both names have 10 letters, so the new one fits in place and the old terminating
             // NUL still ends it.
             const std::size_t at = find(b, "msvcrt.dll");
             ASSERT_NE(at, std::string::npos);
             std::memcpy(&b.at(at), "user32.dll", 10);
         },
         "imports user32.dll"},
        {"a manifest",
         [&](Image& b, const PEImage& p) {
             const image::Resource& version = resource(p, 16, 1);
             // The root directory's entries follow its 16-byte header, in type order.
             const std::size_t root = p.fileOffset(p.headers().directories[2].rva);
             // Entries are 8 bytes with the type first. Changing 16 to 24 turns the version block
             // into a manifest; its language entry lies deeper in the tree and so serves as the
             // end of the search.
             for (std::size_t entry = root + 16; entry < version.languageEntry; entry += 8)
                 if (image::u32(b, entry) == 16)
                     put32(b, entry, 24);
         },
         "application manifest"},
        {"version block in English",
         [&](Image& b, const PEImage& p) { put32(b, resource(p, 16, 1).languageEntry, 0x0409); },
         "has language 0x409"},
        {"24-bit icon image",
         [&](Image& b, const PEImage& p) { b.at(resource(p, 3, 1).dataOffset + 25) = 2; },
         "icon image 1 has PNG colour type 2"},
        {"icon image with a damaged end",
         [&](Image& b, const PEImage& p) {
             // The last four bytes of a PNG are the CRC of IEND, so flipping the final byte spoils
             // that CRC and leaves all chunk contents intact.
             const image::Resource& icon = resource(p, 3, 7);
             b.at(icon.dataOffset + icon.data.size() - 1) ^= 0xFF;
         },
         "icon image 7: PNG chunk IEND has a wrong CRC"},
        {"icon group entry with a wrong byte count",
         [&](Image& b, const PEImage& p) { b.at(resource(p, 14, 1).dataOffset + 6 + 14 + 8) ^= 1; },
         "icon group entry 2 gives"},
        {"256 pixels written as 255",
         [&](Image& b, const PEImage& p) {
             // The seventh entry starts at 6 + 84, or 90, with its width. The height keeps its 0,
             // hence "255 by 0" in the expected text.
             b.at(resource(p, 14, 1).dataOffset + 6 + 14 * 6) = 255;
         },
         "icon group entry 7 gives the size 255 by 0"},
        {"a description without its accent",
         [&](Image& b, auto&) {
             // Finds "tr" followed by U+00EC. Those two letters take 4 bytes, so at + 4 is the
             // accented letter's low byte; its high byte is already 0, and plain i fits. The NUL
             // is added as a character because a string literal would end at it.
             const std::size_t at = find(b, utf16("tr") + "\xEC" + '\0');
             ASSERT_NE(at, std::string::npos);
             b.at(at + 4) = 'i';
         },
         "FileDescription is \"Tarsel Oduvan \u2014 trinh m\u1edf game PC\""},
        {"flags mask 0x17",
         [&](Image& b, auto&) {
             // These are the bytes of the signature 0xFEEF04BD, low byte first, which open the
             // fixed part. The flags mask is its seventh word, at 6 * 4 = 24.
             const std::size_t at = find(b, "\xBD\x04\xEF\xFE");
             ASSERT_NE(at, std::string::npos);
             put32(b, at + 24, 0x17);
         },
         "fixed part's flags mask is 0x17, expected 0x3F"},
        {"cut in half", [&](Image& b, auto&) { b.resize(b.size() / 2); }, "image is damaged"},
        {"cut after the DOS header", [&](Image& b, auto&) { b.resize(64); }, "image is damaged"},
    };
    // Each case starts from a fresh copy, so one damage cannot hide or cause the complaint
    // expected of another.
    for (const Damage& damage : damages) {
        Image copy = launcher();
        damage.apply(copy, pe);
        const auto problems = image::launcherImageProblems(copy);
        const bool named = std::any_of(problems.begin(), problems.end(), [&](const auto& p) {
            return p.find(damage.expectedProblem) != std::string::npos;
        });
        EXPECT_TRUE(named) << damage.what << ": expected \"" << damage.expectedProblem
                           << "\" among:" << listed(problems);
    }
}

} // namespace
