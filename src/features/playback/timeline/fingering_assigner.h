// Hand and finger for every sounding event: a cost-based dynamic programme per
// hand over groups of simultaneous notes; fingers written in the score stay.
// Stateless and static; changes the events in place.
#pragma once
#include <vector>

#include "features/playback/timeline/note_event.h"

namespace md {

class FingeringAssigner {
public:
    struct _Cand {
        std::vector<int> fingers;  // one per note, in the group's order
        int anchorMidi = 0;
        int anchorFinger = 0;
        double cost = 0;
    };
    using Group = std::vector<NoteEvent*>;

    static void assign(std::vector<NoteEvent>& events);

    static void _solveHand(const std::vector<NoteEvent*>& notes, bool rightHand);
    static std::vector<_Cand> _candidates(const Group& group, bool rightHand);
    static std::vector<std::vector<int>> _combinations(int k);
    static double _chordSpanCost(const Group& group, const std::vector<int>& fingers);
    static double _transitionCost(const _Cand& p, const _Cand& q, bool rightHand);
    static double _expectedSpan(int a, int b);
};

}  // namespace md
