/*
 * Builds the two views shown while an import runs or after it fails. progressContentFor() reduces
 * a flow state to a title, a subtitle and an optional fraction, and present() writes these into
 * widgets that the constructor created once. A missing fraction travels through unchanged and ends
 * as a busy bar without a value. The log is the one part that is rebuilt, and only when its lines
 * differ from the last ones shown. The error view takes its text at construction and has no update
 * path.
 */
#include "features/audio_import/screens/progress_views.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPropertyAnimation>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

#include "features/audio_import/data/import_progress_log.h"
#include "features/audio_import/widgets/import_style.h"
#include "shared/widgets/melodrift_mark.h"
#include "shared/widgets/outside_text.h"
#include "shared/widgets/pulsing_dot.h"

namespace md {

namespace st = importstyle;

namespace {

// A job's progress comes in whole percent: 45 becomes 0.45. Zero and below count as "not known
// yet" and give no fraction, so the bar runs busy until the first percent arrives. Values above
// 100 pass through here; present() limits them for the bar.
std::optional<double> jobFraction(int progress) {
    if (progress < 1) return std::nullopt;
    return double(progress) / 100.0;
}

// Builds one line of the log: a pulsing dot and brighter, bolder text for the step in progress, a
// check mark and grey text for a finished one. The object names differ in the same way, so the two
// kinds can be found apart.
QWidget* logRow(const QString& text, bool current, QWidget* parent) {
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 3, 0, 3);
    layout->setSpacing(10);
    const QColor gold = QColor::fromRgba(AppColors::gold);
    if (current) {
        auto* dot = new PulsingDot(10, gold, row);
        dot->setObjectName(QStringLiteral("currentMarker"));
        layout->addWidget(dot, 0, Qt::AlignTop);
    } else {
        auto* check = new ImportIconView(ImportIcon::checkCircle, gold, 16, row);
        check->setObjectName(QStringLiteral("doneMarker"));
        layout->addWidget(check, 0, Qt::AlignTop);
    }
    auto* label = st::label(text, st::body(13, current ? QFont::DemiBold : QFont::Normal),
                            current ? QColor(Qt::white) : st::kGrey, row);
    label->setObjectName(current ? QStringLiteral("currentStep") : QStringLiteral("doneStep"));
    label->setWordWrap(true);
    // The stretch gives the text the width the marker leaves, so long lines wrap beside the marker
    // and not below it.
    layout->addWidget(label, 1);
    return row;
}

}  // namespace

// A download's message and progress are passed on as they are, while splitting and transcribing
// hold percentages that go through jobFraction(). The finished state still gets content, without a
// fraction, because the score has yet to open. Other states return nothing, which tells the caller
// that this view isn't the one to show.
std::optional<ProgressContent> progressContentFor(const AudioImportState& state) {
    if (const auto* d = std::get_if<AudioImportDownloading>(&state))
        return ProgressContent{QStringLiteral("Fetching Audio"), d->message, d->progress};
    if (const auto* s = std::get_if<AudioImportSplitting>(&state))
        return ProgressContent{QStringLiteral("Splitting Stems"), splittingSubtitle(s->progress),
                               jobFraction(s->progress)};
    if (const auto* t = std::get_if<AudioImportTranscribing>(&state))
        return ProgressContent{QStringLiteral("Transcribing Audio"),
                               transcribingSubtitle(t->progress), jobFraction(t->progress)};
    if (holds<AudioImportDone>(state))
        return ProgressContent{QStringLiteral("Opening Score"),
                               QStringLiteral("Preparing interactive view..."), std::nullopt};
    return std::nullopt;
}

// Title, subtitle, percentage and log start out empty, so present() has to run before the view
// says anything. onCancel is copied into the click handler and called without a check; it must
// hold a callable.
ImportProgressView::ImportProgressView(std::function<void()> onCancel, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("progressView"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 0, 24, 24);
    layout->setSpacing(10);
    // The three stretches share the spare height 2 : 1 : 2. With 100 px to spare, 40 go above the
    // mark, 20 between subtitle and log, and 40 between percentage and button.
    layout->addStretch(2);
    auto* mark = new MelodriftMark(90, true, QColor::fromRgba(AppColors::gold), this);
    layout->addWidget(mark, 0, Qt::AlignHCenter);
    title_ = st::label({}, st::display(28), Qt::white, this);
    title_->setObjectName(QStringLiteral("progressTitle"));
    QFont tf = title_->font();
    tf.setLetterSpacing(QFont::AbsoluteSpacing, -0.5);
    title_->setFont(tf);
    title_->setAlignment(Qt::AlignCenter);
    layout->addWidget(title_);
    subtitle_ = st::label({}, st::body(14), st::kGrey, this);
    subtitle_->setObjectName(QStringLiteral("progressSubtitle"));
    subtitle_->setAlignment(Qt::AlignCenter);
    subtitle_->setWordWrap(true);
    layout->addWidget(subtitle_);
    layout->addStretch(1);

    logBox_ = new QWidget;
    logBox_->setObjectName(QStringLiteral("logBox"));
    logBox_->setStyleSheet(
        st::panelSheet(QStringLiteral("logBox"), QColor(255, 255, 255, 20), 1, 14));
    logRows_ = new QVBoxLayout(logBox_);
    logRows_->setContentsMargins(16, 12, 16, 12);
    logRows_->setSpacing(2);
    // The log takes the height of its lines.
    logBox_->setParent(this);
    logBox_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    layout->addWidget(logBox_);

    bar_ = new QProgressBar(this);
    bar_->setObjectName(QStringLiteral("progressBar"));
    bar_->setTextVisible(false);
    bar_->setFixedHeight(4);
    bar_->setStyleSheet(QStringLiteral("QProgressBar{background:rgba(255,255,255,0.1);border:0;"
                                       "border-radius:2px}QProgressBar::chunk{background:%1;"
                                       "border-radius:2px}")
                            .arg(st::cssColor(QColor::fromRgba(AppColors::gold))));
    layout->addWidget(bar_);
    percent_ = st::label({}, st::body(12), st::kGrey, this);
    percent_->setObjectName(QStringLiteral("percent"));
    percent_->setAlignment(Qt::AlignCenter);
    layout->addWidget(percent_);
    layout->addStretch(2);
    cancel_ = st::pillButton(QStringLiteral("Cancel"), std::nullopt, Qt::white, this,
                             st::ButtonKind::outlined);
    cancel_->setObjectName(QStringLiteral("cancel"));
    cancel_->setMinimumWidth(160);
    connect(cancel_, &QPushButton::clicked, this, [onCancel] { onCancel(); });
    layout->addWidget(cancel_, 0, Qt::AlignHCenter);
}

// Can be called for every progress step: the widgets stay and only their contents change.
void ImportProgressView::present(const ProgressContent& content, const QStringList& logLines) {
    title_->setText(content.title);
    setOutsideText(subtitle_, content.subtitle);  // may hold a video's title
    if (content.fraction) {
        // The range is set each time because an earlier step without a fraction may have left it
        // at 0 to 0. A fraction of 0.5 becomes 500 of 1000, and 1.2 is clamped to 1000.
        bar_->setRange(0, 1000);
        bar_->setValue(int(std::clamp(*content.fraction, 0.0, 1.0) * 1000));
    } else {
        // Qt shows a bar with equal limits of 0 as a busy indicator; indeterminate() recognises
        // this state by the maximum of 0.
        bar_->setRange(0, 0);
    }
    percent_->setText(percentText(content.fraction));
    // Steps that bring the same log leave the rows alone, so the pulsing dot isn't destroyed and
    // created anew at each percent.
    if (logLines != lines_) {
        lines_ = logLines;
        _rebuildLog();
    }
}

QString ImportProgressView::subtitle() const {
    return subtitle_->text();
}
QString ImportProgressView::percentLabel() const {
    return percent_->text();
}

// Replaces all rows, since a new line also turns the previous current row into a finished one. Of
// three lines, the first two get check marks and the third the dot.
void ImportProgressView::_rebuildLog() {
    while (QLayoutItem* item = logRows_->takeAt(0)) {
        // takeAt() hands over the layout item, which doesn't own its widget. Both need deleting,
        // or the old rows would stay visible as children of the box.
        delete item->widget();
        delete item;
    }
    for (int i = 0; i < lines_.size(); ++i)
        logRows_->addWidget(logRow(lines_[i], i == lines_.size() - 1, logBox_));
    // A hidden box takes no room in the layout, so an empty log leaves no empty frame.
    logBox_->setVisible(!lines_.isEmpty());
}

// The error is read here and not kept; a new error needs a new view. onGoBack is called without a
// check and must hold a callable.
ImportErrorView::ImportErrorView(const AudioImportError& error, std::function<void()> onGoBack,
                                 QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("errorView"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(32, 32, 32, 32);
    layout->setSpacing(14);
    layout->addStretch(1);
    layout->addWidget(
        new ImportIconView(ImportIcon::errorOutline, QColor::fromRgba(AppColors::red), 64, this), 0,
        Qt::AlignHCenter);
    auto* heading =
        st::label(QStringLiteral("Something went wrong"), st::display(22), Qt::white, this);
    heading->setAlignment(Qt::AlignCenter);
    layout->addWidget(heading);
    message_ = st::label(cleanErrorMessage(error.message), st::body(14), st::kGrey, this);
    message_->setObjectName(QStringLiteral("errorMessage"));
    message_->setAlignment(Qt::AlignCenter);
    message_->setWordWrap(true);
    // Lets the user mark the message with the mouse and copy it.
    message_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(message_);
    goBack_ = st::pillButton(QStringLiteral("Go Back"), ImportIcon::back,
                             QColor::fromRgba(AppColors::gold), this);
    goBack_->setObjectName(QStringLiteral("goBack"));
    goBack_->setMinimumWidth(180);
    connect(goBack_, &QPushButton::clicked, this, [onGoBack] { onGoBack(); });
    layout->addWidget(goBack_, 0, Qt::AlignHCenter);
    layout->addStretch(1);
}

QString ImportErrorView::message() const {
    return message_->text();
}

}  // namespace md
