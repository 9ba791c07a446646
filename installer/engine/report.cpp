/*
 * Turns a failed step, and what the undo after it managed, into the refusal a run ends with.
 * Callers first get the reason from reasonFor, then pass it to runFailed with the undo's result.
 * That picks the text and status by whether the undo was whole, whether the run was an install,
 * and how far it had come. Notes on what was left alone are added at the end, to this refusal and
 * to the one for an earlier run. Nothing here touches the disk or keeps state.
 */
#include "installer/engine/report.hpp"

#include "installer/engine/paths.hpp"

namespace setup {

namespace {

// Windows' error codes a failure to make a folder on a missing drive gives.
constexpr std::uint32_t kAlreadyExists = 183;
constexpr std::uint32_t kPathNotFound = 3;
constexpr std::uint32_t kInvalidDrive = 15;
constexpr std::uint32_t kNotReady = 21;

// Picks the text by the step's kind and the names the step carries. A staged file is named by its
// temporary path, where its content was written, and the three entry kinds share one text that
// names no path.
Message stays(const Step& step) {
    switch (step.kind) {
    case Step::Kind::place:
    case Step::Kind::writeShortcut:
        // With no backup there is no earlier file to point to, so only the new one is named.
        if (step.backup.empty()) {
            return text("stays.newFile", {step.path});
        }
        return text("stays.replaced", {step.path, step.backup});
    case Step::Kind::remove:
        return text("stays.setAside", {step.path, step.temporary});
    case Step::Kind::stage:
        return text("stays.file", {step.temporary});
    case Step::Kind::makeFolder:
        return text("stays.folder", {step.path});
    case Step::Kind::keepEntry:
    case Step::Kind::writeEntry:
    case Step::Kind::removeEntry:
        break;
    }
    return text("stays.entry");
}

// Each thing of the run that stays: steps not undone, files the undo could
// not delete yet, and the journal when it could not be cleared.
Message staysList(const Undone& undone) {
    Message list;
    // The separator goes in before every item but the first, so two steps and a journal error read
    // "a; b; c" and a single item stands bare.
    const auto add = [&](Message message) {
        if (!list.parts.empty()) {
            list.parts.push_back(Message("; "));
        }
        list.parts.push_back(std::move(message));
    };
    for (const Step& step : undone.notUndone) {
        add(stays(step));
    }
    for (const After& item : undone.leftover) {
        add(text("stays.file", {item.path}));
    }
    if (undone.journalError != 0) {
        add(text("stays.journal", {std::to_string(undone.journalError)}));
    }
    return list;
}

// Whether every step before `failed` only made folders or copied the
// entry: nothing of an install was changed yet.
bool onlyPrepared(const Journal& journal, const Step& failed) {
    for (const Step& step : journal.steps) {
        if (step.kind == failed.kind && step.path == failed.path) {
            return true;
        }
        if (step.kind != Step::Kind::makeFolder && step.kind != Step::Kind::keepEntry) {
            return false;
        }
    }
    return true;
}

// The journal must be the one copied before the undo, since its steps tell how far the run had
// come.
Refusal refuseFailed(const Journal& journal, const Step& failed, Message reason,
                     const Undone& undone) {
    const bool install = journal.run == Journal::Run::install;
    // Tested before anything else, so that none of the texts below is reached while something of
    // the run stays.
    if (!undone.whole()) {
        return refuse(status::notPutBack,
                      text(install ? "install.notPutBack" : "uninstall.notPutBack",
                           {journal.folder, std::move(reason), staysList(undone)}));
    }
    if (install) {
        // Failing to make the folder, or to write the first file in it, is
        // the folder's fault: the player can choose another.
        const bool folderFault =
            failed.kind == Step::Kind::makeFolder ||
            (failed.kind == Step::Kind::stage && onlyPrepared(journal, failed));
        return refuse(status::folderNotWritable,
                      text(folderFault ? "folder.cannotMake" : "install.putBack",
                           {journal.folder, std::move(reason)}));
    }
    // An uninstall that had only prepared has nothing to report as put back, so its text says
    // unchanged and names no folder.
    if (onlyPrepared(journal, failed)) {
        return refuse(status::folderNotWritable, text("uninstall.unchanged", {std::move(reason)}));
    }
    return refuse(status::folderNotWritable,
                  text("uninstall.putBack", {journal.folder, std::move(reason)}));
}

} // namespace

Message reasonFor(const Step& step, const Failure& failure) {
    const std::string error = std::to_string(failure.error);
    switch (step.kind) {
    case Step::Kind::makeFolder: {
        if (failure.error == kAlreadyExists) {
            return text(failure.folderThere ? "make.appeared" : "make.isFile", {step.path});
        }
        const std::string parent = parentOf(step.path);
        const bool driveMissing = failure.error == kPathNotFound ||
                                  failure.error == kInvalidDrive || failure.error == kNotReady;
        // Code 3 can also mean a missing folder higher up, so the drive is blamed only when the
        // parent is itself a root: "D:\Games" has the parent "D:\" and gives "D:". A share's root
        // is left out, as its first two characters are just "\\".
        if (driveMissing && isRoot(parent) && !parent.starts_with("\\\\")) {
            return text("make.noDrive", {parent.substr(0, 2)});
        }
        return text("make.failed", {step.path, error});
    }
    case Step::Kind::keepEntry:
        return text("reason.keepEntry");
    case Step::Kind::stage:
        // Names the folder that is to hold the file, not the file itself.
        return text("reason.newFile", {parentOf(step.path), error});
    case Step::Kind::place:
        return text("reason.replace", {step.path, error});
    case Step::Kind::writeShortcut:
        return text("reason.shortcut", {step.path, error});
    case Step::Kind::remove:
        return text("reason.remove", {step.path, error});
    case Step::Kind::writeEntry:
        return text("reason.writeEntry");
    case Step::Kind::removeEntry:
        break;
    }
    return text("reason.removeEntry");
}

Refusal runFailed(const Journal& journal, const Step& failed, Message reason,
                  const Undone& undone) {
    Refusal refusal = refuseFailed(journal, failed, std::move(reason), undone);
    refusal.message = withNotes(std::move(refusal.message), undone.leftAlone);
    return refusal;
}

Refusal earlierRunNotPutBack(const Undone& undone) {
    return refuse(status::notPutBack,
                  withNotes(text("journal.notPutBack", {staysList(undone)}), undone.leftAlone));
}

Message withNotes(Message message, const std::vector<Message>& notes) {
    // Without notes the message goes back as it came, not wrapped as a part of another.
    if (notes.empty()) {
        return message;
    }
    Message whole;
    whole.parts.push_back(std::move(message));
    for (const Message& note : notes) {
        whole.parts.push_back(Message(" "));
        whole.parts.push_back(note);
    }
    return whole;
}

} // namespace setup
