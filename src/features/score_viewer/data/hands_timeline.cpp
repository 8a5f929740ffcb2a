/*
 * Turns note events into lists of maps for the page, skipping rests. Up to kMaxHandsEntries events
 * go out whole; beyond that handsTimelineWindow() cuts the stretch around one position, and
 * handsTimelineEntriesAt() the stretches around several times. Both cuts use binary search, so the
 * events must already be in orderKey() onset order: isSortedByOnset() checks this and
 * sortByOnset() brings it about.
 */
#include "features/score_viewer/data/hands_timeline.h"

#include <QVariantMap>
#include <algorithm>
#include <limits>

#include "features/playback/timeline/timeline_order.h"

namespace md {

namespace {

// The page's longest note, and how far ahead it looks for the next ones.
constexpr double kLongestSeconds = 16;
constexpr double kPageHorizonSeconds = 1;
// The page's clock runs on between two position updates.
constexpr double kClockSlackSeconds = 1;

void appendEntry(QVariantList& out, const NoteEvent& e) {
    QVariantMap m;
    m.insert(QStringLiteral("midi"), e.midi);
    m.insert(QStringLiteral("start"), e.start);
    // A longer note is cut to 16 seconds, the same length as kLongestSeconds, which is why the
    // searches below need to look back no further than that.
    m.insert(QStringLiteral("dur"), std::clamp(e.duration, 0.025, 16.0));
    // Without a given hand the pitch decides: midi 60 gives 1, midi 59 gives 0.
    m.insert(QStringLiteral("hand"), e.hand ? *e.hand : (e.midi >= 60 ? 1 : 0));
    m.insert(QStringLiteral("finger"), e.finger.value_or(3));
    out.append(m);
}

// The first event of `events` (in onset order) starting at `t` or later.
size_t firstFrom(const std::vector<NoteEvent>& events, double t) {
    return size_t(std::partition_point(events.begin(), events.end(),
                                       [t](const NoteEvent& e) { return orderKey(e.start) < t; }) -
                  events.begin());
}

}  // namespace

QVariantList handsTimelineEntries(const std::vector<NoteEvent>& events) {
    QVariantList out;
    out.reserve(qsizetype(events.size()));
    for (const NoteEvent& e : events)
        if (!e.isRest) appendEntry(out, e);
    return out;
}

HandsWindow handsTimelineWindow(const std::vector<NoteEvent>& events, double position) {
    constexpr double kInf = std::numeric_limits<double>::infinity();
    HandsWindow w;
    if (events.size() <= kMaxHandsEntries) {
        w.entries = handsTimelineEntries(events);
        w.from = -kInf;
        w.to = kInf;
        return w;
    }
    const size_t half = kMaxHandsEntries / 2;
    const size_t now = firstFrom(events, position);
    // At position 100 the window opens with the events from 84 on, but at most half the limit
    // before the current one. The end has the same cap, so even a dense score stays within
    // kMaxHandsEntries.
    const size_t first =
        std::max(firstFrom(events, position - kLongestSeconds), now > half ? now - half : 0);
    const size_t end =
        std::min({firstFrom(events, position + kHandsLookAheadSeconds + kPageHorizonSeconds),
                  now + half, events.size()});
    for (size_t i = first; i < end; ++i)
        if (!events[i].isRest) appendEntry(w.entries, events[i]);
    // Every event left out before `first` has ended by `from`; none after
    // `end` starts before `to` plus the page's horizon.
    w.from = first == 0 ? -kInf : orderKey(events[first - 1].start) + kLongestSeconds;
    // If the last event before the window starts at 83.5, from is 99.5; if the first one after it
    // starts at 140, to is 138.
    w.to = end == events.size()
               ? kInf
               : orderKey(events[end].start) - kPageHorizonSeconds - kClockSlackSeconds;
    // Where the cap of half the limit cut the window short, the bounds can miss the position
    // itself; this widens them to include it.
    w.from = std::min(w.from, position);
    w.to = std::max(w.to, position);
    return w;
}

QVariantList handsTimelineEntriesAt(const std::vector<NoteEvent>& events,
                                    const std::vector<double>& times) {
    if (events.size() <= kMaxHandsEntries) return handsTimelineEntries(events);
    std::vector<std::pair<size_t, size_t>> ranges;
    for (const double t : times)
        ranges.emplace_back(firstFrom(events, t - kLongestSeconds),
                            firstFrom(events, t + kPageHorizonSeconds + kClockSlackSeconds));
    std::sort(ranges.begin(), ranges.end());
    QVariantList out;
    // One past the last index visited: after a range from 10 to 20, a range from 15 to 30 goes on
    // at 20, so no event is written twice. This relies on the ranges being sorted.
    size_t done = 0;
    for (const auto& [from, to] : ranges)
        for (size_t i = std::max(from, done); i < to; ++i, done = i)
            if (!events[i].isRest) appendEntry(out, events[i]);
    return out;
}

bool isSortedByOnset(const std::vector<NoteEvent>& events) {
    return std::is_sorted(events.begin(), events.end(), [](const NoteEvent& a, const NoteEvent& b) {
        return orderKey(a.start) < orderKey(b.start);
    });
}

// Stable, so events with equal keys keep the order they came in.
void sortByOnset(std::vector<NoteEvent>& events) {
    std::stable_sort(events.begin(), events.end(), [](const NoteEvent& a, const NoteEvent& b) {
        return orderKey(a.start) < orderKey(b.start);
    });
}

}  // namespace md
