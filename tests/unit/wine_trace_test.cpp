/*
 * Feeds trace text to the Wine trace parsers and compares what comes back, from the fields of one
 * line, through a quoted wide string, to facts gathered over a whole run: starts, processes, DLLs,
 * file probes, timing and renames. Edge cases are spelled out inline, while the whole-run checks
 * read recorded traces from the folder TARSEL_TRACES names, so their expected values change with
 * those recordings. Most whole-run queries take a process id and answer for that process alone;
 * processes and renames take just the text. No state passes between tests, so they can run in any
 * order.
 */
#include "tools/wine/wine_trace.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace {

// Lines as Wine 8 writes them with +timestamp,+pid,+loaddll,+file,+process:
// the launcher (pid 0x20) fails to start Edge, whose folder holds " cmdline ",
// then starts Chrome (0xcc); pid 0x28 is another process of the same run.
std::string launcherTrace() {
    // TARSEL_TRACES has to be a string literal, because it is joined to the file name by literal
    // concatenation. If the file can't be opened, the result is an empty string, and the failure
    // shows in the callers' expectations.
    std::ifstream file(TARSEL_TRACES "/launcher-edge-fails.txt", std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

constexpr unsigned long kLauncher = 0x20;

TEST(WineTraceLine, ReadsItsFieldsWithAndWithoutTimestamp) {
    const auto timed = wine_trace::parseLine(
        "4541.430:0020:0024:trace:process:CreateProcessInternalW app (null) cmdline L\"x\"");
    // Stops here on a refused line, since the checks below dereference the result.
    ASSERT_TRUE(timed);
    EXPECT_DOUBLE_EQ(*timed->seconds, 4541.430);
    // Ids are read as hexadecimal: "0020" is 0x20, which is 32, not 20.
    EXPECT_EQ(timed->pid, 0x20u);
    EXPECT_EQ(timed->tid, 0x24u);
    EXPECT_EQ(timed->kind, "trace");
    EXPECT_EQ(timed->channel, "process");
    EXPECT_EQ(timed->function, "CreateProcessInternalW");
    EXPECT_EQ(timed->text, "app (null) cmdline L\"x\"");

    const auto plain = wine_trace::parseLine("00cc:00d0:err:module:import_dll Library X not found");
    ASSERT_TRUE(plain);
    // Without a timestamp the seconds are empty, not zero, and the first field is the process id.
    EXPECT_FALSE(plain->seconds);
    EXPECT_EQ(plain->pid, 0xccu);
    EXPECT_EQ(plain->kind, "err");

    // In turn: nothing, no fields, one id instead of two, an id that isn't hexadecimal, a letter
    // in the seconds, blank seconds, and spaces inside or after the number. Padding is accepted on
    // the left alone.
    for (const char* broken :
         {"", "no colons here", "0108:trace:file:GetFileAttributesW L\"x\"",
          "zz:0024:trace:process:f x", "4541.4x:0020:0024:trace:a:b c", "   :0020:0024:trace:a:b c",
          " 4 2.420:0020:0024:trace:a:b c", "42.420 :0020:0024:trace:a:b c"}) {
        EXPECT_FALSE(wine_trace::parseLine(broken)) << broken;
    }
}

// Wine writes the seconds as "%3u.%03u", so a run's first 100 seconds come
// padded with spaces on the left.
TEST(WineTraceLine, ReadsPaddedSeconds) {
    struct Case {
        const char* field;
        double seconds;
    };
    const Case cases[] = {{"  0.005", 0.005}, {" 42.420", 42.420}, {"100.000", 100.0}};
    for (const Case& c : cases) {
        const std::string text = std::string(c.field) + ":0020:0024:trace:process:f x";
        const auto line = wine_trace::parseLine(text);
        ASSERT_TRUE(line) << text;
        ASSERT_TRUE(line->seconds) << text;
        EXPECT_DOUBLE_EQ(*line->seconds, c.seconds) << text;
        EXPECT_EQ(line->pid, 0x20u) << text;
        EXPECT_EQ(line->function, "f") << text;
    }
    // A process whose steps straddle the padded and the unpadded form.
    const std::string trace =
        R"( 99.990:0020:0024:trace:file:NtCreateFile handle=0x1 name=L"\\??\\Z:\\server.txt")"
        "\n"
        R"(100.015:0020:0024:trace:process:CreateProcessInternalW app (null) cmdline L"x")";
    EXPECT_EQ(wine_trace::fileProbes(trace, kLauncher),
              (std::vector<std::string>{"Z:\\server.txt"}));
    // The file is given by the end of its path, and the clock runs from its probe to the start:
    // 100.015 - 99.990 = 0.025. The trace holds no outcome for that start, so the attempt itself
    // counts.
    const auto seconds = wine_trace::secondsToFirstStart(trace, kLauncher, "server.txt");
    ASSERT_TRUE(seconds);
    EXPECT_NEAR(*seconds, 0.025, 1e-9);
}

TEST(WineTraceString, UndoesEscapesAndTellsACutString) {
    struct Case {
        const char* text;
        // Empty when the text must be refused; whole and rest are then not compared. L"" is a
        // valid empty string, not a refusal.
        std::optional<std::string> value;
        bool whole;
        const char* rest;
    };
    // A backslash before hexadecimal digits needs four of them: \1ec5 is U+1EC5, three bytes in
    // UTF-8, while \1e is refused. Dots after the closing quote mark a cut string and are left out
    // of the rest.
    const Case cases[] = {
        {R"(L"C:\\a b\\x.exe" cmdline)", R"(C:\a b\x.exe)", true, " cmdline"},
        {R"(L"say \"hi\"\n\t\r")", "say \"hi\"\n\t\r", true, ""},
        {R"(L"Nguy\1ec5n" rest)", "Nguy\xe1\xbb\x85n", true, " rest"},
        {R"(L"C:\\long"... rest)", R"(C:\long)", false, " rest"},
        {R"(L"")", "", true, ""},
        {R"(L"no end)", std::nullopt, true, ""},
        {R"(L"bad \zz escape")", std::nullopt, true, ""},
        {R"(L"short \1e")", std::nullopt, true, ""},
        {R"("not wide")", std::nullopt, true, ""},
    };
    for (const Case& c : cases) {
        const auto read = wine_trace::quotedString(c.text);
        ASSERT_EQ(read.has_value(), c.value.has_value()) << c.text;
        if (read) {
            EXPECT_EQ(read->value, *c.value) << c.text;
            EXPECT_EQ(read->whole, c.whole) << c.text;
            EXPECT_EQ(read->rest, c.rest) << c.text;
        }
    }
}

TEST(WineTraceStarts, TellsTheStartThatFailedFromTheOneThatStarted) {
    const auto starts = wine_trace::processStarts(launcherTrace(), kLauncher);
    ASSERT_EQ(starts.size(), 2u);
    // A folder named "a cmdline b" is part of the application's path.
    EXPECT_EQ(starts[0].application, R"(C:\Program Files (x86)\a cmdline b\msedge.exe)");
    EXPECT_EQ(starts[0].commandLine,
              R"("C:\Program Files (x86)\a cmdline b\msedge.exe" --app=https://x.example/play)");
    EXPECT_TRUE(starts[0].commandLineWhole);
    // An empty startedPid is what marks a failed start; describe_run relies on it to tell failures
    // from successes.
    EXPECT_FALSE(starts[0].startedPid);
    EXPECT_EQ(starts[1].application,
              R"(C:\Program Files (x86)\Google\Chrome\Application\chrome.exe)");
    EXPECT_FALSE(starts[1].commandLineWhole);
    EXPECT_EQ(starts[1].startedPid, 0xccu);

    // Another process's start, by a program that gives no application name.
    const auto child = wine_trace::processStarts(launcherTrace(), 0xcc);
    ASSERT_EQ(child.size(), 1u);
    // The trace's "(null)" becomes an empty optional, not that text.
    EXPECT_FALSE(child[0].application);
    EXPECT_EQ(child[0].commandLine, R"(C:\windows\system32\conhost.exe --server 0x24)");
    EXPECT_EQ(child[0].startedPid, 0xd4u);
    EXPECT_TRUE(wine_trace::processStarts(launcherTrace(), 0x99).empty());
}

TEST(WineTraceProcesses, EachProcessOnceInTheOrderOfItsFirstLine) {
    // 0xd4 is missing although 0xcc started it: a process is listed for lines of its own, not for
    // being named in another's.
    EXPECT_EQ(wine_trace::processes(launcherTrace()),
              (std::vector<unsigned long>{kLauncher, 0x28, 0xcc}));
    EXPECT_TRUE(wine_trace::processes("no trace here\n\n").empty());
}

TEST(WineTraceFootprint, ListsDllsAndTheFilesProbedBeforeTheFirstStart) {
    EXPECT_EQ(wine_trace::loadedDlls(launcherTrace(), kLauncher),
              (std::vector<std::string>{"kernelbase.dll", "kernel32.dll"}));
    EXPECT_EQ(
        wine_trace::fileProbes(launcherTrace(), kLauncher),
        (std::vector<std::string>{
            R"(Z:\run\launcher\server.txt)",
            "C:\\users\\Nguy\xe1\xbb\x85n V\xc4\x83n A\\AppData\\Local\\TarselOduvan\\WebData"}));
    const auto seconds = wine_trace::secondsToFirstStart(launcherTrace(), kLauncher, "server.txt");
    ASSERT_TRUE(seconds);
    EXPECT_NEAR(*seconds, 0.010, 1e-9);
    // A file that was never probed gives no time, rather than zero.
    EXPECT_FALSE(wine_trace::secondsToFirstStart(launcherTrace(), kLauncher, "not in the trace"));
}

// Lines as Wine 8's relay trace writes them, limited to CreateFileW,
// FlushFileBuffers, CloseHandle and MoveFileExW: setup updating an install,
// each new file written by the setup program, then opened again, flushed
// and closed by the plug-in before it takes its name.
TEST(WineTraceRenames, TellsWhetherEachRenamedFileWasFlushed) {
    std::ifstream file(TARSEL_TRACES "/setup-update-relay.txt", std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    const auto renames = wine_trace::renames(text.str());
    const std::string folder = "C:\\users\\root\\AppData\\Local\\Programs\\Tarsel Oduvan\\";
    // Must hold before the elements are indexed below.
    ASSERT_EQ(renames.size(), 3u);
    EXPECT_EQ(renames[0].from, folder + "tar6ddd8d.tmp");
    EXPECT_EQ(renames[0].to, folder + "Tarsel-PC.exe");
    for (const auto& rename : renames) {
        EXPECT_TRUE(rename.flushed) << rename.to;
    }
}

TEST(WineTraceRenames, AWriteAfterTheFlushOrAnotherProcessesHandleIsNotAFlush) {
    // Reduces a trace to one word; "none" also covers more than one rename, so a miscount can't
    // pass as a verdict.
    const auto renamed = [](const std::string& trace) {
        const auto found = wine_trace::renames(trace);
        return found.size() == 1 ? (found[0].flushed ? "flushed" : "not flushed") : "none";
    };
    // The returned handle, 0x30, is what ties the later flush to C:\a.tmp, as FlushFileBuffers
    // names no path.
    const std::string open =
        "0010:0014:Call KERNEL32.CreateFileW(0 L\"C:\\\\a.tmp\",40000000,0,0,2,80,0) ret=1\n"
        "0010:0014:Ret  KERNEL32.CreateFileW() retval=00000030 ret=1\n";
    const std::string flush = "0010:0014:Call KERNEL32.FlushFileBuffers(00000030) ret=2\n"
                              "0010:0014:Ret  KERNEL32.FlushFileBuffers() retval=00000001 ret=2\n";
    const std::string move = "0010:0014:Call KERNEL32.MoveFileExW(0 L\"C:\\\\a.tmp\",0 "
                             "L\"C:\\\\a.exe\",00000009) ret=3\n"
                             "0010:0014:Ret  KERNEL32.MoveFileExW() retval=00000001 ret=3\n";
    EXPECT_STREQ(renamed(open + flush + move), "flushed");
    EXPECT_STREQ(renamed(open + move), "not flushed");
    // Opening the file again after the flush makes that flush count no longer, even though the
    // handle value is the same.
    EXPECT_STREQ(renamed(open + flush + open + move), "not flushed");
    // Handle 0x30 of process 0x18 is another file.
    std::string elsewhere = flush;
    // Both the call and its return line get the new process id; the handle stays 0x30, so the
    // process alone sets this flush apart.
    elsewhere.replace(0, 4, "0018");
    elsewhere.replace(elsewhere.find("\n") + 1, 4, "0018");
    EXPECT_STREQ(renamed(open + elsewhere + move), "not flushed");
    // A flush that failed is none.
    std::string failed = flush;
    // 15 is the length of "retval=00000001"; a zero return is how FlushFileBuffers reports
    // failure.
    failed.replace(failed.find("retval=00000001"), 15, "retval=00000000");
    EXPECT_STREQ(renamed(open + failed + move), "not flushed");
}

} // namespace
