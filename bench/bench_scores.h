// Synthetic MusicXML scores of known size for the benchmarks.
#pragma once
#include <QString>

namespace md::bench {

// A two-staff piano score: eighth-note melody with chords over a bass line.
QString pianoScore(int measures);
// A dense two-staff piano movement: 36 measures of 6/8 in A major at 80 BPM
// (about 82 s), 482 notes with thirds, left-hand chords, grace notes, slurs
// and dynamics: the kind of score a pianist opens, denser than pianoScore.
QString denseSixEightScore();
// The same kind of movement as an analysis library's exporter writes it:
// divisions 32, a second voice in most measures (66 backups; an eighth rest
// and a hidden second half in the inner voice), 484 notes of which 102 are
// chord notes, and 18 rests; each two measures under a phrase slur with the
// halves' slurs (number 2) inside it (140 slur ends); 18 dynamics each with
// its sound and an offset, crescendo wedges, pedal marks, plain words,
// fingering, written accidentals, noteheads, basses tied over the bar line,
// sixteenth runs; a bold tempo word, 4 grace notes and 4 staccatos, a long
// part name for the staff label; one element a line, indented, with the
// exporter's encoding block; and no beams, stems, layout, title or credit,
// so that the engraver decides beaming, stems and layout itself.
QString exportedSixEightScore();
// An orchestral score of `parts` parts, grown measure by measure until the
// text reaches at least `minBytes`.
QString orchestralScore(int parts, qint64 minBytes);
// One staff of 20,000 measures of four quarter notes, the last with a repeat
// played 20 times: 1.6 M note events in an 8.5 MB file, under the event cap.
QString bigTimelineScore();

// Four measures of four quarter notes: the first two under a mark of 120, the
// last two under `mark` (a "sound" tempo, as written in the file).
QString tempoMarkScore(const char* mark);
// A million measures of 4/4 (a whole rest, a note every sixteenth measure),
// unnumbered, in a file of about 64 MB: 23 days at 120 BPM, a million events.
QByteArray millionMeasureScore();

}  // namespace md::bench
