// The audio import's own drawn icons, on the same 24-unit grid as the
// frame's icons.
#pragma once
#include <QColor>
#include <QIcon>
#include <QPainter>
#include <QRectF>
#include <QWidget>

namespace md {

enum class ImportIcon {
    audioFile,
    mic,
    micOff,
    link,
    upload,
    recordDot,
    download,
    paste,
    back,
    scissors,
    play,
    pause,
    checkCircle,
    errorOutline,
    mixer,
    note,
    checklist,
    stop
};

void paintImportIcon(QPainter& p, ImportIcon icon, const QRectF& box, const QColor& color);
QIcon importIcon(ImportIcon icon, const QColor& color, int size = 18);

// A fixed-size widget that shows one icon.
class ImportIconView : public QWidget {
public:
    ImportIconView(ImportIcon icon, QColor color, int size, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    ImportIcon icon_;
    QColor color_;
};

// An icon on a round badge of its own colour at a low opacity.
class ImportBadge : public QWidget {
public:
    ImportBadge(ImportIcon icon, QColor color, int diameter, int iconSize, double tint = 0.12,
                QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    ImportIcon icon_;
    QColor color_;
    int iconSize_;
    double tint_;
};

}  // namespace md
