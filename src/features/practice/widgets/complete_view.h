// The celebration at the end of a session: totals, a short animated climb on
// the local leaderboard, "Share Success" (copied to the clipboard: the
// desktop has no share sheet) and the actions that end or go on.
#pragma once
#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>
#include <functional>
#include <map>

#include "features/practice/data/leaderboard_climb.h"
#include "features/practice/data/training_state.h"

class QLabel;
class QPushButton;

namespace md {

struct CompleteViewDeps {
    std::function<std::vector<LeaderboardParticipant>(int xp, const QString& name)> leaderboard;
    std::function<void(const QString& text)> copyText;
    std::function<void(QWidget* over, const QString& message)> snack;
    int totalXp = 0;
    QString playerName;
    int riseDelayMs = 1400;
};

// The round 68 px badge with "🎉" that pops in from nothing (elastic, 1 s).
class PopBadge : public QWidget {
public:
    explicit PopBadge(QWidget* parent = nullptr);
    double scale() const { return scale_; }
    QVariantAnimation* popIn() const { return pop_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    double scale_ = 0;
    QVariantAnimation* pop_;
};

class LeaderboardRise : public QWidget {
public:
    LeaderboardRise(std::vector<LeaderboardParticipant> window, int beforeXp, int afterXp,
                    int riseDelayMs, QWidget* parent = nullptr);
    bool risen() const { return risen_; }
    void rise();
    // Rows top to bottom as shown now.
    std::vector<ShownRow> shown() const { return climbOrder(window_, risen_, afterXp_); }
    int targetTop(const QString& uid) const;
    // The player's row: 1 until risen, then growing to 1.03 (elastic, 500 ms).
    double playerScale() const { return 1.0 + 0.03 * grown_; }
    QVariantAnimation* growth() const { return grow_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    std::vector<LeaderboardParticipant> window_;
    int afterXp_;
    bool risen_ = false;
    std::map<QString, double> tops_;  // animated place of each row
    QVariantAnimation* slide_;
    QVariantAnimation* grow_;
    double grown_ = 0;
    std::map<QString, double> from_;
};

class CompleteView : public QWidget {
    Q_OBJECT
public:
    CompleteView(const TrainingState& state, bool isAcademy, std::function<void()> onRestart,
                 std::function<void()> onContinue, CompleteViewDeps deps,
                 QWidget* parent = nullptr);
    void _shareSuccess();
    QString successText() const;
    QLabel* title() const { return title_; }
    QLabel* starsTile() const { return stars_; }
    LeaderboardRise* climb() const { return climb_; }
    PopBadge* badge() const { return badge_; }
    QPushButton* primaryButton() const { return primary_; }
    QPushButton* secondaryButton() const { return secondary_; }
    QPushButton* shareButton() const { return share_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    TrainingState state_;
    bool academy_;
    CompleteViewDeps deps_;
    QLabel *title_, *stars_;
    LeaderboardRise* climb_;
    PopBadge* badge_;
    QPushButton *share_, *primary_, *secondary_;
    QVariantAnimation* background_;
    double turn_ = 0;
};

}  // namespace md
