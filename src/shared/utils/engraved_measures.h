// The score page engraves a score up to a bound of measures. A huge score's
// whole text, handed over to it, held the window's thread while it was copied
// into the page (over a second for 63 MB), so only what it engraves is sent.
#pragma once
#include <QString>

namespace md {

// The page's own bound: MAX_ENGRAVED_MEASURES of web/score_viewer/score_chunks.js.
inline constexpr int kMaxEngravedMeasures = 2000;

struct EngravedMeasures {
    QString text;
    // The measures of the score's first part, which the page counts to say
    // that the sheet ends early; 0 when nothing was cut.
    int measuresInScore = 0;
    bool isCut() const { return measuresInScore > 0; }
};

// A partwise score with each part cut to its first `kept` measures; its
// header (part list, credits, defaults) and each part's opening stand as
// written. Any other text (no more measures, timewise, unreadable) is given
// back unchanged.
EngravedMeasures engravedMeasuresOf(const QString& musicXml, int kept = kMaxEngravedMeasures);

}  // namespace md
