"use strict";
// Pointer lock: asked for on a click; a refusal leaves dragging.
// A browser may refuse the lock: a frame sandboxed without
// allow-pointer-lock, a document without focus (Firefox), a request too
// soon after the last lock ended. Chromium rejects the promise that
// requestPointerLock returns, others fire pointerlockerror. SDL asks for
// the lock too, on a mouse button, through the same method: every
// request goes through this one, which catches the refusal, so that none
// becomes an unhandled rejection that would look like the program's end.
(function (page) {
  if (!page.webgl2) return;
  const canvas = page.canvas;
  const lock = {
    refused: false,
    pending: null,
    native: canvas.requestPointerLock,
    refuse() {
      lock.refused = true;
      page.updateHint();
    },
  };
  page.lock = lock;
  if (typeof lock.native === "function") {
    canvas.requestPointerLock = function () {
      if (lock.pending) return lock.pending;
      let asked;
      try {
        asked = lock.native.apply(canvas, arguments);
      } catch (error) {
        lock.refuse();
        return Promise.resolve();
      }
      if (!asked || typeof asked.then !== "function") return asked;
      lock.pending = asked.then(() => {}, () => lock.refuse()).then(() => { lock.pending = null; });
      return lock.pending;
    };
  }
  canvas.addEventListener("click", () => {
    if (page.running && !document.pointerLockElement) canvas.requestPointerLock();
  });
  document.addEventListener("pointerlockerror", () => lock.refuse());
  document.addEventListener("pointerlockchange", () => {
    if (document.pointerLockElement === canvas) lock.refused = false;
    page.updateHint();
  });
})(window.kelvoPage);
