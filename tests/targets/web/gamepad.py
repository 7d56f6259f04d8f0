#!/usr/bin/python3
"""usage: gamepad.py CASE PACKAGE_DIR SHOT_DIR PROBE

The web package's page in headless Chromium with gamepads of the test's
own. PROBE (the Linux e2e probe) measures the screenshots. Cases:
  pads     the page's navigator.getGamepads() answers with a scripted pad
           (the "standard" layout the Gamepad API defines), plugged in
           before the program starts; its gamepadconnected and
           gamepaddisconnected events are the test's too. SDL's game
           controller API reaches it as it reaches a real one: within the
           dead zone nothing moves, the right stick turns the view, the left
           stick flies; pulled out while held the flight stops, plugged in
           again it flies again; Escape ends with status 0, a clean console
  no_api   a browser without the Gamepad API (navigator.getGamepads gone):
           the program starts, reports and runs as usual, W flies, Escape
           ends it with status 0 and a clean console"""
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

# Before any script of the page: a getGamepads() of the test's own, and
# window.kelvoPads to plug pads in and out and hold their sticks for a number
# of the program's frames (counted at each frame's end, Module.onFrameDone,
# so that exactly that many passes of the loop see them). Each change stamps
# the pad anew, as a browser does: SDL reads a pad again only when its
# timestamp changed. `reads` counts the program's polls of the pads.
SCRIPTED_PADS = r"""
(() => {
  const slots = [null, null, null, null];
  let stamp = 0;
  const pads = {
    reads: 0, frames: 0, held: null, left: 0,
    plug(index) {
      const pad = {
        id: 'Kelvo scripted pad (STANDARD GAMEPAD)', index: index, connected: true,
        mapping: 'standard', timestamp: ++stamp, axes: [0, 0, 0, 0],
        buttons: Array.from({length: 17}, () => ({pressed: false, touched: false, value: 0})),
      };
      slots[index] = pad;
      const event = new Event('gamepadconnected');
      Object.defineProperty(event, 'gamepad', {value: pad});
      window.dispatchEvent(event);
    },
    unplug(index) {
      const pad = slots[index];
      pad.connected = false;
      slots[index] = null;
      const event = new Event('gamepaddisconnected');
      Object.defineProperty(event, 'gamepad', {value: pad});
      window.dispatchEvent(event);
    },
    axes(index, values) {
      slots[index].axes = values.slice();
      slots[index].timestamp = ++stamp;
    },
    hold(index, values, frames) {
      pads.axes(index, values);
      pads.held = index;
      pads.left = frames;
    },
    frameDone() {
      pads.frames += 1;
      if (pads.left > 0 && --pads.left === 0 && slots[pads.held]) pads.axes(pads.held, [0, 0, 0, 0]);
    },
  };
  navigator.getGamepads = () => { pads.reads += 1; return slots.slice(); };
  // Plugged in before the program starts: SDL finds it as it starts.
  pads.plug(0);
  window.kelvoPads = pads;
})();
"""

LEFT_UP = [0, -1, 0, 0]
LEFT_DOWN = [0, 1, 0, 0]
RIGHT_RIGHT = [0, 0, 1, 0]
RIGHT_LEFT = [0, 0, -1, 0]
RIGHT_UP = [0, 0, 0, -1]
RIGHT_DOWN = [0, 0, 0, 1]


class PadPage(e2e.Page):
    """index.html with a script of the test's run before its first one."""

    def __init__(self, folder, script):
        self.server = e2e.web.Server(folder)
        self.browser = e2e.browsers.Chromium(e2e.WIDTH, e2e.HEIGHT)
        self.driver = self.browser.driver
        self.log = []
        self.browser.cdp('Page.addScriptToEvaluateOnNewDocument', {'source': script})
        self.driver.get(self.server.url('/index.html'))

    def js(self, script, *args):
        return self.driver.execute_script(script, *args)

    def pads(self, what):
        return self.js(f'return kelvoPads.{what};')

    def wait_frames(self, count, seconds=30):
        """Waits until the program has drawn `count` more frames."""
        target = self.pads('frames') + count
        deadline = time.monotonic() + seconds
        while self.pads('frames') < target:
            if time.monotonic() > deadline:
                fail(f'fewer than {count} frames in {seconds} s (status: {self.status()!r})')
            time.sleep(0.02)

    def hold(self, index, axes, frames):
        """Holds the sticks for exactly `frames` passes, then waits for them."""
        self.js('kelvoPads.hold(arguments[0], arguments[1], arguments[2]);', index, axes, frames)
        deadline = time.monotonic() + 30
        while self.pads('left') > 0:
            if time.monotonic() > deadline:
                fail(f'{frames} frames did not pass in 30 s')
            time.sleep(0.02)
        self.wait_frames(1)  # one more, with the sticks at rest

    def shot(self, shots, name):
        return self.canvas_shot(os.path.join(shots, f'gamepad-{name}.png'))


def same_picture(a, b):
    from PIL import Image, ImageChops
    with Image.open(a) as x, Image.open(b) as y:
        return ImageChops.difference(x.convert('RGB'), y.convert('RGB')).getbbox() is None


def steady(page, shots, name, what):
    """The view stays as it is over ten frames; returns the polls meanwhile."""
    before = page.shot(shots, f'{name}-a')
    reads = page.pads('reads')
    page.wait_frames(10)
    after = page.shot(shots, f'{name}-b')
    if not same_picture(before, after):
        fail(f'{what}: the view changed over 10 frames')
    return page.pads('reads') - reads


def case_pads(package, shots, probe):
    page = PadPage(package, SCRIPTED_PADS)
    try:
        page.wait_status(r'^running$', e2e.START_S)
        page.js('Module.onFrameDone = kelvoPads.frameDone;')
        page.wait_frame(os.path.join(shots, 'gamepad-first.png'))
        page.wait_frames(2)
        reads = steady(page, shots, 'rest', 'a pad at rest')
        start_shot = os.path.join(shots, 'gamepad-rest-b.png')
        start = measure(probe, start_shot)
        note(f'at rest: {start}; the pads were read {reads} times in 10 frames')
        if (start['centre'], start['top_left'], start['bottom_left']) != ('map', 'sky', 'ground'):
            fail(f'start: centre {start["centre"]}, top left {start["top_left"]}')
        if reads < 10:
            fail(f'the pad present at the start is not read every frame ({reads} in 10 frames)')

        # Within the dead zone (about a quarter of the range) nothing moves.
        page.hold(0, [0.2, -0.1, 0.15, 0.15], 10)
        if not same_picture(page.shot(shots, 'dead-zone'), start_shot):
            fail('sticks held within the dead zone moved the view')

        # The right stick turns right, then as far back to the left: 2
        # degrees a frame each way, so the view is exactly where it was.
        page.hold(0, RIGHT_RIGHT, 10)
        turned = measure(probe, page.shot(shots, 'turned-right'))
        note(f'10 frames of the right stick to the right: {turned}')
        if turned['map_pixels'] > 0 and turned['map_cx'] >= start['map_cx'] - 50:
            fail(f'turn: the map\'s centroid at x {turned["map_cx"]}, was {start["map_cx"]}')
        if turned['horizon_y'] >= 0 and abs(turned['horizon_y'] - start['horizon_y']) > 3:
            fail(f'turn: horizon at row {turned["horizon_y"]}, was {start["horizon_y"]}')
        page.hold(0, RIGHT_LEFT, 10)
        if not same_picture(page.shot(shots, 'turned-back'), start_shot):
            fail('ten frames left after ten frames right did not turn the view back')

        # Up looks up: the horizon goes down the picture; and back.
        page.hold(0, RIGHT_UP, 5)
        up = measure(probe, page.shot(shots, 'looked-up'))
        note(f'5 frames of the right stick up: horizon at row {up["horizon_y"]}')
        if up['horizon_y'] <= start['horizon_y'] + 20:
            fail(f'look up: horizon at row {up["horizon_y"]}, was {start["horizon_y"]}')
        page.hold(0, RIGHT_DOWN, 5)
        if not same_picture(page.shot(shots, 'looked-back'), start_shot):
            fail('five frames down after five frames up did not turn the view back')

        # The left stick up flies forward: the map grows, the horizon stays.
        for _ in range(6):
            page.hold(0, LEFT_UP, 3)
            flown = measure(probe, page.shot(shots, 'flown'))
            note(f'3 more frames forward: {flown["map_pixels"]} map pixels')
            if flown['map_pixels'] > start['map_pixels'] * 5 // 4:
                break
        else:
            fail(f'the left stick did not fly forward: {flown["map_pixels"]} map pixels, '
                 f'{start["map_pixels"]} at the start')
        if flown['horizon_y'] >= 0 and abs(flown['horizon_y'] - start['horizon_y']) > 3:
            fail(f'fly: horizon at row {flown["horizon_y"]}, was {start["horizon_y"]}')

        # Pulled out while held back (away from the map, which keeps the
        # picture full of edges): the flight stops and the pad is not read
        # any more. (That the program closes it too only shows from inside:
        # gamepad_tests, on the desktop.)
        page.js('kelvoPads.hold(0, arguments[0], 100000);', LEFT_DOWN)
        page.wait_frames(5)
        page.js('kelvoPads.unplug(0);')
        page.wait_frames(2)
        reads = steady(page, shots, 'unplugged', 'the pad pulled out while held back')
        note(f'pulled out: {reads} polls in 10 frames')
        if reads != 0:
            fail(f'the pad pulled out is still read ({reads} polls in 10 frames)')

        # Plugged in again (the browser gives it the next slot) and held
        # forward: it flies again.
        resting = os.path.join(shots, 'gamepad-unplugged-b.png')
        reads = page.pads('reads')
        page.js('kelvoPads.plug(1);')
        page.wait_frames(2)
        page.hold(1, LEFT_UP, 3)
        if page.pads('reads') == reads:
            fail('the pad plugged in again is not read')
        if same_picture(page.shot(shots, 'plugged-again'), resting):
            fail('the pad plugged in again did not fly')

        e2e.end_with_escape(page)
        page.check_clean_console()
    finally:
        page.close()


# Before any script of the page: no Gamepad API at all.
NO_GAMEPAD_API = r"""
delete Navigator.prototype.getGamepads;
delete Navigator.prototype.webkitGetGamepads;
"""


def case_no_api(package, shots, probe):
    page = PadPage(package, NO_GAMEPAD_API)
    try:
        if page.js('return typeof navigator.getGamepads;') != 'undefined':
            fail('navigator.getGamepads is still there')
        page.wait_status(r'^running$', e2e.START_S)
        start = measure(probe, page.wait_frame(os.path.join(shots, 'no-gamepad-api-start.png')))
        note(f'start: {start}')
        # The keys still fly (a click first: the canvas takes the keys).
        page.actions().move_to_element(page.driver.find_element('id', 'canvas')).click().perform()
        for _ in range(5):
            page.actions().key_down('w').pause(0.2).key_up('w').perform()
            time.sleep(0.2)
            m = measure(probe, page.canvas_shot(os.path.join(shots, 'no-gamepad-api-w.png')))
            if m['map_pixels'] > start['map_pixels'] * 5 // 4:
                break
        else:
            fail(f'W did not fly: {m["map_pixels"]} map pixels, {start["map_pixels"]} at the start')
        e2e.end_with_escape(page)
        e2e.check_report(page.stdout())
        if page.stderr():
            fail(f'stderr is not empty: {page.stderr()}')
        page.check_clean_console()
    finally:
        page.close()


CASES = {'pads': case_pads, 'no_api': case_no_api}


if __name__ == '__main__':
    sys.exit(e2e.run_cases(sys.argv, CASES, __doc__, 'gamepad'))
