# Sourced by the test set-up scripts.

# Polls `$@` for up to ten seconds.
wait_for() {
    local tries
    for ((tries = 0; tries < 200; tries++)); do
        "$@" && return 0
        sleep 0.05
    done
    echo "${0##*/}: timed out waiting for: $*" >&2
    return 1
}
