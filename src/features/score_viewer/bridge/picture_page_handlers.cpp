/*
 * Builds a handler table that turns two page messages into PageSignals and a third into log lines.
 * The closures share ownership of the signals, so a late message still finds them alive. A signal
 * fires once only: waiting for another load takes a new PageSignal and a new table.
 */
#include "features/score_viewer/bridge/picture_page_handlers.h"

#include "core/log.h"

namespace md {

JsHandlerTable picturePageHandlers(std::shared_ptr<PageSignal> ready,
                                   std::shared_ptr<PageSignal> loaded, const QString& component) {
    JsHandlerTable handlers;
    handlers.emplace_back(QStringLiteral("onReady"), syncJsHandler([ready](const QVariantList&) {
                              ready->fire();
                              return QVariant();
                          }));
    handlers.emplace_back(QStringLiteral("onTitleReceived"),
                          syncJsHandler([loaded](const QVariantList&) {
                              loaded->fire();
                              return QVariant();
                          }));
    // Put together once and captured by value, so the handler does not depend on the caller's
    // component string.
    const QString prefix = QLatin1Char('[') + component + QStringLiteral("] ");
    handlers.emplace_back(QStringLiteral("onLog"),
                          syncJsHandler([prefix](const QVariantList& args) {
                              // A call without arguments writes nothing.
                              if (!args.isEmpty()) log::writeRaw(prefix + args.first().toString());
                              return QVariant();
                          }));
    for (const char* ignored : {"onMeasureSelected", "onNoteSelected", "onAddPagePressed"})
        handlers.emplace_back(QString::fromLatin1(ignored),
                              syncJsHandler([](const QVariantList&) { return QVariant(); }));
    return handlers;
}

}  // namespace md
