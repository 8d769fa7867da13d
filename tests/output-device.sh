# A character device made by a test where a report program is told to
# write: written through, it must stay that device (a program that renamed
# a file over it would have turned the machine's /dev/null into a file).
# Making a device takes root; without it the check is skipped.

# make_null_device PATH: a null device (1:3) at PATH; false when not root.
make_null_device() {
    [ "$(id -u)" = 0 ] || return 1
    rm -f "$1" && mknod -m 0666 "$1" c 1 3
}

# still_null_device PATH: PATH is still a character device 1:3.
still_null_device() {
    [ -c "$1" ] && [ ! -L "$1" ] && [ "$(stat -c %t:%T "$1")" = "1:3" ]
}
