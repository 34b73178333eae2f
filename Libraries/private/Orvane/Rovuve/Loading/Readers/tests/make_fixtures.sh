#!/usr/bin/env bash
# Writes the audio fixtures of the reader and streaming tests into $1: one
# source signal (a stereo sweep with different content per channel and a
# little noise, so misplaced or swapped samples show), encoded in every
# format the readers take, plus an ffmpeg reference decode of each as raw
# 32-bit float ("<name>.f32"). $2 is the length in seconds (default 12);
# beyond a minute only the MP3 is made.
set -euo pipefail
out=$1
seconds=${2:-12}
mkdir -p "$out"
cd "$out"
ff() { ffmpeg -nostdin -hide_banner -loglevel error -y "$@"; }

if [ "$seconds" -gt 60 ]; then
  # Long files serve the chunk-join test only: one MP3 of two steady tones
  # (a sweep would alias over twenty minutes), fastest encoder settings.
  ff -filter_complex "sine=frequency=440:sample_rate=44100:duration=$seconds[a];sine=frequency=330:sample_rate=44100:duration=$seconds[b];[a][b]join=inputs=2:channel_layout=stereo" \
     -c:a libmp3lame -compression_level 9 -b:a 128k mp3.mp3
  exit 0
fi

ff -f lavfi -i "aevalsrc=exprs='0.5*sin(2*PI*220*t)+0.2*(random(0)-0.5)|0.4*sin(2*PI*(110+60*t)*t)+0.1*(random(1)-0.5)':s=44100:d=$seconds" \
   -c:a pcm_f32le source.wav

ff -i source.wav -c:a pcm_s16le wav16.wav
ff -i source.wav -c:a pcm_s24le wav24.wav
ff -i source.wav -c:a pcm_f32le wavfloat.wav
ff -i source.wav -c:a pcm_s16be aiff.aiff
ff -i source.wav -c:a flac flac.flac
ff -i source.wav -c:a flac -f ogg oggflac.oga
ff -i source.wav -c:a libvorbis -q:a 5 vorbis.ogg
ff -i source.wav -c:a libmp3lame -b:a 192k mp3.mp3
# PNS (noise substitution) draws from the decoder's random state, which a seek
# cannot reproduce: without it the decode is the same sample for sample.
ff -i source.wav -c:a aac -aac_pns 0 -b:a 192k aac.m4a
ff -f lavfi -i "sine=frequency=330:sample_rate=22050:duration=2" -c:a pcm_s16le mono22k.wav

# Sixteen channels, a tone of its own on each, in AAC (a program config
# element carries a layout this wide).
exprs=$(for i in $(seq 0 15); do printf '0.4*sin(2*PI*%d*t)|' $((150 + 70 * i)); done)
ff -f lavfi -i "aevalsrc=exprs='${exprs%|}':s=44100:d=3" -c:a aac -aac_pce 1 -aac_pns 0 -b:a 768k aac16.m4a

# An MP3 whose frames change from stereo to mono halfway: two streams of raw
# frames (no tag, no info frame) put end to end.
ff -f lavfi -i "sine=frequency=440:sample_rate=44100:duration=2" -ac 2 -c:a libmp3lame -b:a 128k \
   -write_xing 0 -id3v2_version 0 -f mp3 part-stereo.bin
ff -f lavfi -i "sine=frequency=330:sample_rate=44100:duration=2" -ac 1 -c:a libmp3lame -b:a 64k \
   -write_xing 0 -id3v2_version 0 -f mp3 part-mono.bin
cat part-stereo.bin part-mono.bin > stereo-then-mono.mp3
rm part-stereo.bin part-mono.bin

for f in wav16.wav wav24.wav wavfloat.wav aiff.aiff flac.flac oggflac.oga vorbis.ogg mp3.mp3 aac.m4a mono22k.wav \
         aac16.m4a stereo-then-mono.mp3; do
  ff -i "$f" -f f32le -c:a pcm_f32le "$f.f32"
done
