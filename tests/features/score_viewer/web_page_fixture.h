// Helpers for tests that drive a real web page: evaluating a script and
// waiting for its value, and a log of the handler calls a page made.
#pragma once
#include <QList>
#include <QPair>
#include <QString>
#include <QVariant>
#include <QWebEnginePage>
#include <optional>

#include "features/score_viewer/bridge/web_view_controller.h"
#include "support/test_support.h"

namespace md::test {

inline QVariant evalJs(QWebEnginePage* page, const QString& script, int timeoutMs = 10000) {
    auto result = std::make_shared<std::optional<QVariant>>();
    page->runJavaScript(script, 0, [result](const QVariant& v) { *result = v; });
    waitUntil([&] { return result->has_value(); }, timeoutMs);
    return result->value_or(QVariant());
}

struct HandlerCalls {
    QList<QPair<QString, QVariantList>> calls;

    JsHandler recorder(const QString& name) {
        return [this, name](QVariantList args) -> Task<QVariant> {
            calls.append({name, args});
            return answer();
        };
    }
    int count(const QString& name) const {
        int n = 0;
        for (const auto& c : calls) n += c.first == name;
        return n;
    }
    QVariantList last(const QString& name) const {
        for (auto it = calls.crbegin(); it != calls.crend(); ++it)
            if (it->first == name) return it->second;
        return {};
    }
    bool waitFor(const QString& name, int atLeast, int timeoutMs = 20000) const {
        return waitUntil([&] { return count(name) >= atLeast; }, timeoutMs);
    }

private:
    static Task<QVariant> answer() { co_return QVariant(); }
};

}  // namespace md::test
