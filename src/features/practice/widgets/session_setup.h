// The settings views of a practice session: the setup card shown before the
// first session of a piece (mode cards, start, more options) and the
// options sheet that edits every setting and closes with the result.
#pragma once
#include <QWidget>
#include <functional>

#include "features/practice/data/training_settings.h"

class QLabel;
class QPushButton;

namespace md {

class CoachMascot;

class SetupView : public QWidget {
    Q_OBJECT
public:
    SetupView(TrainingSettings settings, int resumeChunk, QString characterId,
              std::function<void(TrainingSettings)> onChanged, std::function<void()> onStart,
              std::function<void()> onOptions, QWidget* parent = nullptr);
    void setSettings(const TrainingSettings& settings);
    // The coach whose mascot the card shows (the stored persona).
    void setCharacterId(const QString& id);
    QPushButton* startButton() const { return start_; }
    QPushButton* modeCard(TrainingMode mode) const;
    CoachMascot* mascot() const { return mascot_; }

private:
    TrainingSettings settings_;
    std::function<void(TrainingSettings)> onChanged_;
    QPushButton* start_;
    QPushButton* cards_[3];
    CoachMascot* mascot_;
};

class OptionsSheet : public QWidget {
    Q_OBJECT
public:
    // `setCharacter` stores a chosen voice at once; `close` ends the sheet with its settings.
    OptionsSheet(TrainingSettings settings, QString storedCharacter,
                 std::function<void(QString)> setCharacter,
                 std::function<void(TrainingSettings)> apply, QWidget* parent = nullptr);
    const TrainingSettings& settings() const { return settings_; }
    // The chip of an option in a group ("Mode", "Hands", ...), by its shown name.
    QPushButton* chip(const QString& group, const QString& name) const;
    QPushButton* applyButton() const { return apply_; }
    QLabel* maestroNote() const { return maestroNote_; }
    CoachMascot* mascot() const { return mascot_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    void addGroup(const QString& label, const QStringList& names, std::function<int()> selected,
                  std::function<void(int)> select);
    void sync();

    TrainingSettings settings_;
    QString character_;
    std::function<void(QString)> setCharacter_;
    struct Group {
        QString label;
        std::vector<QPushButton*> chips;
        std::function<int()> selected;
    };
    std::vector<Group> groups_;
    QLabel* maestroNote_;
    CoachMascot* mascot_;
    QPushButton* autoSpeed_;
    QPushButton* apply_;
};

// Whether a change of settings reshapes the session (the coach voice does not).
bool settingsReshapeSession(const TrainingSettings& a, const TrainingSettings& b);

}  // namespace md
