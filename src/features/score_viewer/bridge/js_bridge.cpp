/*
 * Turns calls from the app into JavaScript source, and C++ functions into handlers the page can
 * call. callWebViewFunction() encodes name and arguments through buildJsCall() and passes the text
 * to evaluateJsCall(), where a standard exception ends as a log line. In the other direction
 * registerJsHandlers() hands the table's entries to the controller and returns the operation that
 * undoes it, and syncJsHandler() makes such a handler from a plain function. The encoding goes by
 * the type a QVariant stores, not by what it could convert to.
 */
#include "features/score_viewer/bridge/js_bridge.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <cmath>

#include "core/errors.h"
#include "core/log.h"

namespace md {
namespace {

bool isInteger(int typeId) {
    switch (typeId) {
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
        case QMetaType::Long:
        case QMetaType::ULong:
        case QMetaType::Short:
        case QMetaType::UShort:
        case QMetaType::Char:
        case QMetaType::SChar:
        case QMetaType::UChar:
            return true;
        default:
            return false;
    }
}

// A real keeps a fractional part in its text (1.0 stays "1.0") so the page
// sees what the app printed; NaN and the infinities use their JS names.
QString realText(double d) {
    // NaN and the infinities are settled first, because number formatting would print names
    // JavaScript does not know, such as inf.
    if (std::isnan(d)) return QStringLiteral("NaN");
    if (std::isinf(d)) return d > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity");
    // Whole values below 1e21 are written in full: 1e20 gives its 21 digits and then .0. The sign
    // check keeps negative zero as -0.0 even when the formatted digits carry no minus.
    if (d == std::trunc(d) && std::fabs(d) < 1e21) {
        const QString whole = QString::number(d, 'f', 0);
        return (std::signbit(d) && !whole.startsWith(QLatin1Char('-')) ? QStringLiteral("-")
                                                                       : QString()) +
               whole + QStringLiteral(".0");
    }
    return QString::number(d, 'g', QLocale::FloatingPointShortest);
}

bool isListOrMap(int typeId) {
    switch (typeId) {
        case QMetaType::QVariantList:
        case QMetaType::QStringList:
        case QMetaType::QVariantMap:
        case QMetaType::QVariantHash:
        case QMetaType::QJsonArray:
        case QMetaType::QJsonObject:
        case QMetaType::QJsonDocument:
            return true;
        default:
            return false;
    }
}

QString jsonText(const QVariant& value) {
    const QJsonValue json = QJsonValue::fromVariant(value);
    if (json.isArray())
        return QString::fromUtf8(QJsonDocument(json.toArray()).toJson(QJsonDocument::Compact));
    if (json.isObject())
        return QString::fromUtf8(QJsonDocument(json.toObject()).toJson(QJsonDocument::Compact));
    return QStringLiteral("null");
}

// A template literal may hold line breaks, which a quoted string may not. The dollar sign is
// escaped so that ${x} stays text and is not evaluated by the page.
QString templateLiteral(QString text) {
    // Backslashes first, so the escapes added next stay single.
    text.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    text.replace(QLatin1Char('`'), QLatin1String("\\`"));
    text.replace(QLatin1Char('$'), QLatin1String("\\$"));
    return QLatin1Char('`') + text + QLatin1Char('`');
}

}  // namespace

QString _encodeJsArg(const QVariant& value) {
    const int type = value.typeId();
    if (type == QMetaType::Bool)
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    if (isInteger(type)) return value.toString();
    if (type == QMetaType::Double || type == QMetaType::Float) return realText(value.toDouble());
    // Validity is tested, not isNull(): a null QString is a valid variant and becomes an empty
    // literal, not null.
    if (!value.isValid() || type == QMetaType::Nullptr) return QStringLiteral("null");
    if (isListOrMap(type)) return jsonText(value);
    return templateLiteral(value.toString());
}

// The name goes in unescaped, so it must already be something the page can call. With f and the
// arguments 120, 1.5 and true the result is f(120, 1.5, true); and without arguments it is f();.
QString buildJsCall(const QString& name, const QVariantList& args) {
    QStringList encoded;
    encoded.reserve(args.size());
    for (const QVariant& a : args) encoded.append(_encodeJsArg(a));
    return name + QLatin1Char('(') + encoded.join(QStringLiteral(", ")) + QStringLiteral(");");
}

Task<> callWebViewFunction(WebViewControllerPtr controller, QString name, QVariantList args) {
    QString source = buildJsCall(name, args);
    auto evaluation = evaluateJsCall(std::move(controller), std::move(name), std::move(source));
    co_await std::move(evaluation);
}

Task<> evaluateJsCall(WebViewControllerPtr controller, QString name, QString source) {
    if (!controller) co_return;
    try {
        auto evaluation = controller->evaluateJavascript(source);
        co_await std::move(evaluation);
    } catch (const std::exception& e) {
        log::write(QStringLiteral("WebView"),
                   QStringLiteral("call to %1 dropped: %2").arg(name, errorText(e)));
    }
}

UnregisterJsHandlers registerJsHandlers(WebViewControllerPtr controller, JsHandlerTable table) {
    for (const auto& [name, handler] : table) controller->addJavaScriptHandler(name, handler);
    QStringList names;
    for (const auto& entry : table) names.append(entry.first);
    // The closure shares ownership of the controller, which therefore lives at least as long as
    // the closure does. Removal goes by name alone, whichever handler holds that name by then.
    return [controller, names] {
        for (const QString& name : names) controller->removeJavaScriptHandler(name);
    };
}

namespace {
Task<QVariant> answered(QVariant value) {
    co_return value;
}
}  // namespace

// The function runs inside the handler call itself, before the task exists, so what it throws
// leaves that call directly; runHandler() has the call within its try block.
JsHandler syncJsHandler(std::function<QVariant(const QVariantList&)> fn) {
    // Not a coroutine lambda: its captures would have to outlive the frame.
    return [fn = std::move(fn)](QVariantList args) { return answered(fn(args)); };
}

}  // namespace md
