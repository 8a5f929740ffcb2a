// Resolves once what the page holds now has reached the screen. A frame that
// holds it must be rasterised and activated before the third frame after it
// can begin, so only then may the app stop covering the page. Hidden pages
// get no animation frames: a short timer stands in for each.
export function afterPresented(frames = 3) {
  return new Promise((resolve) => {
    const step = (left) => {
      if (left === 0) {
        resolve();
        return;
      }
      let done = false;
      const go = () => {
        if (done) return;
        done = true;
        step(left - 1);
      };
      requestAnimationFrame(go);
      setTimeout(go, 100);
    };
    step(frames);
  });
}
