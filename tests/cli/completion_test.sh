#!/bin/bash
# The bash completion as a shell offers it: COMP_WORDS set as bash sets them,
# the function run, COMPREPLY compared with what a user expects.
# Usage: completion_test.sh COMPLETION_FILE [ZEQIO_CLI]
source "$1" || exit 1
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
touch "$dir/pump.json" "$dir/io-V1.07.bin"
failed=0

# offers WORDS... -- EXPECTED: the completion of WORDS (the last the word being typed) holds EXPECTED.
offers() {
    local words=() expected
    while [ "$1" != "--" ]; do words+=("$1"); shift; done
    expected=$2
    COMP_WORDS=("${words[@]}")
    COMP_CWORD=$((${#words[@]} - 1))
    COMPREPLY=()
    _zeqio_cli
    local got=" ${COMPREPLY[*]} "
    if [[ $got != *" $expected "* ]]; then
        echo "FAIL: '${words[*]}' offers [${COMPREPLY[*]}], not $expected"
        failed=1
    fi
}

offers zeqio-cli re -- read
offers zeqio-cli regs "" -- watch
offers zeqio-cli regs read --type "" -- input-register
offers zeqio-cli regs read --format f -- float32
offers zeqio-cli profile apply "$dir/p" -- "$dir/pump.json"
offers zeqio-cli profile apply "" -- "$(compgen -f -- "" | head -1)"
offers zeqio-cli upgrade --port /dev/ttyUSB0 "$dir/io" -- "$dir/io-V1.07.bin"
offers zeqio-cli write Dev -- Devname=
offers zeqio-cli write modbus -- modbusaddr=
offers zeqio-cli line --max -- --max-units
offers zeqio-cli search --j -- --json
# The monitor: its options and their values, ports from /dev, nothing for a
# value of its own.
offers zeqio-cli mon -- monitor
offers zeqio-cli monitor --k -- --kinds
offers zeqio-cli monitor --f -- --for
offers zeqio-cli monitor --kind "" -- 13
offers zeqio-cli monitor --parity "" -- EVEN
offers zeqio-cli monitor --stop-bits "" -- 2
offers zeqio-cli monitor --port "" -- /dev/tty
offers zeqio-cli monitor --port /dev/pt -- /dev/ptmx
offers zeqio-cli monitor --port pt -- ptmx
offers zeqio-cli monitor --port "$dir/pu" -- "$dir/pump.json"
for value in --kinds --for; do
    COMP_WORDS=(zeqio-cli monitor "$value" ""); COMP_CWORD=3; COMPREPLY=(); _zeqio_cli
    if [ ${#COMPREPLY[@]} -ne 0 ]; then echo "FAIL: monitor $value offers ${COMPREPLY[*]}"; failed=1; fi
done
COMP_WORDS=(zeqio-cli monitor --ho); COMP_CWORD=2; COMPREPLY=(); _zeqio_cli
if [ ${#COMPREPLY[@]} -ne 0 ]; then echo "FAIL: monitor offers ${COMPREPLY[*]} for --ho"; failed=1; fi
# Every option the program's own help lists for the monitor is offered (Qt's
# --help-all aside), so the two cannot drift apart.
if [ -n "$2" ]; then
    listed=$("$2" monitor --help 2>/dev/null | grep -o -- '--[a-z][a-z-]*' | sort -u)
    case $listed in *--port*) ;; *) echo "FAIL: '$2 monitor --help' lists no options"; failed=1 ;; esac
    for opt in $listed; do
        [ "$opt" = --help-all ] && continue
        offers zeqio-cli monitor - -- "$opt"
    done
fi
# The line takes no network options: none are offered.
COMP_WORDS=(zeqio-cli line --ho); COMP_CWORD=2; COMPREPLY=(); _zeqio_cli
if [ ${#COMPREPLY[@]} -ne 0 ]; then echo "FAIL: line offers ${COMPREPLY[*]} for --ho"; failed=1; fi
exit $failed
