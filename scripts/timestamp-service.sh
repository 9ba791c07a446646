# Sourced by release.sh and sign.sh: the time-stamp service a --timestamp
# URL names, by scheme, host and port alone. A paid service's URL may hold
# a user name and password (https://user:secret@ts.example/), or a key in
# its path, query or fragment; the release names the service without them,
# and no output shows them.
# shellcheck shell=bash

# Prints scheme://host[:port] of an http or https URL; fails, printing
# nothing, for any other text, and for one whose host cannot be told (a /,
# ? or # in the password that is not written as %2F, %3F or %23).
timestamp_service() { # url
  local pattern='^([A-Za-z][A-Za-z0-9+.-]*)://([^/?#]*)(.*)$' scheme host_and_port
  [[ $1 =~ $pattern ]] || return 1
  scheme=${BASH_REMATCH[1],,}
  host_and_port=${BASH_REMATCH[2]##*@}
  [ "$scheme" = http ] || [ "$scheme" = https ] || return 1
  pattern='^([A-Za-z0-9]([A-Za-z0-9.-]*[A-Za-z0-9])?|\[[0-9A-Fa-f:.]+\])(:[0-9]{1,5})?$'
  [[ $host_and_port =~ $pattern ]] || return 1
  printf '%s://%s\n' "$scheme" "$host_and_port"
}

# The parts of the URL that are not the service's name, each of which could
# be a secret, one a line: the user information, and the user name and the
# password in it; what follows the host and port, and the path, query and
# fragment in it.
timestamp_secrets() { # url
  local pattern='^[A-Za-z][A-Za-z0-9+.-]*://([^/?#]*)(([^?#]*)(\?([^#]*))?(#(.*))?)$'
  local user_information
  [[ $1 =~ $pattern ]] || return 0
  if [[ ${BASH_REMATCH[1]} == *@* ]]; then
    user_information=${BASH_REMATCH[1]%@*}
    printf '%s\n' "$user_information" "${user_information%%:*}" "${user_information#*:}"
  fi
  [ "${BASH_REMATCH[2]}" = / ] || printf '%s\n' "${BASH_REMATCH[2]}"
  [ "${BASH_REMATCH[3]}" = / ] || printf '%s\n' "${BASH_REMATCH[3]}"
  printf '%s\n' "${BASH_REMATCH[5]}" "${BASH_REMATCH[7]}"
}

# Standard input to standard output, with the URL written as its service
# and every secret part of it hidden.
hide_timestamp_secrets() { # url
  local service line secret secrets
  service=$(timestamp_service "$1") || service="the time-stamp service"
  # Longest first, so that a part inside another is not left half hidden.
  secrets=$(timestamp_secrets "$1" | awk 'length($0) >= 3 { print length($0), $0 }' |
    sort -rn | cut -d' ' -f2-)
  while IFS= read -r line || [ -n "$line" ]; do
    line=${line//"$1"/"$service"}
    while IFS= read -r secret; do
      [ -z "$secret" ] || line=${line//"$secret"/"[hidden]"}
    done <<<"$secrets"
    printf '%s\n' "$line"
  done
}
