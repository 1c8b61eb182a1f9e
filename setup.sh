#!/usr/bin/env bash
# Set-up, build and test on a Debian 12 machine: installs what is missing, then
# configures, builds and runs every test.  Usage: ./setup.sh [preset]   (default | sanitize | fuzz)
# The fuzz preset builds the libFuzzer targets and runs each for KX_FUZZ_SECONDS (default 60).
set -euo pipefail
cd "$(dirname "$0")"
preset=${1:-default}

pkgs=(g++ cmake ninja-build ccache pkg-config libgtest-dev libgmock-dev googletest libbenchmark-dev
      qt6-base-dev qt6-svg-dev libqscintilla2-qt6-dev libgl-dev libzip-dev libjpeg-dev)
pkgs+=(qt6-multimedia-dev)  # Morlane's title sound
pkgs+=(xvfb)  # the tests that need a real display: a second display, the sound check
# the programs on a desktop: a window manager, and the taskbar's and the keyboard's stand-ins
pkgs+=(openbox wmctrl xdotool x11-utils)
# The window tests' fonts (each run sees only its own): the common desktop
# interface fonts, and fc-cache to fill their cache once at configure time.
pkgs+=(fontconfig fonts-dejavu-core fonts-noto-core fonts-liberation fonts-cantarell)
pkgs+=(strace)  # the console tests kill runs at chosen system calls
pkgs+=(rsync acl attr)  # the README's Morlane copy, a copy shared by a team (setfacl), the save contract's attributes
if [ "$preset" = fuzz ]; then pkgs+=(clang libclang-rt-14-dev); fi
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  sudo_cmd=""
  [ "$(id -u)" -ne 0 ] && sudo_cmd=sudo
  $sudo_cmd apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset"
if [ "$preset" = fuzz ]; then
  exec fuzz/run.sh
fi
ctest --preset "$preset"
