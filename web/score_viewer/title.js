// The score's own title: the work title, else the movement title, else a
// credit of type "title"; empty when there is none.
export function scoreTitleOf(xmlText) {
  let doc;
  try {
    doc = new DOMParser().parseFromString(xmlText, "application/xml");
  } catch (e) {
    return "";
  }
  const text = (sel) => {
    const el = doc.querySelector(sel);
    return el ? el.textContent.trim() : "";
  };
  const work = text("work > work-title");
  if (work) return work;
  const movement = text("movement-title");
  if (movement) return movement;
  for (const credit of doc.querySelectorAll("credit")) {
    const type = credit.querySelector("credit-type");
    const words = credit.querySelector("credit-words");
    if (type && words && type.textContent.trim() === "title") return words.textContent.trim();
  }
  return "";
}
