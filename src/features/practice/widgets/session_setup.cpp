/*
 * Builds two settings views that differ in who holds the current choice. SetupView sends a changed
 * copy of the settings out through a callback when a mode card is clicked, and its cards change
 * only when setSettings is called. OptionsSheet edits its own copy: each chip group pairs a getter
 * with a setter, a click runs the setter and then sync(), and the copy goes out through the apply
 * callback. Both constructors do their first highlighting as the last step, once the widgets it
 * touches exist.
 */
#include "features/practice/widgets/session_setup.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <array>

#include "features/practice/data/session_texts.h"
#include "features/practice/widgets/coach_mascot.h"
#include "shared/widgets/flow_layout.h"

namespace md {

using namespace practice_colors;

namespace {
// Writes the colour as #AARRGGBB, a form Qt style sheets read, so a translucent colour keeps its
// alpha.
QString css(const QColor& c) {
    return c.name(QColor::HexArgb);
}

// The first arg() call fills %1 to %3 in one pass, and the second fills the lowest marker left,
// %4. A radius of 14 therefore ends up as "border-radius:14px".
QString chipStyle(bool selected, int radius) {
    return QStringLiteral(
               "QPushButton{color:%1;background:%2;border:1px solid %3;border-radius:%4px;"
               "padding:8px 14px;font-weight:700;text-align:left;}")
        .arg(css(background), css(selected ? accent : cream),
             css(selected ? accentBorder : creamBorder))
        .arg(radius);
}

QLabel* text(const QString& t, const QString& style, QWidget* parent) {
    auto* l = new QLabel(t, parent);
    l->setStyleSheet(style);
    l->setWordWrap(true);
    l->setAlignment(Qt::AlignCenter);
    return l;
}

// The order must follow the numeric values of TrainingMode: modeCard() and the sheet's "Mode"
// group use the enum value directly as an index, while the click handlers map the index back
// through this array.
const std::array<TrainingMode, 3> kModes{TrainingMode::amateur, TrainingMode::performer,
                                         TrainingMode::maestro};
const std::array<HandScope, 3> kHands{HandScope::left, HandScope::right, HandScope::both};
// The index of a chip in the section size group is the index here, so choosing the fourth chip
// stores 4 measures.
const std::array<int, 4> kMeasures{0, 1, 2, 4};
// Must stay in step with the "Coach voice" group, which lists its two titles in this order and
// reports "serious" as index 1.
const std::array<const char*, 2> kVoices{"maestro", "serious"};
}  // namespace

// Compares field by field, so a setting that is not listed here counts as no reshaping when it
// changes.
bool settingsReshapeSession(const TrainingSettings& a, const TrainingSettings& b) {
    return a.mode != b.mode || a.hand != b.hand || a.measuresPerChunk != b.measuresPerChunk ||
           a.autoSpeedUp != b.autoSpeedUp;
}

SetupView::SetupView(TrainingSettings settings, int resumeChunk, QString characterId,
                     std::function<void(TrainingSettings)> onChanged, std::function<void()> onStart,
                     std::function<void()> onOptions, QWidget* parent)
    : QWidget(parent), settings_(settings), onChanged_(std::move(onChanged)) {
    setObjectName(QStringLiteral("SetupView"));
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(24, 28, 24, 20);
    col->setSpacing(10);
    mascot_ = new CoachMascot(characterId, 88, this);
    col->addWidget(mascot_, 0, Qt::AlignHCenter);
    col->addWidget(text(
        QStringLiteral("Ready to learn this piece?"),
        QStringLiteral("color:%1;font-size:22px;font-weight:900;").arg(css(background)), this));
    col->addWidget(text(QStringLiteral("The coach demos each section — you play it back."),
                        QStringLiteral("color:#6B7280;font-size:13px;"), this));
    for (size_t i = 0; i < kModes.size(); ++i) {
        const TrainingMode mode = kModes[i];
        auto* card =
            new QPushButton(modeTitle(mode) + QStringLiteral("\n") + modeSubtitle(mode), this);
        card->setObjectName(QStringLiteral("ModeCard.") + enumName(mode));
        card->setCursor(Qt::PointingHandCursor);
        card->setMinimumHeight(56);
        // The mode is captured by value because the loop variable is gone by the time of a click.
        // settings_ is left alone here: the tick moves to another card only when the receiver of
        // the callback calls setSettings() with the new value.
        connect(card, &QPushButton::clicked, this, [this, mode] {
            const TrainingSettings next = settings_.copyWith({.mode = mode});
            if (onChanged_) onChanged_(next);
        });
        cards_[i] = card;
        col->addWidget(card);
    }
    // resumeChunk is used only for this text, so the button keeps its wording for the life of the
    // view.
    start_ = new QPushButton(startButtonText(resumeChunk), this);
    start_->setObjectName(QStringLiteral("StartButton"));
    start_->setMinimumHeight(48);
    start_->setCursor(Qt::PointingHandCursor);
    start_->setStyleSheet(
        QStringLiteral("QPushButton{color:%1;background:%2;border:none;border-radius:14px;"
                       "font-size:15px;font-weight:900;letter-spacing:1px;}")
            .arg(css(background), css(accent)));
    col->addSpacing(6);
    col->addWidget(start_);
    auto* more = new QPushButton(QStringLiteral("☰  More options"), this);
    more->setObjectName(QStringLiteral("More options"));
    more->setStyleSheet(
        QStringLiteral("QPushButton{color:%1;background:transparent;border:none;font-weight:700;}")
            .arg(css(background)));
    col->addWidget(more, 0, Qt::AlignHCenter);
    col->addWidget(text(QStringLiteral("Works with a MIDI keyboard or the on-screen keys."),
                        QStringLiteral("color:#6B7280;font-size:11px;"), this));
    connect(start_, &QPushButton::clicked, this, [onStart = std::move(onStart)] {
        if (onStart) onStart();
    });
    connect(more, &QPushButton::clicked, this, [onOptions = std::move(onOptions)] {
        if (onOptions) onOptions();
    });
    // Has to come after the card loop, since it writes to every entry of cards_. It also replaces
    // the plain card texts with the ones that carry the tick.
    setSettings(settings);
}

// Does not call onChanged_, so the owner can call this from inside that callback without starting
// a loop. The whole style sheet is rebuilt for each card; the "selected" property only exposes the
// state and no style rule here reads it.
void SetupView::setSettings(const TrainingSettings& settings) {
    settings_ = settings;
    for (size_t i = 0; i < kModes.size(); ++i) {
        const bool selected = kModes[i] == settings.mode;
        cards_[i]->setProperty("selected", selected);
        cards_[i]->setStyleSheet(chipStyle(selected, 14));
        cards_[i]->setText(modeTitle(kModes[i]) + (selected ? QStringLiteral("  ✓") : QString()) +
                           QStringLiteral("\n") + modeSubtitle(kModes[i]));
    }
}

void SetupView::setCharacterId(const QString& id) { mascot_->setCharacterId(id); }

// Expects an enum value from 0 to 2, as there is no range check.
QPushButton* SetupView::modeCard(TrainingMode mode) const {
    return cards_[size_t(mode)];
}

// The sheet works on copies, so the caller's settings stay as they were until apply is called. The
// shown voice starts from storedCharacter and not from the settings.
OptionsSheet::OptionsSheet(TrainingSettings settings, QString storedCharacter,
                           std::function<void(QString)> setCharacter,
                           std::function<void(TrainingSettings)> apply, QWidget* parent)
    : QWidget(parent)
    , settings_(settings)
    , character_(std::move(storedCharacter))
    , setCharacter_(std::move(setCharacter)) {
    setObjectName(QStringLiteral("OptionsSheet"));
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(20, 12, 20, 20);
    col->setSpacing(10);
    auto* handle = new QWidget(this);
    handle->setFixedSize(40, 4);
    handle->setStyleSheet(QStringLiteral("background:#C9C2B2;border-radius:2px;"));
    col->addWidget(handle, 0, Qt::AlignHCenter);
    auto* title = new QLabel(QStringLiteral("Practice options"), this);
    title->setStyleSheet(
        QStringLiteral("color:%1;font-size:20px;font-weight:900;").arg(css(background)));
    col->addWidget(title);

    QStringList modes, hands, measures;
    for (TrainingMode m : kModes) modes << modeTitle(m);
    for (HandScope h : kHands) hands << handTitle(h);
    for (int m : kMeasures) measures << measuresTitle(m);
    // The getter reads settings_ each time sync() asks, so it follows later edits. The lambdas
    // capture this and live in the sheet's groups and connections.
    addGroup(
        QStringLiteral("Mode"), modes, [this] { return int(settings_.mode); },
        [this](int i) { settings_ = settings_.copyWith({.mode = kModes[size_t(i)]}); });
    maestroNote_ =
        new QLabel(QStringLiteral("Maestro: count-in, metronome, and timing graded."), this);
    maestroNote_->setStyleSheet(QStringLiteral("color:#6B7280;font-size:12px;"));
    col->addWidget(maestroNote_);
    // A hand that is not in kHands would give index 3, one past the last chip, and so highlight
    // nothing.
    addGroup(
        QStringLiteral("Hands"), hands,
        [this] {
            return int(std::find(kHands.begin(), kHands.end(), settings_.hand) - kHands.begin());
        },
        [this](int i) { settings_ = settings_.copyWith({.hand = kHands[size_t(i)]}); });
    // The stored number may be one that has no chip: 3 measures gives -1 and leaves the group
    // without a highlight, while 4 gives index 3.
    addGroup(
        QStringLiteral("Section size (measures)"), measures,
        [this] {
            auto it = std::find(kMeasures.begin(), kMeasures.end(), settings_.measuresPerChunk);
            return it == kMeasures.end() ? -1 : int(it - kMeasures.begin());
        },
        [this](int i) {
            settings_ = settings_.copyWith({.measuresPerChunk = kMeasures[size_t(i)]});
        });
    // A voice other than "serious" shows as the first chip. This is the one choice that leaves the
    // sheet before APPLY, through setCharacter_; it is also copied into the settings so that the
    // applied result agrees with it.
    addGroup(
        QStringLiteral("Coach voice"),
        {voiceTitle(QStringLiteral("maestro")), voiceTitle(QStringLiteral("serious"))},
        [this] { return character_ == QStringLiteral("serious") ? 1 : 0; },
        [this](int i) {
            character_ = QLatin1String(kVoices[size_t(i)]);
            if (setCharacter_) setCharacter_(character_);
            settings_ = settings_.copyWith({.voiceCharacterId = character_});
        });
    mascot_ = new CoachMascot(character_, 56, this);
    col->addWidget(mascot_, 0, Qt::AlignRight);

    autoSpeed_ = new QPushButton(this);
    autoSpeed_->setObjectName(QStringLiteral("Auto speed-up"));
    autoSpeed_->setCheckable(true);
    // Set before the toggled signal is connected, so the initial state does not run the handler.
    autoSpeed_->setChecked(settings_.autoSpeedUp);
    col->addWidget(autoSpeed_);
    connect(autoSpeed_, &QPushButton::toggled, this, [this](bool on) {
        settings_ = settings_.copyWith({.autoSpeedUp = on});
        sync();
    });

    apply_ = new QPushButton(QStringLiteral("APPLY"), this);
    apply_->setObjectName(QStringLiteral("APPLY"));
    apply_->setMinimumHeight(46);
    apply_->setStyleSheet(
        QStringLiteral("QPushButton{color:%1;background:%2;border:none;border-radius:14px;"
                       "font-size:15px;font-weight:900;}")
            .arg(css(background), css(accent)));
    col->addWidget(apply_);
    // Hands over settings_ as it is at the moment of the click. The sheet does not close itself;
    // that is left to the callback.
    connect(apply_, &QPushButton::clicked, this, [this, apply = std::move(apply)] {
        if (apply) apply(settings_);
    });
    sync();
}

// Appends a heading and a row of chips to the sheet's column, so groups appear in call order. The
// column layout must already be installed, or the cast gives null.
void OptionsSheet::addGroup(const QString& label, const QStringList& names,
                            std::function<int()> selected, std::function<void(int)> select) {
    auto* layout = qobject_cast<QVBoxLayout*>(this->layout());
    auto* heading = new QLabel(label.toUpper(), this);
    heading->setStyleSheet(
        QStringLiteral("color:#6B7280;font-size:11px;font-weight:700;letter-spacing:1.1px;"));
    layout->addWidget(heading);
    // Created without a parent because the sheet already has its main layout; addLayout() below
    // makes the column its owner.
    auto* row = new FlowLayout(nullptr, 8);
    Group group{label, {}, std::move(selected)};
    for (int i = 0; i < names.size(); ++i) {
        auto* chip = new QPushButton(names[i], this);
        // chip() finds the button by this name, which uses the label as passed in and not the
        // upper-case heading. Two equal names in a group would make the second one unreachable
        // there.
        chip->setObjectName(label + QLatin1Char('.') + names[i]);
        chip->setCursor(Qt::PointingHandCursor);
        // The setter has to run before sync(), which reads the selection back through the getter.
        // Each chip keeps its own copy of select, while the getter is stored once for the group.
        connect(chip, &QPushButton::clicked, this, [this, i, select] {
            select(i);
            sync();
        });
        group.chips.push_back(chip);
        row->addWidget(chip);
    }
    layout->addLayout(row);
    groups_.push_back(std::move(group));
}

// Redraws every control from settings_ and character_, whichever one changed. It touches the note,
// the mascot and the speed button, so it may run only after all three have been created.
void OptionsSheet::sync() {
    for (const Group& g : groups_) {
        // A result outside the chip range, such as -1, matches no index and clears the whole
        // group.
        const int selected = g.selected();
        for (int i = 0; i < int(g.chips.size()); ++i) {
            g.chips[size_t(i)]->setProperty("selected", i == selected);
            g.chips[size_t(i)]->setStyleSheet(chipStyle(i == selected, 16));
        }
    }
    maestroNote_->setVisible(settings_.mode == TrainingMode::maestro);
    mascot_->setCharacterId(character_);
    // Only %1 is a marker here: the last percent sign is followed by a full stop, so arg() leaves
    // it in the text.
    autoSpeed_->setText(
        QStringLiteral("Auto speed-up: %1\nA clean full pass raises the practice tempo +10%.")
            .arg(settings_.autoSpeedUp ? QStringLiteral("on") : QStringLiteral("off")));
    autoSpeed_->setStyleSheet(chipStyle(settings_.autoSpeedUp, 14));
}

// Returns null when no chip has that group and name.
QPushButton* OptionsSheet::chip(const QString& group, const QString& name) const {
    return findChild<QPushButton*>(group + QLatin1Char('.') + name);
}

// Draws the path 28 px taller than the widget, which pushes the lower rounded corners out of view.
// At a height of 400 the path ends at 428 and its lower curves start at 400, so only the top
// corners look round.
void OptionsSheet::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath sheet;
    sheet.addRoundedRect(QRectF(rect()).adjusted(0, 0, 0, 28), 28, 28);
    p.fillPath(sheet, paper);
}

}  // namespace md
