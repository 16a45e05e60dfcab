# Sourced by the Windows tests of kestrova-cli that leave no scratch file behind: counts the
# scratch files in the temporary folder of the Wine prefix that the command line (the
# sourcing script's arguments) names, or 0 where it names none.
prefix=""
for argument in "$@"; do
    case $argument in WINEPREFIX=*) prefix=${argument#WINEPREFIX=} ;; esac
done
scratchFiles() {
    if [ -n "$prefix" ]; then find "$prefix/drive_c" -name 'kst*.tmp' | wc -l; else echo 0; fi
}
