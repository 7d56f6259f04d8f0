#!/usr/bin/python3
"""usage: e2e.py [--engine ENGINE] CASE PACKAGE_DIR SHOT_DIR [LINUX_KELVO PROBE WITH_XVFB]

The web package's page in a browser, end to end: ENGINE is chromium (the
default: headless, through chromedriver), firefox or webkit (browsers.py).
PACKAGE_DIR is the unpacked zip (its path has a space and a non-ASCII
letter), served as it is over HTTP on 127.0.0.1. Where the engine gives no
console, the cases check what the page shows. Cases:
  startup       the start-up report in the console, the status line from
                loading to running, the program's context's attributes,
                Escape: "ended with exit status 0", no error in the console
  first_frame   the canvas against the Linux build's first frame at the same
                size (LINUX_KELVO on an Xvfb screen through WITH_XVFB)
  drive         a mouse move after the click (pointer lock) turns the
                camera, W moves it forward, as on Linux; then Escape
  keys          W alone (for engines whose mouse cannot be shown with it)
  mouse         the mouse alone: under pointer lock, or by dragging where
                the engine refuses the lock (skipped, status 77, while a
                refused lock ends the page's run)
  broken_shader a copy of the package with a broken shader: its one message
                in the status line and the console, a non-zero exit status
  no_webgl2     a browser without WebGL 2: the page says so and starts nothing
  buffer_size   the canvas's drawing buffer is its CSS size times the device
                pixel ratio (1, 3, 2) and follows a change of the ratio; a
                1280x720 window on an 800x600 screen, and the same at ratio 2
                in half the size, against the Linux build's first frame at
                1280x720
  buffer_cap    the page alone: past 3840x2160 pixels both sides shrink
  resize        a phone turned (844x390 at ratio 3, upright, then landscape
                again) and a window made narrower: the buffer and the picture
                a fresh load at that size gives
PROBE (the Linux e2e probe) measures the screenshots as tests/e2e does."""
import functools
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

here = os.path.dirname(os.path.realpath(__file__))
sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, here)
import browsers  # noqa: E402  (this folder)
web = browsers.web

# The browser engine the cases run in (--engine).
ENGINE = 'chromium'

WIDTH, HEIGHT = 800, 600
# How long the program may take: to start (SwiftShader compiles the shaders
# on the CPU) and to end after Escape.
START_S = 60
END_S = 20
# How long the hint may stay after the pointer lock is granted: the frame
# that brings pointerlockchange (2 s, far past any frame a loaded run draws).
LOCK_HINT_S = 2


class Failure(Exception):
    pass


class Skip(Exception):
    """What the case would show cannot be shown here (yet)."""


def fail(message):
    raise Failure(message)


def note(message):
    print(f'-- {message}', flush=True)


def until(what, check, seconds=10):
    """Waits for check() to give a true value and returns it."""
    deadline = time.monotonic() + seconds
    while True:
        value = check()
        if value:
            return value
        if time.monotonic() > deadline:
            fail(f'{what() if callable(what) else what}: not within {seconds} s')
        time.sleep(0.05)


# The start-up report on the web, one regular expression per line: the path
# is the one the package's data is preloaded under, the display mode is the
# page's size, and the context is WebGL 2's, an OpenGL ES 3.0 one (which has
# no profile).
def expected_report(width, height):
    return [
        r'^current_exe = /app/bin/kelvo_hex$',
        rf'^Display mode: DisplayMode \{{ format: [0-9]+, w: {width}, h: {height}, refresh_rate: -?[0-9]+ \}}$',
        r'^OpenGL ES context version: 3\.0$',
        r'^OpenGL ES context flags:( (forward-compatible|debug|robustness))*$',
        r'^OpenGL ES context renderer: emscripten$',
        r'^looking for: /app/Resources/assets/kelvo-trixel\.png$',
        r'^found it$',
        r'^Found 3 shaders$',
    ]


class Page:
    """The package's index.html in one browser, with its console kept.
    bytes_per_s serves it as a slow line would, so that the download's
    progress can be seen; extra_flags are Chromium's."""

    def __init__(self, folder, extra_flags=(), bytes_per_s=None):
        self.server = web.Server(folder, bytes_per_s=bytes_per_s)
        engine = browsers.ENGINES[ENGINE]
        try:
            self.browser = engine(WIDTH, HEIGHT, extra_flags) if extra_flags else engine(WIDTH, HEIGHT)
        except BaseException:
            self.server.close()
            raise
        # Selenium's driver, where the engine is driven through it.
        self.driver = getattr(self.browser, 'driver', None)
        self.log = []  # (level, source, text), in order; None without a console
        self.browser.open(self.server.url('/index.html'))

    def close(self):
        self.browser.close()
        self.server.close()

    def console(self):
        new = self.browser.console()
        if new is None:
            return None
        self.log.extend(new)
        return self.log

    def stdout(self):
        if self.console() is None:
            return None
        return [t for level, source, t in self.console() if source == 'console-api' and level == 'INFO']

    def stderr(self):
        if self.console() is None:
            return None
        return [t for level, source, t in self.console() if source == 'console-api' and level == 'SEVERE']

    def run(self, body, *args):
        return self.browser.run(body, *args)

    def status(self):
        return self.run('return document.getElementById("status").innerText;')

    def shown(self, element_id):
        """Whether an element is shown (not hidden, and has a box)."""
        return self.run('const e = document.getElementById(arguments[0]);'
                        'return !e.closest("[hidden]") && e.getClientRects().length > 0 &&'
                        ' getComputedStyle(e).visibility !== "hidden";', element_id)

    def wait_status(self, pattern, seconds):
        deadline = time.monotonic() + seconds
        seen = []
        while True:
            text = self.status()
            if not seen or seen[-1] != text:
                seen.append(text)
            m = re.search(pattern, text)
            if m:
                return m, seen
            if 'ended with exit status' in text:
                fail(f'the program ended; the status line showed {seen}; the console: '
                     + json.dumps(self.console()))
            if time.monotonic() > deadline:
                fail(f'status line never matched /{pattern}/; it showed {seen}')
            time.sleep(0.05)

    def exit_status(self, seconds=END_S):
        m, _ = self.wait_status(r'ended with exit status (-?\d+)$', seconds)
        return int(m.group(1))

    def canvas_shot(self, path):
        # The frame alone: the overlays (status bar, hint) hidden for the shot.
        self.run(
            'for (const id of ["bar", "hint"]) document.getElementById(id).style.visibility = "hidden";')
        try:
            # Two animation frames: the program has drawn one after any
            # input sent before, however slowly a loaded machine draws.
            self.run('return new Promise(done => requestAnimationFrame(() => requestAnimationFrame(done)));')
            w, h = self.browser.element_shot('canvas', path)
        finally:
            self.run(
                'for (const id of ["bar", "hint"]) document.getElementById(id).style.visibility = "";')
        if (w, h) != (WIDTH, HEIGHT):
            fail(f'the canvas is {w}x{h}, not the page\'s {WIDTH}x{HEIGHT}')
        return path

    def wait_frame(self, path, seconds=START_S):
        """Waits for a drawn frame (the sky box covers the clear colour, so
        any drawn frame has many colours) and keeps its shot. The page's
        poster, a picture of the scene, covers the canvas until the program's
        first frame (start-up's steps run after the status says running)."""
        from PIL import Image
        deadline = time.monotonic() + seconds
        while True:
            if not self.run('const p = document.getElementById("poster"); return !p || p.hidden;'):
                if time.monotonic() > deadline:
                    fail(f'the poster still covers the canvas after {seconds} s (status: {self.status()!r})')
                time.sleep(0.05)
                continue
            self.canvas_shot(path)
            with Image.open(path) as im:
                colours = im.convert('RGB').getcolors(maxcolors=4096)
            if colours is None or len(colours) > 64:
                return path
            if time.monotonic() > deadline:
                fail(f'no frame drawn within {seconds} s (status: {self.status()!r})')
            time.sleep(0.2)

    def actions(self):
        from selenium.webdriver.common.action_chains import ActionChains
        return ActionChains(self.driver)

    def press_escape(self):
        self.browser.press('Escape')

    def check_clean_console(self):
        if self.console() is None:
            note(f'{ENGINE} gives no console to check')
            return
        bad = [e for e in self.console() if e[0] in ('SEVERE', 'WARNING')]
        if bad:
            fail('the console holds errors or warnings: ' + json.dumps(bad))


def check_report(lines, count=None):
    if lines is None:
        note(f'{ENGINE} gives no console: the start-up report cannot be read')
        return
    patterns = expected_report(WIDTH, HEIGHT)
    if count is not None:
        patterns = patterns[:count]
    for i, pattern in enumerate(patterns):
        if i >= len(lines):
            fail(f'the report has {len(lines)} lines, expected {len(patterns)}: {lines}')
        if not re.search(pattern, lines[i]):
            fail(f'report line {i + 1} is {lines[i]!r}, expected /{pattern}/')
    if len(lines) != len(patterns):
        fail(f'the report has {len(lines)} lines, expected {len(patterns)}: {lines}')


def measure(probe, png):
    out = subprocess.run([probe, 'measure', png], check=True, stdout=subprocess.PIPE, text=True).stdout
    facts = dict(line.split('=', 1) for line in out.splitlines() if '=' in line)
    return {k: (int(v) if re.fullmatch(r'-?\d+', v) else v) for k, v in facts.items()}


def end_with_escape(page):
    page.press_escape()
    status = page.exit_status()
    if status != 0:
        fail(f'exit status {status} after Escape; stderr: {page.stderr()}')
    note(f'status line: {page.status()!r}')


def case_startup(package, shots, _args):
    # The data (455 KB) takes about two seconds at 250 KB/s.
    page = Page(package, bytes_per_s=250_000)
    try:
        progress = set()
        loading = []
        deadline = time.monotonic() + START_S
        while (text := page.status()).startswith('loading') and time.monotonic() < deadline:
            if not loading or loading[-1] != text:
                loading.append(text)
            progress.add(round(float(page.run('return document.getElementById("progress").value;')), 2))
            time.sleep(0.05)
        _, seen = page.wait_status(r'^running$', START_S)
        seen = loading + seen
        note(f'status line went {seen[0]!r} .. {seen[-1]!r} ({len(seen)} texts); '
             f'the progress bar showed {len(progress)} values from {min(progress, default=None)} '
             f'to {max(progress, default=None)}')
        if not seen[0].startswith('loading'):
            fail(f'the status line began with {seen[0]!r}, not loading')
        if not any(0 < p < 1 for p in progress):
            fail(f'the progress bar never showed a part of the download: {sorted(progress)}')
        if page.shown('progress'):
            fail('the progress bar still shows while running')
        if not page.shown('hint'):
            fail('no hint to click for mouse look')
        page.wait_frame(os.path.join(shots, 'startup.png'))
        # The program draws in the context the page's WebGL 2 check made on
        # its canvas (status.js), which has what the program asks for: a
        # depth buffer; no alpha, stencil or multisampling.
        attributes = page.run(
            'const a = window.Module && Module.ctx && Module.ctx.getContextAttributes();'
            'return a && [a.alpha, a.depth, a.stencil, a.antialias];')
        if attributes != [False, True, False, False]:
            fail(f'the program\'s context has alpha, depth, stencil, antialias {attributes}, '
                 'not [False, True, False, False]')
        # The canvas fills the window and follows it when it changes size.
        for w, h in ((WIDTH, HEIGHT), (640, 560), (WIDTH, HEIGHT)):
            page.browser.set_viewport(w, h)
            time.sleep(0.2)
            rect = page.run(
                'const r = document.getElementById("canvas").getBoundingClientRect();'
                'return [r.left, r.top, r.width, r.height];')
            if [round(v) for v in rect] != [0, 0, w, h]:
                fail(f'in a window of {w}x{h} the canvas covers {rect}')
        end_with_escape(page)
        check_report(page.stdout())
        if page.stderr():
            fail(f'stderr is not empty: {page.stderr()}')
        page.check_clean_console()
    finally:
        page.close()


def linux_frame(args, shots):
    kelvo, probe, with_xvfb = args
    shot = os.path.join(shots, 'linux-first-frame.png')
    env = dict(os.environ, KELVO_XVFB_SCREEN=f'{WIDTH}x{HEIGHT}x24')
    for name in ('KELVO_TEST_EMULATOR', 'KELVO_PROBE_EMULATOR', 'KELVO_EMULATED_CPU', 'KELVO_TARGET'):
        env.pop(name, None)
    subprocess.run([with_xvfb, os.path.join(here, 'linux_frame.sh'), kelvo, probe, shot],
                   check=True, env=env)
    return shot


# Colours may differ by this much in a channel: SwiftShader and llvmpipe
# round the lighting and the texture filtering differently in the last bits.
CHANNEL_TOLERANCE = 8
# And this share of the pixels may differ by more: edges, where the two
# rasterizers' coverage rules pick the other side of a triangle's edge.
PIXEL_SHARE = 0.0002


def case_first_frame(package, shots, args):
    import numpy
    from PIL import Image
    reference = linux_frame(args, shots)
    page = Page(package)
    try:
        page.wait_status(r'^running$', START_S)
        shot = page.wait_frame(os.path.join(shots, 'web-first-frame.png'))
        end_with_escape(page)
    finally:
        page.close()
    a = numpy.asarray(Image.open(shot).convert('RGB'), dtype=numpy.int16)
    b = numpy.asarray(Image.open(reference).convert('RGB'), dtype=numpy.int16)
    if a.shape != b.shape:
        fail(f'the web frame is {a.shape[1]}x{a.shape[0]}, the Linux one {b.shape[1]}x{b.shape[0]}')
    diff = numpy.abs(a - b).max(axis=2)
    off = int((diff > CHANNEL_TOLERANCE).sum())
    note(f'{off} of {WIDTH * HEIGHT} pixels differ by more than {CHANNEL_TOLERANCE} in a channel '
         f'(largest difference {int(diff.max())}; {int((diff > 0).sum())} differ at all)')
    Image.fromarray((numpy.minimum(diff * 16, 255)).astype(numpy.uint8)).save(
        os.path.join(shots, 'first-frame-diff.png'))
    if off > WIDTH * HEIGHT * PIXEL_SHARE:
        fail(f'{off} pixels differ, more than {PIXEL_SHARE:.1%} of the frame')


def drive(parts, package, shots, args):
    """The mouse turns the view and back, W flies forward: the parts asked
    for ("mouse", "keys"), in one page."""
    probe = args[1]
    page = Page(package)
    try:
        how = mouse_look(page) if 'mouse' in parts else None
        page.wait_status(r'^running$', START_S)
        start = measure(probe, page.wait_frame(os.path.join(shots, 'drive-start.png')))
        note(f'start: {start}')
        if (start['centre'], start['top_left'], start['bottom_left']) != ('map', 'sky', 'ground'):
            fail(f'start: centre {start["centre"]}, top left {start["top_left"]}, '
                 f'bottom left {start["bottom_left"]}')
        back = look_around(page, shots, probe, start, how) if how else start
        if 'keys' in parts:
            fly_forward(page, shots, probe, start, back)
        end_with_escape(page)
        page.check_clean_console()
    finally:
        page.close()


def mouse_look(page):
    """How the mouse can turn the view in this engine ("lock", or "drag"
    where it refuses the lock); a Skip where its WebDriver cannot show it."""
    how = page.browser.mouse_look
    if how not in ('lock', 'drag'):
        raise Skip(f'{ENGINE}\'s WebDriver cannot show a look with the mouse')
    return how


def look_around(page, shots, probe, start, how):
    """A mouse move to the right and back, after the click for pointer lock
    where the engine grants it, or with a button held where it refuses;
    returns the measures after the move back."""
    # The click asks for pointer lock, which only a user gesture may. It
    # is an action of the pointer itself (WebElement.click() leaves the
    # pointer where it was, and the first move after would jump).
    page.run('window.kelvoLockRefused = false;'
             'document.addEventListener("pointerlockerror", () => { window.kelvoLockRefused = true; });')
    page.browser.click(WIDTH // 2, HEIGHT // 2)
    until('no pointer lock after the click',
          lambda: page.run('return document.pointerLockElement !== null || window.kelvoLockRefused;'), 5)
    if page.run('return document.pointerLockElement !== null;'):
        # pointerlockchange, which hides the hint, comes with the rendering
        # update after the lock is set, which a busy machine may hold back.
        until('the hint to go with the pointer locked', lambda: not page.shown('hint'), LOCK_HINT_S)
        move = page.browser.move_by
    elif how == 'lock':
        fail('pointer lock refused')
    else:
        # A refused lock must leave the page running, the mouse looking
        # around by dragging instead. The page's end, if it comes, follows
        # the refusal's promise within a moment.
        deadline = time.monotonic() + 1
        while time.monotonic() < deadline:
            if 'ended with exit status' in page.status():
                raise Skip(f'{ENGINE} refuses pointer lock here, and the page ends its run '
                           f'then ({page.status()!r}), so it cannot look by dragging')
            time.sleep(0.05)

        # From where the click left the pointer, as under the lock.
        move = page.browser.drag_by
    clicked = measure(probe, page.canvas_shot(os.path.join(shots, 'drive-clicked.png')))
    note(f'after the click: {clicked}')

    # A mouse move to the right turns the view right: what was ahead goes
    # left and other clouds come into view, the horizon stays (3 px, the
    # blurred band at the horizon), as drive.sh checks on Linux.
    before = os.path.join(shots, 'drive-clicked.png')
    move(300, 0)
    time.sleep(0.5)
    after = page.canvas_shot(os.path.join(shots, 'drive-turned.png'))
    t = measure(probe, after)
    note(f'after the mouse move: {t}')
    if t['map_pixels'] > 0 and t['map_cx'] >= start['map_cx'] - 50:
        fail(f'turn: the map\'s centroid at x {t["map_cx"]}, was {start["map_cx"]}')
    sky = subprocess.run([probe, 'sky-diff', before, after], check=True,
                         stdout=subprocess.PIPE, text=True).stdout
    sky = dict(line.split('=', 1) for line in sky.splitlines())
    note(f'sky seen in both: {sky["sky_both"]} px, {sky["sky_changed"]} changed')
    if int(sky['sky_both']) < WIDTH * HEIGHT // 400:
        fail(f'too little sky in both shots ({sky["sky_both"]} px)')
    if int(sky['sky_changed']) * 4 < int(sky['sky_both']):
        fail('the sky did not change with the turn')
    if t['horizon_y'] >= 0 and abs(t['horizon_y'] - start['horizon_y']) > 3:
        fail(f'turn: horizon at row {t["horizon_y"]}, was {start["horizon_y"]}')
    if t['clear_blue'] != 0:
        fail(f'turn: {t["clear_blue"]} pixels of the clear colour show')

    # The same move back turns the view back to where it started.
    move(-300, 0)
    time.sleep(0.5)
    back = measure(probe, page.canvas_shot(os.path.join(shots, 'drive-turned-back.png')))
    note(f'after the move back: {back}')
    if abs(back['map_cx'] - start['map_cx']) > 3 or abs(back['map_left'] - start['map_left']) > 3:
        fail(f'the move back left the map at x {back["map_cx"]} (left edge {back["map_left"]}), '
             f'was {start["map_cx"]} ({start["map_left"]})')
    return back


def fly_forward(page, shots, probe, start, back):
    # W flies forward: the map's picture grows and the horizon stays. The
    # camera starts close to the map and passes it within a second, so W
    # is tapped for 0.2 s at a time until the map has grown by a quarter;
    # no picture on the way may show less of it.
    samples = []
    for _ in range(5):
        page.browser.press('w', 0.2)
        time.sleep(0.2)
        m = measure(probe, page.canvas_shot(os.path.join(shots, f'drive-forward-{len(samples)}.png')))
        samples.append(m)
        note(f'after a tap of W: {m["map_pixels"]} map pixels, horizon at {m["horizon_y"]}')
        if m['map_pixels'] < back['map_pixels']:
            fail(f'W: the map shrank to {m["map_pixels"]} pixels from {back["map_pixels"]}')
        if m['horizon_y'] >= 0 and abs(m['horizon_y'] - start['horizon_y']) > 3:
            fail(f'W: horizon at row {m["horizon_y"]}, was {start["horizon_y"]}')
        if m['map_pixels'] > back['map_pixels'] * 5 // 4:
            break
    else:
        fail(f'W: the map did not grow by a quarter in {len(samples)} taps')


def break_shader(folder):
    """Breaks container.fs inside the package's data, keeping its length, so
    the loader's table of offsets in kelvo_hex.js still holds."""
    with open(os.path.join(folder, 'kelvo_hex.js'), encoding='utf-8') as f:
        loader = f.read()
    m = re.search(r'"filename":\s*"/app/Resources/assets/container\.fs",\s*"start":\s*(\d+),\s*"end":\s*(\d+)',
                  loader)
    if not m:
        fail('kelvo_hex.js names no container.fs in its data')
    start, end = int(m.group(1)), int(m.group(2))
    path = os.path.join(folder, 'kelvo_hex.data')
    with open(path, 'r+b') as f:
        f.seek(start)
        text = f.read(end - start)
        garbage = b'\ngarbage;\n'
        f.seek(end - len(garbage))
        f.write(garbage)
    note(f'container.fs ({end - start} bytes) now ends {text[-20:]!r} -> {garbage!r}')


def case_broken_shader(package, shots, _args):
    tmp = tempfile.mkdtemp(prefix='kelvo-web-')
    try:
        copy = os.path.join(tmp, 'Kelvo Hé broken', os.path.basename(package))
        shutil.copytree(package, copy)
        break_shader(copy)
        page = Page(copy)
        try:
            status = page.exit_status(START_S)
            text = page.status()
            note(f'status line: {text!r}')
            errors = page.stderr()
            note(f'stderr: {errors}')
            if status == 0:
                fail('exit status 0 with a broken shader')
            if errors is None:
                # No console in this engine: the message is the status line's.
                errors = text.split(' \u2014 ended with exit status')[0].splitlines()
            # One message, as on Linux (tests/e2e/failures.sh): the shader's
            # quoted log, which may hold line breaks; the console gets a line each.
            message = '\n'.join(errors)
            if not re.fullmatch(r'"[^"]*error[^"]*"', message, re.S | re.I):
                fail(f'stderr is not one quoted message with "error" in it: {errors}')
            # The page shows it with its line breaks as blanks.
            if ' '.join(text.split()) != ' '.join(message.split()) + f' \u2014 ended with exit status {status}':
                fail(f'the status line is {text!r}, not the message and the status')
            # A stop of its own, not a trap or an exception in the page.
            thrown = [e for e in page.console() or [] if e[1] != 'console-api']
            if thrown:
                fail(f'the console holds more than the program wrote: {thrown}')
            check_report(page.stdout(), expected_report(WIDTH, HEIGHT).index(r'^found it$') + 1)
        finally:
            page.close()
    finally:
        shutil.rmtree(tmp, ignore_errors=True)


def case_no_webgl2(package, shots, _args):
    page = Page(package, ['--disable-webgl2'])
    try:
        m, _ = page.wait_status(r'WebGL 2', 20)
        text = page.status()
        note(f'status line: {text!r}')
        time.sleep(0.5)
        if page.driver.execute_script(
                'return typeof Module !== "undefined" || document.querySelector(\'script[src*="kelvo_hex.js"]\') !== null;'):
            fail('the program was started without WebGL 2')
        if page.stdout():
            fail(f'the program printed {page.stdout()}')
        page.browser.shot(os.path.join(shots, 'no-webgl2.png'))
    finally:
        page.close()


# --- The drawing buffer follows the window ------------------------------------

# A device as the DevTools protocol emulates it: the window's CSS size, the
# device pixel ratio, a phone or not, the screen's size (default: the
# window's) and its orientation's angle (a phone's).
class Device:
    def __init__(self, width, height, ratio=1, mobile=False, screen=None, angle=None):
        self.width, self.height, self.ratio, self.mobile = width, height, ratio, mobile
        self.screen = screen or (width, height)
        self.angle = angle

    def __str__(self):
        return (f'{self.width}x{self.height} at ratio {self.ratio}' + (' (phone)' if self.mobile else '')
                + f' on a {self.screen[0]}x{self.screen[1]} screen')


def emulate(browser, device):
    params = {'width': device.width, 'height': device.height, 'deviceScaleFactor': device.ratio,
              'mobile': device.mobile, 'screenWidth': device.screen[0], 'screenHeight': device.screen[1]}
    if device.angle is not None:
        turned = device.angle in (90, 270)
        params['screenOrientation'] = {'type': 'landscapePrimary' if turned else 'portraitPrimary',
                                       'angle': device.angle}
    browser.cdp('Emulation.setDeviceMetricsOverride', params)


class DevicePage(Page):
    """The page loaded in a browser whose device is emulated first; the
    program's frames are counted (Module.onFrameDone, app/pacing_web.js)."""

    def __init__(self, folder, device):  # pylint: disable=super-init-not-called
        self.server = web.Server(folder)
        self.browser = browsers.Chromium(WIDTH, HEIGHT)
        self.driver = self.browser.driver
        self.log = []
        self.load(device)

    def load(self, device):
        emulate(self.browser, device)
        self.driver.get(self.server.url('/index.html'))
        self.wait_status(r'^running$', START_S)
        # At the end of each of the program's frames: the ratio and the
        # canvas's CSS size it met, and the buffer it drew into.
        self.driver.execute_script(
            'window.kelvoSeen = []; Module.onFrameDone = () => {'
            '  const c = document.getElementById("canvas"), r = c.getBoundingClientRect();'
            '  kelvoSeen.push([devicePixelRatio, r.width, r.height, c.width, c.height]); };')

    def buffer(self):
        return tuple(self.driver.execute_script(
            'const c = document.getElementById("canvas"); return [c.width, c.height];'))

    def seen(self, start=0):
        return self.driver.execute_script('return kelvoSeen.slice(arguments[0]);', start)

    def frames(self):
        return self.driver.execute_script('return kelvoSeen.length;')

    def settle(self, device, expected, seconds=START_S):
        """Waits for a frame of the program drawn into a buffer of
        `expected` with the device as set; returns how many of its frames
        met the device with the buffer not yet at that size (0: the first
        frame had it)."""
        deadline = time.monotonic() + seconds
        start = self.frames()
        while True:
            met = [f for f in self.seen(start)
                   if (f[0], round(f[1]), round(f[2])) == (device.ratio, device.width, device.height)]
            late = sum(1 for f in met if (f[3], f[4]) != expected)
            if len(met) > late:
                return late
            if 'ended with exit status' in self.status() or time.monotonic() > deadline:
                got = self.buffer()
                fail(f'{device}: no frame drawn into a buffer of {expected[0]}x{expected[1]} '
                     f'(it is {got[0]}x{got[1]}; status: {self.status()!r})')
            time.sleep(0.02)

    def picture(self, path):
        """The canvas as shown, in device pixels, as an array of RGB."""
        import numpy
        from PIL import Image
        self.driver.execute_script(
            'for (const id of ["bar", "hint"]) document.getElementById(id).style.visibility = "hidden";')
        try:
            self.browser.element_shot('canvas', path)
        finally:
            self.driver.execute_script(
                'for (const id of ["bar", "hint"]) document.getElementById(id).style.visibility = "";')
        with Image.open(path) as im:
            return numpy.asarray(im.convert('RGB'), dtype=numpy.int16)


def linux_frame_at(args, shots, width, height):
    kelvo, probe, with_xvfb = args
    shot = os.path.join(shots, f'linux-first-frame-{width}x{height}.png')
    env = dict(os.environ, KELVO_XVFB_SCREEN=f'{width}x{height}x24')
    for name in ('KELVO_TEST_EMULATOR', 'KELVO_PROBE_EMULATOR', 'KELVO_EMULATED_CPU', 'KELVO_TARGET'):
        env.pop(name, None)
    subprocess.run([with_xvfb, os.path.join(here, 'linux_frame.sh'), kelvo, probe, shot],
                   check=True, env=env)
    import numpy
    from PIL import Image
    with Image.open(shot) as im:
        return numpy.asarray(im.convert('RGB'), dtype=numpy.int16)


def check_same_picture(what, a, b, shots, name):
    """Fails unless a and b are one picture within the tolerance of the
    first frame's test; returns the pixels off by more than it."""
    import numpy
    from PIL import Image
    if a.shape != b.shape:
        fail(f'{what}: {a.shape[1]}x{a.shape[0]} against {b.shape[1]}x{b.shape[0]}')
    diff = numpy.abs(a - b).max(axis=2)
    off = int((diff > CHANNEL_TOLERANCE).sum())
    pixels = a.shape[0] * a.shape[1]
    note(f'{what}: {off} of {pixels} pixels differ by more than {CHANNEL_TOLERANCE} '
         f'({int((diff > 0).sum())} at all, largest {int(diff.max())})')
    Image.fromarray((numpy.minimum(diff * 16, 255)).astype(numpy.uint8)).save(
        os.path.join(shots, f'{name}-diff.png'))
    if off > pixels * PIXEL_SHARE:
        fail(f'{what}: {off} pixels differ, more than {PIXEL_SHARE:.2%} of the picture')
    return off


def case_buffer_size(package, shots, args):
    linux = linux_frame_at(args, shots, 1280, 720)
    on_small_screen = Device(1280, 720, screen=(800, 600))
    page = DevicePage(package, on_small_screen)
    try:
        # The program's window is the screen's size, as on a desktop; the
        # picture is the window's.
        mode = [t for t in page.stdout() if t.startswith('Display mode:')]
        if not mode or 'w: 800, h: 600' not in mode[0]:
            fail(f'the display mode is not the 800x600 screen: {mode}')
        page.settle(on_small_screen, (1280, 720))
        check_same_picture(f'{on_small_screen}, first picture, against Linux at 1280x720',
                           page.picture(os.path.join(shots, 'small-screen.png')), linux, shots,
                           'small-screen')
        # The ratio changes under the page (zoom, another monitor), the window
        # keeps its CSS size: 3 then 2, whose 1280x720 is the Linux frame's.
        for device, expected in ((Device(640, 360, ratio=3), (1920, 1080)),
                                 (Device(640, 360, ratio=2), (1280, 720))):
            emulate(page.browser, device)
            late = page.settle(device, expected)
            note(f'{device}: buffer {expected[0]}x{expected[1]}; {late} frames met the new ratio '
                 f'before it')
            if late > 1:
                fail(f'{device}: {late} frames were drawn at the old size')
        check_same_picture(f'{device} against Linux at 1280x720',
                           page.picture(os.path.join(shots, 'ratio-2.png')), linux, shots, 'ratio-2')
        end_with_escape(page)
        page.check_clean_console()
    finally:
        page.close()


def case_buffer_cap(package, shots, _args):
    # The page alone (a browser without WebGL 2 starts no program, the
    # page still sizes its canvas): a capped buffer's frames would take
    # SwiftShader seconds each, and the program follows any buffer.
    page = Page(package, ['--disable-webgl2'])
    try:
        page.wait_status(r'WebGL 2', 20)
        # Past 3840x2160 pixels in all, both sides shrink by one factor,
        # rounded down: sqrt(0.8) for 4320x2400, 3/4 for 5120x2880.
        for device, expected in ((Device(1440, 800, ratio=2), (2880, 1600)),
                                 (Device(1440, 800, ratio=3), (3863, 2146)),
                                 (Device(2560, 1440, ratio=2), (3840, 2160)),
                                 (Device(1280, 720, ratio=1.5), (1920, 1080))):
            emulate(page.browser, device)
            deadline = time.monotonic() + 5
            while (got := tuple(page.driver.execute_script(
                    'const c = document.getElementById("canvas"); return [c.width, c.height];'))) != expected:
                if time.monotonic() > deadline:
                    fail(f'{device}: the buffer is {got[0]}x{got[1]}, not {expected[0]}x{expected[1]}')
                time.sleep(0.02)
            note(f'{device}: buffer {expected[0]}x{expected[1]}')
    finally:
        page.close()


def case_resize(package, shots, _args):
    turned = Device(844, 390, ratio=3, mobile=True, screen=(844, 390), angle=90)
    upright = Device(390, 844, ratio=3, mobile=True, screen=(390, 844), angle=0)
    narrower = Device(640, 560)
    # The first load is the turned phone's fresh one; the phone is then
    # turned upright and back, and the window made narrower, whose fresh
    # load comes last.
    page = DevicePage(package, turned)
    try:
        page.settle(turned, (2532, 1170))
        fresh = {turned: page.picture(os.path.join(shots, 'resize-turned-fresh.png'))}
        changed = {}
        for device, expected, name in ((upright, (1170, 2532), None),
                                       (turned, (2532, 1170), 'turned'),
                                       (narrower, (640, 560), 'narrower')):
            emulate(page.browser, device)
            late = page.settle(device, expected)
            note(f'{device}: buffer {expected[0]}x{expected[1]}; {late} frames met it before')
            if late > 1:
                fail(f'{device}: {late} frames were drawn at the old size')
            if name:
                changed[device] = page.picture(os.path.join(shots, f'resize-{name}.png'))
        page.load(narrower)
        page.settle(narrower, (640, 560))
        fresh[narrower] = page.picture(os.path.join(shots, 'resize-narrower-fresh.png'))
        for device, name in ((turned, 'turned'), (narrower, 'narrower')):
            check_same_picture(f'{device}: after the change against a fresh load', changed[device],
                               fresh[device], shots, f'resize-{name}')
        end_with_escape(page)
        page.check_clean_console()
    finally:
        page.close()


CASES = {
    'startup': case_startup,
    'first_frame': case_first_frame,
    'drive': functools.partial(drive, ('mouse', 'keys')),
    'keys': functools.partial(drive, ('keys',)),
    'mouse': functools.partial(drive, ('mouse',)),
    'broken_shader': case_broken_shader,
    'no_webgl2': case_no_webgl2,
    'buffer_size': case_buffer_size,
    'buffer_cap': case_buffer_cap,
    'resize': case_resize,
}


def run_cases(argv, cases, doc, label=''):
    """The main() of a script whose cases each take PACKAGE_DIR SHOT_DIR
    PROBE: runs the one argv names and says how it went."""
    if len(argv) != 5 or argv[1] not in cases:
        print(doc, file=sys.stderr)
        return 2
    case, package, shots, probe = argv[1:5]
    name = f'{label} {case}' if label else case
    os.makedirs(shots, exist_ok=True)
    try:
        cases[case](package, shots, probe)
    except Failure as e:
        print(f'FAIL: {name}: {e}', file=sys.stderr)
        return 1
    print(f'PASS: {name}')
    return 0


def run_in_engine(argv, cases, doc, arity, run):
    """The main() of a script whose cases run in one engine: argv is
    [--engine ENGINE] CASE ARGS..., with `arity` ARGS (a range), and
    run(case, engine, args) runs it. Says how it went: 0 passed, 1 failed,
    77 skipped (a Skip), 2 a wrong command line."""
    global ENGINE
    engine = 'chromium'
    if len(argv) > 2 and argv[1] == '--engine':
        engine = argv[2]
        argv = argv[:1] + argv[3:]
    if len(argv) < 2 or argv[1] not in cases or engine not in browsers.ENGINES or \
            len(argv) - 2 not in arity:
        print(doc, file=sys.stderr)
        return 2
    ENGINE = engine
    case = argv[1]
    try:
        run(cases[case], engine, argv[2:])
    except Failure as e:
        print(f'FAIL: {case} in {engine}: {e}', file=sys.stderr)
        return 1
    except Skip as e:
        print(f'SKIP: {case} in {engine}: {e}')
        return 77
    print(f'PASS: {case} in {engine}')
    return 0


def main(argv):
    def run(case, engine, args):
        package, shots = args[:2]
        os.makedirs(shots, exist_ok=True)
        case(package, shots, args[2:])
    return run_in_engine(argv, CASES, __doc__, range(2, sys.maxsize), run)


if __name__ == '__main__':
    sys.exit(main(sys.argv))
