// "Add music": scan printed music, import audio, or import a file.
#pragma once
#include <QVariant>
#include <QWidget>
#include <functional>
#include <optional>

#include "core/async.h"

class QGridLayout;
class QBoxLayout;

namespace md {

class ImportHubScreen : public QWidget {
    Q_OBJECT
public:
    explicit ImportHubScreen(QWidget* parent = nullptr);
    static QWidget* create(const QVariant& routeArguments, QWidget* parent);

    // Tests hand in their own picker-and-import.
    void setPickAndImport(std::function<Task<std::optional<QString>>()> fn) { pickAndImport_ = std::move(fn); }
    bool isImporting() const { return isImporting_; }
    // True while the cards stand side by side (content width 620 or more).
    bool isSideBySide() const { return sideBySide_; }

    Task<> handleFileImport();

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    void layoutCards();

    std::function<Task<std::optional<QString>>()> pickAndImport_;
    bool isImporting_ = false;
    bool sideBySide_ = false;
    bool laidOut_ = false;
    QWidget* column_ = nullptr;
    QWidget* cardsBox_ = nullptr;
};

}  // namespace md
