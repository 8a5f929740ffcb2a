// The fixed choices and texts of the first-run flow.
#pragma once
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <optional>
#include <vector>

#include "features/onboarding/data/onboarding_set_up.h"

namespace md {

struct OnboardingInstrument {
    QString name;
    QString subtitle;
    QString icon;  // a symbol drawn on the card's tile
};

struct OnboardingCoach {
    QString id;
    QString name;
    QString tagline;
    QString description;
};

struct OnboardingGoal {
    QString id;
    QString cardText;
    QString label;
    double minutes;
};

struct OnboardingStake {
    QString id;
    QString title;
    int coins;  // -1: the custom stake keeps the current amount
};

struct OnboardingApp {
    QString name;
    QString identifier;
    QString icon;
};

struct OnboardingImportOption {
    QString title;
    QString subtitle;
    QString icon;
    QString source;
};

struct OnboardingStepTexts {
    QString title;
    QString text;
};

namespace onboarding {

constexpr int kStepCount = 9;
constexpr int kInstrumentsPerPage = 4;

const std::vector<OnboardingInstrument>& instruments();
const QStringList& instrumentPageNames();  // "Band", "Popular", "Others"
int instrumentPageCount();
const std::vector<OnboardingCoach>& coaches();
const std::vector<OnboardingGoal>& goals();
const std::vector<OnboardingStake>& stakes();
const std::vector<OnboardingApp>& blockableApps();
const std::vector<OnboardingImportOption>& importOptions();
const QStringList& stemLabels();  // in the order the toggle demonstration flips them

OnboardingStepTexts stepTexts(int step);
// The last step's text: the full claim only when every part was set up.
QString readyStepText(const OnboardingSetUpOutcome& outcome);

// The ready card's three details. The tempo and key are those of the demo
// piece, read as its library card reads them; without one, the card's own
// "120 BPM" and "Key: F Maj".
struct ReadyDetails {
    QString instrument;
    QString tempo;
    QString key;
    bool operator==(const ReadyDetails&) const = default;
};
ReadyDetails readyDetails(const std::optional<QVariantMap>& demoRecord);
// "0 🪙 (Safe)", "10 🪙", ... ; the custom card shows the current amount.
QString stakeAmountText(const OnboardingStake& stake, int stakedCoins);
QString coinsText(int coins);

}  // namespace onboarding
}  // namespace md
