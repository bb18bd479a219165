# Where flurvane-xss and its settings description are installed, for
# hosts/x11, which installs them, and hosts/linux, whose screensaver entry
# names the program by its full path. Included by both, so neither depends
# on the other's folder being read first. Sets _xss_hack_dir,
# _xss_config_dir and FLURVANE_XSS_FULL_HACK_DIR in the including folder.
include(GNUInstallDirs)
# XScreenSaver looks for its display programs and their settings descriptions
# in folders of its own, whatever the install prefix; a per-user install
# (--prefix ~/.local) puts them under the prefix instead.
option(FLURVANE_XSS_UNDER_PREFIX
  "Install flurvane-xss and its XML under the install prefix instead of XScreenSaver's system folders" OFF)
set(FLURVANE_XSS_HACK_DIR "" CACHE PATH
  "Where flurvane-xss is installed (relative: under the prefix); empty: /usr/libexec/xscreensaver, XScreenSaver's folder of display programs, or libexec/xscreensaver under the prefix with FLURVANE_XSS_UNDER_PREFIX")
set(FLURVANE_XSS_CONFIG_DIR "" CACHE PATH
  "Where flurvane-xss.xml is installed (relative: under the prefix); empty: /usr/share/xscreensaver/config, XScreenSaver's folder of settings descriptions, or share/xscreensaver/config under the prefix with FLURVANE_XSS_UNDER_PREFIX")
if(FLURVANE_XSS_HACK_DIR)
  set(_xss_hack_dir "${FLURVANE_XSS_HACK_DIR}")
elseif(FLURVANE_XSS_UNDER_PREFIX)
  set(_xss_hack_dir "${CMAKE_INSTALL_LIBEXECDIR}/xscreensaver")
else()
  set(_xss_hack_dir "/usr/libexec/xscreensaver")
endif()
if(FLURVANE_XSS_CONFIG_DIR)
  set(_xss_config_dir "${FLURVANE_XSS_CONFIG_DIR}")
elseif(FLURVANE_XSS_UNDER_PREFIX)
  set(_xss_config_dir "${CMAKE_INSTALL_DATADIR}/xscreensaver/config")
else()
  set(_xss_config_dir "/usr/share/xscreensaver/config")
endif()
if(IS_ABSOLUTE "${_xss_hack_dir}")
  set(FLURVANE_XSS_FULL_HACK_DIR "${_xss_hack_dir}")
else()
  set(FLURVANE_XSS_FULL_HACK_DIR "${CMAKE_INSTALL_PREFIX}/${_xss_hack_dir}")
endif()
