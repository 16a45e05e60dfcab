#!/bin/sh
# The release as a user gets it: unpacks the ZIP into a fresh folder and runs Kestrova from
# there under Wine. The first start finds no conf and takes example1.n2n and sample.txt beside
# the program; Forward turns the sample's British spelling American, as kestrova-cli from the
# same folder does; closing writes conf beside the program. A second start reads that conf
# back, and Reverse restores the sample. Both programs carry the application manifest that the
# build made for them, and the version information and icon that the file's properties show;
# the window's string table holds the window's texts alone, and kestrova-cli says its own.
# Usage: unpacked_release.sh ZIP TOOLS MANIFESTS VERSION WINE...
#   ZIP        the release, Kestrova-<version>-win32.zip
#   TOOLS      the folder of the test's Windows programs:
#                kestrova_release_driver.exe, which presses a button of the running program;
#                print_manifest.exe, print_version_info.exe and print_icon_images.exe, which
#                write out what a program's resources hold;
#                check_window_strings.exe, which checks a string table against the window's
#   MANIFESTS  the folder of the manifests that the build made, PROGRAM.manifest
#   VERSION    the version of the release, MAJOR.MINOR.PATCH
#   WINE       the command that runs a Windows program, with its environment
set -eu
zip=$(realpath "$1")
tools=$(realpath "$2")
manifests=$(realpath "$3")
version=$4
shift 4
release=$(basename "$zip" .zip)

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# Lists a folder's entries on one line, sorted.
entries() {
    ls -A "$1" | LC_ALL=C sort | tr '\n' ' '
}

# The ZIP holds one folder with exactly these files; the first run adds conf.
shipped="LICENSE example1.n2n kestrova-cli.exe kestrova.exe manual.htm sample.txt "
after_run="LICENSE conf example1.n2n kestrova-cli.exe kestrova.exe manual.htm sample.txt "

root=$PWD/unpacked
rm -rf "$root"
mkdir -p "$root"
cd "$root"
cmake -E tar xf "$zip"
[ "$(entries .)" = "$release " ] || fail "the ZIP holds $(entries .)"
program=$root/$release
[ "$(entries "$program")" = "$shipped" ] || fail "$release holds $(entries "$program")"
grep -q 'Copyright (c) 2026 The Kestrova developers' "$program/LICENSE" || fail "LICENSE"
cp "$program/sample.txt" original.txt

# Windows reads each program's manifest from its resources, as the printer finds it there.
for name in kestrova kestrova-cli; do
    "$@" "$tools/print_manifest.exe" "$program/$name.exe" >"$name.manifest" ||
        fail "$name.exe has no manifest"
    cmp "$name.manifest" "$manifests/$name.manifest" || fail "$name.exe holds another manifest"
done

# Each program's properties give the release's version, the copyright line of its LICENSE and
# the license's name, the first line of LICENSE, and the program's own file name. Wine has no
# Details tab of a file's properties, so the printer reads the texts through version.dll, as
# that tab does on Windows.
copyright=$(grep '^Copyright (c) ' "$program/LICENSE" | tr -d '\r')
license=$(head -n 1 "$program/LICENSE" | tr -d '\r')
for name in kestrova kestrova-cli; do
    "$@" "$tools/print_version_info.exe" "$program/$name.exe" >"$name.version" ||
        fail "$name.exe has no version information"
    for line in "file version: $version.0" "product version: $version.0" \
        "FileVersion: $version" "ProductVersion: $version" "LegalCopyright: $copyright" \
        "Comments: $license" "InternalName: $name" "OriginalFilename: $name.exe"; do
        grep -qxF "$line" "$name.version" || fail "$name.exe's version information lacks: $line"
    done
done

# Each program's icon has the sizes that Windows shows, up to the 256-pixel one of its large
# icon views, which it expects as a PNG. Wine's user32 makes icons of PNG images as Windows does
# since Vista, but its shell shows no view that large, so the printer checks that each image
# makes an icon of its size rather than what a folder window draws.
printf '%s\n' "16x16 BMP" "32x32 BMP" "48x48 BMP" "256x256 PNG" >expected-icon.txt
for name in kestrova kestrova-cli; do
    "$@" "$tools/print_icon_images.exe" "$program/$name.exe" >"$name.icon" ||
        fail "$name.exe has no icon that the system reads"
    diff expected-icon.txt "$name.icon" || fail "$name.exe's icon"
done

# The window loads its texts from its string table, which holds no text of kestrova-cli's;
# kestrova-cli has its own texts compiled in and says them all the same.
"$@" "$tools/check_window_strings.exe" "$program/kestrova.exe" ||
    fail "kestrova.exe's string table is not the window's"
"$@" "$program/kestrova-cli.exe" --check "$program/example1.n2n" >check.txt ||
    fail "kestrova-cli --check fails"
[ "$(cat check.txt)" = "The mapper holds 6 rules." ] || fail "kestrova-cli --check says $(cat check.txt)"

# What Forward must make of the sample, by the command-line tool of the same release.
"$@" "$program/kestrova-cli.exe" "$program/example1.n2n" "$program/sample.txt" >expected.txt
cmp -s original.txt expected.txt && fail "kestrova-cli left the sample as it was"

# The program is started from another folder: it finds its files beside itself.
folder=$("$@" winepath -w "$program" | tr -d '\r')

# Runs the driver with the button, waiting for the status line, and checks all that it
# reports: the default mapper and target beside the program, that line, and exit code 0.
# Usage: visit BUTTON STATUS WINE...
visit() {
    button=$1
    status=$2
    shift 2
    "$@" "$tools/kestrova_release_driver.exe" "$folder\\kestrova.exe" "$button" "$status" |
        tr -d '\r' >visit.txt
    printf '%s\n' "mapper: $folder\\example1.n2n" "target: $folder\\sample.txt" \
        "status: $status" "exit code: 0" >expected-visit.txt
    diff expected-visit.txt visit.txt || fail "the visit with button $button"
}

IDC_FORWARD=2020
IDC_REVERSE=2021

visit "$IDC_FORWARD" "The target is transformed forwards with 8 exchanges." "$@"
cmp "$program/sample.txt" expected.txt || fail "Forward made another text than kestrova-cli"
grep -q 'My favorite color is gray, and the colors' "$program/sample.txt" ||
    fail "the sample is not in American spelling"
! grep -E 'colour|favourite|grey|centre|travelled|organise' "$program/sample.txt" ||
    fail "British spelling is left in the sample"
# Closing has written conf beside the program; the new sample left no other file behind.
[ "$(entries "$program")" = "$after_run" ] || fail "after a run: $(entries "$program")"

visit "$IDC_REVERSE" "The target is transformed reversely with 8 exchanges." "$@"
cmp "$program/sample.txt" original.txt || fail "Reverse did not restore the sample"
echo "The release runs from $program"
