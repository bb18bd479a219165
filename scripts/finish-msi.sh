#!/usr/bin/env bash
# Finishes an installer package that wixl made from hosts/win32/flurvane.wxs,
# with the rows wixl has no element for (msitools' msibuild):
#
#   finish-msi.sh MSI ARCH VERSION      (ARCH x64 or x86)
#
# - Flurvane.scr's file version (wixl leaves it empty, and Windows Installer
#   would then treat the file as unversioned: one copied there by hand and
#   since modified would be kept in place of the packaged one); a versioned
#   file has no hash row.
# - The settings file a save writes beside the saver (where the folder is
#   writable, as under Wine) goes with it on uninstall: a RemoveFile row
#   (install mode 2, when the component is removed) whose folder is the
#   property FLURVANESETTINGSDIR. A property-setting action (type 51, no
#   code) gives it the saver's folder only for an uninstall that is not the
#   removal of an older version by an upgrade (UPGRADINGPRODUCTCODE), so an
#   upgrade keeps the settings: RemoveFile skips a row whose folder property
#   is unset. (Wine's msiexec does not set UPGRADINGPRODUCTCODE there, so
#   under Wine an upgrade removes that file too.)
set -euo pipefail
msi=${1:?MSI} arch=${2:?ARCH} version=${3:?VERSION}
case $arch in
  x64) folder=System64Folder ;;
  x86) folder=SystemFolder ;;
  *) echo "finish-msi: ARCH must be x64 or x86" >&2; exit 2 ;;
esac
msibuild "$msi" \
  -q "UPDATE File SET Version = '$version.0' WHERE File = 'FlurvaneScr'" \
  -q "DELETE FROM MsiFileHash WHERE File_ = 'FlurvaneScr'" \
  -q "INSERT INTO RemoveFile (FileKey, Component_, FileName, DirProperty, InstallMode) VALUES ('SettingsFile', 'Saver', 'Flurvane.ini', 'FLURVANESETTINGSDIR', 2)" \
  -q "INSERT INTO CustomAction (Action, Type, Source, Target) VALUES ('SetSettingsDir', 51, 'FLURVANESETTINGSDIR', '[$folder]')" \
  -q "INSERT INTO InstallExecuteSequence (Action, Condition, Sequence) VALUES ('SetSettingsDir', 'REMOVE=\"ALL\" AND NOT UPGRADINGPRODUCTCODE', 1001)"
