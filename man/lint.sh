#!/bin/sh
# Renders a manual page with every groff warning on and fails on any
# diagnostic, from groff or from man.
set -eu
page=$1
out=$(groff -ww -man -Tutf8 -z "$page" 2>&1; LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
if [ -n "$out" ]; then
  printf '%s\n' "$out"
  exit 1
fi
