# Sourced by scripts/run and scripts/screenshot, from the top of the source tree: the Wine
# prefix in which they show Kestrova's window as a user sees it, apart from the tests'
# prefix, whose fonts and screen the tests' window sizes depend on.
#
# Debian's Wine 8 looks for its own fonts, the ones that fonts-wine puts in
# /usr/share/wine/fonts, in "Z:\usr\share\wine\../fonts", a path that it cannot open (its
# font trace says so). Without them it draws the caption buttons with a font that lacks
# Marlett's glyphs, as the letters "0 1 r", and the menus and the dialog's System font in
# DejaVu Sans. Wine also loads every font in the prefix's C:\windows\Fonts, so they are
# copied there.

export WINEPREFIX="$PWD/build/mingw-i686/desktop-prefix" WINEARCH=win32 WINEDEBUG=-all \
    WINEDLLOVERRIDES="mscoree,mshtml="

# Makes the prefix, the first time, and sets the DPI of its screen: $1, or 96.
prepare_wine_desktop() {
    [ -f "$WINEPREFIX/system.reg" ] || wineboot --init >/dev/null 2>&1
    cp -u /usr/share/wine/fonts/* "$WINEPREFIX/drive_c/windows/Fonts/"
    wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "${1:-96}" /f \
        >/dev/null 2>&1
    wineserver -w
}
