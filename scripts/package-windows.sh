#!/usr/bin/env bash
# The Windows release files, from the two mingw-w64 cross builds:
#
#   build/package-windows/Flurvane-<version>-x64.msi      installs into System32
#   build/package-windows/Flurvane-<version>-x86.msi      installs into SysWOW64
#                                                         (System32 on 32-bit Windows)
#   build/package-windows/Flurvane-<version>-windows.zip  x64/ and x86/ Flurvane.scr
#                                                         and README.txt
#
# The version is the project's CMake version. With a certificate, every
# Flurvane.scr (the ones inside the packages too) and both packages are
# signed with osslsigncode (SHA-256, and an RFC 3161 time stamp when a
# time-stamp server is given); the release names then hold signed files only.
#
# usage: scripts/package-windows.sh [--cert FILE --key FILE | --pkcs12 FILE]
#                                   [--password-file FILE | --password-env NAME]
#                                   [--timestamp URL]
#
#   --cert FILE          the code-signing certificate (PEM or DER), with any
#                        intermediate certificates after it
#   --key FILE           its private key
#   --pkcs12 FILE        certificate, chain and key in one PKCS#12 file
#   --password-file FILE the password of the key or the PKCS#12 file, read
#                        from FILE
#   --password-env NAME  the same, read from the environment variable NAME
#   --timestamp URL      an RFC 3161 time-stamp server
#
# The password is never taken on the command line, where other users of the
# machine could read it; osslsigncode reads it from a file or a pipe. There is
# no prompt: an encrypted key without a password fails.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

usage() { sed -n '/^# usage:/,/^# The password/p' "$0" | sed -e 's/^# \{0,1\}//' -e '/^The password/d' >&2; exit 2; }
die() { echo "package-windows: $*" >&2; exit 1; }

cert="" key="" pkcs12="" password_file="" password_env="" timestamp=""
while [ $# -gt 0 ]; do
  case $1 in
    --cert|--key|--pkcs12|--password-file|--password-env|--timestamp)
      [ $# -ge 2 ] && [ -n "$2" ] || die "$1 needs a value"
      case $1 in
        --cert) cert=$2 ;;
        --key) key=$2 ;;
        --pkcs12) pkcs12=$2 ;;
        --password-file) password_file=$2 ;;
        --password-env) password_env=$2 ;;
        --timestamp) timestamp=$2 ;;
      esac
      shift 2 ;;
    -h|--help) usage ;;
    *) echo "package-windows: unknown argument: $1" >&2; usage ;;
  esac
done

signing=false
if [ -n "$pkcs12" ]; then
  [ -z "$cert$key" ] || die "give either --pkcs12 or --cert and --key"
  [ -r "$pkcs12" ] || die "cannot read $pkcs12"
  signing=true
elif [ -n "$cert$key" ]; then
  [ -n "$cert" ] && [ -n "$key" ] || die "--cert and --key go together"
  [ -r "$cert" ] || die "cannot read $cert"
  [ -r "$key" ] || die "cannot read $key"
  signing=true
fi
[ -z "$password_file" ] || [ -z "$password_env" ] || die "give either --password-file or --password-env"
if ! $signing && [ -n "$password_file$password_env$timestamp" ]; then
  die "--password-file, --password-env and --timestamp need a certificate"
fi
[ -z "$password_file" ] || [ -r "$password_file" ] || die "cannot read $password_file"
if [ -n "$password_env" ]; then
  [[ $password_env =~ ^[A-Za-z_][A-Za-z0-9_]*$ ]] || die "--password-env takes a variable name"
  [ -n "${!password_env+set}" ] || die "the environment variable $password_env is not set"
fi

for tool in cmake wixl msibuild zip setsid; do
  command -v "$tool" > /dev/null || die "$tool is missing (scripts/setup.sh installs it)"
done
if $signing; then command -v osslsigncode > /dev/null || die "osslsigncode is missing (scripts/setup.sh installs it)"; fi

jobs=$(nproc)
[ "$jobs" -gt 8 ] && jobs=8
for preset in mingw-x64 mingw-x86; do
  cmake --preset "$preset" > /dev/null
  cmake --build --preset "$preset" -j "$jobs" --target flurvane-scr > /dev/null
done
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' build/mingw-x64/CMakeCache.txt)
[[ $version =~ ^[0-9]+\.[0-9]+\.[0-9]+$ ]] || die "no major.minor.patch project version in build/mingw-x64 (got '$version')"
[ "$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' build/mingw-x86/CMakeCache.txt)" = "$version" ] ||
  die "build/mingw-x86 was configured for another version; configure it again"

out=build/package-windows
mkdir -p "$out"
msi64=$out/Flurvane-$version-x64.msi
msi86=$out/Flurvane-$version-x86.msi
zipfile=$out/Flurvane-$version-windows.zip
# Nothing from an earlier run stays under the release names if this one fails.
rm -f "$msi64" "$msi86" "$zipfile"
work=$(mktemp -d "$out/.work.XXXXXX")
trap 'rm -rf "$work"' EXIT

# sign IN OUT: an Authenticode signature over IN, written to OUT.
sign() {
  local args=(sign -h sha256 -n Flurvane)
  if [ -n "$pkcs12" ]; then args+=(-pkcs12 "$pkcs12"); else args+=(-certs "$cert" -key "$key"); fi
  [ -z "$timestamp" ] || args+=(-ts "$timestamp")
  args+=(-in "$1" -out "$2")
  # Without a terminal (setsid, no input) a wrong or missing password fails
  # at once instead of OpenSSL waiting at a prompt nobody sees.
  if [ -n "$password_file" ]; then
    setsid -w osslsigncode "${args[@]}" -readpass "$password_file" < /dev/null > "$work/sign.log" 2>&1
  elif [ -n "$password_env" ]; then
    # printf is a shell builtin: the password goes through a pipe, never argv.
    setsid -w osslsigncode "${args[@]}" -readpass <(printf '%s' "${!password_env}") < /dev/null > "$work/sign.log" 2>&1
  else
    setsid -w osslsigncode "${args[@]}" < /dev/null > "$work/sign.log" 2>&1
  fi || { cat "$work/sign.log" >&2; die "signing $(basename "$1") failed"; }
}

for arch in x64 x86; do
  mkdir -p "$work/$arch"
  scr=build/mingw-$arch/hosts/win32/Flurvane.scr
  if $signing; then sign "$scr" "$work/$arch/Flurvane.scr"; else cp "$scr" "$work/$arch/Flurvane.scr"; fi
done

# The icon Explorer shows is converted at build time where ImageMagick is
# installed; Apps & features shows it too.
icon=build/mingw-x64/hosts/win32/flurvane.ico
icon_define=()
if [ -f "$icon" ]; then
  cp "$icon" "$work/Flurvane.ico"
  icon_define=(-D IconFile=Flurvane.ico)
fi
wxs=$PWD/hosts/win32/flurvane.wxs
for arch in x64 x86; do
  # wixl takes the files from paths relative to the folder it runs in.
  (cd "$work" && wixl -a "$arch" -D "Arch=$arch" -D "Version=$version" "${icon_define[@]}" \
     -o "package-$arch.msi" "$wxs") || die "wixl failed for $arch"
  # The rows wixl cannot write: the file version and the settings file's
  # removal on uninstall.
  scripts/finish-msi.sh "$work/package-$arch.msi" "$arch" "$version" || die "msibuild failed for $arch"
done

{
  printf 'Flurvane %s for Windows\r\n\r\n' "$version"
  printf 'x64\\Flurvane.scr  for 64-bit Windows (nearly every Windows 10 and 11 PC)\r\n'
  printf 'x86\\Flurvane.scr  for 32-bit Windows\r\n\r\n'
  printf 'The installer packages (Flurvane-%s-x64.msi, -x86.msi) do all of this for you.\r\n\r\n' "$version"
  printf 'To install by hand, copy the Flurvane.scr for your Windows into\r\n'
  printf 'C:\\Windows\\System32 (the x86 one into C:\\Windows\\SysWOW64 on 64-bit\r\n'
  printf 'Windows). Then open Settings > Personalization > Lock screen > Screen saver\r\n'
  printf '(or run "control desk.cpl,,@screensaver"), choose Flurvane, and press\r\n'
  printf 'Settings... to change it. To try it without copying, right-click\r\n'
  printf 'Flurvane.scr and choose Install: Windows then uses it from where it is.\r\n\r\n'
  printf 'The settings are kept in %%APPDATA%%\\Flurvane\\Flurvane.ini (or in Flurvane.ini\r\n'
  printf 'beside Flurvane.scr where that folder can be written).\r\n\r\n'
  printf 'To remove it, delete Flurvane.scr from where you copied it.\r\n'
} > "$work/README.txt"
(cd "$work" && zip -q -X "windows.zip" x64/Flurvane.scr x86/Flurvane.scr README.txt)

if $signing; then
  sign "$work/package-x64.msi" "$work/signed-x64.msi"
  sign "$work/package-x86.msi" "$work/signed-x86.msi"
  mv "$work/signed-x64.msi" "$msi64"
  mv "$work/signed-x86.msi" "$msi86"
else
  mv "$work/package-x64.msi" "$msi64"
  mv "$work/package-x86.msi" "$msi86"
fi
mv "$work/windows.zip" "$zipfile"

for f in "$msi64" "$msi86" "$zipfile"; do
  printf '%-52s %9d bytes\n' "$f" "$(stat -c %s "$f")"
done
if $signing; then echo "signed: both packages and every Flurvane.scr in them and in the zip"; fi
