// What a run that failed part way says: why the step failed, and whether
// everything it changed was put back. It never says "put back" unless the
// install is back; when an undo fails, it names what stays as it is, which
// the next run of setup or of its uninstaller puts back first.
#pragma once

#include "installer/engine/journal.hpp"
#include "installer/engine/outcome.hpp"

#include <cstdint>
#include <vector>

namespace setup {

// How a step failed, as the plug-in saw it.
struct Failure {
    std::uint32_t error = 0;
    // For a folder that could not be made: something of its name is there,
    // and it is a folder (another program made it meanwhile).
    bool folderThere = false;
};

// Why the step failed, in words.
Message reasonFor(const Step& step, const Failure& failure);

// What the run says when `failed` failed for `reason` and the steps before
// it were undone, but for `notUndone`.
Refusal runFailed(const Journal& journal, const Step& failed, Message reason,
                  const std::vector<Step>& notUndone);

// What a run says when it found a journal it could not read, or could not
// finish undoing a stopped run: the install is as that run left it.
Refusal earlierRunNotPutBack(const std::vector<Step>& notUndone);

} // namespace setup
