// Small drawing helpers shared by the now-playing card and footer: the
// play/pause disc and the record's thumbnail.
#pragma once
#include <QPainter>
#include <QPixmap>
#include <QRectF>
#include <QString>
#include <QVariantMap>

namespace md::nowplaying {

inline constexpr QRgb kGold = 0xFFF3C969;
inline constexpr QRgb kNavy = 0xFF0A1422;
inline constexpr QRgb kInk = 0xFF060D18;
inline constexpr QRgb kSlate = 0xFF5C6470;
inline constexpr QRgb kPaper = 0xFFFBF8F1;

// A filled disc with a play triangle or two pause bars.
void paintPlayDisc(QPainter& p, const QRectF& disc, QColor fill, QColor glyph, bool playing, double iconSize);
// The record's "thumbnail" (base64), decoded once while it is among the last
// few shown; null when none.
QPixmap thumbnailOf(const QVariantMap& record);
// How many decoded thumbnails are kept.
int keptThumbnailCount();
void paintThumbnail(QPainter& p, const QRectF& area, const QVariantMap& record, double radius);
// "Score " and the first eight characters of the hash in upper case, when untitled.
QString displayTitle(const QVariantMap& record);
// 65 -> "1:05", 720 -> "12:00", 0 or less -> "0:00".
QString formatTime(int seconds);

}  // namespace md::nowplaying
