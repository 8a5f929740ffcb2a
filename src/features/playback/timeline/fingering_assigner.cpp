/*
 * Gives notes a hand where they have none, then picks fingers for each hand on its own. A hand's
 * notes are sorted by onset and cut into groups that sound together, and each group gets a list of
 * possible fingerings. The cheapest chain through those lists, counting the stretch inside groups
 * and the movement between them, is written back into the events.
 */
#include "features/playback/timeline/fingering_assigner.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cmath>

#include "features/playback/timeline/timeline_order.h"

namespace md {

void FingeringAssigner::assign(std::vector<NoteEvent>& events) {
    // Notes from 60 up go to the right hand (1), lower ones to the left (0). A hand already set is
    // kept; a value other than 0 or 1 matches neither pass below.
    for (NoteEvent& e : events)
        if (!e.isRest && !e.hand) e.hand = e.midi >= 60 ? 1 : 0;
    for (int hand = 0; hand <= 1; ++hand) {
        // These point into `events`, which must not grow or shrink while they are in use.
        std::vector<NoteEvent*> notes;
        for (NoteEvent& e : events)
            if (!e.isRest && e.hand == hand) notes.push_back(&e);
        if (notes.empty()) continue;
        std::stable_sort(notes.begin(), notes.end(),
                         [](const NoteEvent* a, const NoteEvent* b) { return onsetBefore(*a, *b); });
        _solveHand(notes, hand == 1);
    }
}

void FingeringAssigner::_solveHand(const std::vector<NoteEvent*>& notes, bool rightHand) {
    // Groups as ranges of `notes`; candidates, costs and predecessors in flat
    // arrays with one offset per group, so a long piece allocates little.
    std::vector<size_t> groupStart;
    // Distance is measured from the group's first note, not the previous one: onsets 0, 0.0006 and
    // 0.0012 make two groups.
    for (size_t i = 0; i < notes.size(); ++i) {
        // "differs by 0.001 s or more" starts a new group; NaN onsets stand alone.
        if (groupStart.empty() ||
            !(std::abs(notes[i]->start - notes[groupStart.back()]->start) < 0.001))
            groupStart.push_back(i);
    }
    const size_t groups = groupStart.size();
    // The extra entry gives the last group an end, so each group g runs from entry g to g + 1.
    groupStart.push_back(notes.size());

    std::vector<_Cand> cands;
    std::vector<size_t> candStart;
    cands.reserve(groups * 5);
    candStart.reserve(groups + 1);
    Group group;
    for (size_t g = 0; g < groups; ++g) {
        group.assign(notes.begin() + long(groupStart[g]), notes.begin() + long(groupStart[g + 1]));
        candStart.push_back(cands.size());
        for (_Cand& c : _candidates(group, rightHand)) cands.push_back(std::move(c));
    }
    candStart.push_back(cands.size());

    // cost[k] is the cheapest total of any chain ending in candidate k, and from[k] is the
    // candidate before it. Each group needs at least one candidate, or `from` would hold no valid
    // index; _candidates sees to that.
    std::vector<double> cost(cands.size());
    std::vector<size_t> from(cands.size(), 0);
    for (size_t k = candStart[0]; k < candStart[1]; ++k) cost[k] = cands[k].cost;
    for (size_t j = 1; j < groups; ++j) {
        for (size_t k = candStart[j]; k < candStart[j + 1]; ++k) {
            double best = 0;
            size_t bestL = SIZE_MAX;
            for (size_t l = candStart[j - 1]; l < candStart[j]; ++l) {
                const double c = cost[l] + _transitionCost(cands[l], cands[k], rightHand);
                // The strict comparison keeps the earlier candidate on a tie, so the result is
                // repeatable.
                if (bestL == SIZE_MAX || c < best) {
                    best = c;
                    bestL = l;
                }
            }
            cost[k] = best + cands[k].cost;
            from[k] = bestL;
        }
    }
    size_t pick = candStart[groups - 1];
    for (size_t k = pick + 1; k < candStart[groups]; ++k)
        if (cost[k] < cost[pick]) pick = k;
    // Only the last group's choice is known at first; the links in `from` then lead back to the
    // first group.
    for (size_t j = groups; j-- > 0;) {
        const _Cand& chosen = cands[pick];
        for (size_t i = groupStart[j]; i < groupStart[j + 1]; ++i)
            notes[i]->finger = chosen.fingers[i - groupStart[j]];
        pick = from[pick];
    }
}

namespace {
// Increasing finger lists for 1..5 notes, made once.
const std::vector<std::vector<int>>& combinationsOf(int k) {
    static const auto table = [] {
        std::array<std::vector<std::vector<int>>, 6> t;
        // Bit f - 1 stands for finger f, so mask 21 (binary 10101) gives fingers 1, 3 and 5.
        for (int mask = 1; mask < 32; ++mask) {
            std::vector<int> list;
            for (int f = 1; f <= 5; ++f)
                if (mask & (1 << (f - 1))) list.push_back(f);
            t[list.size()].push_back(list);
        }
        for (auto& lists : t) std::sort(lists.begin(), lists.end());
        return t;
    }();
    static const std::vector<std::vector<int>> none;
    return k < 1 || k > 5 ? none : table[size_t(k)];
}
}  // namespace

std::vector<FingeringAssigner::_Cand> FingeringAssigner::_candidates(const Group& group,
                                                                     bool rightHand) {
    std::vector<_Cand> out;
    out.reserve(10);
    const int n = int(group.size());
    for (const std::vector<int>& combo : combinationsOf(n)) {
        std::vector<int> fingering = combo;
        // The left hand is mirrored: fingers 1 and 3 become 3 for the first note and 1 for the
        // second. The span cost below still takes the increasing list, so that the expected span
        // is positive for both hands.
        if (!rightHand) std::reverse(fingering.begin(), fingering.end());
        bool fits = true;
        for (int i = 0; i < n && fits; ++i)
            if (group[size_t(i)]->finger && *group[size_t(i)]->finger != fingering[size_t(i)])
                fits = false;
        if (!fits) continue;
        out.push_back({fingering, group.front()->midi, fingering.front(),
                       _chordSpanCost(group, combo)});
    }
    // Reached with more than five notes, or when written fingers fit no combination. Written
    // fingers stay and the rest count along the hand, held at its last finger: seven notes in the
    // right hand get 1, 2, 3, 4, 5, 5, 5.
    if (out.empty()) {
        std::vector<int> fingering;
        for (int i = 0; i < n; ++i) {
            const NoteEvent* e = group[size_t(i)];
            fingering.push_back(e->finger ? *e->finger : std::clamp(rightHand ? i + 1 : 5 - i, 1, 5));
        }
        out.push_back({fingering, group.front()->midi, fingering.front(), 0});
    }
    return out;
}

std::vector<std::vector<int>> FingeringAssigner::_combinations(int k) { return combinationsOf(k); }

double FingeringAssigner::_chordSpanCost(const Group& group, const std::vector<int>& fingers) {
    if (group.size() < 2) return 0;
    const double span = std::abs(group.back()->midi - group.front()->midi);
    // Pitches 60 and 67 on fingers 1 and 5 span 7 where 10 is expected, so they cost 0.6 * 3 =
    // 1.8.
    return 0.6 * std::abs(span - _expectedSpan(fingers.front(), fingers.back()));
}

double FingeringAssigner::_transitionCost(const _Cand& p, const _Cand& q, bool rightHand) {
    double d = q.anchorMidi - p.anchorMidi;
    // Flipping the sign lets one set of rules serve both hands.
    if (!rightHand) d = -d;
    const double expected = _expectedSpan(p.anchorFinger, q.anchorFinger);
    double cost = std::abs(d - expected);
    if (p.anchorFinger == q.anchorFinger && d != 0) cost += 3;
    // Moving one way in pitch and the other way in fingers is a crossing, which is cheaper with
    // the thumb. In the right hand, 64 on finger 3 to 65 on finger 1 costs 7 for the distance plus
    // 1.5.
    if (d != 0 && p.anchorFinger != q.anchorFinger &&
        (d > 0) != (q.anchorFinger > p.anchorFinger))
        cost += (p.anchorFinger == 1 || q.anchorFinger == 1) ? 1.5 : 4;
    if (std::abs(d) > 12) cost += (std::abs(d) - 12) * 0.5;
    return cost;
}

double FingeringAssigner::_expectedSpan(int a, int b) {
    if (a == b) return 0;
    // 2 per adjacent pair, 4 for thumb-index; in closed form, since a
    // written finger may be any number.
    const double lo = std::min(a, b), hi = std::max(a, b);
    // Fingers 2 to 4 give 4, and 1 to 3 give 6; in the reverse direction the result is negative.
    const double sum = 2 * (hi - lo) + (lo <= 1 && hi > 1 ? 2 : 0);
    return a < b ? sum : -sum;
}

}  // namespace md
