"use strict";
// A lost WebGL context: said in words, with a fresh start offered.
// The browser may take the context away (a GPU reset, a phone putting the
// tab away); the program's next GL call then fails and it stops. The
// scene lives in that context, so the way back is a fresh start.
(function (page) {
  if (!page.webgl2) return;
  const restart = document.getElementById("restart");
  restart.addEventListener("click", () => location.reload());
  const context = {
    seen: false,
    exitCode: null,  // the program's, once it has stopped
    gl: null,        // kept: at the program's end emscripten has let go of it
    lost() {
      if (context.seen) return true;
      context.gl = (window.Module && window.Module.ctx) || context.gl;
      const gl = context.gl;
      return Boolean(gl && typeof gl.isContextLost === "function" && gl.isContextLost());
    },
    report() {
      const stopped = context.exitCode === null ? "" :
        " \u2014 ended with exit status " + context.exitCode;
      page.show("The browser took away the picture's WebGL context (the graphics driver was " +
                "reset, or the tab was put away to save memory), so Kelvo Hex stopped" +
                stopped + ".", true);
      page.hint.hidden = true;
      page.pad.stop();
      restart.hidden = false;
    },
  };
  page.context = context;
  page.canvas.addEventListener("webglcontextlost", () => {
    context.seen = true;
    context.report();
  });
})(window.kelvoPage);
