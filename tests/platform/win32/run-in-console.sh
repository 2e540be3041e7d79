#!/usr/bin/env bash
# Runs a Windows test program under Wine with a console: Wine gives a program
# one only on a terminal, so it runs on a pseudo-terminal of script(1)'s.
# Usage: run-in-console.sh <wine> <program.exe> [arguments...]
set -euo pipefail
printf -v command '%q ' "$@"
exec script --quiet --return --command "exec $command" /dev/null
