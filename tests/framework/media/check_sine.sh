#!/bin/sh
# Plays the sine through SDL's disk audio driver and measures it with sox:
# the RMS level must be the source's times 0.498, within 0.3 dB.
set -e
player=$1
dir=$2
cd "$dir"
rm -f sine.raw
SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$dir/sine.raw" "$player"
# Leading and trailing silence are cut off, then the edges of the tone.
level=$(sox -t raw -r 44100 -e signed -b 16 -c 2 sine.raw -n \
  silence 1 1 0.1% reverse silence 1 1 0.1% reverse trim 0.05 0.8 stats 2>&1 |
  awk '/^RMS lev dB/ {print $4}')
# Source: amplitude 16384 of 32768, RMS 20*log10(0.5/sqrt(2)) dBFS.
awk -v got="$level" 'BEGIN {
  want = 20 * log(0.5 / sqrt(2) * 0.498) / log(10);
  printf "RMS %s dB, expected %.2f dB\n", got, want;
  d = got - want; if (d < 0) d = -d;
  exit (got == "" || d > 0.3) ? 1 : 0 }'
