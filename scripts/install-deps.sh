#!/bin/sh
# Installs the Debian packages the project needs, when any is missing.
# Called by `make run` and `make test`; does nothing when everything is there. Further
# packages (for `make fuzz`) can be named as arguments.
set -e
PKGS="g++ cmake make pkg-config libncurses-dev libgtest-dev libgmock-dev libbenchmark-dev libzip-dev \
tmux zip unzip python3 python3-dbfread python3-dbf libdbd-xbase-perl mtools dosfstools $*"
missing=""
for p in $PKGS; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
[ -z "$missing" ] && exit 0
echo "installing:$missing"
SUDO=""
[ "$(id -u)" = 0 ] || SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -q || true
$SUDO apt-get install -y -q --no-install-recommends $missing
