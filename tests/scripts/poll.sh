# Sourced by the script tests.

# Polls (at most 20 s) until the command succeeds.
until_true() {
  local i
  for ((i = 0; i < 400; i++)); do
    "$@" && return 0
    sleep 0.05
  done
  return 1
}
