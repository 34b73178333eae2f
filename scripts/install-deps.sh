#!/usr/bin/env bash
# Installs every Debian 12 package that the three programs, their tests and
# their benchmarks need. Idempotent: when everything is present it returns at
# once without touching the network.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config ccache git clang lld binutils python3 python3-numpy python3-scipy
  qtbase5-dev qtbase5-private-dev qtdeclarative5-dev qtdeclarative5-private-dev qtquickcontrols2-5-dev
  qml-module-qtquick2 qml-module-qtquick-controls2 qml-module-qtquick-window2 qml-module-qtquick-layouts
  qml-module-qttest qml-module-qt-labs-folderlistmodel qml-module-qt-labs-settings libqt5svg5-dev
  libqt5sql5-sqlite qttools5-dev qttools5-dev-tools qtvirtualkeyboard-plugin
  qml-module-qtquick-virtualkeyboard libqt5virtualkeyboard5-dev
  libkf5threadweaver-dev
  libboost1.74-dev libboost-locale1.74-dev libboost-filesystem1.74-dev libboost-serialization1.74-dev
  libboost-thread1.74-dev libboost-chrono1.74-dev libboost-date-time1.74-dev libboost-atomic1.74-dev
  libsqlite3-dev libsqlitecpp-dev libtag1-dev
  libavcodec-dev libavformat-dev libavutil-dev libswresample-dev
  libflac-dev libflac++-dev libogg-dev libvorbis-dev
  libcurl4-openssl-dev libssl-dev libasound2-dev libudev-dev
  nlohmann-json3-dev libspdlog-dev libfmt-dev
  juce-modules-source-data libx11-dev
  libpng-dev libjpeg-dev libgif-dev zlib1g-dev libexpat1-dev libfreetype-dev libdrm-dev libinput-dev libxkbcommon-dev
  libdbus-1-dev libbz2-dev libunwind-dev dbus-daemon
  librubberband-dev libsoundtouch-dev libaubio-dev aubio-tools bpm-tools fluidsynth fluid-soundfont-gm
  libgtest-dev libgmock-dev libbenchmark-dev
  libfuse3-dev fuse3
  fonts-dejavu-core
  xvfb xauth xdotool libgl1-mesa-dri glslang-tools alsa-utils sox ffmpeg imagemagick jackd2 libasound2-plugins
  locales
)

# Number texts are tested under a locale with a decimal comma.
test_locale=de_DE.UTF-8

have_test_locale() {
  locale -a 2>/dev/null | grep -qix 'de_DE\.utf-\?8'
}

missing=()
for p in "${packages[@]}"; do
  # dpkg-query is local and fast; only packages not fully installed are fetched.
  status=$(dpkg-query -W -f='${db:Status-Status}' "$p" 2>/dev/null || true)
  [ "$status" = "installed" ] || missing+=("$p")
done

if [ ${#missing[@]} -eq 0 ] && have_test_locale; then
  exit 0
fi

export DEBIAN_FRONTEND=noninteractive
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing ${#missing[@]} missing packages: ${missing[*]}"
  $SUDO apt-get update -qq
  $SUDO apt-get install -y --no-install-recommends "${missing[@]}"
fi
if ! have_test_locale; then
  # Through /etc/locale.gen, so a later locale-gen run keeps it.
  echo "Generating the locale $test_locale"
  $SUDO sed -i "s/^# *\($test_locale UTF-8\)/\1/" /etc/locale.gen
  grep -q "^$test_locale UTF-8" /etc/locale.gen || echo "$test_locale UTF-8" | $SUDO tee -a /etc/locale.gen >/dev/null
  $SUDO locale-gen
fi
