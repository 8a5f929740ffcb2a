// A thumbnail of the top of the engraved score, as base64 JPEG without the
// data-URL prefix; "" when nothing is drawn.
const MAX_ASPECT = 1.3;

export async function captureThumbnailData(container, width) {
  const svg = container.querySelector("svg");
  if (!svg) return "";
  const w = Math.max(1, Math.round(Number(width) || 400));
  const box = svg.getBoundingClientRect();
  const srcW = Math.max(1, box.width);
  const srcH = Math.max(1, box.height);
  const scale = w / srcW;
  const h = Math.max(1, Math.round(Math.min(srcH * scale, w * MAX_ASPECT)));

  const copy = svg.cloneNode(true);
  copy.setAttribute("xmlns", "http://www.w3.org/2000/svg");
  copy.setAttribute("width", String(srcW));
  copy.setAttribute("height", String(srcH));
  const text = new XMLSerializer().serializeToString(copy);
  const url = URL.createObjectURL(new Blob([text], { type: "image/svg+xml" }));
  try {
    const img = new Image();
    await new Promise((resolve, reject) => {
      img.onload = resolve;
      img.onerror = () => reject(new Error("thumbnail image did not decode"));
      img.src = url;
    });
    const canvas = document.createElement("canvas");
    canvas.width = w;
    canvas.height = h;
    const g = canvas.getContext("2d");
    g.fillStyle = "#FFFFFF";
    g.fillRect(0, 0, w, h);
    g.drawImage(img, 0, 0, srcW * scale, srcH * scale);
    const data = canvas.toDataURL("image/jpeg", 0.85);
    const comma = data.indexOf(",");
    return comma >= 0 ? data.substring(comma + 1) : "";
  } finally {
    URL.revokeObjectURL(url);
  }
}
