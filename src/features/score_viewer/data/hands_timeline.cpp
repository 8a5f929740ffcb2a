#include "features/score_viewer/data/hands_timeline.h"

#include <QVariantMap>
#include <algorithm>

namespace md {

QVariantList handsTimelineEntries(const std::vector<NoteEvent>& events) {
    QVariantList out;
    out.reserve(qsizetype(events.size()));
    for (const NoteEvent& e : events) {
        if (e.isRest) continue;
        QVariantMap m;
        m.insert(QStringLiteral("midi"), e.midi);
        m.insert(QStringLiteral("start"), e.start);
        m.insert(QStringLiteral("dur"), std::clamp(e.duration, 0.025, 16.0));
        m.insert(QStringLiteral("hand"), e.hand ? *e.hand : (e.midi >= 60 ? 1 : 0));
        m.insert(QStringLiteral("finger"), e.finger.value_or(3));
        out.append(m);
    }
    return out;
}

}  // namespace md
