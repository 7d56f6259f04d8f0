"use strict";
// Offline and installable: once the program runs, the page registers its
// service worker (service-worker.js), which keeps this build's files for a
// visit without the network. Not before: its download would compete with
// the program's. A browser that offers no service worker here (a sandboxed
// frame, a private window, plain HTTP from afar) shows the page as ever.
(function (page) {
  if (!page.webgl2) return;
  page.keepOffline = function () {
    if (page.build.startsWith("@")) return;  // a page not made by web-package
    try {
      if (!window.isSecureContext || !navigator.serviceWorker) return;
      navigator.serviceWorker.register("service-worker.js", { scope: "./", updateViaCache: "none" })
        .catch(() => {});
    } catch (error) {
      // No service worker for this document.
    }
  };
})(window.kelvoPage);
