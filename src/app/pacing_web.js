// The wait at the end of each loop pass (app/pacing_web.cpp): the program
// suspends through ASYNCIFY and resumes at the browser's next animation
// frame. callUserCallback turns an exit() or an error after resuming into
// the runtime's own exit or abort. Without a window (node) a timer stands in.
mergeInto(LibraryManager.library, {
  kelvo_wait_for_animation_frame__deps: ['$callUserCallback'],
  kelvo_wait_for_animation_frame: function() {
    Asyncify.handleSleep(function(wake_up) {
      var resume = function() { callUserCallback(wake_up); };
      if (typeof requestAnimationFrame == 'function') {
        requestAnimationFrame(resume);
      } else {
        setTimeout(resume, 0);
      }
    });
  },
});
