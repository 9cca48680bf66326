# Sourced by the export benchmarks.
# seconds COMMAND...: the best of three runs' seconds, since the machine is shared.
seconds() {
    local best=
    for _ in 1 2 3; do
        local start=$(date +%s.%N)
        "$@" >/dev/null 2>&1 </dev/null
        local took=$(echo "$(date +%s.%N) - $start" | bc)
        if [ -z "$best" ] || [ "$(echo "$took < $best" | bc)" = 1 ]; then best=$took; fi
    done
    echo "$best"
}
