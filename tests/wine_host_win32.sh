#!/bin/sh
# Runs a Windows program under Wine with the rights of a host's account:
# root's override of file permissions is dropped, so that a read-only
# attribute holds as it does on Windows (Wine keeps it as the file's mode).
# Where the tests do not run as root there is nothing to drop.
#   wine_host_win32.sh PROGRAM [ARGUMENT...]
export WINEDEBUG=-all
if [ "$(id -u)" = 0 ] && command -v setpriv >/dev/null; then
  exec setpriv --bounding-set=-dac_override,-dac_read_search,-fowner wine "$@"
fi
exec wine "$@"
