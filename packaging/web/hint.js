"use strict";
// The hint: what looks around and what flies, for the input at hand. Shown
// from the first paint (index.html has the mouse's), while the program
// downloads, to read in the wait.
(function (page) {
  if (!page.webgl2) return;
  page.looks = { touch: false, looked: false, flown: false };
  page.updateHint = function () {
    const looks = page.looks;
    let which = null;
    if (!page.ended) {
      if (looks.touch) which = looks.looked && looks.flown ? null : "touch";
      else if (document.pointerLockElement === page.canvas) which = null;
      else if (page.lock.refused) which = looks.looked ? null : "drag";
      else which = "click";
    }
    for (const text of page.hint.querySelectorAll("[data-hint]")) {
      text.hidden = text.dataset.hint !== which;
    }
    page.hint.hidden = which === null;
  };
})(window.kelvoPage);
