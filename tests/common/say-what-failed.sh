# Sourced by the test scripts, which run under set -e: a command that fails
# where nothing checks its status ends the script at once, and would end it
# without a word (a Wine command whose output goes to /dev/null, a snapshot
# taken as `before=$(snapshot)`). This says which line of which file, the
# command, and the status it ended with, when it does. Inherited by
# functions and subshells (errtrace); silent where a failure does not end
# the shell it happens in (inside $(...), where set -e is off, the
# assignment that takes its output is the one named).
# shellcheck shell=bash
set -o errtrace
# A script may define say_more_on_failure to add what it knows (the words of
# the last Windows program it ran, say).
say_what_failed() { # status, line, command
  [[ $- == *e* ]] || return 0
  echo "FAILED: ${BASH_SOURCE[1]##*/} line $2: '$3' ended with status $1" >&2
  ! declare -F say_more_on_failure >/dev/null || say_more_on_failure >&2 || true
}
trap 'say_what_failed $? "$LINENO" "$BASH_COMMAND"' ERR
