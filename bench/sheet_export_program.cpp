#include "sheet_export_program.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdio>

#include "program_probe.h"

namespace md::bench {
namespace {

// Where the program lays out its score screen and the ⋯ sheet on a
// 1920x1080 screen with openbox (a fresh home keeps no window size); the
// sheet is a centred dialog at that width.
const QPoint kMoreOptions{1750, 990};
const QRect kSheetShown{770, 300, 120, 40};  // its handle and first caption
const QPoint kFormatButton{897, 687};
const QRect kFormatMenu{790, 720, 200, 250};
const QPoint kPdfRow{844, 890};
const QPoint kImageRow{852, 841};
const QPoint kExportButton{1092, 687};
const QString kDialogTitle = QStringLiteral("Save Exported Score");

void keepShot(::bench::Screen& screen, const QString& shots, const QString& name) {
    if (shots.isEmpty()) return;
    const QRect all(0, 0, 1920, 1080);
    const QByteArray pixels = screen.grab(all);
    if (pixels.size() < all.width() * all.height() * 4) return;
    QImage image(reinterpret_cast<const uchar*>(pixels.constData()), all.width(), all.height(),
                 QImage::Format_RGB32);
    image.copy().save(QDir(shots).filePath(name + QStringLiteral(".png")));
}

void keys(const QStringList& args) {
    QProcess::execute(QStringLiteral("xdotool"), args);
}

// Clicks `at` and waits until `answer` shows it; the milliseconds, or none.
std::optional<qint64> clickAndWatch(::bench::Screen& screen, QPoint at, QRect answer) {
    ::bench::moveTo(at);
    return ::bench::inputAndWatch(screen, ::bench::click(), answer, 20000);
}

bool hasPictureHeader(const QString& path, bool pdf) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return false;
    const QByteArray head = f.read(4);
    return pdf ? head.startsWith("%PDF") : head.startsWith("\xFF\xD8");
}

}  // namespace

ProgramSheetFigures programSheetWays(int reachMs) {
    ProgramSheetFigures figures;
    figures.ways = {
        {"PDF, pressed at once", true, std::nullopt, {}, {}},
        {"JPEG, pressed at once", false, std::nullopt, {}, {}},
        {"PDF, pressed at reach", true, reachMs, {}, {}},
        {"JPEG, pressed at reach", false, reachMs, {}, {}},
    };
    return figures;
}

bool programSheetExports(const QString& program, const QString& file, ProgramSheetFigures& figures,
                         bool writeFiles, const QString& shots) {
    ::bench::Screen screen;
    if (!screen.connected()) return false;
    QTemporaryDir out;
    // The web engine as a user's program starts it (the probe's own runs
    // lift the GPU blocklist for the hands page, which slows every page).
    ::bench::ProgramRun run(program, file, QStringLiteral("--no-sandbox"));
    if (!run.process().waitForStarted(10000)) return false;
    const quint32 window = run.waitForWindow(QStringLiteral("Melodrift"));
    if (!window) return false;
    if (!run.waitFor(QStringLiteral("whole score drawn"), 120000)) return false;
    run.pump(3000);  // the roll, the hands page and the sheet settle
    keepShot(screen, shots, QStringLiteral("open"));
    int written = 0;
    bool firstOpening = true;
    for (ProgramSheetExport& way : figures.ways) {
        const QString tag =
            QStringLiteral("%1-%2").arg(figures.firstDrawMs.size()).arg(&way - figures.ways.data());
        QElapsedTimer sinceClick;
        sinceClick.start();
        const std::optional<qint64> drawn = clickAndWatch(screen, kMoreOptions, kSheetShown);
        if (!drawn) {
            std::fprintf(stderr, "the sheet was not drawn\n");
            return false;
        }
        (firstOpening ? figures.firstDrawMs : figures.drawMs).push_back(double(*drawn));
        firstOpening = false;
        // The sheet opens on audio: the format button, then PDF or JPEG.
        if (!clickAndWatch(screen, kFormatButton, kFormatMenu) ||
            !clickAndWatch(screen, way.pdf ? kPdfRow : kImageRow, kFormatMenu)) {
            std::fprintf(stderr, "the format menu did not answer\n");
            keepShot(screen, shots, tag + QStringLiteral("-menu"));
            return false;
        }
        if (way.reachMs)
            while (sinceClick.elapsed() < *drawn + *way.reachMs) run.pump(5);
        ::bench::moveTo(kExportButton);
        const double reached = double(sinceClick.elapsed() - *drawn);
        QElapsedTimer pressed;
        pressed.start();
        keys(::bench::click());
        // Looked for as xdotool would, but without a process start per look
        // (the bench's own path notes the dialog the moment it shows).
        quint32 dialog = 0;
        while (!dialog && pressed.elapsed() < 120000 &&
               run.process().state() == QProcess::Running) {
            run.pump(1);
            dialog = screen.windowNamed(kDialogTitle);
        }
        if (!dialog) {
            std::fprintf(stderr, "no save dialog for %s\n", way.name);
            keepShot(screen, shots, tag + QStringLiteral("-nodialog"));
            return false;
        }
        way.ms.push_back(pressed.nsecsElapsed() / 1e6);
        way.reached.push_back(reached);
        keepShot(screen, shots, tag + QStringLiteral("-dialog"));
        if (writeFiles) {
            // Once for each way the dialog is answered, and the file checked.
            const QString path = out.filePath(
                QStringLiteral("export%1.%2").arg(written++).arg(way.pdf ? "pdf" : "jpg"));
            run.pump(300);
            keys({QStringLiteral("key"), QStringLiteral("ctrl+a")});
            keys({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("2"), path});
            keys({QStringLiteral("key"), QStringLiteral("Return")});
            QElapsedTimer writing;
            writing.start();
            while (!hasPictureHeader(path, way.pdf) && writing.elapsed() < 20000) run.pump(20);
            if (!hasPictureHeader(path, way.pdf)) {
                std::fprintf(stderr, "%s: no file written at %s\n", way.name, qPrintable(path));
                keepShot(screen, shots, tag + QStringLiteral("-nofile"));
                return false;
            }
        } else {
            keys({QStringLiteral("key"), QStringLiteral("Escape")});
        }
        // The export ends when the dialog has closed; then the sheet is closed.
        while (run.findWindow(kDialogTitle) && pressed.elapsed() < 150000) run.pump(20);
        run.pump(800);
        keys({QStringLiteral("key"), QStringLiteral("Escape")});
        run.pump(1500);
    }
    return run.process().state() == QProcess::Running;
}

}  // namespace md::bench
