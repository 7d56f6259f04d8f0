#!/usr/bin/python3
"""usage: gl_errors.py [--engine ENGINE] CASE PACKAGE_DIR SHOT_DIR

The web package's page and the GL errors of the program's frames, in
ENGINE (chromium, the default; firefox; webkit: browsers.py). On the web
the frames leave their calls unchecked and ask for the context's errors
now and then, once a fence says the GPU has caught up (gl/gl_error_watch.hpp),
since every glGetError waits for the GPU. Cases:
  no_wait   over 3 s of frames, every WebGL 2 call counted: no call that
            must wait for the GPU (readPixels, finish, getParameter and the
            other queries of the GL's state, a clientWaitSync) is made,
            getError at most 4 times a second, and each getError only after
            a fence with nothing but the fence's polls since (so that it
            waits for no frame of ours); the page still runs
  stop      mid-run the context's getError answers 1282 (GL_INVALID_OPERATION)
            once, as a driver would report an error (which a real one cannot
            be made to do on demand): the program stops within 1 s of that
            frame, "1282" in the status line, with a non-zero exit status"""
import importlib.util
import os
import re
import sys
import time

here = os.path.dirname(os.path.realpath(__file__))
sys.dont_write_bytecode = True  # no __pycache__ in the source tree
found = importlib.util.spec_from_file_location('web_e2e', os.path.join(here, 'e2e.py'))
e2e = importlib.util.module_from_spec(found)
found.loader.exec_module(e2e)
fail, note = e2e.fail, e2e.note

# How long a frame's error may take to stop the program.
STOP_S = 1.0
# The calls of a frame that answer from the page's own state, among those
# that read something: the fence's status, the attribute locations a linked
# program keeps, and whether the context is lost. Any other query of the GL
# (get*, is*, readPixels, finish, checkFramebufferStatus, clientWaitSync)
# would wait for the GPU to catch up.
ANSWERED_AT_HOME = {'getSyncParameter', 'getAttribLocation', 'isContextLost'}
QUERY = re.compile(r'^(get|is|read|finish|check|clientWait)')
GET_ERRORS_PER_S = 4

# Counts every WebGL 2 call by name from now on, and the animation frames
# (one distinct timestamp each).
COUNT_CALLS = r"""
const seen = window.kelvoCalls = {calls: {}, frames: 0, last: null, start: performance.now(),
                                  sinceFence: null, looks: 0, queued: []};
const atHome = new Set(arguments[0]);
const proto = WebGL2RenderingContext.prototype;
for (const name of Object.getOwnPropertyNames(proto)) {
  const d = Object.getOwnPropertyDescriptor(proto, name);
  if (typeof d.value != 'function' || name == 'constructor') continue;
  const real = d.value;
  proto[name] = function () {
    seen.calls[name] = (seen.calls[name] || 0) + 1;
    // What came between a fence and the next getError, which would wait
    // for it.
    if (name == 'fenceSync') {
      seen.sinceFence = {};
    } else if (name == 'getError') {
      if (seen.sinceFence) {
        seen.looks++;
        if (Object.keys(seen.sinceFence).length) seen.queued.push(seen.sinceFence);
      }
      seen.sinceFence = null;
    } else if (seen.sinceFence && !atHome.has(name)) {
      seen.sinceFence[name] = (seen.sinceFence[name] || 0) + 1;
    }
    return real.apply(this, arguments);
  };
}
const raf = window.requestAnimationFrame.bind(window);
window.requestAnimationFrame = callback => raf(t => {
  if (t !== seen.last) { seen.frames++; seen.last = t; }
  return callback(t);
});
"""

# From now on the context's next getError answers 1282 instead of asking;
# the moments of arming, of the answer and of the stop, in page time.
ONE_ERROR = r"""
const fault = window.kelvoFault = {armed: performance.now(), answered: null, ended: null};
const proto = WebGL2RenderingContext.prototype;
const real = proto.getError;
proto.getError = function () {
  if (fault.answered === null) {
    fault.answered = performance.now();
    return 0x0502;
  }
  return real.call(this);
};
const status = document.getElementById('status');
new MutationObserver(() => {
  if (fault.ended === null && /ended with exit status/.test(status.innerText)) {
    fault.ended = performance.now();
  }
}).observe(status, {childList: true, characterData: true, subtree: true});
"""


def running(page):
    page.wait_status(r'^running$', e2e.START_S)
    # Frames drawn for a while: the error comes mid-run.
    page.wait_frame(os.path.join(SHOTS, f'{e2e.ENGINE}-running.png'))
    time.sleep(1.5)


def case_no_wait(package):
    page = e2e.Page(package)
    try:
        running(page)
        page.run(COUNT_CALLS, sorted(ANSWERED_AT_HOME))
        time.sleep(3)
        seen = page.run('const s = window.kelvoCalls;'
                        'return [s.calls, s.frames, performance.now() - s.start, s.looks, s.queued];')
        calls, frames, ms, looks, queued = seen
        note(f'{frames} frames in {ms:.0f} ms, {looks} looks after a fence; calls: {calls}')
        if frames < 3:
            fail(f'only {frames} frames drawn in {ms:.0f} ms')
        if 'drawArrays' not in calls:
            fail(f'no draw call counted: {calls}')
        waiting = {k: v for k, v in calls.items()
                   if QUERY.match(k) and k not in ANSWERED_AT_HOME | {'getError'}}
        if waiting:
            fail(f'calls that wait for the GPU: {waiting}')
        errors = calls.get('getError', 0)
        if errors > GET_ERRORS_PER_S * ms / 1000 + 1:
            fail(f'{errors} getError calls in {ms:.0f} ms')
        if errors == 0:
            fail('no getError in 3 s: errors would never be found')
        if looks == 0:
            fail('no getError after a fence in 3 s')
        if queued:
            fail(f'getError after calls since its fence, which it waits for: {queued}')
        if page.status() != 'running':
            fail(f'the page stopped: {page.status()!r}')
        e2e.end_with_escape(page)
    finally:
        page.close()


def case_stop(package):
    page = e2e.Page(package)
    try:
        running(page)
        page.run(ONE_ERROR)
        status = page.exit_status()
        text = page.status()
        fault = page.run('return window.kelvoFault;')
        note(f'status line: {text!r}; getError answered 1282 after '
             f'{fault["answered"] - fault["armed"]:.0f} ms, stopped after '
             f'{fault["ended"] - fault["armed"]:.0f} ms')
        if status == 0:
            fail('exit status 0 after a GL error')
        if not re.search(r'(^|\D)1282(\D|$)', text):
            fail(f'the status line does not show the code 1282: {text!r}')
        if fault['ended'] - fault['armed'] > STOP_S * 1000:
            fail(f'stopped {fault["ended"] - fault["armed"]:.0f} ms after the frame, '
                 f'not within {STOP_S} s')
        errors = page.stderr()
        if errors is not None and errors != ['1282']:
            fail(f'stderr is not the one code: {errors}')
    finally:
        page.close()


CASES = {'no_wait': case_no_wait, 'stop': case_stop}
SHOTS = None


def main(argv):
    def run(case, engine, args):
        global SHOTS
        package, SHOTS = args
        os.makedirs(SHOTS, exist_ok=True)
        case(package)
    return e2e.run_in_engine(argv, CASES, __doc__, range(2, 3), run)


if __name__ == '__main__':
    sys.exit(main(sys.argv))
