"use strict";
// Loads the program (kelvo_hex.js, which fetches its .wasm and .data) and
// connects emscripten's Module to the page: its output, its progress, its
// start and its end, and only its end.
(function (page) {
  if (!page.webgl2) return;
  const canvas = page.canvas;
  const progress = page.progress;

  // A trap, an abort or an exception of the program's own ends the run; an
  // error of the page's own code or of a browser call it made does not
  // (the browser's console shows it).
  function fromProgram(error, filename) {
    if (typeof WebAssembly === "object" &&
        (error instanceof WebAssembly.RuntimeError || error instanceof WebAssembly.CompileError ||
         error instanceof WebAssembly.LinkError)) {
      return true;
    }
    const program = /kelvo_hex\.(js|wasm)/;
    return program.test(filename || "") ||
           Boolean(error && typeof error.stack === "string" && program.test(error.stack));
  }
  window.addEventListener("error", e => {
    if (fromProgram(e.error, e.filename)) page.end(1, String(e.error || e.message));
  });
  window.addEventListener("unhandledrejection", e => {
    if (fromProgram(e.reason)) page.end(1, String(e.reason));
  });

  window.Module = {
    canvas: canvas,
    // kelvo_hex.wasm and kelvo_hex.data, of the page's build.
    locateFile: (path, prefix) => prefix + page.ofBuild(path),
    // Standard output, the start-up report among it, goes to the console.
    print: text => console.log(text),
    printErr: text => {
      console.error(text);
      if (!page.ended && !page.context.lost()) {
        page.errors.push(text);
        page.show(page.errors.join(" "), true);
      }
    },
    // emscripten reports the download as "Downloading data... (done/total)".
    setStatus: text => {
      const m = /\((\d+(?:\.\d+)?)\/(\d+)\)/.exec(text);
      if (m && Number(m[2]) > 0) {
        progress.value = Number(m[1]) / Number(m[2]);
        page.show("loading " + Math.round(100 * progress.value) + "%");
      }
    },
    // At start-up the program asks SDL for fullscreen and a locked pointer.
    // A browser grants either only during a user's gesture, so emscripten
    // defers both to the next input event, where a key such as Escape fails
    // them with errors in the console. The page asks for them itself: the
    // pointer on a click, fullscreen from its button.
    preRun: [() => {
      if (typeof JSEvents === "object" && typeof JSEvents.deferCall === "function") {
        JSEvents.deferCall = () => {};
      }
    }],
    onRuntimeInitialized: () => {
      page.running = true;
      progress.hidden = true;
      page.updateHint();
      page.pad.show();
      if (!page.errors.length) page.show("running");
      canvas.focus();
      page.keepOffline();
    },
    onExit: code => page.end(code),
    onAbort: what => page.end(1, "stopped" + (what ? ": " + what : "")),
    quit: (code, thrown) => {
      // An exception emscripten caught; a normal exit comes through onExit.
      if (!thrown || thrown.name !== "ExitStatus") page.end(code || 1, String(thrown));
      throw thrown;
    },
  };

  // The poster goes once the first frame is drawn, in the same task, so
  // that the next picture on screen is the program's. Module.onFrameDone
  // (app/pacing_web.js) stays the page's: a function another script sets
  // there (a test's, a benchmark's) is called after it. emscripten copies
  // Module's fields onto itself once, which hands this one back.
  let frameListener = null;
  const frameDone = () => {
    if (!page.poster.hidden) page.poster.hidden = true;
    if (frameListener) frameListener();
  };
  Object.defineProperty(window.Module, "onFrameDone", {
    configurable: true,
    enumerable: true,
    get() { return frameDone; },
    set(listener) { if (listener !== frameDone) frameListener = listener; },
  });

  page.updateHint();
  const load = () => {
    const script = document.createElement("script");
    script.src = page.ofBuild("kelvo_hex.js");
    script.onerror = () => page.end(1, "kelvo_hex.js could not be loaded");
    document.body.appendChild(script);
  };
  // Once the page has painted (its bar, the hint, the poster): the
  // program's 230 KB of script, run as soon as it arrives, would otherwise
  // hold the first paint back. Where the browser tells when its largest
  // paint was shown (Chromium), after that: on a busy phone it may tell
  // only after the next task, and the paint would then count as waiting
  // for the download begun in it. A hidden tab paints nothing: it loads at
  // once.
  let loaded = false;
  const loadOnce = () => {
    if (loaded) return;
    loaded = true;
    load();
  };
  const painted = () => requestAnimationFrame(() => setTimeout(loadOnce, 0));
  const paintEntries = typeof PerformanceObserver === "function" &&
    (PerformanceObserver.supportedEntryTypes || []).includes("largest-contentful-paint");
  if (document.visibilityState !== "visible") {
    loadOnce();
  } else if (paintEntries) {
    const observer = new PerformanceObserver(() => {
      observer.disconnect();
      setTimeout(loadOnce, 0);
    });
    observer.observe({type: "largest-contentful-paint", buffered: true});
    // Should the browser never tell, the download waits no longer than this.
    setTimeout(() => { observer.disconnect(); loadOnce(); }, 2000);
  } else {
    painted();
  }
})(window.kelvoPage);
