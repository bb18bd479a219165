#!/usr/bin/env bash
# The Windows release files: scripts/package-windows.sh makes both installer
# packages and the zip from the two cross builds (shared with windows.sh),
# and tests/e2e/wine/run_package_tests.sh checks their tables, installs,
# removes and upgrades them under Wine, and signs them with a throwaway
# certificate.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/../.."
for tool in wine wixl msibuild msiinfo msiextract osslsigncode openssl zip unzip python3; do
  if ! command -v "$tool" > /dev/null; then
    echo "windows-package: $tool is missing (run scripts/setup.sh)" >&2
    exit 1
  fi
done
timeout 600 bash tests/e2e/wine/run_package_tests.sh build/package-tests
