/*
 * Shows a running recognition as a step log, a bar and a status line, and leaves for another route
 * when the run ends. The constructor builds the widgets, but the two notifiers are connected only
 * after the first show, and their states are then read once to catch up. A progress change updates
 * the bar first and then the log, which is redrawn only when it gained lines. A holder change
 * either replaces the route with the score or opens the failure dialog, whose closing picks the
 * next route.
 */
#include "features/omr/screens/processing_screen.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <utility>

#include "core/theme/app_colors.h"
#include "features/omr/providers/omr_notifier.h"
#include "features/omr/widgets/message_dialog.h"
#include "routing/app_router.h"
#include "shared/widgets/melodrift_mark.h"
#include "shared/widgets/pulsing_dot.h"

namespace md {
namespace {

const QString kNormalSubtitle = QStringLiteral("Converting paper scan to interactive notation");
const QString kSlowSubtitle = QStringLiteral("Analyzing complex arrangements, please hold...");

// HexRgb leaves the alpha out, so style sheets get the plain #rrggbb form.
QString colour(QRgb rgb) {
    return QColor::fromRgba(rgb).name(QColor::HexRgb);
}

// Every widget made here is a child of row, so deleting row, as rebuildLog does, frees the whole
// line.
QWidget* logRow(const QString& text, bool current, QWidget* parent) {
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 2, 0, 2);
    layout->setSpacing(10);
    if (current) {
        layout->addWidget(new PulsingDot(10, QColor::fromRgba(AppColors::gold), row));
    } else {
        auto* check = new QLabel(QStringLiteral("✓"), row);
        check->setStyleSheet(
            QStringLiteral("color:%1;font-weight:700").arg(colour(AppColors::gold)));
        layout->addWidget(check);
    }
    auto* label = new QLabel(text, row);
    label->setObjectName(current ? QStringLiteral("currentStep") : QStringLiteral("doneStep"));
    label->setStyleSheet(current ? QStringLiteral("color:white;font-weight:600")
                                 : QStringLiteral("color:#9aa3ad;font-weight:400"));
    layout->addWidget(label, 1);
    return row;
}

}  // namespace

ProcessingScreen::ProcessingScreen(QWidget* parent)
    : ProcessingScreen(OmrNotifier::instance(), OmrNotifier::progress(), nullptr, parent) {}

ProcessingScreen::ProcessingScreen(OmrNotifier& holder, OmrProgressNotifier& progress,
                                   std::shared_ptr<SchedulerClock> clock, QWidget* parent)
    : QWidget(parent)
    , holder_(holder)
    , progress_(progress)
    , clock_(clock ? std::move(clock) : std::shared_ptr<SchedulerClock>(makeEventLoopClock())) {
    setObjectName(QStringLiteral("ProcessingScreen"));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor::fromRgba(AppColors::navy));
    setPalette(pal);

    auto* outer = new QHBoxLayout(this);
    auto* column = new QWidget(this);
    column->setMaximumWidth(800);
    outer->addWidget(column);
    auto* layout = new QVBoxLayout(column);
    layout->setSpacing(16);
    layout->addStretch(1);

    auto* mark = new MelodriftMark(90, true, QColor::fromRgba(AppColors::gold), column);
    layout->addWidget(mark, 0, Qt::AlignHCenter);
    auto* title = new QLabel(QStringLiteral("Transcribing Score"), column);
    title->setAlignment(Qt::AlignCenter);
    title->setStyleSheet(QStringLiteral("color:white;font-size:24px;font-weight:700"));
    layout->addWidget(title);
    subtitle_ = new QLabel(kNormalSubtitle, column);
    subtitle_->setObjectName(QStringLiteral("subtitle"));
    subtitle_->setAlignment(Qt::AlignCenter);
    subtitle_->setWordWrap(true);
    subtitle_->setStyleSheet(QStringLiteral("color:#b8c0ca;font-size:14px"));
    layout->addWidget(subtitle_);

    logBox_ = new QWidget(column);
    logBox_->setObjectName(QStringLiteral("logBox"));
    logBox_->setStyleSheet(
        QStringLiteral("#logBox{background:rgba(255,255,255,0.05);"
                       "border:1px solid rgba(243,201,105,0.25);"
                       "border-radius:12px}"));
    logRows_ = new QVBoxLayout(logBox_);
    logRows_->setContentsMargins(16, 12, 16, 12);
    layout->addWidget(logBox_);

    bar_ = new QProgressBar(column);
    bar_->setTextVisible(false);
    bar_->setFixedHeight(6);
    bar_->setStyleSheet(QStringLiteral("QProgressBar{background:rgba(255,255,255,0.1);border:0;"
                                       "border-radius:3px}QProgressBar::chunk{background:%1;"
                                       "border-radius:3px}")
                            .arg(colour(AppColors::gold)));
    layout->addWidget(bar_);
    auto* statusRow = new QHBoxLayout;
    status_ = new QLabel(column);
    status_->setObjectName(QStringLiteral("status"));
    status_->setStyleSheet(QStringLiteral("color:#b8c0ca"));
    percent_ = new QLabel(column);
    percent_->setObjectName(QStringLiteral("percent"));
    percent_->setStyleSheet(
        QStringLiteral("color:%1;font-weight:600").arg(colour(AppColors::gold)));
    statusRow->addWidget(status_);
    statusRow->addStretch(1);
    statusRow->addWidget(percent_);
    layout->addLayout(statusRow);

    auto* cancel = new QPushButton(QStringLiteral("Cancel Processing"), column);
    cancel->setObjectName(QStringLiteral("cancel"));
    cancel->setCursor(Qt::PointingHandCursor);
    cancel->setStyleSheet(
        QStringLiteral("QPushButton{color:white;background:transparent;"
                       "border:1px solid rgba(255,255,255,0.3);"
                       "border-radius:10px;padding:10px 18px}"));
    connect(cancel, &QPushButton::clicked, this, [this] { _cancel(); });
    layout->addWidget(cancel, 0, Qt::AlignHCenter);
    layout->addStretch(1);

    // log_ already holds its first two lines, so the box is filled before a record arrives, with
    // the second line marked as current.
    rebuildLog();
    showProgress();
    // Ends with the screen, so it never fires for a screen that is gone.
    slowTimer_ = clock_->startTimer(kSlowAfterMs, [this] {
        slow_ = true;
        subtitle_->setText(kSlowSubtitle);
    });
}

void ProcessingScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Qt sends a show event each time the widget is shown again. Without the flag a second show
    // would connect the notifiers twice, and each handler would then run twice per change.
    if (attached_) return;
    attached_ = true;
    // After the first frame; the holder may already have finished by then.
    QPointer<ProcessingScreen> self(this);
    // The zero timeout returns to the event loop first, so a route change made by _attachListener
    // does not happen inside the show event.
    QTimer::singleShot(0, this, [self] {
        if (self) self->_attachListener();
    });
}

// Connects first and then reads both states, because a run that ended before this point may send
// no further signal. A result or an error found here takes the same path as one that is signalled.
void ProcessingScreen::_attachListener() {
    connect(&holder_, &NotifierBase::changed, this, [this] { _onHolderChanged(); });
    connect(&progress_, &NotifierBase::changed, this, [this] { _onProgressChanged(); });
    showProgress();
    const OmrState now = holder_.state();
    if (now.hasResult() || now.kind == OmrState::Kind::error) _onHolderChanged();
}

void ProcessingScreen::_onHolderChanged() {
    const OmrState& s = holder_.state();
    if (s.hasResult()) {
        // Cut off before the route changes: another signal from the holder would otherwise replace
        // the route a second time.
        disconnect(&holder_, nullptr, this, nullptr);
        AppRouter::instance().pushReplacementNamed(QStringLiteral("/score"));
    } else if (s.kind == OmrState::Kind::error) {
        // A missing server setup is the one error for which no retry is offered.
        _showError(s.error, !s.serverNotSetUp);
    }
}

void ProcessingScreen::_onProgressChanged() {
    showProgress();
    _injectProgressLogs(ProcessingLog::valueFor(progress_.state()));
}

void ProcessingScreen::_injectProgressLogs(int value) {
    // Records that add no line leave the rows alone, so the pulsing dot is not made anew with each
    // of them.
    if (!log_.advanceTo(value).isEmpty()) rebuildLog();
}

void ProcessingScreen::rebuildLog() {
    // takeAt hands over the layout item but leaves the widget with logBox_, so both are deleted.
    // All rows are made again because the former last line has to change from the dot to the check
    // mark.
    while (QLayoutItem* item = logRows_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const QStringList& lines = log_.lines();
    for (int i = 0; i < lines.size(); ++i)
        logRows_->addWidget(logRow(lines[i], i == lines.size() - 1, logBox_));
}

void ProcessingScreen::showProgress() {
    const OmrProgress p = progress_.state();
    if (p.total < 1) {
        // With minimum and maximum both 0, QProgressBar shows its busy animation instead of a
        // share. The range is set back to 0..1000 below once a total is known.
        bar_->setRange(0, 0);
        status_->setText(QStringLiteral("Starting…"));
        percent_->clear();
        return;
    }
    const int permille = ProcessingLog::permilleFor(p);
    bar_->setRange(0, 1000);
    bar_->setValue(permille);
    // The queued case is tested first, since it is a special case of page mode and the next branch
    // would take it too.
    if (p.pageMode && p.jobQueued)
        status_->setText(
            QStringLiteral("Page %1 of %2 — waiting for the server…").arg(p.current).arg(p.total));
    else if (p.pageMode)
        status_->setText(QStringLiteral("Page %1 of %2").arg(p.current).arg(p.total));
    else
        status_->setText(p.message.isEmpty() ? QStringLiteral("Processing…") : p.message);
    // The bar keeps tenths of a percent while the label drops them: 375 fills the bar to 37.5 %
    // and reads "37%".
    percent_->setText(QStringLiteral("%1%").arg(permille / 10));
}

void ProcessingScreen::_showError(const QString& message, bool canRetry) {
    // A newer failure replaces the dialog; only the shown one leads on.
    if (QPointer<QDialog> older = std::exchange(errorDialog_, nullptr)) older->close();
    QVBoxLayout* layout = nullptr;
    QDialog* dialog = makeMessageDialog(this, QStringLiteral("scanFailedDialog"),
                                        QStringLiteral("Scan Failed"), message, &layout);
    auto* buttons = new QDialogButtonBox(dialog);
    QPushButton* button =
        buttons->addButton(canRetry ? QStringLiteral("Try Again") : QStringLiteral("OK"),
                           QDialogButtonBox::AcceptRole);
    button->setObjectName(canRetry ? QStringLiteral("tryAgain") : QStringLiteral("closeScanFailed"));
    layout->addWidget(buttons);
    // Accepting also ends in finished, so the button and every other way of closing share the one
    // handler below.
    connect(button, &QPushButton::clicked, dialog, &QDialog::accept);
    // However it is closed (the window's close button, Escape), the run is over:
    // staying here would show its last progress for ever. Without a server a
    // new scan cannot help, so that way leads back to the library.
    connect(dialog, &QDialog::finished, this, [this, dialog, canRetry] {
        if (errorDialog_ != dialog) return;
        // Cleared before the route changes, so errorDialog() no longer returns a dialog that has
        // been closed.
        errorDialog_ = nullptr;
        if (canRetry)
            AppRouter::instance().pushReplacementNamed(QStringLiteral("/scan"));
        else
            _cancel();
    });
    // Set before the dialog opens: the finished handler compares against this pointer and would
    // ignore a dialog that is not stored here.
    errorDialog_ = dialog;
    // open() is modal to the window but returns at once, so the notifier whose signal led here is
    // not held up until the user answers.
    dialog->open();
}

void ProcessingScreen::_cancel() {
    // The holder is reset while this screen still exists, and only then is the route replaced. The
    // failure dialog without a retry uses this same way out.
    holder_.reset();
    AppRouter::instance().pushReplacementNamed(QStringLiteral("/library"));
}

}  // namespace md
