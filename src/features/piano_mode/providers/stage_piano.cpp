/*
 * Tracks which notes sound and who holds them, be it a screen key, a MIDI key or the pedal, and
 * passes starts and stops to MidiService. Both kinds of key remember the note they began with, so
 * turning TRANS while they are down leaves no note hanging. A release under the pedal parks the
 * note in sustainedNotes_ until setSustain(false) lets it go. Each change ends in changed(), with
 * the notes concerned or with an empty set for the panel.
 */
#include "features/piano_mode/providers/stage_piano.h"

#include <algorithm>

#include "features/piano_mode/data/stage_keyboard.h"
#include "features/piano_mode/data/stage_voices.h"
#include "features/playback/midi_service.h"

namespace md {

const StageKnobInfo& stageKnobInfo(StageKnob knob) {
    // Indexed by the enum's value, so the rows must stay in StageKnob order.
    static const StageKnobInfo knobs[] = {
        {StageKnob::volume, "VOL", {0, 100, std::nullopt}},
        {StageKnob::tone, "TONE", {0, 100, std::nullopt}},
        {StageKnob::drive, "DRIVE", {0, 100, std::nullopt}},
        {StageKnob::tremolo, "TREM", {0, 100, std::nullopt}},
        {StageKnob::chorus, "CHOR", {0, 100, std::nullopt}},
        {StageKnob::reverb, "REVERB", {0, 100, std::nullopt}},
        {StageKnob::tempo, "TEMPO", {40, 240, 8.0}},
        {StageKnob::transpose, "TRANS", {-12, 12, 1.0}},
    };
    return knobs[static_cast<int>(knob)];
}

StagePiano::StagePiano(MidiService& midi) : midi_(midi) {}

void StagePiano::changed(const QSet<int>& notes) {
    if (onChanged) onChanged(notes);
}

int StagePiano::midiForKey(const QString& keyId) const {
    return stageMidiForKey(keyId, octaves_, transpose_);
}

void StagePiano::keyDown(const QString& keyId) {
    if (pressedKeys_.count(keyId)) return;
    const int note = midiForKey(keyId);
    if (note < 0) return;
    // keyUp ends this stored note, even if TRANS moved in between. With the power off the key is
    // still recorded and counts as pressed, but makes no sound.
    pressedKeys_[keyId] = note;
    if (powerOn_) midi_.playNote(note, stageKeyVelocity(volume_));
    changed({note});
}

void StagePiano::keyUp(const QString& keyId) {
    const auto it = pressedKeys_.find(keyId);
    if (it == pressedKeys_.end()) return;
    const int note = it->second;
    pressedKeys_.erase(it);
    if (sustain_) {
        sustainedNotes_.insert(note);
    } else {
        midi_.stopNote(note);
    }
    changed({note});
}

bool StagePiano::heldOnScreen(int note) const {
    return std::any_of(pressedKeys_.begin(), pressedKeys_.end(),
                       [note](const auto& entry) { return entry.second == note; });
}

QSet<int> StagePiano::heldMidiNotes() const {
    QSet<int> notes;
    for (const auto& [note, count] : heldCounts_) notes.insert(note);
    return notes;
}

bool StagePiano::isKeyPressed(const QString& keyId) const {
    // A key held on screen counts by its id, whatever TRANS reads now; MIDI and pedal notes are
    // matched by the note the key would play at present.
    if (pressedKeys_.count(keyId)) return true;
    const int note = midiForKey(keyId);
    return heldCounts_.count(note) || (sustain_ && sustainedNotes_.contains(note));
}

void StagePiano::releaseHeld(int note) {
    if (sustain_) {
        sustainedNotes_.insert(note);
    } else {
        midi_.stopNote(note);
    }
}

void StagePiano::handleMidiIn(const MidiInputEvent& event) {
    if (!powerOn_) return;
    const int type = event.type();
    // Key 60 on channel value 1 gives 128 + 60 = 188, apart from key 60 on channel value 0.
    const int key = (event.channel() << 7) | (event.data1 & 0x7F);
    if (type == 0x90 && event.data2 > 0) {
        // A repeated note-on would raise the count twice for one key, and its single note-off
        // would then leave the note sounding.
        if (midiKeys_.count(key)) return;
        const int note = std::clamp(event.data1 + transpose_, 0, 127);
        midiKeys_[key] = note;
        // Two keys clamped onto one note sound it once.
        if (heldCounts_[note]++ > 0) return;
        midi_.playNote(note, event.data2);
        changed({note});
    } else if (type == 0x80 || type == 0x90) {
        // A note-on with velocity 0 lands here too, as MIDI treats it as a note-off. Keys
        // forgotten at power-off have no entry and are ignored.
        const auto it = midiKeys_.find(key);
        if (it == midiKeys_.end()) return;
        const int note = it->second;
        midiKeys_.erase(it);
        // With TRANS at 12, keys 120 and 127 both sound 127; the count is 2 and the note ends with
        // the second release.
        if (--heldCounts_[note] > 0) return;
        heldCounts_.erase(note);
        releaseHeld(note);
        changed({note});
    } else if (type == 0xB0 && event.data1 == 64) {
        const bool down = event.data2 >= 64;
        // setSustain repaints the whole panel, so pedal values that stay on the same side of 64
        // are dropped.
        if (down != sustain_) setSustain(down);
    } else if (type == 0xE0) {
        // The two 7-bit halves form 0 to 16383; the centre, 8192, reads as about 0.5.
        pitchWheel_ = (event.data2 * 128 + event.data1) / 16383.0;
        changed();
    }
}

void StagePiano::setSustain(bool on) {
    sustain_ = on;
    if (!on) {
        // A note struck again under the pedal is still in this set, so it must go on sounding
        // while a screen or MIDI key holds it.
        for (int note : std::as_const(sustainedNotes_))
            if (!heldOnScreen(note) && !heldCounts_.count(note)) midi_.stopNote(note);
        sustainedNotes_.clear();
    }
    changed();
}

void StagePiano::togglePower() {
    powerOn_ = !powerOn_;
    if (!powerOn_) {
        midi_.stopAll();
        pressedKeys_.clear();
        sustainedNotes_.clear();
        // midiKeys_ and heldCounts_ must be emptied together: a key left without its count would
        // take that count below zero at its note-off.
        midiKeys_.clear();
        heldCounts_.clear();
    }
    changed();
}

void StagePiano::pickVoice(int index) {
    if (index == voiceIndex_ || index < 0 || index >= int(kStageVoices.size())) return;
    voiceIndex_ = index;
    applyVoice();
    changed();
}

void StagePiano::applyVoice() {
    midi_.setPatch(kStageVoices[voiceIndex_].program);
}

double StagePiano::knobValue(StageKnob knob) const {
    switch (knob) {
        case StageKnob::volume:
            return volume_;
        case StageKnob::tone:
            return tone_;
        case StageKnob::drive:
            return drive_;
        case StageKnob::tremolo:
            return tremolo_;
        case StageKnob::chorus:
            return chorus_;
        case StageKnob::reverb:
            return reverb_;
        case StageKnob::tempo:
            return tempo_;
        case StageKnob::transpose:
            return transpose_;
    }
    return 0;
}

void StagePiano::setKnob(StageKnob knob, double value) {
    const KnobRange& r = stageKnobInfo(knob).range;
    const double v = std::clamp(value, r.minimum, r.maximum);
    switch (knob) {
        case StageKnob::volume:
            volume_ = v;
            break;
        case StageKnob::tone:
            tone_ = v;
            break;
        case StageKnob::drive:
            drive_ = v;
            break;
        case StageKnob::tremolo:
            tremolo_ = v;
            break;
        case StageKnob::chorus:
            chorus_ = v;
            break;
        case StageKnob::reverb:
            reverb_ = v;
            break;
        case StageKnob::tempo:
            tempo_ = roundHalfAway(v);
            break;
        case StageKnob::transpose:
            transpose_ = roundHalfAway(v);
            break;
    }
    changed();
}

void StagePiano::setVibrato(bool on) {
    vibrato_ = on;
    changed();
}

void StagePiano::setPitchWheel(double value) {
    pitchWheel_ = std::clamp(value, 0.0, 1.0);
    changed();
}

void StagePiano::setModWheel(double value) {
    modWheel_ = std::clamp(value, 0.0, 1.0);
    changed();
}

}  // namespace md
