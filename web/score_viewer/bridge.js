// Calls into the application. The app installs window.melodrift before the
// page's scripts run; without it (a plain browser) calls go nowhere.
export function callHandler(name, ...args) {
  const app = window.melodrift;
  if (!app) return Promise.resolve(null);
  return app.callHandler(name, ...args);
}

export function log(text) {
  callHandler("onLog", String(text));
}
