# shellcheck shell=sh
# Root's program of a run, for any POSIX shell: /bin/sh is dash here and bash or
# dash on macOS. The installer puts the values it chose above this text (parent,
# run, copies, archive, log, owner, reader, installer) and, below it, a take
# line for each input, then the payload's commands and finish. Nothing here is
# built from outside text.
# shellcheck disable=SC2154 # the values set above this file
# A real folder of root's (or of the owner's) that no one else may write, or,
# with "sticky", a sticky one, in which no one else may rename what is root's.
guarded() {
    if [ "$2" = sticky ]; then
        set -- "$(find "$1" -prune -type d \( -user 0 -o -user "$owner" \) \
            \( -perm -1000 -o ! -perm -0020 ! -perm -0002 \) -print 2>/dev/null)"
    else
        set -- "$(find "$1" -prune -type d \( -user 0 -o -user "$owner" \) ! -perm -0020 ! -perm -0002 \
            -print 2>/dev/null)"
    fi
    [ -n "$1" ]
}
# The installer learns how the run went from the log, and the script always
# ends with status 0: another would read as a refused prompt on macOS. Until
# the log can be read, a refusal goes to the run's own output, which the
# installer shows when the run has ended without a log; what the run had made
# of its folder goes first.
made=
refuse() {
    if [ -n "$made" ]; then rm -rf "$made"; fi
    printf 'Nothing was installed: %s\n' "$1"
    exit 0
}
# A copy may have filled root's disk: all that root copied or made for its
# copies goes before the reason is written, so that the reason and the abort
# marker reach the log.
stop() {
    rm -rf "$copies"
    rm -f "$archive"
    printf 'Nothing was installed: %s\n' "$1"
    echo '*** ABORTED ***'
    finish
    exit 0
}
# A process is its id with its start time: once it has gone, the kernel may
# give the id to another process, but never with the same start time. Kept as
# text for the keeper's shell too. On Linux, field 22 of its stat, counted
# after the last ')', which ends the process's name.
# shellcheck disable=SC2016 # the text of a function, expanded where it runs
case $(uname -s) in
Darwin) started='started() { ps -o lstart= -p "$1" 2> /dev/null | tr -s " "; }' ;;
*) started='started() {
    { read -r line < "/proc/$1/stat"; } 2> /dev/null || return
    printf "%s\n" "${line##*") "}" | cut -d " " -f 20
}' ;;
esac
eval "$started"
# Whether the process of a keeper line ("pid start time") still runs.
alive() {
    case $1 in
    *" "?*) [ "$(started "${1%% *}")" = "${1#* }" ] ;;
    *) return 1 ;;
    esac
}
# Replaced whole, so that another run never reads half a line.
keeper() {
    echo "$1 $(started "$1")" > "$run/keeper.new" && mv -f "$run/keeper.new" "$run/keeper"
}
# The copies go with the run. The archive's name stays, emptied: its
# disappearance is the payload's signal to the installer.
drop_copies() {
    rm -rf "$copies"
    if [ -f "$archive" ]; then : > "$archive"; fi
}
# The installer reads the log's end after this script has ended, so the folder
# goes once the installer has.
finish() {
    drop_copies
    exec > /dev/null 2>&1 < /dev/null
    # A shell of its own, so that the keeper does not carry this script.
    (
        trap '' HUP
        cd /
        exec /bin/sh -c "$started"'
            while [ -n "$2" ] && [ "$(started "$1")" = "$2" ]; do sleep 1; done; rm -rf "$3"' \
            keeper "$installer" "$since" "$run"
    ) &
    keeper $!
}
# No copy takes more of root's disk than its authorised size and a byte, and
# each is one regular file or nothing: nothing is copied recursively.
# clone SOURCE COPY: a clone shares the original's blocks and takes none of its
# own; it fails where the file system cannot clone. Given only root's own name
# for a regular file (see take).
# bounded SOURCE COPY BYTES: copies that many bytes at most. On Linux the file
# is opened without following a link or waiting for a FIFO's writer, and a
# folder fails to read.
case $(uname -s) in
Darwin)
    clone() { cp -c "$1" "$2" 2>/dev/null; }
    bounded() { head -c "$3" 2>/dev/null < "$1" > "$2"; }
    ;;
*)
    clone() { cp --reflink=always "$1" "$2" 2>/dev/null; }
    bounded() {
        dd if="$1" of="$2" bs=131072 count="$3" iflag=nofollow,nonblock,count_bytes,fullblock status=none 2>/dev/null
    }
    ;;
esac
# A regular file, not a link, of exactly that many bytes.
sized() {
    [ -n "$(find "$1" -prune -type f -size "$2"c -print 2>/dev/null)" ]
}
if command -v openssl > /dev/null 2>&1; then
    sha256() { set -- "$(openssl dgst -sha256 < "$1")"; printf '%s\n' "${1##* }"; }
elif command -v sha256sum > /dev/null 2>&1; then
    sha256() { sha256sum < "$1" | cut -d " " -f 1; }
else
    sha256() { shasum -a 256 < "$1" | cut -d " " -f 1; }
fi
# take SOURCE COPY SHA256 SIZE. Only a regular file is copied: whatever else
# is at the source (a folder, a link, a FIFO, a device) is refused with nothing
# copied. Where it can, root first gives what is at the source a name of its
# own, a hard link in its copies' folder: no one else can swap what that name
# holds, and a file never changes its type, so what is checked on it holds for
# what is read from it. A large file of the authorised size is cloned from it
# where the file system can (a clone needs one file system, as a hard link
# does); anything else is read up to a byte past the size, and a copy of that
# byte more, or of fewer bytes, is not the file.
take() {
    if [ -L "$1" ] || { [ -e "$1" ] && [ ! -f "$1" ]; }; then
        stop "$1 is not the file that was authorised."
    fi
    from=$1
    if ln -P "$1" "$held" 2>/dev/null; then
        from=$held
    fi
    if [ "$from" != "$held" ] || [ "$4" -lt 1048576 ] || ! sized "$held" "$4" || ! clone "$held" "$2"; then
        rm -f "$2"
        bounded "$from" "$2" $(($4 + 1)) || stop "$1 could not be copied."
    fi
    rm -f "$held"
    if ! sized "$2" "$4" || [ "$(sha256 "$2")" != "$3" ]; then
        stop "$1 is not the file that was authorised."
    fi
}

since=$(started "$installer")
above=$parent
while [ "$above" != / ]; do
    above=${above%/*}
    above=${above:-/}
    guarded "$above" sticky || refuse "$above may be changed by another user than root."
done
mkdir -m 0755 "$parent" 2>/dev/null
guarded "$parent" || refuse "$parent may be changed by another user than root."
mkdir -m 0711 "$run" 2> /dev/null || refuse "$run could not be made."
made=$run
keeper $$
# The log is root's alone to change: its reader may read it, never rewrite how
# the run went. It is made readable before anything goes into it, since a
# reader who cannot read it would never learn why the run stopped.
case $(uname -s) in
Darwin) readable() { set -- "$(id -un "$reader")" && chmod +a "$1 allow read" "$log"; } ;;
*) readable() { setfacl -m "u:$reader:r" "$log"; } ;;
esac
if ! : > "$log" || ! chmod 0400 "$log"; then
    refuse "the log could not be made."
fi
if [ "$reader" != "$(id -u)" ] && ! why=$(readable 2>&1); then
    why=$(printf '%s\n' "$why" | head -n 1)
    refuse "the log could not be made readable to its reader${why:+ ($why)}."
fi
exec > "$log" 2>&1
made=
for old in "$parent"/tessaline-run.*; do
    if [ "$old" != "$run" ] && [ -f "$old/keeper" ] && ! alive "$(cat "$old/keeper")"; then
        rm -rf "$old"
    fi
done
mkdir -m 0700 "$copies" || stop "$copies could not be made."
held=$copies/.held
