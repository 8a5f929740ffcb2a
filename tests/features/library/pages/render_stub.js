// Stands in for the score page: reports what the test asks for through the
// same handlers, and tries to reach outside the app's scheme.
const mode = document.body.dataset.mode;
const send = (name, ...args) => window.melodrift.callHandler(name, ...args);

function mark(container, top, height, colour) {
  const div = document.createElement("div");
  div.style.cssText = `position:absolute;left:0;right:0;top:${top}px;height:${height}px;background:${colour}`;
  container.appendChild(div);
}

async function probeOutside(port) {
  const tries = [
    fetch(`http://127.0.0.1:${port}/fetch`).then(() => "reached", () => "blocked"),
    fetch("file:///etc/hostname").then(() => "reached", () => "blocked"),
    new Promise((resolve) => {
      const img = new Image();
      img.onload = () => resolve("reached");
      img.onerror = () => resolve("blocked");
      img.src = `http://127.0.0.1:${port}/image.png`;
    }),
  ];
  send("onLog", "outside:" + (await Promise.all(tries)).join(","));
}

// What the page was given, for the test to compare with what it sent.
function digest(text) {
  let h = 0;
  for (let i = 0; i < text.length; ++i) h = (Math.imul(h, 31) + text.charCodeAt(i)) | 0;
  return text.length + " " + h;
}

window.loadScore = async function (text) {
  if (mode === "no-title") return;
  const cmd = JSON.parse(text);
  if (cmd.echo) send("onLog", "received " + digest(text));
  const container = document.getElementById("score-container");
  if (cmd.height === null) {
    container.remove();
  } else {
    const column = document.createElement("div");
    column.style.cssText = `position:relative;height:${cmd.height}px;background:#fff`;
    for (let y = 500; y + 20 <= cmd.height; y += 1000) mark(column, y, 20, "#000");
    container.appendChild(column);
  }
  if (cmd.port) await probeOutside(cmd.port);
  setTimeout(() => send("onTitleReceived", "stub"), 50);
};

if (mode !== "silent") send("onReady");
