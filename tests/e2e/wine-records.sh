# Sourced by the shell scripts that drive the Windows helpers under Wine.

# A Unix path as Wine's Z: drive shows it.
windows_path() {
  local path=$1
  printf 'Z:%s' "${path//\//\\}"
}

# One field of the helpers' record format (helpers/record.hpp): the name and
# the value's byte count on a line, then the value.
field() {
  local LC_ALL=C
  printf '%s %d\n%s\n' "$1" "${#2}" "$2"
}
