/*
 * Supplies the wording and choice lists of the first-run flow, and the few texts that depend on
 * what happened in it. The lists are built on first call and returned by reference, so they stay
 * valid and unchanged while the program runs. Step texts are looked up by a zero-based step
 * number, and the closing step can instead be worded from the set-up's outcome. The small
 * formatters at the end turn a demo record or a stake into display text.
 */
#include "features/onboarding/data/onboarding_catalog.h"

#include "features/library/data/score_metadata.h"

namespace md::onboarding {

// The order matters: instrumentPageCount divides this list into runs of kInstrumentsPerPage, so
// adding or moving an entry shifts the ones after it across pages.
const std::vector<OnboardingInstrument>& instruments() {
    static const std::vector<OnboardingInstrument> list = {
        {QStringLiteral("Drums"), QStringLiteral("Beats & percussion"), QStringLiteral("▶")},
        {QStringLiteral("Bass"), QStringLiteral("Bass lines & groove"), QStringLiteral("≣")},
        {QStringLiteral("Brass"), QStringLiteral("Trumpet, sax, horn"), QStringLiteral("◄")},
        {QStringLiteral("Woodwinds"), QStringLiteral("Flute, clarinet"), QStringLiteral("≈")},
        {QStringLiteral("Piano"), QStringLiteral("Keys & both clefs"), QStringLiteral("▥")},
        {QStringLiteral("Guitar"), QStringLiteral("Tabs & chords"), QStringLiteral("♪")},
        {QStringLiteral("Voice"), QStringLiteral("Melody lines"), QStringLiteral("◉")},
        {QStringLiteral("Strings"), QStringLiteral("Violin, cello..."), QStringLiteral("▮")},
        {QStringLiteral("Ukulele"), QStringLiteral("Four-string tabs"), QStringLiteral("✦")},
        {QStringLiteral("Percussion"), QStringLiteral("Xylophone, drums"), QStringLiteral("◎")},
        {QStringLiteral("Other"), QStringLiteral("Any other instrument"), QStringLiteral("…")},
    };
    return list;
}

// One name for each page of instruments. The list is kept by hand, so a change in the number of
// instruments that adds or removes a page needs a matching change here.
const QStringList& instrumentPageNames() {
    static const QStringList names = {QStringLiteral("Band"), QStringLiteral("Popular"),
                                      QStringLiteral("Others")};
    return names;
}

int instrumentPageCount() {
    const int n = int(instruments().size());
    // Integer division rounded up, so a partly filled last page still counts: 11 instruments at 4
    // a page give (11 + 3) / 4 = 3.
    return (n + kInstrumentsPerPage - 1) / kInstrumentsPerPage;
}

const std::vector<OnboardingCoach>& coaches() {
    static const std::vector<OnboardingCoach> list = {
        {QStringLiteral("maestro"), QStringLiteral("Bruno"), QStringLiteral("The Maestro"),
         QStringLiteral("Encouraging & warm. Believes in you and keeps learning gentle.")},
        {QStringLiteral("serious"), QStringLiteral("Lotte"), QStringLiteral("The Critic"),
         QStringLiteral("Tough & sarcastic. Keeps you on your toes to get perfect results.")},
    };
    return list;
}

// The last value is the number behind the card's wording; the two are written separately and have
// to be changed together.
const std::vector<OnboardingGoal>& goals() {
    static const std::vector<OnboardingGoal> list = {
        {QStringLiteral("casual"), QStringLiteral("5 min / day"), QStringLiteral("Casual"), 5},
        {QStringLiteral("regular"), QStringLiteral("15 min / day"), QStringLiteral("Regular"), 15},
        {QStringLiteral("serious"), QStringLiteral("30 min / day"), QStringLiteral("Serious"), 30},
        {QStringLiteral("intense"), QStringLiteral("60 min / day"), QStringLiteral("Intense"), 60},
    };
    return list;
}

// A coin count of zero or less is a special case that stakeAmountText tests for: 0 is the card
// without a stake, and a negative count means the amount comes from elsewhere. Ordinary stakes
// must therefore be positive.
const std::vector<OnboardingStake>& stakes() {
    static const std::vector<OnboardingStake> list = {
        {QStringLiteral("none"), QStringLiteral("No Staking"), 0},
        {QStringLiteral("casual"), QStringLiteral("Casual Stake"), 10},
        {QStringLiteral("regular"), QStringLiteral("Regular Stake"), 30},
        {QStringLiteral("serious"), QStringLiteral("Serious Stake"), 50},
        {QStringLiteral("custom"), QStringLiteral("Custom Stake"), -1},
    };
    return list;
}

// The second value is the app's Android package name, which identifies it whatever its display
// name; the third is only a symbol to show.
const std::vector<OnboardingApp>& blockableApps() {
    static const std::vector<OnboardingApp> list = {
        {QStringLiteral("Instagram"), QStringLiteral("com.instagram.android"), QStringLiteral("◉")},
        {QStringLiteral("TikTok"), QStringLiteral("com.zhiliaoapp.musically"), QStringLiteral("▣")},
        {QStringLiteral("YouTube"), QStringLiteral("com.google.android.youtube"),
         QStringLiteral("▶")},
        {QStringLiteral("X (Twitter)"), QStringLiteral("com.twitter.android"), QStringLiteral("#")},
        {QStringLiteral("Snapchat"), QStringLiteral("com.snapchat.android"), QStringLiteral("✉")},
    };
    return list;
}

// The last value is a short key that tells the options apart independently of their visible
// wording, so titles can be reworded without touching it.
const std::vector<OnboardingImportOption>& importOptions() {
    static const std::vector<OnboardingImportOption> list = {
        {QStringLiteral("Import Audio File"), QStringLiteral("MP3, WAV, M4A, etc."),
         QStringLiteral("♫"), QStringLiteral("file")},
        {QStringLiteral("Link Spotify Track"), QStringLiteral("Import using track link"),
         QStringLiteral("♪"), QStringLiteral("spotify")},
        {QStringLiteral("Extract from YouTube"), QStringLiteral("Paste video URL"),
         QStringLiteral("▶"), QStringLiteral("youtube")},
    };
    return list;
}

const QStringList& stemLabels() {
    static const QStringList labels = {QStringLiteral("Vocals"), QStringLiteral("Piano"),
                                       QStringLiteral("Backing / Rhythm"),
                                       QStringLiteral("Drums / Percussion")};
    return labels;
}

// Steps 0 to 7 have their own case. Step 8, the last of kStepCount, is served by the default
// branch, and so is a number outside the range, which means a newly inserted step without a case
// would show the closing text.
OnboardingStepTexts stepTexts(int step) {
    switch (step) {
        case 0:
            return {
                QStringLiteral("What's your instrument?"),
                QStringLiteral(
                    "Select your primary instrument to customize sheet music and practice modes.")};
        case 1:
            return {
                QStringLiteral("Scan & Play Music"),
                QStringLiteral(
                    "Melodrift digitizes paper sheet music into interactive, playing scores. Tap "
                    "play to test preview.")};
        case 2:
            return {
                QStringLiteral("Align & Scan Score"),
                QStringLiteral(
                    "Straighten camera scans and automatically process notes, clefs, and tempos "
                    "into playable digital music.")};
        case 3:
            return {
                QStringLiteral("Import & Split Audio"),
                QStringLiteral(
                    "Link a Spotify track, import files, or extract from YouTube. Separate audio "
                    "stems to practice in isolation.")};
        case 4:
            return {
                QStringLiteral("Meet Your Practice Coach"),
                QStringLiteral(
                    "Choose your companion for interactive practice! Learn dynamically, earn XP, "
                    "and level up your skills.")};
        case 5:
            return {
                QStringLiteral("Set Daily Goal"),
                QStringLiteral(
                    "Consistent daily practice is the key to mastering your instrument. Select a "
                    "target that fits your schedule.")};
        case 6:
            return {
                QStringLiteral("Commitment Staking"),
                QStringLiteral(
                    "We gifted you 100 starter coins. Stake some coins on your practice goal to "
                    "keep you focused!")};
        case 7:
            return {
                QStringLiteral("App Blocker Setup"),
                QStringLiteral(
                    "Lock distracting social apps until you reach your daily practice target.")};
        // readyStepText reuses this text by asking for step 8, so its claim that everything is set
        // up has to stay true for the case where all three parts are done.
        default:
            return {
                QStringLiteral("Ready to Learn!"),
                QStringLiteral(
                    "Your practice plan, welcome coins, and app blocker are set up. Let's practice "
                    "Happy Birthday (Jazz) to start!")};
    }
}

namespace {
// "a", "a and b", "a, b and c".
QString listed(const QStringList& parts) {
    // With no part this gives an empty text and with one part just that part, since a separator is
    // used only between two or more.
    if (parts.size() < 2) return parts.join(QString());
    return parts.mid(0, parts.size() - 1).join(QStringLiteral(", ")) + QStringLiteral(" and ") +
           parts.last();
}
// Works on its own copy of the text, so the caller's string is unchanged; the check keeps text[0]
// from being read on an empty one.
QString capitalised(QString text) {
    if (!text.isEmpty()) text[0] = text[0].toUpper();
    return text;
}
}  // namespace

// Sorts the three parts into done and failed and gives each non-empty group a sentence, ending
// with the invitation to play. If only the practice plan failed and the blocker was left out, it
// reads "Your welcome coins are set up. Your practice plan could not be set up right now. Let's
// practice Happy Birthday (Jazz) to start!"
QString readyStepText(const OnboardingSetUpOutcome& outcome) {
    const QString start = QStringLiteral("Let's practice Happy Birthday (Jazz) to start!");
    if (outcome.plan == SetUpPart::done && outcome.coins == SetUpPart::done &&
        outcome.blocker == SetUpPart::done)
        return stepTexts(8).text;
    QStringList done, failed;
    const std::pair<SetUpPart, QString> parts[] = {
        {outcome.plan, QStringLiteral("practice plan")},
        {outcome.coins, QStringLiteral("welcome coins")},
        {outcome.blocker, QStringLiteral("app blocker")}};
    // A part that is neither done nor failed lands in no list and goes unmentioned, so the viewer
    // isn't told about something they did not choose.
    for (const auto& [part, name] : parts) {
        if (part == SetUpPart::done) done << name;
        if (part == SetUpPart::failed) failed << name;
    }
    QStringList sentences;
    // The verb is "is" for a single part, except for "welcome coins", which is plural on its own.
    // The comparison uses the literal name from the table above, so renaming it there means
    // renaming it here.
    if (!done.isEmpty())
        sentences << QStringLiteral("Your %1 %2 set up.")
                         .arg(listed(done),
                              done.size() == 1 && done.first() != QLatin1String("welcome coins")
                                  ? QStringLiteral("is")
                                  : QStringLiteral("are"));
    // "your " goes in front of the joined names before capitalising, so the sentence starts with
    // "Your" and the names keep their lower case.
    if (!failed.isEmpty())
        sentences << capitalised(QStringLiteral("%1 could not be set up right now.")
                                     .arg(QStringLiteral("your ") + listed(failed)));
    sentences << start;
    return sentences.join(QLatin1Char(' '));
}

// The instrument is the same fixed text either way; a record changes only the tempo and key, which
// ScoreMetadata works out from it.
ReadyDetails readyDetails(const std::optional<QVariantMap>& demoRecord) {
    if (!demoRecord)
        return {QStringLiteral("Piano Solo"), QStringLiteral("120 BPM"),
                QStringLiteral("Key: F Maj")};
    return {QStringLiteral("Piano Solo"), ScoreMetadata::tempoTextOf(*demoRecord),
            QStringLiteral("Key: ") + ScoreMetadata::keyOf(*demoRecord)};
}

QString coinsText(int coins) {
    return QString::number(coins) + QStringLiteral(" 🪙");
}

// The sign of the card's count picks the wording. With 45 coins staked, the custom card's -1 shows
// "45 🪙", while the 10-coin card shows "10 🪙" whatever is staked at present.
QString stakeAmountText(const OnboardingStake& stake, int stakedCoins) {
    if (stake.coins < 0) return coinsText(stakedCoins);
    if (stake.coins == 0) return QStringLiteral("0 🪙 (Safe)");
    return coinsText(stake.coins);
}

}  // namespace md::onboarding
