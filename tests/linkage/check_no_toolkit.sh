#!/usr/bin/env bash
# flurvane (the saver, the lock screen, the wallpaper) loads no Qt and no ICU:
# the settings dialog is the program flurvane-settings. Reads what the
# dynamic loader would load for each program, as ldd lists it.
#   check_no_toolkit.sh FLURVANE [FLURVANE_SETTINGS]
set -euo pipefail
flurvane=${1:?usage: check_no_toolkit.sh FLURVANE [FLURVANE_SETTINGS]}
settings=${2:-}
toolkit='lib(Qt[0-9]|icu)'

libs=$(ldd "$flurvane")
grep -q 'libc\.so' <<<"$libs" || { echo "ldd $flurvane lists no libc:"; echo "$libs"; exit 1; }
if grep -E "$toolkit" <<<"$libs"; then
  echo "flurvane loads the libraries above"
  exit 1
fi
echo "flurvane: $(wc -l <<<"$libs") libraries, none of Qt or ICU"

# The same look finds Qt where it is: in the dialog's program.
if [ -n "$settings" ]; then
  dialog=$(ldd "$settings")
  grep -qE "$toolkit" <<<"$dialog" || { echo "ldd $settings lists no Qt: the look above would miss it"; exit 1; }
fi
