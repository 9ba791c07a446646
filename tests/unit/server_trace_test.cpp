/*
 * Reads a sample of Wine server trace text into requests and checks the seven that come back, in
 * the order of their lines, then turns single descriptor dumps into SDDL. The first test leans on
 * state carried from line to line: a call's result line gives the handle its request lacks, and
 * later lines of that thread name the file or key by the handle alone. The second test takes one
 * dump at a time and includes those that must give no result.
 */
#include "tools/wine/server_trace.hpp"

#include <gtest/gtest.h>

namespace {

using wine_trace::ServerRequest;

// Lines as Wine 8's server writes them with WINEDEBUG=+server: a folder
// made with a protected descriptor (thread 0024), a file opened and given
// one by handle, as SetNamedSecurityInfoW does, with the entries Wine
// merges in from the parent (0024), another thread's handle of the same
// number (0030), and a registry key opened where it was and given a
// descriptor (0024).
constexpr std::string_view kTrace =
    "0024: create_file( access=80100000, sharing=00000001, create=2, options=00000021, "
    "attrs=00000080, objattr={rootdir=0000,attributes=00000040,sd={control=00001404,"
    "owner=<not present>,group=<not present>,sacl={},dacl={{type=ACCESS_ALLOWED,flags=3,"
    "mask=1f01ff,sid=S-1-5-18},{type=ACCESS_ALLOWED,flags=3,mask=1f01ff,sid=S-1-5-32-544},"
    "{type=ACCESS_ALLOWED,flags=3,mask=1200a9,sid=S-1-5-32-545}}},"
    "name=L\"\\\\??\\\\C:\\\\Program Files\\\\Tarsel Oduvan, b\\\\Nguy\\x1ec5n V\\x103n "
    "A\\x0103a\"}, "
    "filename=\"/p/dosdevices/c:/Program Files/Tarsel Oduvan, b/Nguyen\" )\n"
    "0024: create_file() = 0 { handle=0084 }\n"
    "0030: create_file( access=00120000, sharing=00000007, create=1, options=00004000, "
    "attrs=00000000, objattr={rootdir=0000,attributes=00000040,sd={},name=L\"\\\\??\\\\D:\\\\x\"}, "
    "filename=\"/d/x\" )\n"
    "0030: create_file() = 0 { handle=0084 }\n"
    "0024: close_handle( handle=0090 )\n"
    "0024: set_security_object( handle=0084, security_info=80000004, sd={control=00000004,"
    "owner=<not present>,group=<not present>,sacl={},dacl={{type=ACCESS_ALLOWED,flags=3,"
    "mask=1f01ff,sid=S-1-5-18},{type=ACCESS_ALLOWED,flags=13,mask=1200a9,sid=S-1-1-0}}} )\n"
    "0024: set_security_object() = 0\n"
    "0024: new_process( token=0000, debug=0000, parent_process=0000, flags=00000000, "
    "info_size=342, objattr={rootdir=0000,attributes=00000000,sd={},name=L\"\"}, "
    "info={debug_flags=0,curdir=L\"C:\\\\x\",imagepath=L\"C:\\\\Setup, 2.exe\","
    "cmdline=L\"\\\"C:\\\\Setup, 2.exe\\\" /AllUsers /Elevated\",desktop=L\"\"} )\n"
    "0030: set_security_object( handle=0099, security_info=00000004, sd={control=00000004,"
    "owner=S-1-5-21-0-0-0-1000,group=<not present>,sacl={},dacl={}} )\n"
    "0024: create_key( access=000f013f, options=00000000, objattr={rootdir=0024,"
    "attributes=000000c0,sd={},name=L\"Software\\\\TarselOduvan\\\\Setup\"}, class=L\"\" )\n"
    "0024: create_key() = OBJECT_NAME_EXISTS { hkey=0094 }\n"
    "0024: set_security_object( handle=0094, security_info=80000005, sd={control=00001404,"
    "owner=S-1-5-32-544,group=<not present>,sacl={},dacl={{type=ACCESS_ALLOWED,flags=2,"
    "mask=f003f,sid=S-1-5-18}}} )\n"
    "002c: not a request\n";

// Result lines, close_handle and the line that is not a request add no element of their own, which
// leaves seven.
TEST(ServerTrace, ReadsTheFilesOpenedTheDescriptorsGivenAndTheProgramsStarted) {
    const auto requests = wine_trace::serverRequests(kTrace);
    // An assertion, not an expectation: the indexes below would run past a shorter result.
    ASSERT_EQ(requests.size(), 7u);

    EXPECT_EQ(requests[0].kind, ServerRequest::Kind::Open);
    EXPECT_EQ(requests[0].thread, 0x24u);
    EXPECT_EQ(requests[0].path,
              "C:\\Program Files\\Tarsel Oduvan, b\\Nguy\xe1\xbb\x85n V\xc4\x83n A\xc4\x83"
              "a");
    EXPECT_EQ(requests[0].access, 0x80100000u);
    EXPECT_EQ(requests[0].disposition, 2u);
    // Control 1404 holds 4 (a DACL is present), 400 (AI) and 1000 (P). Flags 3 give OICI, mask
    // 1f01ff becomes FA, and 1200a9, which gets no short name, stays hexadecimal.
    EXPECT_EQ(requests[0].descriptor,
              "D:PAI(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;0x1200a9;;;BU)");

    EXPECT_EQ(requests[1].path, "D:\\x");
    EXPECT_EQ(requests[1].disposition, 1u);
    // An empty sd={} means no descriptor was given, which is not the same as an empty one.
    EXPECT_FALSE(requests[1].descriptor);

    // The handle is the one thread 0024 opened, not thread 0030's.
    EXPECT_EQ(requests[2].kind, ServerRequest::Kind::SetSecurity);
    EXPECT_EQ(requests[2].path, requests[0].path);
    EXPECT_EQ(requests[2].securityInformation, 0x80000004u);
    // Flags are hexadecimal: 13 is 10 (ID) plus 3 (OICI). The top bit of security_info adds no P
    // here, since the text follows the control field, which is just 4.
    EXPECT_EQ(requests[2].descriptor, "D:(A;OICI;FA;;;SY)(A;OICIID;0x1200a9;;;WD)");

    EXPECT_EQ(requests[3].kind, ServerRequest::Kind::StartProcess);
    EXPECT_EQ(requests[3].path, "C:\\Setup, 2.exe");
    EXPECT_EQ(requests[3].commandLine, "\"C:\\Setup, 2.exe\" /AllUsers /Elevated");

    // A handle the trace never shows being opened has no path.
    EXPECT_EQ(requests[4].path, "");
    // A DACL that is present but has no entries is written as a bare "D:".
    EXPECT_EQ(requests[4].descriptor, "O:S-1-5-21-0-0-0-1000D:");

    EXPECT_EQ(requests[5].kind, ServerRequest::Kind::OpenKey);
    // The name stands as traced, relative to the handle in rootdir, which is not resolved.
    EXPECT_EQ(requests[5].path, "Software\\TarselOduvan\\Setup");
    EXPECT_EQ(requests[6].kind, ServerRequest::Kind::SetSecurity);
    // The key's result was OBJECT_NAME_EXISTS rather than 0, yet its handle 0094 still leads to
    // its path.
    EXPECT_EQ(requests[6].path, requests[5].path);
    EXPECT_EQ(requests[6].descriptor, "O:BAD:PAI(A;CI;0xf003f;;;SY)");
}

TEST(ServerTrace, TurnsDumpedDescriptorsIntoSddl) {
    struct Case {
        std::string_view dump;
        // None when the dump cannot be read as a descriptor.
        std::optional<std::string> sddl;
    };
    // In the first row control lacks bit 4, so its dacl={} gives no "D:" at all; the third row has
    // the bit and does. Control 104 adds 100, written AR. The last three fail on an entry without
    // a sid, a control that is not hexadecimal, and missing braces.
    const Case cases[] = {
        {"{control=00000000,owner=S-1-5-32-544,group=S-1-5-18,sacl={},dacl={}}", "O:BAG:SY"},
        {"{control=00000104,owner=<not present>,group=<not present>,sacl={},"
         "dacl={{type=ACCESS_DENIED,flags=8,mask=10000000,sid=S-1-3-0}}}",
         "D:AR(D;IO;0x10000000;;;CO)"},
        {"{control=00000004,owner=<not present>,group=<not present>,sacl={},dacl={}}", "D:"},
        {"{control=00000004,dacl={{type=ACCESS_ALLOWED,flags=0,mask=1f01ff}}}", std::nullopt},
        {"{control=zz}", std::nullopt},
        {"control=00000004", std::nullopt},
    };
    for (std::size_t row = 0; row < std::size(cases); ++row) {
        EXPECT_EQ(wine_trace::sddlOfDump(cases[row].dump), cases[row].sddl) << "row " << row;
    }
}

} // namespace
