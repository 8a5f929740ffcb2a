// "/processing": follows a running recognition, opens "/score" when the
// score is ready and "Scan Failed" when the run fails.
#pragma once
#include <QDialog>
#include <QPointer>
#include <QWidget>
#include <memory>

#include "features/omr/screens/processing_log.h"
#include "features/playback/scheduler_clock.h"

class QLabel;
class QProgressBar;
class QVBoxLayout;

namespace md {

class OmrNotifier;
class OmrProgressNotifier;

class ProcessingScreen : public QWidget {
public:
    explicit ProcessingScreen(QWidget* parent = nullptr);
    // The clock times the slow subtitle (the event loop's when none).
    ProcessingScreen(OmrNotifier& holder, OmrProgressNotifier& progress,
                     std::shared_ptr<SchedulerClock> clock = nullptr, QWidget* parent = nullptr);

    static constexpr int kSlowAfterMs = 10000;

    const ProcessingLog& log() const { return log_; }
    QDialog* errorDialog() const { return errorDialog_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void _attachListener();
    void _onHolderChanged();
    void _onProgressChanged();
    void _injectProgressLogs(int value);
    // Offers "Try Again" unless retrying cannot help (no server set up).
    void _showError(const QString& message, bool canRetry);
    void _cancel();
    void rebuildLog();
    void showProgress();

    OmrNotifier& holder_;
    OmrProgressNotifier& progress_;
    ProcessingLog log_;
    bool attached_ = false;
    bool slow_ = false;
    QLabel* subtitle_ = nullptr;
    QWidget* logBox_ = nullptr;
    QVBoxLayout* logRows_ = nullptr;
    QProgressBar* bar_ = nullptr;
    QLabel* status_ = nullptr;
    QLabel* percent_ = nullptr;
    QPointer<QDialog> errorDialog_;
    std::shared_ptr<SchedulerClock> clock_;
    std::unique_ptr<ScheduledTimer> slowTimer_;
};

}  // namespace md
