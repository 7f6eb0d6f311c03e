#!/bin/sh
# One prompt: espeak-ng speaks the words, sox trims the silence around them and sets the
# level so that every prompt is equally loud (the same RMS level) with room to spare
# below full scale, so that no conversion on the way to the sink clips.
#   makeprompt.sh ESPEAK SOX WORKDIR WORDS OUT.WAV
set -eu
espeak=$1 sox=$2 work=$3 words=$4 out=$5
# Loud enough to be heard well, low enough that the peakiest prompt stays below -3 dBFS.
target_rms_db=-21
ceiling_db=-3
mkdir -p "$work"
raw=$work/$(basename "$out").raw.wav
trimmed=$work/$(basename "$out").trimmed.wav
"$espeak" -v cmn -s 200 -w "$raw" "$words"
"$sox" "$raw" -e floating-point -b 32 "$trimmed" silence 1 0.005 0.5% reverse silence 1 0.005 0.5% reverse
gain=$("$sox" "$trimmed" -n stats 2>&1 | awk -v target="$target_rms_db" -v ceiling="$ceiling_db" '
    /^Pk lev dB/ { peak = $4 }
    /^RMS lev dB/ { rms = $4 }
    END {
        gain = target - rms
        if (peak + gain > ceiling) gain = ceiling - peak
        printf "%.2f", gain
    }')
"$sox" "$trimmed" -t wav -e signed-integer -b 16 "$out" gain "$gain"
