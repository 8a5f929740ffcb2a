// A score record's small picture (its base64 "thumbnail"), decoded once per
// distinct text into a process-wide cache, or a drawn staff placeholder when
// there is no picture or it cannot be decoded (invalid base64 included).
// The view fills whatever size its parent gives it.
#pragma once
#include <QImage>
#include <QWidget>
#include <optional>

namespace md {

class SheetMusicPlaceholderPainter {
public:
    static bool isSmallForm(double width) { return width < 80; }
    // Top line of staff s (0..2) in the full form.
    static double staffTop(int s, double height) { return height / 4 * (s + 1) - 10; }
    void paint(QPainter& p, const QSizeF& size) const;
};

class ScoreThumbnail : public QWidget {
public:
    explicit ScoreThumbnail(std::optional<QString> thumbnail = std::nullopt, QWidget* parent = nullptr);
    void setThumbnail(std::optional<QString> thumbnail);

    // Bytes for a text from the cache (made on the first request); empty for
    // text that is not valid base64.
    static QByteArray decodedBytes(const QString& base64);
    static qsizetype cacheSize();
    // True while the placeholder is shown instead of a picture.
    bool showsPlaceholder() const { return image_.isNull(); }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QImage image_;
};

}  // namespace md
