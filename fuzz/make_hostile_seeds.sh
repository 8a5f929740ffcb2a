#!/usr/bin/env bash
# make_hostile_seeds.sh DIR: small hostile inputs for the fuzz targets, each
# under the fuzz runs' 64 KiB limit. DIR/xml: ornaments and tremolos that
# would expand past any sane size, repeated and in several parts, parts
# nested deep inside measures, a measure of rests under a repeat of 1000, a
# note of 13 hours and a title made of a declared entity. DIR/mid: time-code
# timing, system-common messages and a chunk that is not a track. DIR/box:
# store logs with damaged records between intact ones, and damage laid out
# to look like frames, runs of one byte. DIR/mxl: compressed scores whose
# container points nowhere, outside, at a nested archive, or whose entry
# inflates a thousandfold. DIR/json: the outside documents (job, catalogue,
# curriculum, release manifest) in the shapes they are served in.
set -euo pipefail
out=${1:?usage: make_hostile_seeds.sh DIR}
mkdir -p "$out/xml" "$out/mid" "$out/box" "$out/mxl" "$out/json"

repeat() {  # repeat COUNT TEXT
  local i
  for ((i = 0; i < $1; i++)); do printf '%s' "$2"; done
}
ornamented() {  # ornamented ORNAMENT DURATION
  printf '<note><pitch><step>C</step><octave>4</octave></pitch><duration>%s</duration><notations><ornaments>%s</ornaments></notations></note>' "$2" "$1"
}
score() {  # score PARTS MEASURE-INNER
  printf '<score-partwise>'
  local p
  for ((p = 0; p < $1; p++)); do printf '<part id="P%d"><measure number="1">%s</measure></part>' "$p" "$2"; done
  printf '</score-partwise>'
}

tremolo=$(ornamented '<tremolo>8</tremolo>' 64)
trill=$(ornamented '<trill-mark/>' 100000)
backward='<barline location="right"><repeat direction="backward" times="1000"/></barline>'
# Each reaches the per-score cap, so each costs a full-sized timeline: two only.
score 4 "$(repeat 20 "$tremolo")$backward" >"$out/xml/tremolo-bomb.xml"
score 1 "$(repeat 100 "$trill")" >"$out/xml/trill-bomb.xml"
{
  printf '<score-partwise>'
  repeat 1600 '<part><measure><rest/>'
  repeat 1600 '</measure></part>'
  printf '</score-partwise>'
} >"$out/xml/nested-parts.xml"

score 1 "$(repeat 1400 '<note><rest/><duration>1</duration></note>')<barline location=\"right\"><repeat direction=\"backward\" times=\"1000\"/></barline>" \
  >"$out/xml/repeated-rests.xml"
score 1 '<attributes><divisions>1</divisions></attributes><sound tempo="60"/><note><pitch><step>C</step><octave>4</octave></pitch><duration>46800</duration></note>' \
  >"$out/xml/thirteen-hour-note.xml"
printf '<?xml version="1.0"?><!DOCTYPE score-partwise [<!ENTITY t "Ballade">]><score-partwise><work><work-title>&t;</work-title></work><part id="P1"><measure number="1"/></part></score-partwise>' \
  >"$out/xml/entity-title.xml"

# Box logs: frames built with python3 (zlib's CRC-32), damaged in between.
python3 - "$out/box" <<'PY'
import struct, sys, zlib
out = sys.argv[1]
def frame(key, text):
    body = bytes([1, len(key)]) + key + b"\x04" + struct.pack("<I", len(text)) + text
    head = struct.pack("<I", len(body) + 8) + body
    return head + struct.pack("<I", zlib.crc32(head))
records = [frame(b"score-%d" % i, b"x" * (40 + i)) for i in range(14)]
log = b"".join(records)
def flipped(at, n=16):
    b = bytearray(log)
    for k in range(n): b[at + k] ^= 0xA5
    return bytes(b)
open(out + "/damaged-start.bin", "wb").write(flipped(0))
open(out + "/damaged-middle.bin", "wb").write(flipped(len(log) // 2))
open(out + "/lure.bin", "wb").write(records[0] + b"\x40\x0d\x03\x00\x00" * 2000 + records[1])
open(out + "/zero-run.bin", "wb").write(records[0] + b"\0" * 5000 + records[1])
open(out + "/ones-run.bin", "wb").write(records[0] + b"\x01" * 5000 + records[1])
PY

python3 - "$out/mxl" <<'PY'
import io, sys, zipfile
out = sys.argv[1]
score = b'<score-partwise><part-list><score-part id="P1"/></part-list><part id="P1"><measure number="1"/></part></score-partwise>'
def container(*paths):
    files = "".join('<rootfile full-path="%s"/>' % p for p in paths)
    return ('<container><rootfiles>%s</rootfiles></container>' % files).encode()
def archive(entries):
    b = io.BytesIO()
    with zipfile.ZipFile(b, "w", zipfile.ZIP_DEFLATED) as z:
        for name, data in entries: z.writestr(name, data)
    return b.getvalue()
seeds = {
    "plain": [("META-INF/container.xml", container("s.xml")), ("s.xml", score)],
    "two-roots": [("META-INF/container.xml", container("a.xml", "b.xml")), ("a.xml", score), ("b.xml", score)],
    "missing-root": [("META-INF/container.xml", container("gone.xml"))],
    "outside": [("META-INF/container.xml", container("../s.xml")), ("../s.xml", score)],
    "nested": [("META-INF/container.xml", container("inner.mxl")),
               ("inner.mxl", archive([("META-INF/container.xml", container("s.xml")), ("s.xml", score)]))],
    "inflating": [("META-INF/container.xml", container("s.xml")), ("s.xml", b" " * (8 << 20))],
    "many-entries": [("META-INF/container.xml", container("s.xml")), ("s.xml", score)]
                    + [("e%d" % i, b"") for i in range(400)],
}
for name, entries in seeds.items():
    open("%s/%s.mxl" % (out, name), "wb").write(archive(entries))
PY

json() { printf '%s' "$2" >"$out/json/$1.json"; }
json job '{"name":"jobs/1","fields":{"status":{"stringValue":"done"},"progress":{"doubleValue":0.5},"pages":{"integerValue":"3"},"result":{"mapValue":{"fields":{"urls":{"arrayValue":{"values":[{"stringValue":"https://a/b"},{"nullValue":null},{"booleanValue":true}]}}}}}}}'
json search '{"songs":[{"id":"s1","title":"T","artist":"A","difficulty":"easy","versions":[]}],"total":1,"page":1,"totalPages":1}'
json detail '{"song":{"id":"s1","title":"T"},"versions":[{"id":"v1","musicXmlUrl":"https://a/s.mxl","difficulty":"hard"}]}'
json section '{"songs":[{"id":"s2"}],"nextCursor":"c"}'
json curriculum '{"sections":[{"index":1,"title":"Basics","nodes":[{"id":"1-1","title":"C","hand":"left","isShortcut":false,"gcsPath":"a/b.xml"}]}]}'
json manifest '{"version":"2.4","platforms":{"linux":{"build":42,"force_min_build":40,"url":"https://example.org/get","version":"2.4.1"}}}'


# MIDI: header, then one track holding a note at delta 0 lasting 96 ticks.
note='\x00\x90\x3c\x64\x60\x80\x3c\x00'
track="MTrk\x00\x00\x00\x08$note"
printf "MThd\x00\x00\x00\x06\x00\x01\x00\x01\xe7\x28$track" >"$out/mid/time-code-25fps.mid"
printf "MThd\x00\x00\x00\x06\x00\x01\x00\x01\xe3\x50$track" >"$out/mid/time-code-29.97fps.mid"
printf "MThd\x00\x00\x00\x06\x00\x01\x00\x01\x00\x60MTrk\x00\x00\x00\x0f\x00\xf1\x7f\x00\xf2\x7f\x7f\x00\xf3\x7f$note" \
  >"$out/mid/system-common.mid"
printf "MThd\x00\x00\x00\x06\x00\x01\x00\x01\x00\x60Junk\x00\x00\x00\x03abc$track" >"$out/mid/unknown-chunk.mid"
