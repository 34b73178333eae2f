#!/usr/bin/env bash
# Writes the tiny seed files of the reader fuzz targets (a twentieth of a
# second of a stereo tone in each format) into the corpus folders beside this script.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
ff() { ffmpeg -nostdin -hide_banner -loglevel error -y "$@"; }
src="aevalsrc=exprs='0.5*sin(2*PI*440*t)|0.3*sin(2*PI*660*t)':s=44100:d=0.05"
mkdir -p "$here"/corpus-{mp3,wav,m4a,flac,oga,ogg}
ff -f lavfi -i "$src" -c:a libmp3lame -b:a 64k "$here/corpus-mp3/tone.mp3"
ff -f lavfi -i "$src" -c:a pcm_s16le "$here/corpus-wav/tone16.wav"
ff -f lavfi -i "$src" -c:a pcm_f32le "$here/corpus-wav/tonefloat.wav"
ff -f lavfi -i "$src" -c:a pcm_s16be -f aiff "$here/corpus-wav/tone.aiff"
ff -f lavfi -i "$src" -c:a aac -b:a 64k "$here/corpus-m4a/tone.m4a"
ff -f lavfi -i "$src" -c:a flac "$here/corpus-flac/tone.flac"
ff -f lavfi -i "$src" -c:a flac -f ogg "$here/corpus-oga/tone.oga"
ff -f lavfi -i "$src" -c:a libvorbis -q:a 0 "$here/corpus-ogg/tone.ogg"

# Tag seeds: a tagged file of each kind, its first byte picking the kind as
# TagFuzz.cpp does (0 mp3, 1 flac, 2 m4a, 3 ogg, 4 wav, 5 aiff).
mkdir -p "$here/corpus-tags"
tmp=$(mktemp -d)
meta=(-metadata title=T -metadata artist=A -metadata TBPM=120 -metadata KEY=8A)
i=0
for pair in "mp3:libmp3lame" "flac:flac" "m4a:aac" "ogg:libvorbis" "wav:pcm_s16le" "aiff:pcm_s16be"; do
  ext=${pair%%:*}; codec=${pair##*:}
  ff -f lavfi -i "$src" "${meta[@]}" -c:a "$codec" "$tmp/t.$ext"
  { printf "\\x0$i"; cat "$tmp/t.$ext"; } > "$here/corpus-tags/$ext"
  i=$((i + 1))
done
rm -rf "$tmp"
