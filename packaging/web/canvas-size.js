"use strict";
// The canvas's drawing buffer: its CSS size times devicePixelRatio, rounded,
// so that the picture is drawn at the screen's own pixels. Past MAX_PIXELS
// in all, both sides shrink by one factor. Checked at the start of every
// animation frame, ahead of the program's own (this loop asked first and
// keeps its place), so a resize, a phone turning, fullscreen or a change of
// the ratio (zoom, another monitor) is drawn at its new size in the next
// frame, never one stretched or blank in between. The program reads the
// sizes back each frame, as a window's.
(function () {
  const canvas = document.getElementById("canvas");
  const MAX_PIXELS = 3840 * 2160;
  const buffer = Object.getOwnPropertyDescriptors(HTMLCanvasElement.prototype);
  // SDL gives the canvas the screen's size when it makes its window, and an
  // empty one when it ends: the page keeps its own.
  for (const side of ["width", "height"]) {
    Object.defineProperty(canvas, side, {
      configurable: true,
      get() { return buffer[side].get.call(canvas); },
      set(_ignored) {},
    });
  }
  function fit() {
    const box = canvas.getBoundingClientRect();
    const ratio = window.devicePixelRatio || 1;
    let width = Math.max(1, Math.round(box.width * ratio));
    let height = Math.max(1, Math.round(box.height * ratio));
    if (width * height > MAX_PIXELS) {
      const scale = Math.sqrt(MAX_PIXELS / (width * height));
      width = Math.max(1, Math.floor(width * scale));
      height = Math.max(1, Math.floor(height * scale));
    }
    // Setting a side clears the buffer, even to the size it has.
    if (canvas.width !== width) buffer.width.set.call(canvas, width);
    if (canvas.height !== height) buffer.height.set.call(canvas, height);
    requestAnimationFrame(fit);
  }
  fit();
})();
