/*
 * Describes folders by owner and access list, and checks which account outside the trusted ones
 * whoElseCanChange names for each of three uses. check() judges a row for `contents` and for
 * `place`, which often differ; `owner` has a table of its own. The trusted accounts are derived
 * from the running account, so one folder can be acceptable for one user and not for another. No
 * Windows calls are made here: the descriptors are plain values.
 */
#include "installer/engine/rights.hpp"

#include <gtest/gtest.h>

#include <initializer_list>

namespace {

using setup::Ace;
using setup::AceType;
using setup::FolderSecurity;
using setup::FolderUse;

// Well-known SIDs, the same on every Windows machine, unlike the S-1-5-21 accounts below.
const std::string SY = "S-1-5-18";
const std::string BA = "S-1-5-32-544";
const std::string BU = "S-1-5-32-545";
const std::string TI = "S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464";
const std::string AU = "S-1-5-11";
const std::string WD = "S-1-1-0";
const std::string CO = "S-1-3-0";
const std::string CG = "S-1-3-1";
const std::string OW = "S-1-3-4";
const std::string AC = "S-1-15-2-1";
// The account running setup, another player, and Wine's one user.
const std::string runner = "S-1-5-21-1-2-3-1000";
// Differs from `runner` only in its last number, so a comparison must cover the whole SID.
const std::string player = "S-1-5-21-1-2-3-1001";
const std::string wineUser = "S-1-5-21-0-0-0-1000";

// The flags say where an ACE applies. With IO it leaves the folder itself alone and only passes to
// what is made inside, which is what separates `contents` from `place` in several rows.
constexpr std::uint8_t OI = setup::kObjectInherit;
constexpr std::uint8_t CI = setup::kContainerInherit;
constexpr std::uint8_t IO = setup::kInheritOnly;
constexpr std::uint8_t ID = setup::kInherited;
constexpr std::uint8_t NP = 0x4;

constexpr std::uint32_t FA = 0x1f01ff;     // full control
// Full control less 0xC0040: WRITE_DAC, WRITE_OWNER and FILE_DELETE_CHILD are missing, but DELETE
// is there, so this mask on the folder itself is enough to be reported for `place`.
constexpr std::uint32_t modify = 0x1301bf; // read, write, execute and delete
constexpr std::uint32_t readExecute = 0x1200a9;
// The generic rights have high bits of their own and are passed on unexpanded, so whoElseCanChange
// must recognise them beside the specific ones.
constexpr std::uint32_t GA = 0x10000000;
constexpr std::uint32_t GW = 0x40000000;
constexpr std::uint32_t GRGE = 0xa0000000;

Ace allow(std::uint8_t flags, std::uint32_t mask, std::string sid) {
    return {AceType::allowed, flags, mask, std::move(sid)};
}
Ace deny(std::uint8_t flags, std::uint32_t mask, std::string sid) {
    return {AceType::denied, flags, mask, std::move(sid)};
}
Ace other(std::uint8_t flags, std::uint32_t mask, std::string sid) {
    return {AceType::other, flags, mask, std::move(sid)};
}
// The `true` marks a DACL as present. An empty list then grants nothing, while the NULL DACL rows
// pass false and mean the opposite.
FolderSecurity owned(std::string owner, std::initializer_list<Ace> aces) {
    return {std::move(owner), true, aces};
}

struct Case {
    const char* what;
    FolderSecurity folder;
    std::string running;
    // The account reported for each use, "" for none.
    std::string contents;
    std::string place;
};

// Turns "nobody" into an empty string, so a row can state its expectation as plain text and a
// mismatch prints the SID found.
std::string reported(const Case& c, FolderUse use) {
    return setup::whoElseCanChange(c.folder, use, setup::trustedAccounts(c.running)).value_or("");
}

void check(const std::vector<Case>& cases) {
    // The expectations do not stop the loop, so one run shows all failing rows by index and
    // description.
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        EXPECT_EQ(reported(c, FolderUse::contents), c.contents) << "row " << i << ": " << c.what;
        EXPECT_EQ(reported(c, FolderUse::place), c.place) << "row " << i << ": " << c.what;
    }
}

TEST(WhoElseCanChange, RealFolders) {
    // In the drive's root, the modify ACE for AU is inherit-only and its other ACE only adds
    // folders, so AU is reported for `contents` alone. In the folder made there the same rights
    // apply to the folder itself and, with DELETE among them, count for `place` too. The two rows
    // on mode 0755 hold the same folder and differ only in the running account.
    check({
        {"Program Files",
         owned(TI, {allow(0, FA, TI), allow(CI | IO, GA, TI), allow(0, modify, SY),
                    allow(OI | CI | IO, GA, SY), allow(0, modify, BA), allow(OI | CI | IO, GA, BA),
                    allow(0, readExecute, BU), allow(OI | CI | IO, GRGE, BU),
                    allow(OI | CI | IO, GA, CO), allow(0, readExecute, AC),
                    allow(OI | CI | IO, GRGE, AC)}),
         runner, "", ""},
        // Every signed-in account may make folders in it and gets Modify on
        // what it makes.
        {"a drive's root",
         owned(SY, {allow(OI | CI, FA, BA), allow(OI | CI, FA, SY), allow(OI | CI, readExecute, BU),
                    allow(OI | CI | IO, modify, AU), allow(0, 0x4, AU)}),
         runner, AU, ""},
        {"a folder an administrator made in a drive's root",
         owned(BA, {allow(OI | CI | ID, FA, BA), allow(OI | CI | ID, FA, SY),
                    allow(OI | CI | ID, readExecute, BU), allow(OI | CI | ID, modify, AU)}),
         runner, AU, AU},
        {"a folder another player owns", owned(player, {allow(0, FA, SY), allow(0, FA, BA)}),
         runner, player, player},
        {"Wine's folder of mode 0755, for its user",
         owned(wineUser, {allow(0, FA, SY), allow(0, FA, wineUser), allow(0, readExecute, WD)}),
         wineUser, "", ""},
        {"Wine's folder of mode 0755, for another account",
         owned(wineUser, {allow(0, FA, SY), allow(0, FA, wineUser), allow(0, readExecute, WD)}),
         runner, wineUser, wineUser},
        {"Wine's folder of mode 0777",
         owned(wineUser, {allow(0, FA, SY), allow(0, FA, wineUser), allow(0, 0x1301ff, WD)}),
         wineUser, WD, WD},
    });
}

TEST(WhoElseCanChange, OwnerAndDacl) {
    // The row with two grants shows that each use searches on its own: GW for BU settles
    // `contents` but does not count for `place`, which goes on to AU. The SID in the last row is
    // the runner's with one more digit, so a prefix comparison would wrongly trust it. A missing
    // owner is not reported by itself.
    check({
        {"a NULL DACL grants everyone everything", {BA, false, {}}, runner, WD, WD},
        {"an empty DACL grants nothing", owned(BA, {}), runner, "", ""},
        {"no owner", {std::nullopt, true, {allow(0, FA, SY)}}, runner, "", ""},
        {"the owner comes before the ACEs", owned(player, {allow(0, FA, BU)}), runner, player,
         player},
        {"the first ACE that grants", owned(BA, {allow(0, GW, BU), allow(0, FA, AU)}), runner, BU,
         AU},
        {"the running account", owned(runner, {allow(0, FA, runner)}), runner, "", ""},
        {"only the running account itself", owned(runner, {allow(0, FA, "S-1-5-21-1-2-3-10001")}),
         runner, "S-1-5-21-1-2-3-10001", "S-1-5-21-1-2-3-10001"},
    });
}

// A folder setup made is judged by its owner alone: its rights are set
// again, whatever they have become.
TEST(WhoElseCanChange, OwnerOfAFolderSetupMade) {
    struct OwnerCase {
        const char* what;
        FolderSecurity folder;
        std::string reported;
    };
    // The first two folders would name AU and WD if their access lists were read, yet the expected
    // answer is nobody, because SY and BA are trusted owners. Where the owner is not trusted, it
    // is reported even though the list grants only SY.
    const OwnerCase cases[] = {
        {"made by setup, its rights lost to the drive's",
         owned(BA, {allow(OI | CI | ID, modify, AU), allow(0, FA, WD)}), ""},
        {"made by setup, with a NULL DACL", {SY, false, {}}, ""},
        {"made by the account running setup", owned(runner, {allow(0, FA, BU)}), ""},
        {"made under that name by another player since", owned(player, {allow(0, FA, SY)}), player},
        {"made by an account Wine does not know (another Unix user)",
         owned("S-1-5-7", {allow(0, FA, SY)}), "S-1-5-7"},
    };
    for (std::size_t row = 0; row < std::size(cases); ++row) {
        const auto who = setup::whoElseCanChange(cases[row].folder, FolderUse::owner,
                                                 setup::trustedAccounts(runner));
        // who.value_or("") makes "nobody" comparable with the table's empty string.
        EXPECT_EQ(who.value_or(""), cases[row].reported)
            << "row " << row << ": " << cases[row].what;
    }
}

TEST(WhoElseCanChange, RightsThatMatter) {
    // Adding files or folders and GENERIC_WRITE change only the contents. DELETE,
    // FILE_DELETE_CHILD, WRITE_DAC, WRITE_OWNER and the two all-embracing rights also count for
    // `place`, but only when the ACE applies to the folder itself: the last row has DELETE as
    // inherit-only and reports nobody there. The first row adds 0x100 and 0x10 to reading to show
    // that neither is counted.
    check({
        {"reading, attributes and extended attributes",
         owned(BA, {allow(OI | CI, readExecute | 0x100 | 0x10, BU)}), runner, "", ""},
        {"adding a file", owned(BA, {allow(0, 0x2, BU)}), runner, BU, ""},
        {"adding a folder", owned(BA, {allow(0, 0x4, BU)}), runner, BU, ""},
        {"GENERIC_WRITE", owned(BA, {allow(0, GW, BU)}), runner, BU, ""},
        {"GENERIC_WRITE on what is put there", owned(BA, {allow(OI | CI | IO, GW, BU)}), runner, BU,
         ""},
        {"writing to files put there", owned(BA, {allow(OI | IO | NP, 0x2, BU)}), runner, BU, ""},
        {"DELETE", owned(BA, {allow(0, 0x10000, BU)}), runner, BU, BU},
        {"FILE_DELETE_CHILD", owned(BA, {allow(0, 0x40, BU)}), runner, BU, BU},
        {"WRITE_DAC", owned(BA, {allow(0, 0x40000, BU)}), runner, BU, BU},
        {"WRITE_OWNER", owned(BA, {allow(0, 0x80000, BU)}), runner, BU, BU},
        {"GENERIC_ALL", owned(BA, {allow(0, GA, BU)}), runner, BU, BU},
        {"MAXIMUM_ALLOWED", owned(BA, {allow(0, 0x02000000, BU)}), runner, BU, BU},
        {"DELETE on what is put there only", owned(BA, {allow(OI | CI | IO, 0x10000, BU)}), runner,
         BU, ""},
    });
}

TEST(WhoElseCanChange, AccountsAndAceTypes) {
    // ACEs for CO and CG are passed over even without the inherit-only flag. A denial never
    // cancels a later grant, so BU is reported although Windows would refuse it; the answer leans
    // towards naming an account too many. An ACE of another type is judged by its mask and account
    // as if it granted. In the second OW row the player is reported as owner, not for the read
    // rights in the list.
    check({
        {"CREATOR OWNER and CREATOR GROUP",
         owned(BA, {allow(OI | CI | IO, GA, CO), allow(OI | CI | IO, GA, CG), allow(0, FA, CO)}),
         runner, "", ""},
        {"OWNER RIGHTS of a trusted owner", owned(BA, {allow(OI | CI, FA, OW)}), runner, "", ""},
        {"OWNER RIGHTS of another account", owned(player, {allow(0, readExecute, OW)}), runner,
         player, player},
        {"a denial is not counted on", owned(BA, {deny(0, modify, BU), allow(0, modify, BU)}),
         runner, BU, BU},
        {"a denial grants nothing", owned(BA, {deny(OI | CI, FA, WD), allow(0, FA, SY)}), runner,
         "", ""},
        {"an ACE of another type grants", owned(BA, {other(0, 0x10000, BU)}), runner, BU, BU},
        {"an ACE of another type to a trusted account", owned(BA, {other(0, FA, SY)}), runner, "",
         ""},
    });
}

} // namespace
