#!/bin/sh
# Runs a cross-built Windows program under Wine, quietly: the program's own
# output only, and its exit status. WINEPREFIX names the Wine folder to use.
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
# Wine's own background processes start with the first program and outlive
# it by seconds, holding the streams that program was given. Started by a
# program of no output, they cannot keep a caller's pipes open.
wine cmd.exe /c exit </dev/null >/dev/null 2>&1
exec wine "$@"
