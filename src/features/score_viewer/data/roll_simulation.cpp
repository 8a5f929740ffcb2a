/*
 * Makes roll notes from events, finds those near a time, and creates and ages the particles of a
 * hit. setRollNotes() records the notes' order and longest duration, and rollNotesNear() relies on
 * both to narrow its search, so notes must be replaced through it. Particles live in one list:
 * spawnHit() appends to it, and integrateParticles() moves them and drops the spent ones.
 */
#include "features/score_viewer/data/roll_simulation.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>

#include "features/playback/timeline/timeline_order.h"

namespace md {

std::vector<RollNote> rollNotesFromEvents(const std::vector<NoteEvent>& events) {
    std::vector<RollNote> notes;
    notes.reserve(events.size());
    appendRollNotes(events, 0, events.size(), notes);
    return notes;
}

void appendRollNotes(const std::vector<NoteEvent>& events, size_t from, size_t to,
                     std::vector<RollNote>& notes) {
    for (size_t i = from; i < to; ++i) {
        const NoteEvent& e = events[i];
        if (e.isRest) continue;
        RollNote n;
        // The event's index serves as id, so ids rise even across rests and slices appended in
        // turn match a list made at once. LiveRollStepper finds notes by halving on this id.
        n.id = int(i);
        n.midi = e.midi;
        n.start = e.start;
        n.duration = std::clamp(e.duration, kRollMinDuration, kRollMaxDuration);
        n.isRight = e.hand ? *e.hand == 1 : e.midi >= 60;
        notes.push_back(n);
    }
}

namespace {
// Room for rounding at the range's ends; callers test each note anyway.
constexpr double kNearSlackSeconds = 1;
}  // namespace

void setRollNotes(RollState& state, std::vector<RollNote> notes) {
    state.notes = std::move(notes);
    // The order is tested with the same key that rollNotesNear() halves on; with another key its
    // searches could miss notes.
    state.notesInOnsetOrder = std::is_sorted(
        state.notes.begin(), state.notes.end(),
        [](const RollNote& a, const RollNote& b) { return orderKey(a.start) < orderKey(b.start); });
    double longest = 0;
    for (const RollNote& n : state.notes) longest = std::max(longest, n.duration);
    state.longestNote = longest;
}

std::pair<size_t, size_t> rollNotesNear(const RollState& state, double from, double to) {
    const std::vector<RollNote>& notes = state.notes;
    // The negated test also sends a NaN bound, or two equal infinities, whose difference is NaN,
    // to the full range.
    if (!state.notesInOnsetOrder || !std::isfinite(state.longestNote) || !(from - to <= 0))
        return {0, notes.size()};
    // A note sounding at `from` began at most the longest duration earlier. With a longest note of
    // 4, the range 10..14 takes onsets from 5 to 15.
    const double first = from - state.longestNote - kNearSlackSeconds;
    const double last = to + kNearSlackSeconds;
    const auto lo = std::partition_point(notes.begin(), notes.end(), [first](const RollNote& n) {
        return orderKey(n.start) < first;
    });
    const auto hi = std::partition_point(
        lo, notes.end(), [last](const RollNote& n) { return orderKey(n.start) <= last; });
    return {size_t(lo - notes.begin()), size_t(hi - notes.begin())};
}

double burstScale(bool isRight) {
    return isRight ? 1.0 : 0.75;
}

QRgb rollNoteColor(const RollNote& note, QRgb accent) {
    return note.isRight ? accent : kRollLeftHand;
}

namespace {
// Opening the system's random device costs more than a whole burst; it
// seeds one source of seeds per thread instead of every hit.
std::uint64_t randomSeed() {
    // Each thread has its own generator, so no lock is needed; two 32-bit draws fill the 64-bit
    // seed.
    thread_local std::mt19937_64 seeds(std::random_device{}() ^
                                       (std::uint64_t(std::random_device{}()) << 32));
    return seeds();
}
}  // namespace

void spawnHit(std::vector<Particle>& particles, QRgb color, double x, double y, double scale,
              std::optional<std::uint64_t> seed) {
    std::mt19937_64 gen(seed ? *seed : randomSeed());
    // 53 random bits make one uniform draw in [0, 1).
    auto r = [&gen] { return double(gen() >> 11) * 0x1.0p-53; };
    constexpr double pi = std::numbers::pi;
    for (int i = 0; i < 6; ++i) {
        // The draws are made in a fixed order, and adding or moving one changes the later
        // particles of the same seed.
        const double r1 = r(), r2 = r(), r3 = r(), r4 = r(), r5 = r(), r6 = r();
        // y grows downward, so -pi/2 is straight up. The spread reaches 117 degrees to either
        // side, so some sparks start slightly downward.
        const double angle = (r1 - 0.5) * 1.3 * pi - pi / 2;
        const double speed = (45 + 110 * r2) * scale;
        Particle p;
        p.x = x + (r3 - 0.5) * 10;
        p.y = y + (r4 - 0.5) * 2;
        p.vx = std::cos(angle) * speed;
        p.vy = std::sin(angle) * speed;
        // Life starts between 0.4 and 0.75 against a maxLife of 0.75, so most sparks begin partly
        // spent.
        p.life = 0.4 + 0.35 * r5;
        p.maxLife = 0.75;
        p.size = 1 + 1.6 * r6;
        p.gravity = 70;
        p.color = color;
        particles.push_back(p);
    }
    for (int i = 0; i < 2; ++i) {
        const double r1 = r(), r2 = r(), r3 = r(), r4 = r(), r5 = r(), r6 = r();
        Particle p;
        p.x = x + (r1 - 0.5) * 18;
        p.y = y - 2 + (r2 - 0.5) * 4;
        p.vx = (r3 - 0.5) * 30;
        p.vy = -18 - 30 * r4;
        p.life = 0.7 + 0.5 * r5;
        p.maxLife = 1.2;
        p.size = 0.7 + 0.9 * r6;
        // Negative gravity speeds the wisps upward; `scale` affects only the sparks.
        p.gravity = -10;
        p.color = 0xFFFFFFFF;
        p.isWisp = true;
        particles.push_back(p);
    }
    Particle ring;
    ring.x = x;
    ring.y = y;
    // At LiveRollStepper's longest step of 0.05 the ring outlasts three steps and goes on the
    // fourth.
    ring.life = 0.16;
    ring.maxLife = 0.16;
    ring.size = 14;
    ring.color = color;
    ring.isRing = true;
    particles.push_back(ring);
}

void lightKeys(RollState& state, double t, int shift, QRgb accent) {
    state.keyColors.clear();
    const auto [first, end] = rollNotesNear(state, t, t);
    for (size_t i = first; i < end; ++i) {
        const RollNote& n = state.notes[i];
        // The shift is applied at lookup, so transposing needs no new notes.
        const int pitch = n.midi + shift;
        if (n.start <= t && t <= n.end() && state.layout.covers(pitch))
            state.keyColors.set(pitch, rollNoteColor(n, accent));
    }
}

void integrateParticles(std::vector<Particle>& particles, double dt) {
    for (Particle& p : particles) {
        p.life -= dt;
        if (p.life > 0 && !p.isRing) {
            // Velocity changes before position, so a spark's first move already includes gravity.
            p.vy += p.gravity * dt;
            // This drag applies once per call whatever `dt` is: 60 calls leave about 40% of the
            // sideways speed.
            p.vx *= 0.985;
            p.x += p.vx * dt;
            p.y += p.vy * dt;
        }
    }
    // One pass, keeping the order: erasing one by one moved the rest each time.
    std::erase_if(particles, [](const Particle& p) { return p.life <= 0; });
}

}  // namespace md
