// The views of the responsive shell, and the table through which each
// feature plugs its screen in. A view with no registered screen shows an
// empty placeholder that says what will be there.
#pragma once
#include <QString>
#include <QVariant>
#include <QWidget>
#include <functional>

namespace md {

enum class ShellView {
    library, pianoMode, settings, scanner, processing, audioImport,
    scoreViewer, importHub, trainingHub, discover, academy
};

using ShellViewFactory = std::function<QWidget*(const QVariant& routeArguments, QWidget* parent)>;

class ShellViewRegistry {
public:
    static ShellViewRegistry& instance();
    void registerView(ShellView view, ShellViewFactory factory);
    void unregisterView(ShellView view);
    bool has(ShellView view) const;
    // The screen of a view, or nullptr when nothing is registered.
    QWidget* create(ShellView view, const QVariant& routeArguments, QWidget* parent) const;

private:
    std::map<ShellView, ShellViewFactory> factories_;
};

}  // namespace md
