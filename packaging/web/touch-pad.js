"use strict";
// Touch: drag to look, the fly pad to fly, both at once.
// A drag on the canvas reaches the program through SDL, which turns its
// first finger into mouse motion. The pad lies outside the canvas, so SDL
// never sees its fingers; the page turns the pad's finger into the keys
// the program flies with (W S A D, by physical code, as SDL reads them).
(function (page) {
  if (!page.webgl2) return;
  const canvas = page.canvas;
  const looks = page.looks;
  page.pad = (function () {
    const element = document.getElementById("pad");
    const keys = { forward: ["KeyW", "w", 87], back: ["KeyS", "s", 83],
                   left: ["KeyA", "a", 65], right: ["KeyD", "d", 68] };
    const arrows = {};
    for (const name of Object.keys(keys)) arrows[name] = element.querySelector("." + name);
    let finger = null;   // the identifier of the touch that steers
    let held = new Set();

    function key(type, name) {
      const [code, text, keyCode] = keys[name];
      const e = new KeyboardEvent(type, { code: code, key: text, bubbles: true, cancelable: true });
      // SDL's key map reads the legacy codes, which the constructor cannot set.
      Object.defineProperty(e, "keyCode", { value: keyCode });
      Object.defineProperty(e, "which", { value: keyCode });
      window.dispatchEvent(e);
    }
    function hold(wanted) {
      for (const name of held) if (!wanted.has(name)) key("keyup", name);
      for (const name of wanted) if (!held.has(name)) key("keydown", name);
      held = wanted;
      for (const name of Object.keys(keys)) arrows[name].classList.toggle("on", held.has(name));
    }
    // Eight directions, 45 degrees each, as two keys make the diagonals;
    // nothing in the middle fifth.
    function steer(touch) {
      const r = element.getBoundingClientRect();
      const dx = touch.clientX - (r.left + r.width / 2);
      const dy = touch.clientY - (r.top + r.height / 2);
      const length = Math.hypot(dx, dy);
      const wanted = new Set();
      if (length > r.width * 0.1) {
        const edge = Math.sin(Math.PI / 8);
        if (dy / length < -edge) wanted.add("forward");
        if (dy / length > edge) wanted.add("back");
        if (dx / length < -edge) wanted.add("left");
        if (dx / length > edge) wanted.add("right");
      }
      hold(wanted);
      if (wanted.size && !looks.flown) {
        looks.flown = true;
        page.updateHint();
      }
    }
    function touches(e, each) {
      e.preventDefault();  // no scrolling, no emulated mouse events
      for (const touch of e.changedTouches) each(touch);
    }
    element.addEventListener("touchstart", e => touches(e, touch => {
      if (finger === null && page.running) {
        finger = touch.identifier;
        steer(touch);
      }
    }), { passive: false });
    element.addEventListener("touchmove", e => touches(e, touch => {
      if (touch.identifier === finger) steer(touch);
    }), { passive: false });
    const lift = e => touches(e, touch => {
      if (touch.identifier === finger) {
        finger = null;
        hold(new Set());
      }
    });
    element.addEventListener("touchend", lift, { passive: false });
    element.addEventListener("touchcancel", lift, { passive: false });
    // SDL lets go of every key when the window loses focus.
    window.addEventListener("blur", () => { held = new Set(); finger = null; hold(held); });

    return {
      show() { element.hidden = !(page.running && looks.touch); },
      stop() { finger = null; if (page.running) hold(new Set()); element.hidden = true; },
    };
  })();

  // Touch mode: a coarse pointer, or the first touch anywhere.
  function touchMode() {
    if (looks.touch) return;
    looks.touch = true;
    document.documentElement.classList.add("touch");
    page.pad.show();
    page.updateHint();
  }
  const coarse = window.matchMedia ? window.matchMedia("(pointer: coarse)") : null;
  if (coarse && coarse.matches) touchMode();
  if (coarse && typeof coarse.addEventListener === "function") {
    coarse.addEventListener("change", () => { if (coarse.matches) touchMode(); });
  }
  window.addEventListener("touchstart", touchMode, { capture: true, passive: true });
  // The finger SDL follows on the canvas: when it lifts, SDL's mouse stays
  // where it was, which the mouse's drag must know.
  let followed = null;
  let last = null;
  const track = e => {
    for (const touch of e.changedTouches) {
      if (followed === null && e.type === "touchstart") followed = touch.identifier;
      if (touch.identifier !== followed) continue;
      last = [touch.clientX, touch.clientY];
      if (e.type === "touchmove" && !looks.looked) {
        looks.looked = true;
        page.updateHint();
      }
      if (e.type === "touchend" || e.type === "touchcancel") {
        followed = null;
        page.mouse.at = last;
      }
    }
  };
  for (const type of ["touchstart", "touchmove", "touchend", "touchcancel"]) {
    canvas.addEventListener(type, track, { passive: true });
  }
})(window.kelvoPage);
