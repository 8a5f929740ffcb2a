/*
 * Chooses a finger for each note, one hand at a time, by finding the cheapest path through the
 * piece. Notes that start together form a group, each group gets a list of candidate fingerings,
 * and dynamic programming adds the cost of each chord's stretch to the cost of moving from one
 * group to the next. The result is written back into the caller's events through pointers, so the
 * vector must not be resized while a hand is being solved. Fingers already written on notes are
 * kept.
 */
#include "features/playback/fingering_assigner.h"

#include <algorithm>
#include <cmath>

#include "features/playback/timeline_order.h"

namespace md {

void FingeringAssigner::assign(std::vector<NoteEvent>& events) {
    // The split is at middle C: MIDI 60 goes to hand 1, 59 to hand 0.
    for (NoteEvent& e : events)
        if (!e.isRest && !e.hand) e.hand = e.midi >= 60 ? 1 : 0;
    for (int hand = 0; hand <= 1; ++hand) {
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
    std::vector<Group> groups;
    for (NoteEvent* n : notes) {
        // "differs by 0.001 s or more" starts a new group; NaN onsets stand alone.
        if (groups.empty() || !(std::abs(n->start - groups.back().front()->start) < 0.001))
            groups.emplace_back();
        groups.back().push_back(n);
    }
    std::vector<std::vector<_Cand>> cands;
    cands.reserve(groups.size());
    for (const Group& g : groups) cands.push_back(_candidates(g, rightHand));

    // cost[j][k] is the cheapest total for groups 0 to j when group j uses candidate k, and
    // from[j][k] is the candidate of group j - 1 that led there.
    std::vector<std::vector<double>> cost(groups.size());
    std::vector<std::vector<int>> from(groups.size());
    for (size_t j = 0; j < groups.size(); ++j) {
        const auto& cj = cands[j];
        cost[j].resize(cj.size());
        from[j].assign(cj.size(), -1);
        for (size_t k = 0; k < cj.size(); ++k) {
            if (j == 0) {
                cost[j][k] = cj[k].cost;
                continue;
            }
            double best = 0;
            int bestL = -1;
            for (size_t l = 0; l < cands[j - 1].size(); ++l) {
                const double c = cost[j - 1][l] + _transitionCost(cands[j - 1][l], cj[k], rightHand);
                // The strict comparison lets the earlier candidate win a tie, which keeps the
                // result repeatable.
                if (bestL < 0 || c < best) {
                    best = c;
                    bestL = int(l);
                }
            }
            cost[j][k] = best + cj[k].cost;
            from[j][k] = bestL;
        }
    }
    int pick = 0;
    const auto& last = cost.back();
    for (size_t k = 1; k < last.size(); ++k)
        if (last[k] < last[size_t(pick)]) pick = int(k);
    // Walks back from the cheapest last candidate along `from`. Group 0 holds -1 there, but the
    // loop ends before that is used as an index.
    for (size_t j = groups.size(); j-- > 0;) {
        const _Cand& chosen = cands[j][size_t(pick)];
        for (size_t i = 0; i < groups[j].size(); ++i) groups[j][i]->finger = chosen.fingers[i];
        pick = from[j][size_t(pick)];
    }
}

std::vector<FingeringAssigner::_Cand> FingeringAssigner::_candidates(const Group& group,
                                                                     bool rightHand) {
    std::vector<_Cand> out;
    const int n = int(group.size());
    for (const std::vector<int>& combo : _combinations(n)) {
        std::vector<int> fingering = combo;
        // Combinations ascend, which suits the right hand from its first note on. The left hand is
        // mirrored, so 1-3-5 becomes 5-3-1.
        if (!rightHand) std::reverse(fingering.begin(), fingering.end());
        bool fits = true;
        for (int i = 0; i < n && fits; ++i)
            if (group[size_t(i)]->finger && *group[size_t(i)]->finger != fingering[size_t(i)])
                fits = false;
        if (!fits) continue;
        out.push_back({fingering, group.front()->midi, fingering.front(),
                       _chordSpanCost(group, combo)});
    }
    // Reached when the group has more than five notes or its written fingers match no combination.
    // Written fingers stay and the rest count along, clamped: six bare notes give 1 2 3 4 5 5 in
    // the right hand.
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

// Lists the ascending choices of k fingers out of five, starting from the thumb; k = 3 gives ten.
std::vector<std::vector<int>> FingeringAssigner::_combinations(int k) {
    std::vector<std::vector<int>> out;
    if (k < 1 || k > 5) return out;
    std::vector<int> cur;
    auto rec = [&](auto&& self, int from) -> void {
        if (int(cur.size()) == k) {
            out.push_back(cur);
            return;
        }
        for (int f = from; f <= 5; ++f) {
            cur.push_back(f);
            self(self, f + 1);
            cur.pop_back();
        }
    };
    rec(rec, 1);
    return out;
}

double FingeringAssigner::_chordSpanCost(const Group& group, const std::vector<int>& fingers) {
    if (group.size() < 2) return 0;
    // `fingers` is the unmirrored combination, so the expected span is positive for both hands.
    // Seven semitones on 1-3-5 are expected to be 10, which costs 0.6 * 3 = 1.8.
    const double span = std::abs(group.back()->midi - group.front()->midi);
    return 0.6 * std::abs(span - _expectedSpan(fingers.front(), fingers.back()));
}

// Compares the move between the groups' first notes with the reach of the two fingers; the left
// hand's move is negated so one rule serves both. Right hand, 3 to 1, one semitone up: expected
// -6, so 7, plus 1.5 because the fingers cross with the thumb, makes 8.5. Without the thumb a
// crossing adds 4.
double FingeringAssigner::_transitionCost(const _Cand& p, const _Cand& q, bool rightHand) {
    double d = q.anchorMidi - p.anchorMidi;
    if (!rightHand) d = -d;
    const double expected = _expectedSpan(p.anchorFinger, q.anchorFinger);
    double cost = std::abs(d - expected);
    if (p.anchorFinger == q.anchorFinger && d != 0) cost += 3;
    if (d != 0 && p.anchorFinger != q.anchorFinger &&
        (d > 0) != (q.anchorFinger > p.anchorFinger))
        cost += (p.anchorFinger == 1 || q.anchorFinger == 1) ? 1.5 : 4;
    // Leaps beyond an octave cost extra: 16 semitones add 2.
    if (std::abs(d) > 12) cost += (std::abs(d) - 12) * 0.5;
    return cost;
}

double FingeringAssigner::_expectedSpan(int a, int b) {
    if (a == b) return 0;
    // 2 per adjacent pair, 4 for thumb-index; in closed form, since a
    // written finger may be any number.
    const double lo = std::min(a, b), hi = std::max(a, b);
    // Fingers 1 to 5 give 8 + 2 = 10, and 2 to 5 give 6. The sign returned follows the direction
    // from a to b.
    const double sum = 2 * (hi - lo) + (lo <= 1 && hi > 1 ? 2 : 0);
    return a < b ? sum : -sum;
}

}  // namespace md
