// The views that bring audio in: the start view (a file, a recording or a
// link) and the track picker that confirms a music-service link's video.
#pragma once
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QWidget>
#include <functional>

#include "features/audio_import/data/models/audio_import_state.h"
#include "features/audio_import/screens/thumbnail_loader.h"

namespace md {

struct StartViewActions {
    std::function<void()> chooseFile;
    std::function<void()> startRecording;
    std::function<void(QString link)> fetchLink;   // the trimmed field text
    std::function<void(QString text)> linkEdited;  // every change of the field
};

class StartView : public QWidget {
public:
    static constexpr int kTwoColumnWidth = 620;

    // The field starts with the screen's link text and reports each change
    // back, so the text outlives the view.
    StartView(const QString& linkText, StartViewActions actions, QWidget* parent = nullptr);
    static bool twoColumnsFor(int availableWidth) { return availableWidth >= kTwoColumnWidth; }

    bool twoColumns() const { return twoColumns_; }
    QPushButton* fetchButton() const { return fetch_; }
    QPushButton* chooseButton() const { return choose_; }
    QPushButton* recordButton() const { return record_; }
    QPushButton* pasteButton() const { return paste_; }
    QLineEdit* linkField() const { return link_; }
    QWidget* uploadCard() const { return upload_; }
    QWidget* linkCard() const { return linkCard_; }
    QWidget* recordCard() const { return recordCard_; }
    void refresh();  // the fetch button follows the field

protected:
    void resizeEvent(QResizeEvent*) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void _arrange(bool twoColumns);

    StartViewActions actions_;
    QLineEdit* link_ = nullptr;
    QWidget* holder_ = nullptr;
    QWidget* upload_ = nullptr;
    QWidget* recordCard_ = nullptr;
    QWidget* linkCard_ = nullptr;
    QWidget* uploadStretch_ = nullptr;
    QWidget* linkStretch_ = nullptr;
    QPushButton* choose_ = nullptr;
    QPushButton* record_ = nullptr;
    QPushButton* fetch_ = nullptr;
    QPushButton* paste_ = nullptr;
    bool twoColumns_ = false;
    bool arranged_ = false;
};

class TrackPickerView : public QWidget {
public:
    TrackPickerView(const AudioImportPickingTrack& picking,
                    std::function<void(YouTubeCandidate)> onSelect, std::function<void()> onBack,
                    ThumbnailLoader thumbnails, QWidget* parent = nullptr);
    QList<QWidget*> cards() const { return cards_; }
    QPushButton* backButton() const { return back_; }

private:
    QList<QWidget*> cards_;
    QPushButton* back_ = nullptr;
};

}  // namespace md
