"use strict";
// Mouse look without the lock: only a drag looks.
// Unlocked, SDL (2.26, SDL_emscriptenevents.c) turns each mousemove on the
// canvas into the change from the last position it saw. So that only a
// drag looks, the page keeps every other move from it, and at the start
// of a drag lets it forget its last position (a mouseleave where it last
// saw the mouse: no motion, and its mouse focus goes) before it sees the
// new one (a mouseenter: a position, no motion). Locked, SDL counts the
// movement alone and the page stays out of the way.
(function (page) {
  if (!page.webgl2) return;
  const canvas = page.canvas;
  const mouse = {
    at: null,           // where SDL last saw the mouse, while it has a position
    dragging: false,
    wasLocked: false,
    tell(type, x, y) {  // an event for SDL's handlers on the canvas alone
      const e = new MouseEvent(type, { clientX: x, clientY: y, view: window });
      mouse.own.add(e);
      canvas.dispatchEvent(e);
    },
    own: new WeakSet(),
    forget() {
      if (mouse.at) mouse.tell("mouseleave", mouse.at[0], mouse.at[1]);
      mouse.at = null;
    },
  };
  page.mouse = mouse;
  const locked = () => document.pointerLockElement === canvas;
  window.addEventListener("mousedown", e => {
    if (!page.running || locked() || e.target !== canvas) return;
    mouse.dragging = true;
    mouse.forget();
    mouse.tell("mouseenter", e.clientX, e.clientY);
    mouse.at = [e.clientX, e.clientY];
  }, true);
  window.addEventListener("mouseup", () => { mouse.dragging = false; }, true);
  window.addEventListener("mousemove", e => {
    if (mouse.own.has(e) || locked() || e.target !== canvas) return;
    if (!mouse.dragging || e.buttons === 0) {
      e.stopImmediatePropagation();
      return;
    }
    if (mouse.at && (mouse.at[0] !== e.clientX || mouse.at[1] !== e.clientY) &&
        !page.looks.looked) {
      page.looks.looked = true;
      page.updateHint();
    }
    mouse.at = [e.clientX, e.clientY];
  }, true);
  for (const type of ["mouseenter", "mouseleave"]) {
    window.addEventListener(type, e => {
      if (!mouse.own.has(e) && e.target === canvas && !locked()) e.stopImmediatePropagation();
    }, true);
  }
  // When the lock ends, SDL still counts it as held for this event: a
  // mouseleave now drops its position without a motion.
  window.addEventListener("pointerlockchange", () => {
    const now = locked();
    if (mouse.wasLocked && !now) {
      mouse.tell("mouseleave", 0, 0);
      mouse.at = null;
    }
    mouse.wasLocked = now;
  }, true);
})(window.kelvoPage);
