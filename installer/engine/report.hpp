// What a run that failed part way says: why the step failed, and whether
// everything it changed was put back. It never says "put back" unless the
// install is back; when an undo fails, it names what stays as it is, which
// the next run of setup or of its uninstaller puts back first.
#pragma once

#include "installer/engine/executor.hpp"
#include "installer/engine/journal.hpp"
#include "installer/engine/outcome.hpp"

#include <vector>

namespace setup {

// Why the step failed, in words.
Message reasonFor(const Step& step, const Failure& failure);

// What the run says when `failed` failed for `reason` and the steps before
// it were undone as `undone` says. It says "put back" (11) only when
// nothing of the run is left: no step, no second name, no journal.
Refusal runFailed(const Journal& journal, const Step& failed, Message reason, const Undone& undone);

// What a run says when it could not finish undoing a stopped run: the
// install is as that run left it, but for what the undo did.
Refusal earlierRunNotPutBack(const Undone& undone);

// The message, followed by what was left alone, each in a sentence of its
// own.
Message withNotes(Message message, const std::vector<Message>& notes);

} // namespace setup
