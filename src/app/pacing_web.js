// The wait at the end of each loop pass (app/pacing_web.cpp): the program
// suspends through ASYNCIFY and resumes at the browser's next animation
// frame. callUserCallback turns an exit() or an error after resuming into
// the runtime's own exit or abort. Without a window (node) a timer stands in.
// A page may set Module.onFrameDone to hear of each frame drawn (its test
// runner, the benchmark's time to the first frame); a wait after a pass that
// drew nothing (frame_drawn 0: the page was hidden) tells it nothing.
//
// The end of a start-up step (base/os_web.cpp) suspends the same way until
// the browser's next task: a timer, so that the browser handles input,
// paints and runs the page's scripts in between, and start-up goes on
// without waiting for a frame.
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

  kelvo_yield_to_browser__deps: ['$kelvoSuspend'],
  kelvo_yield_to_browser: function() {
    kelvoSuspend(function(resume) { setTimeout(resume, 0); });
  },
});
