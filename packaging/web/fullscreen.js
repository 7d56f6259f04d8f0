"use strict";
// Fullscreen: the page's button; a refusal says so and changes nothing else.
(function (page) {
  if (!page.webgl2) return;
  const fullscreen = document.getElementById("fullscreen");
  const notice = document.getElementById("notice");
  function say(text) {
    notice.textContent = text;
    notice.hidden = !text;
  }
  if (!document.fullscreenEnabled) fullscreen.hidden = true;
  fullscreen.addEventListener("click", () => {
    say("");
    const refused = () => say("The browser did not allow fullscreen.");
    try {
      const asked = document.fullscreenElement ? document.exitFullscreen()
                                               : document.documentElement.requestFullscreen();
      if (asked && typeof asked.catch === "function") asked.catch(refused);
    } catch (error) {
      refused();
    }
    page.canvas.focus();
  });
  document.addEventListener("fullscreenchange", () => {
    fullscreen.textContent = document.fullscreenElement ? "Leave fullscreen" : "Fullscreen";
  });
  document.addEventListener("fullscreenerror", () => say("The browser did not allow fullscreen."));
})(window.kelvoPage);
