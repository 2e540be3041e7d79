# Sourced by the scripts that run Windows programs under Wine.
# make_wine_prefix starts the one Wine server of the run in a new prefix that
# draws the classic look of Windows 2000 in Tahoma; stop_wine ends the server.
# Both need WINEPREFIX set.

wine_scripts=$(dirname "${BASH_SOURCE[0]}")

make_wine_prefix() {
  mkdir "$WINEPREFIX"
  # One server for the whole run: without it every program started would pay
  # Wine's start-up of some seconds. It runs in the prefix's folder, which
  # the first program started then fills.
  wineserver -p
  wineboot --init
  # No theme, the classic colours; Debian's Wine does not load its own fonts
  # with Tahoma's metrics, so they go where Windows keeps its fonts.
  wine regedit /S "$(winepath -w "$wine_scripts/wine-classic-look.reg")"
  cp /usr/share/wine/fonts/tahoma*.ttf "$WINEPREFIX/drive_c/windows/Fonts/"
  # The theme that wineboot started with put its colours into the server's
  # memory; a new server starts from the registry as it is now.
  wineserver -k
  wineserver -w
  wineserver -p
  # The new server's services and desktop are started once, here, before
  # the tests start programs two at a time.
  wineboot
}

stop_wine() {
  wineserver -k 2>/dev/null || true
}
