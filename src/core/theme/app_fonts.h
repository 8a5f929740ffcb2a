// The three font families the application ships under assets/fonts/.
// Rule: load() once, after the QApplication exists and before any screen.
#pragma once
#include <QFont>
#include <QString>
#include <QStringList>

namespace md {

class AppFonts {
public:
    static inline const QString display = QStringLiteral("Bricolage Grotesque");
    static inline const QString body = QStringLiteral("Plus Jakarta Sans");
    static inline const QString mono = QStringLiteral("JetBrains Mono");
    // Chinese, Japanese and Korean text, which the three families lack: the
    // set-up's Noto CJK fonts, behind each of them.
    static inline const QStringList cjk{QStringLiteral("Noto Sans CJK SC"),
                                        QStringLiteral("Noto Sans CJK JP"),
                                        QStringLiteral("Noto Sans CJK KR")};

    // assets/fonts beside the program, else the source tree's assets.
    static QString fontsDirectory();
    // Adds every .ttf/.otf of the folder; returns the families now known.
    // A missing family is logged and replaced by a Debian substitute so
    // text still renders; the CJK fonts stand behind every family.
    static QStringList load(const QString& directory = fontsDirectory());
    static bool isAvailable(const QString& family);

    // A font of one of the families at a pixel size and weight.
    static QFont font(const QString& family, qreal pixelSize, QFont::Weight weight = QFont::Normal);
};

}  // namespace md
