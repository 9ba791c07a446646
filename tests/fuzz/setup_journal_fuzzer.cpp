// Setup's journal, read from any bytes and written from any journal:
//   - text that reads as a journal is written back as text that reads as
//     the same journal, and writing that again gives the very same text: a
//     journal has one written form;
//   - any journal, whatever its values hold (tabs, "%", line breaks, "=",
//     escapes of their own), reads back as it was written, one line a
//     record;
//   - its text cut short reads, when it ends with a line break, as the
//     journal's first records, and otherwise not at all: a journal cut off
//     part way through a record is never taken for another;
//   - a journal read is judged (is it one setup could have written, and in
//     which folders would it change something) without fault;
//   - a journal of another release than this one's that this one cannot
//     read names that release whenever its run record does.
//
// Input: the text read as a journal; then the same bytes, in turn, build
// the journal to write: one byte for the run, then for each record a byte
// for its kind, scope and flags, and for each value a length byte and that
// many bytes. The last byte says where the text is cut.
#include "fuzz_input.hpp"
#include "installer/engine/journal.hpp"

#include <algorithm>

namespace {

using setup::After;
using setup::Journal;
using setup::Scope;
using setup::Step;

constexpr int kStepKinds = 8;  // makeFolder to removeEntry
constexpr int kAfterKinds = 6; // deleteFile to removeOldEntryCopy
constexpr int kPayloads = 3;   // launcher, uninstaller, serverFile
constexpr std::size_t kMostRecords = 64;

// The input's bytes, one after another; zeros once it is used up.
class Bytes {
  public:
    explicit Bytes(std::string_view input) : rest_(input) {}

    bool empty() const { return rest_.empty(); }

    std::uint8_t byte() {
        if (rest_.empty())
            return 0;
        const auto value = static_cast<std::uint8_t>(rest_.front());
        rest_.remove_prefix(1);
        return value;
    }

    std::string value() {
        const std::size_t size = std::min<std::size_t>(byte(), rest_.size());
        std::string value(rest_.substr(0, size));
        rest_.remove_prefix(size);
        return value;
    }

    std::uint32_t number() {
        std::uint32_t value = 0;
        for (int i = 0; i < 4; ++i)
            value = value << 8 | byte();
        return value;
    }

    setup::FileId id() {
        const std::uint64_t volume = number();
        return {volume, std::uint64_t{number()} << 16 | byte()};
    }

  private:
    std::string_view rest_;
};

Scope scopeOf(unsigned bit) {
    return bit != 0 ? Scope::all : Scope::user;
}

Journal journalFrom(Bytes& bytes) {
    Journal journal;
    const std::uint8_t run = bytes.byte();
    journal.run = (run & 1) != 0 ? Journal::Run::uninstall : Journal::Run::install;
    journal.scope = scopeOf(run & 2);
    journal.committed = (run & 4) != 0;
    journal.folder = bytes.value();
    journal.release = bytes.value();
    journal.signIn = bytes.value();
    while (!bytes.empty() && journal.steps.size() + journal.after.size() < kMostRecords) {
        const std::uint8_t record = bytes.byte();
        if ((record & 1) != 0) {
            After item;
            item.kind = static_cast<After::Kind>((record >> 1) % kAfterKinds);
            item.scope = scopeOf(record & 0x80);
            item.path = bytes.value();
            item.count = bytes.number();
            item.id = bytes.id();
            item.aside = bytes.value();
            item.atRestart = (record & 0x40) != 0;
            for (std::uint8_t folders = bytes.byte() % 4; folders > 0; --folders)
                item.folders.push_back(bytes.id());
            journal.after.push_back(std::move(item));
            continue;
        }
        Step step;
        step.kind = static_cast<Step::Kind>((record >> 1) % kStepKinds);
        step.scope = scopeOf(record & 0x80);
        const std::uint8_t flags = bytes.byte();
        step.payload = static_cast<setup::Payload>(flags % kPayloads);
        step.existed = (flags & 0x10) != 0;
        step.whole = (flags & 0x20) != 0;
        step.path = bytes.value();
        step.temporary = bytes.value();
        step.backup = bytes.value();
        step.target = bytes.value();
        step.made = bytes.id();
        step.old = bytes.id();
        step.kept = bytes.id();
        step.aside = bytes.value();
        journal.steps.push_back(std::move(step));
    }
    return journal;
}

// The journal with only its first records, as its text cut short holds
// them: the run, then its steps, then what is left to do.
Journal firstRecords(Journal journal, std::size_t records) {
    const std::size_t steps = std::min(records, journal.steps.size());
    journal.steps.resize(steps);
    journal.after.resize(std::min(records - steps, journal.after.size()));
    return journal;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using State = setup::JournalReading::State;
    constexpr std::string_view kOwn = "1.0.0.0";
    const std::string_view input = fuzz::text(data, size);

    const auto read = setup::readJournal(input, kOwn);
    if (read.state == State::read) {
        const std::string written = setup::writeJournal(read.journal);
        const auto again = setup::readJournal(written, kOwn);
        if (again.state != State::read || again.journal != read.journal)
            fuzz::fail("a journal read is written as text that reads as the same journal",
                       {{"input", input}, {"written", written}});
        if (setup::writeJournal(again.journal) != written)
            fuzz::fail("a journal has one written form", {{"input", input}, {"written", written}});
        // Any journal another program wrote is judged before anything acts
        // on it: the judgement itself must hold up to it.
        const auto samePath = [](std::string_view a, std::string_view b) { return a == b; };
        (void)setup::strayRecord(read.journal, read.journal.scope, samePath);
        for (const std::string& folder : setup::foldersChangedBy(read.journal))
            if (folder.empty())
                fuzz::fail("a folder changed is never empty", {{"input", input}});
    } else if (read.state == State::newer && read.release == kOwn) {
        fuzz::fail("a journal this release cannot read is never this release's",
                   {{"input", input}});
    }

    Bytes bytes(input);
    const Journal journal = journalFrom(bytes);
    const std::string written = setup::writeJournal(journal);
    const std::string release = journal.release.empty() ? std::string(kOwn) : journal.release;
    const auto back = setup::readJournal(written, release);
    if (back.state != State::read || back.journal != journal)
        fuzz::fail("a journal reads back as written", {{"input", input}, {"written", written}});
    const std::size_t records = 1 + journal.steps.size() + journal.after.size();
    if (static_cast<std::size_t>(std::count(written.begin(), written.end(), '\n')) != records + 1)
        fuzz::fail("one line for the header and one for each record",
                   {{"input", input}, {"written", written}});

    // Cut just after the line break the last byte picks, or, when it is
    // odd, one byte short of it.
    const std::uint8_t last = size == 0 ? 0 : data[size - 1];
    std::size_t cut = 0;
    for (std::size_t line = 0; line <= (last >> 1) % (records + 1); ++line)
        cut = written.find('\n', cut) + 1;
    const std::string_view shorter = std::string_view(written).substr(0, cut - (last & 1));
    const auto cutRead = setup::readJournal(shorter, release);
    const auto lines = static_cast<std::size_t>(std::count(shorter.begin(), shorter.end(), '\n'));
    const bool whole = shorter.ends_with('\n') && lines >= 2;
    const bool asFirst =
        cutRead.state == State::read && cutRead.journal == firstRecords(journal, lines - 2);
    if (whole ? !asFirst : cutRead.state == State::read)
        fuzz::fail("a journal cut short reads as its first records, or not at all",
                   {{"input", input}, {"read", shorter}});
    return 0;
}
