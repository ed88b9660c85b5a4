# Sourced: mount_private_tmp HOLD PATH... mounts a fresh sticky tmpfs on /tmp
# in the current mount namespace, keeping visible every PATH given that lies
# below the old /tmp (a checkout there, say, holding the tests themselves, or
# the working folder ctest runs a test in).
# HOLD: an empty folder outside /tmp, private to the namespace, that keeps the
# old /tmp reachable for those binds.
mount_private_tmp() {
    local hold=$1 path top
    shift
    mount --bind /tmp "$hold"
    mount -t tmpfs -o mode=1777,nosuid,nodev tmpfs /tmp
    for path in "$@"; do
        case $path in
        /tmp/?*) top=${path#/tmp/}; top=${top%%/*} ;;
        *) continue ;;
        esac
        # Already kept, or not there at all (a command name taken for a path).
        [ -e "/tmp/$top" ] && continue
        [ -e "$hold/$top" ] || continue
        mkdir "/tmp/$top"
        mount --bind "$hold/$top" "/tmp/$top"
    done
}
