#!/usr/bin/env bash
# Tests of the Windows release files that scripts/package-windows.sh makes:
# the tables of both installer packages, the zip, installing, removing and
# upgrading under Wine, and signing with a throwaway certificate made here.
#
# usage: run_package_tests.sh WORK_DIR
#
# Runs from the project's root, builds what scripts/package-windows.sh builds
# (nothing when the cross builds are up to date) and wine_probe. WORK_DIR
# receives a fresh Wine prefix, the certificates and the logs. It prints one
# line per check and exits non-zero when any check failed.
set -uo pipefail

if [ $# -ne 1 ]; then
  echo "usage: $0 WORK_DIR" >&2
  exit 2
fi
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../../.." && pwd)
work=$(mkdir -p "$1" && cd "$1" && pwd)
cd "$root"

source "$root/tests/e2e/wine/lib.sh"
unset DISPLAY  # msiexec /qn shows no window

same() {  # same NAME GOT WANT: compares two texts, shows both on a mismatch
  if [ "$2" = "$3" ]; then pass "$1"; else fail "$1"; diff <(echo "$3") <(echo "$2") | sed 's/^/        /'; fi
}

tsa_pid=""
cleanup() {
  [ -n "$tsa_pid" ] && kill "$tsa_pid" 2>/dev/null
  wineserver -k 2>/dev/null
  wait 2>/dev/null
}
trap cleanup EXIT

out=build/package-windows
upgrade_x64="{4D7BECA6-B81F-42C2-B3C5-508EB49D9C82}"
upgrade_x86="{AB5D57C1-C644-4B88-8C6D-66165CFCAA27}"

# --- unsigned packages ---------------------------------------------------------
echo "== packages"
if ! scripts/package-windows.sh > "$work/package.log" 2>&1; then
  cat "$work/package.log"
  fail "scripts/package-windows.sh builds the packages"
  exit 1
fi
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' build/mingw-x64/CMakeCache.txt)
msi64=$out/Flurvane-$version-x64.msi
msi86=$out/Flurvane-$version-x86.msi
zipfile=$out/Flurvane-$version-windows.zip
scr64=build/mingw-x64/hosts/win32/Flurvane.scr
scr86=build/mingw-x86/hosts/win32/Flurvane.scr
check "the two packages and the zip of version $version ($(stat -c %s "$msi64" "$msi86" "$zipfile" 2>/dev/null | tr '\n' ' ')bytes)" \
  test -s "$msi64" -a -s "$msi86" -a -s "$zipfile"

cmake --build --preset mingw-x64 --target wine_probe > "$work/probe-build.log" 2>&1 || { cat "$work/probe-build.log"; exit 1; }
probe=$root/build/mingw-x64/tests/e2e/wine/wine_probe.exe

same "the zip holds x64/, x86/ and the text" "$(unzip -Z1 "$zipfile" | sort)" "$(printf '%s\n' README.txt x64/Flurvane.scr x86/Flurvane.scr)"
rm -rf "$work/zip" && mkdir -p "$work/zip" && unzip -q "$zipfile" -d "$work/zip"
check "the zip's Flurvane.scr files are the two builds" \
  eval 'cmp -s "$work/zip/x64/Flurvane.scr" "$scr64" && cmp -s "$work/zip/x86/Flurvane.scr" "$scr86"'
check "the zip's text names the version and System32" grep -q "Flurvane $version .*System32" <(tr -d '\r' < "$work/zip/README.txt" | tr '\n' ' ')

# The rows that make the package what it is, one line each (the file has its
# version, so no hash row); any other table that would change the system
# (registry, shortcuts, services, custom actions, folders) must be empty.
rows() {  # rows MSI TABLE: the data rows, tab-separated
  msiinfo export "$1" "$2" | tr -d '\r' | tail -n +4 | LC_ALL=C sort
}
summary() {  # summary MSI
  local msi=$1 t
  msiinfo suminfo "$msi" | tr -d '\r' | sed -n 's/^Template: /Template /p'
  rows "$msi" Property | grep -E '^(ALLUSERS|ProductName|ProductVersion|Manufacturer|UpgradeCode|ARPNOMODIFY|ARPNOREPAIR)'$'\t' |
    sed 's/^/Property /'
  for t in Directory Component File Upgrade LaunchCondition RemoveFile CustomAction; do
    rows "$msi" "$t" | sed "s/^/$t /"
  done
  rows "$msi" InstallExecuteSequence | grep '^SetSettingsDir'$'\t' | sed 's/^/InstallExecuteSequence /'
  for t in Registry Shortcut ServiceInstall ServiceControl CreateFolder IniFile Environment \
           MsiFileHash; do
    msiinfo tables "$msi" | tr -d '\r' | grep -qx "$t" || continue
    [ -z "$(rows "$msi" "$t")" ] || echo "$t has rows"
  done
}
expected() {  # expected ARCH TEMPLATE NAME FOLDER ATTRIBUTES COMPONENT UPGRADE SCR
  local t=$'\t'
  printf '%s\n' \
    "Template $2;1033" \
    "Property ALLUSERS${t}1" "Property ARPNOMODIFY${t}1" "Property ARPNOREPAIR${t}1" \
    "Property Manufacturer${t}the Flurvane developers" "Property ProductName${t}$3" \
    "Property ProductVersion${t}$version" "Property UpgradeCode${t}$7" \
    "Directory $4${t}TARGETDIR${t}." "Directory TARGETDIR${t}${t}SourceDir" \
    "Component Saver${t}$6${t}$4${t}$5${t}${t}FlurvaneScr" \
    "File FlurvaneScr${t}Saver${t}Flurvane.scr${t}$(stat -c %s "$8")${t}$version.0${t}${t}512${t}1" \
    "Upgrade $7${t}${t}$version${t}${t}1${t}${t}WIX_UPGRADE_DETECTED" \
    "Upgrade $7${t}$version${t}${t}${t}2${t}${t}WIX_DOWNGRADE_DETECTED" \
    "LaunchCondition NOT WIX_DOWNGRADE_DETECTED${t}A newer version of Flurvane is already installed." \
    "RemoveFile SettingsFile${t}Saver${t}Flurvane.ini${t}FLURVANESETTINGSDIR${t}2" \
    "CustomAction SetSettingsDir${t}51${t}FLURVANESETTINGSDIR${t}[$4]${t}" \
    "InstallExecuteSequence SetSettingsDir${t}REMOVE=\"ALL\" AND NOT UPGRADINGPRODUCTCODE${t}1001"
}
same "x64 package: System32 (64-bit component), its own upgrade code, nothing else" "$(summary "$msi64")" \
  "$(expected x64 x64 "Flurvane (64-bit)" System64Folder 256 "{3F50A1AD-453A-4AAD-8095-945A719CFB9A}" "$upgrade_x64" "$scr64")"
same "x86 package: SystemFolder (SysWOW64 on 64-bit Windows), its own upgrade code, nothing else" "$(summary "$msi86")" \
  "$(expected x86 Intel "Flurvane (32-bit)" SystemFolder 0 "{35F6E218-2879-4C23-A799-EA8FD145580D}" "$upgrade_x86" "$scr86")"
for arch in x64 x86; do
  msi=$out/Flurvane-$version-$arch.msi
  rm -rf "$work/extract-$arch" && mkdir -p "$work/extract-$arch"
  msiextract -C "$work/extract-$arch" "$msi" > /dev/null 2>&1
  check "the $arch package carries the $arch build" cmp -s "$(find "$work/extract-$arch" -name Flurvane.scr | head -n1)" \
    "build/mingw-$arch/hosts/win32/Flurvane.scr"
done

# --- installing, removing and upgrading under Wine ---------------------------------
echo "== Wine"
rm -rf "$WINEPREFIX"
t0=$SECONDS
wineboot --init > "$work/wineboot.log" 2>&1
wineserver -w
echo "wine prefix ready in $((SECONDS - t0)) s"
system32=$WINEPREFIX/drive_c/windows/system32
syswow64=$WINEPREFIX/drive_c/windows/syswow64

msiexec() {  # msiexec /i|/x MSI: status of a quiet run, once every Wine process has ended
  local status
  wine msiexec "$1" "$(winepath -w "$2")" /qn > /dev/null 2>&1
  status=$?
  wineserver -w
  return $status
}
products() { wine "$probe" products "$1" 2>/dev/null | tr -d '\r'; }
code_of() { rows "$1" Property | awk -F'\t' '$1 == "ProductCode" {print $2}'; }
code64=$(code_of "$msi64")
code86=$(code_of "$msi86")

check "msiexec /i of the x64 package succeeds" msiexec /i "$msi64"
check "it puts the x64 Flurvane.scr into system32" cmp -s "$system32/Flurvane.scr" "$scr64"
same "Windows Installer lists the x64 product with its version" "$(products "$upgrade_x64")" "$code64 $version"
same "its Apps & features entry has the name, version and uninstall command" \
  "$(wine "$probe" uninstall-entry "$code64" 2>/dev/null | tr -d '\r')" \
  "$(printf '%s\n' "DisplayName=Flurvane (64-bit)" "DisplayVersion=$version" "Publisher=the Flurvane developers" \
       "UninstallString=MsiExec.exe /X$code64")"
check "msiexec /i of the x86 package succeeds beside it" msiexec /i "$msi86"
check "it puts the x86 Flurvane.scr into syswow64" cmp -s "$syswow64/Flurvane.scr" "$scr86"
check "the x64 one stays in system32" cmp -s "$system32/Flurvane.scr" "$scr64"
same "both products are listed, each under its own upgrade code" "$(products "$upgrade_x64"; products "$upgrade_x86")" \
  "$(printf '%s\n' "$code64 $version" "$code86 $version")"
# Under Wine the folders are writable, so an installed copy's first save
# writes its Flurvane.ini there; the uninstall of each package takes its own.
printf '[Section]\r\n' > "$system32/Flurvane.ini"
printf '[Section]\r\n' > "$syswow64/Flurvane.ini"
check "msiexec /x of the x64 package succeeds" msiexec /x "$msi64"
check "it removes the Flurvane.ini beside it and leaves syswow64's" \
  test ! -e "$system32/Flurvane.ini" -a -e "$syswow64/Flurvane.ini"
check "it removes system32's Flurvane.scr and leaves syswow64's" test ! -e "$system32/Flurvane.scr" -a -e "$syswow64/Flurvane.scr"
check "the x64 product and its Apps & features entry are gone" \
  test -z "$(products "$upgrade_x64")" -a -z "$(wine "$probe" uninstall-entry "$code64" 2>/dev/null)"
check "msiexec /x of the x86 package removes syswow64's Flurvane.scr" \
  eval 'msiexec /x "$msi86" && test ! -e "$syswow64/Flurvane.scr" -a -z "$(products "$upgrade_x86")"'
check "and the Flurvane.ini beside it" test ! -e "$syswow64/Flurvane.ini"

# An older package of the same architecture: the same source at version
# 0.9.0, its file marked so that the replacement shows.
old=$work/old
rm -rf "$old" && mkdir -p "$old/x64"
cp "$scr64" "$old/x64/Flurvane.scr"
printf 'older' >> "$old/x64/Flurvane.scr"
(cd "$old" && wixl -a x64 -D Arch=x64 -D Version=0.9.0 -o old.msi "$root/hosts/win32/flurvane.wxs") > "$work/old-wixl.log" 2>&1
check "an older x64 package (0.9.0) installs" eval 'msiexec /i "$old/old.msi" && cmp -s "$system32/Flurvane.scr" "$old/x64/Flurvane.scr"'
check "the current one installs over it" msiexec /i "$msi64"
same "the upgrade leaves only the current product" "$(products "$upgrade_x64")" "$code64 $version"
check "and the current Flurvane.scr" cmp -s "$system32/Flurvane.scr" "$scr64"
check "the older package then refuses to install" eval '! msiexec /i "$old/old.msi"'
same "and changes nothing" "$(products "$upgrade_x64"; cmp -s "$system32/Flurvane.scr" "$scr64" && echo same)" \
  "$(printf '%s\n' "$code64 $version" same)"
check "msiexec /x removes the upgraded product" \
  eval 'msiexec /x "$msi64" && test ! -e "$system32/Flurvane.scr" -a -z "$(products "$upgrade_x64")"'

# --- signing -------------------------------------------------------------------
echo "== signing"
certs=$work/certs
rm -rf "$certs" && mkdir -p "$certs"
(
  set -e
  cd "$certs"
  openssl req -x509 -newkey rsa:2048 -nodes -keyout ca.key -out ca.pem -days 2 -subj "/CN=Flurvane Test CA" \
    -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign"
  issue() {  # issue NAME EXTENDED-KEY-USAGE
    openssl req -newkey rsa:2048 -nodes -keyout "$1.key" -out "$1.csr" -subj "/CN=Flurvane Test $1"
    printf 'basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature\nextendedKeyUsage=critical,%s\n' "$2" > "$1.ext"
    openssl x509 -req -in "$1.csr" -CA ca.pem -CAkey ca.key -CAcreateserial -days 2 -extfile "$1.ext" -out "$1.pem"
  }
  issue signer codeSigning
  issue tsa timeStamping
  printf 'a pass phrase' > password
  openssl pkey -in signer.key -aes256 -passout file:password -out signer-encrypted.key
  openssl pkcs12 -export -inkey signer.key -in signer.pem -certfile ca.pem -passout file:password -out signer.p12
  printf 'wrong' > wrong-password
) > "$work/certs.log" 2>&1 || { cat "$work/certs.log"; fail "a throwaway CA, signer and time-stamp certificate"; exit 1; }

# verified FILE [timestamped]: a SHA-256 signature that osslsigncode checks
# back to the throwaway CA, with a time stamp from the test's server when
# asked for.
verified() {
  local log
  log=$work/verify-$(printf '%s' "${1#"$work"/}" | tr '/' '_').log
  if [ "${2:-}" = timestamped ]; then
    osslsigncode verify -CAfile "$certs/ca.pem" -TSA-CAfile "$certs/ca.pem" -in "$1" > "$log" 2>&1 &&
      grep -q 'Timestamp Server Signature verification: ok' "$log" || return 1
  else
    osslsigncode verify -CAfile "$certs/ca.pem" -in "$1" > "$log" 2>&1 || return 1
  fi
  grep -Eq '^Message digest algorithm *: SHA256' "$log"
}
signed_everywhere() {  # signed_everywhere [timestamped]: both packages, the .scr in them and in the zip
  local arch f
  rm -rf "$work/signed" && mkdir -p "$work/signed/zip"
  unzip -q "$zipfile" -d "$work/signed/zip" || return 1
  for arch in x64 x86; do
    mkdir -p "$work/signed/$arch"
    msiextract -C "$work/signed/$arch" "$out/Flurvane-$version-$arch.msi" > /dev/null 2>&1 || return 1
    for f in "$out/Flurvane-$version-$arch.msi" "$work/signed/zip/$arch/Flurvane.scr" \
             "$(find "$work/signed/$arch" -name Flurvane.scr | head -n1)"; do
      verified "$f" "$@" || { echo "        not verified: $f"; return 1; }
    done
  done
}

check "signing with --cert/--key and --password-file succeeds" \
  scripts/package-windows.sh --cert "$certs/signer.pem" --key "$certs/signer-encrypted.key" --password-file "$certs/password"
check "osslsigncode verifies both packages and every Flurvane.scr (SHA-256)" signed_everywhere

check "a wrong password fails" eval '! scripts/package-windows.sh --cert "$certs/signer.pem" --key "$certs/signer-encrypted.key" \
  --password-file "$certs/wrong-password" > "$work/wrong.log" 2>&1'
check "and leaves no file under the release names" test ! -e "$msi64" -a ! -e "$msi86" -a ! -e "$zipfile"

# A time-stamp server of our own on the loopback: openssl ts answers each
# RFC 3161 request.
cat > "$certs/tsa.cnf" <<EOF
[ tsa ]
default_tsa = tsa_config
[ tsa_config ]
serial = $certs/tsa-serial
signer_cert = $certs/tsa.pem
certs = $certs/ca.pem
signer_key = $certs/tsa.key
signer_digest = sha256
default_policy = 1.2.3.4.1
other_policies = 1.2.3.4.2
digests = sha256, sha384, sha512
accuracy = secs:1
ess_cert_id_alg = sha256
EOF
echo 01 > "$certs/tsa-serial"
python3 - "$certs/tsa.cnf" > "$work/tsa-port" 2> "$work/tsa.log" <<'EOF' &
import http.server, subprocess, sys
config = sys.argv[1]
class TimeStamps(http.server.BaseHTTPRequestHandler):
    def do_POST(self):
        query = self.rfile.read(int(self.headers.get("Content-Length", 0)))
        reply = subprocess.run(["openssl", "ts", "-reply", "-config", config, "-queryfile", "/dev/stdin",
                                "-out", "/dev/stdout"], input=query, capture_output=True)
        self.send_response(200 if reply.returncode == 0 else 500)
        self.send_header("Content-Type", "application/timestamp-reply")
        self.send_header("Content-Length", str(len(reply.stdout)))
        self.end_headers()
        self.wfile.write(reply.stdout)
        sys.stderr.write(reply.stderr.decode())
    def log_message(self, *args):
        pass
server = http.server.HTTPServer(("127.0.0.1", 0), TimeStamps)
print(server.server_port, flush=True)
server.serve_forever()
EOF
tsa_pid=$!
for _ in $(seq 50); do [ -s "$work/tsa-port" ] && break; sleep 0.1; done
export FLURVANE_TEST_SIGNING_PASSWORD="a pass phrase"
check "signing with --pkcs12, --password-env and --timestamp succeeds" \
  scripts/package-windows.sh --pkcs12 "$certs/signer.p12" --password-env FLURVANE_TEST_SIGNING_PASSWORD \
    --timestamp "http://127.0.0.1:$(cat "$work/tsa-port")"
unset FLURVANE_TEST_SIGNING_PASSWORD
check "every signature verifies, each with an RFC 3161 time stamp of the server" signed_everywhere timestamped

check "the signed x64 package installs a signed Flurvane.scr" \
  eval 'msiexec /i "$msi64" && verified "$system32/Flurvane.scr" && msiexec /x "$msi64"'

finish
