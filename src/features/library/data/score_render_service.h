// One JPEG of a whole engraved score: the app's score page is loaded into a
// web view the user never sees, laid out as one long column 800 CSS pixels
// wide, and captured at 1.5 times that width. Each call takes the warm page
// (engraved ahead when it was prepared for the same text) or builds its own
// view, and destroys it before it returns or fails.
#pragma once
#include <QByteArray>
#include <QSize>
#include <QString>
#include <QStringList>
#include <chrono>
#include <functional>
#include <memory>

#include "core/async.h"

namespace md {

struct ScoreRenderSettings {
    QString pageAsset = QStringLiteral("assets/web/score_viewer.html");
    std::chrono::milliseconds readyTimeout{45000};
    std::chrono::milliseconds loadedTimeout{30000};
    // Observes the layout size (CSS pixels) the score is given.
    std::function<void(QSize)> onLayout;
};

class ScoreRenderService {
public:
    static constexpr int kLayoutWidth = 800;
    static constexpr int kImageWidth = 1200;
    static constexpr int kJpegQuality = 92;

    // Fails with ExportException for the time-outs and a missing capture;
    // other failures of the web view pass through unchanged.
    static Task<QByteArray> render(QString musicXml, ScoreRenderSettings settings = {});

    // Starts the page of the next render now, where the user is about to
    // export, so that render need not wait for the page to start. The page
    // is released once the last hold is dropped, unless a render took it.
    static std::shared_ptr<void> holdWarmPage(
        const QString& pageAsset = ScoreRenderSettings{}.pageAsset);
    // Holds the warm page as holdWarmPage does, and has it engrave
    // `musicXml` now, so that a render of exactly that text (and page) only
    // captures: the export's layout and the page's engraving settings are
    // fixed, so the text is all that can differ. A render of any other text
    // never uses that engraving; a page prepared for another text is
    // released (an empty text prepares none). A render takes the page and
    // starts none in its place: for the next export to be engraved ahead
    // too, the holder asks again once the export is done.
    static std::shared_ptr<void> prepareExport(
        const QString& musicXml, const QString& pageAsset = ScoreRenderSettings{}.pageAsset);
    static bool hasWarmPage();
    static bool hasPreparedEngraving(const QString& musicXml);

    // The scripts that give the page `musicXml` to engrave, run in order: one
    // for a score of up to kHandOverPiece characters, a longer one in pieces
    // of at most that many, joined on the page. One script holding a whole
    // 63 MB score held the window's thread half a second as the engine took it.
    static constexpr qsizetype kHandOverPiece = qsizetype(1) << 20;
    static QStringList handOverScripts(const QString& musicXml);

    // The layout height for the score column's reported scroll height (none
    // or not a number: 1200), kept within 400..15000, plus 40.
    static int layoutHeight(const QVariant& scrollHeight);
};

}  // namespace md
