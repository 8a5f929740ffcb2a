// The engraved page of the current score with its title: loads the current
// score into the page once the page is ready, and again whenever the
// current score changes. Stands in for the full viewer screen; detaches the
// score view state when it goes.
#pragma once
#include <QWidget>

#include "features/score_viewer/providers/score_page_services.h"

class QLabel;
class QStackedWidget;

namespace md {

class MusicWebview;
class OmrNotifier;
class ScoreViewerNotifier;

class ScorePageScreen : public QWidget {
    Q_OBJECT
public:
    explicit ScorePageScreen(QWidget* parent = nullptr);
    ScorePageScreen(OmrNotifier& scores, ScoreViewerNotifier& viewer, ScorePageServices services,
                    QWidget* parent = nullptr);
    ~ScorePageScreen() override;

    MusicWebview* musicWebview() const { return webview_; }
    QString shownTitle() const;

private:
    void sync();

    OmrNotifier& scores_;
    ScoreViewerNotifier& viewer_;
    QLabel* title_ = nullptr;
    QStackedWidget* body_ = nullptr;
    QWidget* loading_ = nullptr;
    QLabel* empty_ = nullptr;
    MusicWebview* webview_ = nullptr;
    QString loadedXml_;
    bool loadedIntoReadyPage_ = false;
};

// The shell's scoreViewer view: the page of the current score.
QWidget* makeScorePageScreen(QWidget* parent);

}  // namespace md
