"use strict";
// The status line and the run's state, shared by the page's other scripts
// through window.kelvoPage: each adds its part there, and each reads the
// others' parts only once the program runs, when all have loaded.
window.kelvoPage = (function () {
  const page = {
    canvas: document.getElementById("canvas"),
    status: document.getElementById("status"),
    progress: document.getElementById("progress"),
    hint: document.getElementById("hint"),
    poster: document.getElementById("poster"),
    // The build of the page's files (scripts/targets/web-package writes it).
    build: document.querySelector('meta[name="kelvo-build"]').content,
    running: false,
    ended: false,
    errors: [],  // what the program wrote to standard error
    webgl2: true,
  };

  page.show = function (text, isError) {
    page.status.textContent = text;
    page.status.classList.toggle("error", Boolean(isError));
  };

  // Ends the page's part of the run once, whichever way the program ended.
  page.end = function (code, reason) {
    if (page.ended) return;
    page.ended = true;
    page.running = false;
    page.hint.hidden = true;
    page.progress.hidden = true;
    page.poster.hidden = true;  // a run that drew no frame shows none
    page.pad.stop();
    try {
      if (document.pointerLockElement) document.exitPointerLock();
    } catch (error) {
      // Nothing to release then.
    }
    if (reason) page.errors.push(reason);
    const context = page.context;
    context.exitCode = code;
    if (context.lost()) {
      context.report();
      return;
    }
    const message = code === 0 ? "" : page.errors.join(" ");
    page.show((message ? message + " \u2014 " : "") + "ended with exit status " + code, code !== 0);
  };

  // A file of the page's, named with its build: the service worker answers
  // it from that build's files (service-worker.js).
  page.ofBuild = function (name) {
    return page.build.startsWith("@") ? name : name + "?v=" + encodeURIComponent(page.build);
  };

  // WebGL 2 is looked for on the program's own canvas, with the attributes
  // the program asks for: its SDL window's EGL config (a 24-bit depth
  // buffer; no alpha, stencil or multisampling) as emscripten's EGL turns
  // it into getContext's. The program's getContext then hands back this
  // context instead of making a second one: each making is one long call of
  // the browser's. Another attribute here would change what it draws.
  // A new context's viewport covers the drawing buffer it was made with,
  // and the program takes it so: at the program's own getContext (the first
  // after this one) the viewport is set to the buffer's size then, which a
  // resize since (canvas-size.js) may have changed.
  const attributes = {alpha: false, depth: true, stencil: false, antialias: false};
  const gl = page.canvas.getContext("webgl2", attributes);
  if (gl !== null) {
    const getContext = HTMLCanvasElement.prototype.getContext;
    let first = true;
    page.canvas.getContext = function (type, asked) {
      const context = getContext.call(this, type, asked);
      if (first && context === gl) {
        first = false;
        gl.viewport(0, 0, gl.drawingBufferWidth, gl.drawingBufferHeight);
      }
      return context;
    };
  } else {
    page.webgl2 = false;
    page.progress.hidden = true;
    page.hint.hidden = true;
    document.getElementById("fullscreen").hidden = true;
    page.show("Kelvo Hex cannot start here: it draws with WebGL 2, which this browser does not " +
              "offer or has turned off. An up-to-date Firefox, Chrome, Edge or Safari with " +
              "hardware acceleration turned on can show it.", true);
    console.error("WebGL 2 is not available");
  }
  return page;
})();
