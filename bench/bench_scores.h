// Synthetic MusicXML scores of known size for the benchmarks.
#pragma once
#include <QString>

namespace md::bench {

// A two-staff piano score: eighth-note melody with chords over a bass line.
QString pianoScore(int measures);
// An orchestral score of `parts` parts, grown measure by measure until the
// text reaches at least `minBytes`.
QString orchestralScore(int parts, qint64 minBytes);

}  // namespace md::bench
