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

# Channel counts that once broke the FFmpeg reader: sixteen AAC channels (a
# program config element carries the layout), and an MP3 whose frames turn
# from stereo to mono (two raw frame streams put end to end), which a reopen
# of the stream on a reader that has read sees with another channel count.
wide=$(for i in $(seq 0 15); do printf '0.4*sin(2*PI*%d*t)|' $((150 + 70 * i)); done)
ff -f lavfi -i "aevalsrc=exprs='${wide%|}':s=44100:d=0.05" -c:a aac -aac_pce 1 -b:a 512k \
   "$here/corpus-m4a/sixteen-channels.m4a"
tmp=$(mktemp -d)
ff -f lavfi -i "$src" -ac 2 -c:a libmp3lame -b:a 64k -write_xing 0 -id3v2_version 0 -f mp3 "$tmp/stereo.bin"
ff -f lavfi -i "$src" -ac 1 -c:a libmp3lame -b:a 32k -write_xing 0 -id3v2_version 0 -f mp3 "$tmp/mono.bin"
cat "$tmp/stereo.bin" "$tmp/mono.bin" > "$here/corpus-mp3/stereo-then-mono.mp3"
rm -rf "$tmp"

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
