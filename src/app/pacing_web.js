// The wait at the end of each loop pass (app/pacing_web.cpp): the program
// suspends through ASYNCIFY and resumes at the browser's next animation
// frame. callUserCallback turns an exit() or an error after resuming into
// the runtime's own exit or abort. Without a window (node) a timer stands in.
// A page may set Module.onFrameDone to hear of each frame drawn (its test
// runner, the benchmark's time to the first frame); a wait after a pass that
// drew nothing (frame_drawn 0: the page was hidden) tells it nothing.
//
// The end of a start-up step (base/os_web.cpp) suspends the same way until
// a later task of the browser's (timers, not frames), so that the browser
// handles input, paints and runs the page's scripts in between.
//
// SDL, built with ASYNCIFY in the program, would also yield to the browser
// (emscripten_sleep(0)) inside every swap and delay: its hint, read from the
// environment, turns that off, as the loop waits here once a frame.
mergeInto(LibraryManager.library, {
  $kelvoSuspend__deps: ['$callUserCallback'],
  $kelvoSuspend: function(schedule, before) {
    // (Called again on the way back in, when handleSleep only resumes.)
    Asyncify.handleSleep(function(wake_up) {
      if (before) before();
      // Once main() has waited, its return comes back to the last resume,
      // not to callMain, and emscripten drops it: exit with it here, so
      // the status reaches Module.onExit. A trap after a resume goes on as
      // thrown.
      if (!Asyncify.asyncPromiseHandlers) {
        Asyncify.asyncPromiseHandlers = {
          resolve: function(status) { exit(status); },
          reject: function(error) { throw error; }
        };
      }
      schedule(function() { callUserCallback(wake_up); });
    });
  },

  kelvo_wait_for_animation_frame__deps: ['$kelvoSuspend', '$ENV'],
  kelvo_wait_for_animation_frame__postset:
    "addOnPreRun(function() { ENV['SDL_EMSCRIPTEN_ASYNCIFY'] = '0'; });",
  kelvo_wait_for_animation_frame: function(frame_drawn) {
    kelvoSuspend(function(resume) {
      if (typeof requestAnimationFrame == 'function') {
        requestAnimationFrame(resume);
      } else {
        setTimeout(resume, 0);
      }
    }, function() {
      if (frame_drawn && Module['onFrameDone']) Module['onFrameDone']();
    });
  },

  kelvo_yield_to_browser__deps: ['$kelvoSuspend', '$GL'],
  kelvo_yield_to_browser: function() {
    kelvoSuspend(function(resume) {
      // With a GL context, start-up goes on once the GPU has done what it
      // was asked so far (a fence, looked at between tasks, which WebGL
      // answers without waiting), so that the next step's error checks,
      // each a round trip, find nothing queued and the GPU's work (the
      // context's set-up, uploads, compiles) is no wait of the page's. At
      // most 2 s.
      var gl = GL.currentContext ? GL.currentContext.GLctx : null;
      var fence = gl && gl.fenceSync ? gl.fenceSync(gl.SYNC_GPU_COMMANDS_COMPLETE, 0) : null;
      if (fence) gl.flush();
      var giveUp = Date.now() + 2000;
      var look = function() {
        if (fence && !gl.isContextLost() && Date.now() < giveUp &&
            gl.getSyncParameter(fence, gl.SYNC_STATUS) != gl.SIGNALED) {
          setTimeout(look, 1);
          return;
        }
        if (fence) gl.deleteSync(fence);
        resume();
      };
      setTimeout(look, 0);
    });
  },
});
