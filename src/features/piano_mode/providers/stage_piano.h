// The stage piano's state and what each gesture or MIDI message does to it.
// Sound goes out first (MidiService), then the listener hears which notes
// changed so only their keys repaint. Nothing here is saved: every screen
// starts from the defaults.
#pragma once
#include <QSet>
#include <QString>
#include <functional>
#include <map>

#include "features/piano_mode/data/stage_controls_math.h"
#include "features/playback/midi_input/midi_input_event.h"

namespace md {

class MidiService;

enum class StageKnob { volume, tone, drive, tremolo, chorus, reverb, tempo, transpose };

struct StageKnobInfo {
    StageKnob knob;
    const char* label;
    KnobRange range;
};
const StageKnobInfo& stageKnobInfo(StageKnob knob);

class StagePiano {
public:
    explicit StagePiano(MidiService& midi);

    // Notes whose keys changed (empty: the panel changed, repaint it all).
    std::function<void(const QSet<int>& notes)> onChanged;

    // Sets the keyboard's octaves from a layout pass; no repaint of its own.
    void setOctaves(int octaves) { octaves_ = octaves; }
    int octaves() const { return octaves_; }

    void keyDown(const QString& keyId);
    void keyUp(const QString& keyId);
    int midiForKey(const QString& keyId) const;
    bool isKeyPressed(const QString& keyId) const;

    void handleMidiIn(const MidiInputEvent& event);
    void setSustain(bool on);
    void togglePower();
    void pickVoice(int index);
    // Applies the voice's program; the screen calls it after its first frame.
    void applyVoice();

    double knobValue(StageKnob knob) const;
    // Rounds TEMPO and TRANS to whole numbers as they are stored.
    void setKnob(StageKnob knob, double value);
    void setVibrato(bool on);
    void setPitchWheel(double value);
    void setModWheel(double value);

    bool powerOn() const { return powerOn_; }
    bool sustain() const { return sustain_; }
    bool vibrato() const { return vibrato_; }
    int voiceIndex() const { return voiceIndex_; }
    int tempo() const { return tempo_; }
    int transpose() const { return transpose_; }
    double pitchWheel() const { return pitchWheel_; }
    double modWheel() const { return modWheel_; }
    const std::map<QString, int>& pressedKeys() const { return pressedKeys_; }
    const QSet<int>& sustainedNotes() const { return sustainedNotes_; }
    // Notes held on MIDI keyboards, each once however many keys sound it.
    QSet<int> heldMidiNotes() const;

private:
    void changed(const QSet<int>& notes = {});
    void releaseHeld(int note);
    bool heldOnScreen(int note) const;

    MidiService& midi_;
    int octaves_ = 3;
    double volume_ = 75, tone_ = 60, drive_ = 15, tremolo_ = 30, chorus_ = 20, reverb_ = 40;
    int tempo_ = 120;
    int transpose_ = 0;
    bool vibrato_ = false;
    bool sustain_ = false;
    bool powerOn_ = true;
    double pitchWheel_ = 0.5;
    double modWheel_ = 0;
    int voiceIndex_ = 0;
    std::map<QString, int> pressedKeys_;
    QSet<int> sustainedNotes_;
    // (channel << 7 | key) -> the note that key sounded at its note-on, so a
    // note-off stops that note whatever TRANS reads by then.
    std::map<int, int> midiKeys_;
    std::map<int, int> heldCounts_;  // sounded note -> keys holding it
};

}  // namespace md
