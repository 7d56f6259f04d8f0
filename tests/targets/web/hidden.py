#!/usr/bin/python3
"""usage: hidden.py CASE PACKAGE_DIR SHOT_DIR PROBE

The web package's page in headless Chromium, hidden behind another tab and
shown again. PROBE (the Linux e2e probe) measures the screenshots. Cases:
  tab   a new tab opened over the running page hides it (visibilityState
        "hidden") for 3 s: meanwhile the program issues no GL draw call and
        ends no frame (Module.onFrameDone); shown again, it draws again,
        the picture it left; Escape ends it with status 0, a clean console"""
import importlib.util
import os
import sys
import time

here = os.path.dirname(os.path.realpath(__file__))
sys.dont_write_bytecode = True  # no __pycache__ in the source tree
found = importlib.util.spec_from_file_location('web_e2e', os.path.join(here, 'e2e.py'))
e2e = importlib.util.module_from_spec(found)
found.loader.exec_module(e2e)
fail, note, measure = e2e.fail, e2e.note, e2e.measure

HIDDEN_S = 3

# Before any script of the page: every draw call of WebGL 2 and every
# visibility change counted, each draw by the page's visibility at the time.
# The test reads them once the page is shown again (it cannot run a script
# in a page it hides).
COUNTERS = r"""
(() => {
  const seen = {draws: 0, hiddenDraws: 0, frames: 0, hiddenFrames: 0, changes: []};
  for (const name of ['drawArrays', 'drawElements']) {
    const draw = WebGL2RenderingContext.prototype[name];
    WebGL2RenderingContext.prototype[name] = function (...args) {
      seen.draws += 1;
      if (document.visibilityState === 'hidden') seen.hiddenDraws += 1;
      return draw.apply(this, args);
    };
  }
  seen.frameDone = () => {
    seen.frames += 1;
    if (document.visibilityState === 'hidden') seen.hiddenFrames += 1;
  };
  document.addEventListener('visibilitychange', () => {
    seen.changes.push([document.visibilityState, performance.now(), seen.draws, seen.frames]);
  });
  window.kelvoSeen = seen;
})();
"""


class CountedPage(e2e.Page):
    """index.html with the counters above run before its first script."""

    def __init__(self, folder):  # pylint: disable=super-init-not-called
        self.server = e2e.web.Server(folder)
        self.browser = e2e.browsers.Chromium(e2e.WIDTH, e2e.HEIGHT)
        self.driver = self.browser.driver
        self.log = []
        self.browser.cdp('Page.addScriptToEvaluateOnNewDocument', {'source': COUNTERS})
        self.driver.get(self.server.url('/index.html'))

    def seen(self, what):
        return self.driver.execute_script(f'return kelvoSeen.{what};')

    def wait_frames(self, count, seconds=30):
        target = self.seen('frames') + count
        e2e.until(lambda: f'{count} more frames (status: {self.status()!r})',
                  lambda: self.seen('frames') >= target, seconds)


def case_tab(package, shots, probe):
    page = CountedPage(package)
    try:
        page.wait_status(r'^running$', e2e.START_S)
        page.driver.execute_script('Module.onFrameDone = kelvoSeen.frameDone;')
        page.wait_frame(os.path.join(shots, 'hidden-first.png'))
        page.wait_frames(2)
        before = page.canvas_shot(os.path.join(shots, 'hidden-before.png'))
        start = measure(probe, before)
        if (start['centre'], start['top_left'], start['bottom_left']) != ('map', 'sky', 'ground'):
            fail(f'start: centre {start["centre"]}, top left {start["top_left"]}')

        shown = page.driver.current_window_handle
        page.driver.switch_to.new_window('tab')
        page.driver.get('about:blank')
        time.sleep(HIDDEN_S)
        page.driver.close()
        # Switching to the page brings its tab to the front again.
        page.driver.switch_to.window(shown)
        e2e.until('the page visible again',
                  lambda: page.driver.execute_script('return document.visibilityState;') == 'visible')

        changes = page.seen('changes')
        note(f'visibility changes [state, ms, draws, frames]: {changes}')
        states = [c[0] for c in changes]
        if states[:2] != ['hidden', 'visible']:
            fail(f'the new tab did not hide the page and show it again: {states}')
        hidden_ms = changes[1][1] - changes[0][1]
        if hidden_ms < HIDDEN_S * 1000 * 0.9:
            fail(f'the page was hidden for {hidden_ms:.0f} ms only')
        draws, frames = page.seen('hiddenDraws'), page.seen('hiddenFrames')
        note(f'hidden for {hidden_ms:.0f} ms: {draws} draw calls, {frames} frames')
        if draws or frames:
            fail(f'hidden for {hidden_ms:.0f} ms, the program made {draws} draw calls '
                 f'and {frames} frames')

        # Shown again it draws again, with the camera where it was.
        page.wait_frames(3)
        after = page.canvas_shot(os.path.join(shots, 'hidden-after.png'))
        differing = e2e.subprocess.run([probe, 'differ', before, after], check=True,
                                       stdout=e2e.subprocess.PIPE, text=True).stdout
        note(f'shown again: {page.seen("frames") - changes[1][3]} frames; {differing.strip()}')
        if differing.strip() != 'differing=0':
            fail(f'shown again, the picture is not the one before: {differing.strip()}')

        e2e.end_with_escape(page)
        page.check_clean_console()
    finally:
        page.close()


CASES = {'tab': case_tab}


if __name__ == '__main__':
    sys.exit(e2e.run_cases(sys.argv, CASES, __doc__, 'hidden'))
