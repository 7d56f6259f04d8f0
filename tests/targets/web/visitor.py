#!/usr/bin/python3
"""usage: visitor.py CASE PACKAGE_DIR SHOT_DIR PROBE

The web package's page as visitors meet it, in headless Chromium: embedded
in other sites' frames, refused what it asks the browser for, its WebGL
context taken away, on a phone's touch screen. PACKAGE_DIR is the unpacked
zip, served over HTTP on 127.0.0.1; PROBE (the Linux e2e probe) measures the
screenshots as the drive test does. Cases:
  embedded_no_lock  in a cross-origin frame sandboxed without
                    allow-pointer-lock: the click is refused the lock, the
                    status stays "running", the hint speaks of dragging, a
                    drag looks (a plain move does not), keys fly once the
                    frame is clicked, Escape ends with status 0
  embedded_lock     the same frame with allow-pointer-lock: the click locks,
                    a mouse move looks, keys fly; once the lock ends a plain
                    move does not look; Escape ends with status 0
  fullscreen_refused  fullscreen asked for without a user's gesture: said
                    next to the status, which stays "running"; a real click
                    enters fullscreen, the next leaves it; an uncaught error
                    and rejection of the page's own script leave it running
  context_lost      WEBGL_lose_context takes the context: the status says so
                    in words, "Start again" starts the program afresh
  touch_upright     a 390x844 phone (touch, mobile): the pad in the lower
                    left, finger-sized buttons, the touch hint; a drag turns
                    the view, the pad flies each way, both at once do both
  touch_turned      the same phone loaded upright, then turned to 844x390"""
import importlib.util
import json
import os
import re
import subprocess
import sys
import time

here = os.path.dirname(os.path.realpath(__file__))
root = os.path.dirname(os.path.dirname(os.path.dirname(here)))
sys.dont_write_bytecode = True  # no __pycache__ in the source tree
found = importlib.util.spec_from_file_location(
    'web_chromium', os.path.join(root, 'scripts', 'targets', 'web-chromium.py'))
web = importlib.util.module_from_spec(found)
found.loader.exec_module(web)
found = importlib.util.spec_from_file_location('web_e2e', os.path.join(here, 'e2e.py'))
e2e = importlib.util.module_from_spec(found)
found.loader.exec_module(e2e)
fail, note, until = e2e.fail, e2e.note, e2e.until
WIDTH, HEIGHT, START_S, END_S = e2e.WIDTH, e2e.HEIGHT, e2e.START_S, e2e.END_S


# Another site's page that embeds the package's page in a frame filling it,
# from another origin (localhost against 127.0.0.1), as game sites do.
EMBED = '''<!doctype html>
<html><head><meta charset="utf-8"><title>a site</title><link rel="icon" href="data:,">
<style>html, body { margin: 0; height: 100%; overflow: hidden; }
iframe { position: fixed; inset: 0; width: 100%; height: 100%; border: 0; }</style></head>
<body><iframe id="game" src="{src}" sandbox="{sandbox}"></iframe></body></html>'''


class Visit:
    """The page in one browser; in a frame when `embed` names a sandbox."""

    def __init__(self, folder, probe, shots, embed=None, width=WIDTH, height=HEIGHT):
        self.probe = probe
        self.shots = shots
        self.server = web.Server(folder)
        self.browser = web.Browser(width, height)
        self.driver = self.browser.driver
        self.log = []
        if embed is None:
            self.driver.get(self.server.url('/index.html'))
        else:
            self.server.pages['/embed.html'] = EMBED.replace(
                '{src}', self.server.url('/index.html')).replace('{sandbox}', embed)
            self.driver.get(self.server.url('/embed.html').replace('127.0.0.1', 'localhost'))
            self.driver.switch_to.frame(self.driver.find_element('id', 'game'))

    def close(self):
        self.browser.close()
        self.server.close()

    def js(self, script, *args):
        return self.driver.execute_script(script, *args)

    def console(self):
        self.log.extend(self.browser.console())
        return self.log

    def status(self):
        return self.js('return document.getElementById("status").textContent;')

    def wait_status(self, pattern, seconds=START_S):
        seen = []

        def check():
            text = self.status()
            if not seen or seen[-1] != text:
                seen.append(text)
            if re.search(pattern, text):
                return True
            if 'ended with exit status' in text and 'exit status' not in pattern:
                fail(f'the program ended; the status line showed {seen}; the console: '
                     + json.dumps(self.console()))
            return False
        until(lambda: f'the status line to match /{pattern}/ (it showed {seen})', check, seconds)

    def running(self):
        """The status line still says "running", and nothing else."""
        text = self.status()
        if text != 'running':
            fail(f'the status line says {text!r}, not "running"; the console: '
                 + json.dumps(self.console()))

    def hint(self):
        """The hint's text as shown, '' when hidden."""
        return self.js('const h = document.getElementById("hint");'
                       'return h.hidden ? "" : h.innerText.replace(/\\s+/g, " ").trim();')

    def shot(self, name):
        """The viewport without the page's overlays, measured by the probe."""
        path = os.path.join(self.shots, name + '.png')
        hide = ('for (const id of ["bar", "hint", "pad"]) {'
                '  const e = document.getElementById(id); if (e) e.style.visibility = arguments[0]; }')
        self.js(hide, 'hidden')
        try:
            # Two animation frames: the overlays are gone from the picture.
            self.driver.execute_async_script(
                'const done = arguments[0];'
                'requestAnimationFrame(() => requestAnimationFrame(() => done()));')
            self.browser.shot(path)
        finally:
            self.js(hide, '')
        out = subprocess.run([self.probe, 'measure', path], check=True, stdout=subprocess.PIPE,
                             text=True).stdout
        facts = dict(line.split('=', 1) for line in out.splitlines() if '=' in line)
        facts = {k: (int(v) if re.fullmatch(r'-?\d+', v) else v) for k, v in facts.items()}
        facts['path'] = path
        return facts

    def sky_changed(self, a, b, unseen=None):
        """The share of the sky seen in both shots that changed; `unseen`
        when too little shows in both (otherwise a failure)."""
        out = subprocess.run([self.probe, 'sky-diff', a['path'], b['path']], check=True,
                             stdout=subprocess.PIPE, text=True).stdout
        sky = dict(line.split('=', 1) for line in out.splitlines())
        both = int(sky['sky_both'])
        if both < 400:
            if unseen is not None:
                return unseen
            fail(f'too little sky in both {a["path"]} and {b["path"]} ({both} px)')
        return int(sky['sky_changed']) / both

    def first_frame(self, name):
        """Waits for a drawn frame: the sky covers the clear colour."""
        def drawn():
            m = self.shot(name)
            return m if m['map_pixels'] > 0 and m['clear_blue'] == 0 else None
        return until('a drawn frame', drawn, START_S)

    def actions(self):
        from selenium.webdriver.common.action_chains import ActionChains
        return ActionChains(self.driver)

    def canvas(self):
        return self.driver.find_element('id', 'canvas')

    def escape(self):
        from selenium.webdriver.common.keys import Keys
        self.actions().send_keys(Keys.ESCAPE).perform()
        self.wait_status(r'ended with exit status -?\d+$', END_S)
        if self.status() != 'ended with exit status 0':
            fail(f'after Escape the status line says {self.status()!r}')


def page_errors(visit):
    """Console entries that the page's own script threw or rejected."""
    return [e for e in visit.console() if re.search(r'Uncaught|unhandled', e[2], re.I)]


def check_clean_console(visit):
    bad = [e for e in visit.console() if e[0] in ('SEVERE', 'WARNING')]
    if bad:
        fail('the console holds errors or warnings: ' + json.dumps(bad))


# A drag or move of this many CSS pixels turns the view by 75 degrees (a
# quarter degree each), as in the drive test: past the map, to the sky.
TURN_PX = 300
# Flying leaves the sky as it was but for a few pixels beside the map's
# moving edges (measured: up to 5 % of the sky seen in both pictures); a
# turn of 25 degrees changes half of it and more.
STILL_SKY = 0.1
# A smaller turn (25 degrees), which keeps the map and some of the sky in
# view on a phone's screen.
BOTH_PX = 100


def check_turned(visit, before, after, what, side=1):
    """The view turned right (side 1) or left (-1): the map's centroid went
    the other way, the sky changed, the horizon stayed (3 px, its blurred
    band)."""
    changed = visit.sky_changed(before, after)
    note(f'{what}: map centroid x {before["map_cx"]} -> {after["map_cx"]}, '
         f'{changed:.0%} of the sky changed, horizon {before["horizon_y"]} -> {after["horizon_y"]}')
    if after['map_pixels'] > 0 and (after['map_cx'] - before['map_cx']) * side > -20:
        fail(f'{what}: the map\'s centroid at x {after["map_cx"]}, was {before["map_cx"]}')
    if changed < 0.25:
        fail(f'{what}: the sky did not change with the turn')
    if before['horizon_y'] >= 0 and after['horizon_y'] >= 0 and \
            abs(after['horizon_y'] - before['horizon_y']) > 3:
        fail(f'{what}: horizon at row {after["horizon_y"]}, was {before["horizon_y"]}')


def check_same_view(visit, before, after, what):
    """The view did not move: the same map, the same sky."""
    changed = visit.sky_changed(before, after)
    note(f'{what}: map centroid x {before["map_cx"]} -> {after["map_cx"]} (left edge '
         f'{before["map_left"]} -> {after["map_left"]}), {changed:.1%} of the sky changed')
    if abs(after['map_cx'] - before['map_cx']) > 3 or abs(after['map_left'] - before['map_left']) > 3 \
            or changed > 0.02:
        fail(f'{what}: the view moved')


def fly_forward(visit, press, before, what):
    """press(seconds) flies forward: the map's picture grows by a quarter in
    short presses (the camera passes the map within a second), never
    shrinking on the way, the horizon staying."""
    for i in range(6):
        press(0.2)
        m = visit.shot(f'{what}-{i}')
        note(f'{what}: {m["map_pixels"]} map pixels (from {before["map_pixels"]})')
        if m['map_pixels'] < before['map_pixels']:
            fail(f'{what}: the map shrank to {m["map_pixels"]} pixels from {before["map_pixels"]}')
        if m['horizon_y'] >= 0 and before['horizon_y'] >= 0 and \
                abs(m['horizon_y'] - before['horizon_y']) > 3:
            fail(f'{what}: horizon at row {m["horizon_y"]}, was {before["horizon_y"]}')
        if m['map_pixels'] > before['map_pixels'] * 5 // 4:
            return m
    fail(f'{what}: the map did not grow by a quarter')


def press_key(visit, key):
    return lambda seconds: visit.actions().key_down(key).pause(seconds).key_up(key).perform()


def mouse_drag(visit, dx, steps=10):
    """A drag with the left button held, in steps, from the canvas's middle
    (a WebDriver pointer: its events are the browser's own)."""
    from selenium.webdriver.common.actions.action_builder import ActionBuilder
    builder = ActionBuilder(visit.driver)
    pointer = builder.pointer_action
    pointer.move_to(visit.canvas())
    pointer.pointer_down()
    for i in range(steps):
        pointer.move_by(dx * (i + 1) // steps - dx * i // steps, 0)
    pointer.pointer_up()
    builder.perform()


def case_embedded_no_lock(package, shots, probe):
    visit = Visit(package, probe, shots, embed='allow-scripts allow-same-origin')
    try:
        visit.wait_status(r'^running$')
        start = visit.first_frame('embed-start')
        if 'Click' not in visit.hint():
            fail(f'the hint before the click is {visit.hint()!r}')
        # The click asks for the lock; the sandbox refuses it.
        visit.actions().move_to_element(visit.canvas()).click().perform()
        until('the drag hint after the refused lock', lambda: visit.running() or 'Drag' in visit.hint())
        note(f'after the click: hint {visit.hint()!r}, status {visit.status()!r}')
        if visit.js('return document.pointerLockElement !== null;'):
            fail('the frame got the pointer lock that its sandbox forbids')
        visit.running()
        if visit.js('return !document.getElementById("fullscreen").hidden;'):
            fail('the fullscreen button shows in a frame that may not go fullscreen')
        # A plain move does not look; a drag does, by as much as the mouse moved.
        visit.actions().move_by_offset(-TURN_PX, 0).perform()
        check_same_view(visit, start, visit.shot('embed-moved'), 'a move without a button')
        mouse_drag(visit, TURN_PX)
        dragged = visit.shot('embed-dragged')
        check_turned(visit, start, dragged, 'a drag to the right')
        if visit.hint():
            fail(f'the hint still shows after a drag: {visit.hint()!r}')
        # Back without a button, then the same drag to the left: the view is
        # where it started (no jump from where the last drag ended).
        visit.actions().move_by_offset(-TURN_PX, 0).perform()
        mouse_drag(visit, -TURN_PX)
        check_same_view(visit, start, visit.shot('embed-dragged-back'), 'a drag back')
        visit.running()
        fly_forward(visit, press_key(visit, 'w'), start, 'embed-w')
        visit.running()
        # The refusals, caught, leave nothing in the console.
        check_clean_console(visit)
        visit.escape()
    finally:
        visit.close()


def case_embedded_lock(package, shots, probe):
    visit = Visit(package, probe, shots, embed='allow-scripts allow-same-origin allow-pointer-lock')
    try:
        visit.wait_status(r'^running$')
        start = visit.first_frame('embed-lock-start')
        visit.actions().move_to_element(visit.canvas()).click().perform()
        until('the pointer lock in the frame',
              lambda: visit.js('return document.pointerLockElement === document.getElementById("canvas");'))
        # The hint goes on pointerlockchange, a rendering update after the lock.
        until(lambda: f'the hint to go with the pointer locked ({visit.hint()!r})',
              lambda: visit.hint() == '', e2e.LOCK_HINT_S)
        visit.actions().move_by_offset(TURN_PX, 0).perform()
        check_turned(visit, start, visit.shot('embed-lock-turned'), 'a locked mouse move')
        visit.actions().move_by_offset(-TURN_PX, 0).perform()
        back = visit.shot('embed-lock-back')
        check_same_view(visit, start, back, 'the move back')
        flown = fly_forward(visit, press_key(visit, 'w'), back, 'embed-lock-w')
        # The lock ends (as when the visitor switches away): the hint asks
        # for a click again, and a plain move does not look.
        visit.js('document.exitPointerLock();')
        until('the click hint after the lock', lambda: 'Click' in visit.hint())
        visit.actions().move_by_offset(-TURN_PX // 2, 0).perform()
        check_same_view(visit, flown, visit.shot('embed-lock-unlocked-moved'),
                        'a move after the lock ended')
        visit.running()
        visit.escape()
    finally:
        visit.close()


def case_fullscreen_refused(package, shots, probe):
    visit = Visit(package, probe, shots)
    try:
        visit.wait_status(r'^running$')
        visit.first_frame('fullscreen-start')
        # A script's click is no user's gesture: the browser refuses.
        visit.js('document.getElementById("fullscreen").click();')
        notice = until('the refusal said', lambda: visit.js(
            'const n = document.getElementById("notice"); return n.hidden ? "" : n.textContent;'))
        note(f'after a scripted click: notice {notice!r}, status {visit.status()!r}')
        if 'fullscreen' not in notice:
            fail(f'the notice says {notice!r}')
        visit.running()
        if visit.js('return document.fullscreenElement !== null;'):
            fail('fullscreen without a gesture')
        # A user's click enters fullscreen and clears the notice; the next leaves.
        button = visit.driver.find_element('id', 'fullscreen')
        visit.actions().move_to_element(button).click().perform()
        until('fullscreen after a click', lambda: visit.js('return document.fullscreenElement !== null;'))
        if visit.js('return !document.getElementById("notice").hidden;'):
            fail('the refusal is still said in fullscreen')
        visit.actions().move_to_element(button).click().perform()
        until('fullscreen left after the next click',
              lambda: visit.js('return document.fullscreenElement === null;'))
        visit.running()
        if page_errors(visit):
            fail(f'uncaught errors in the console: {page_errors(visit)}')
        # A failure of the page's own script is the browser's console's
        # business, not the program's end.
        visit.js('setTimeout(() => { throw new Error("a page script failed"); }, 0);'
                 'Promise.reject(new Error("a page promise failed"));')
        until('both failures in the console', lambda: len(page_errors(visit)) >= 2)
        note(f'the page\'s own failures: {[e[2][:60] for e in page_errors(visit)]}')
        visit.running()
        visit.escape()
    finally:
        visit.close()


def case_context_lost(package, shots, probe):
    visit = Visit(package, probe, shots)
    try:
        visit.wait_status(r'^running$')
        visit.first_frame('lost-before')
        visit.js('Module.ctx.getExtension("WEBGL_lose_context").loseContext();')
        visit.wait_status(r'ended with exit status 1\.$', END_S)
        text = visit.status()
        note(f'after the loss: {text!r}')
        if 'WebGL context' not in text or re.search(r'\b37442\b', text):
            fail(f'the status line does not say in words what happened: {text!r}')
        restart = visit.driver.find_element('id', 'restart')
        if not restart.is_displayed():
            fail('no button to start again')
        visit.actions().move_to_element(restart).click().perform()
        visit.wait_status(r'^running$')
        visit.first_frame('lost-started-again')
        if visit.driver.find_element('id', 'restart').is_displayed():
            fail('"Start again" still shows after the fresh start')
        visit.escape()
    finally:
        visit.close()


class Touch:
    """Fingers on the emulated touch screen, through the DevTools protocol:
    each event lists every finger that is down."""

    def __init__(self, visit):
        self.visit = visit
        self.down = {}  # id -> (x, y)

    def _send(self, kind):
        points = [{'x': x, 'y': y, 'id': i, 'radiusX': 4, 'radiusY': 4, 'force': 1}
                  for i, (x, y) in sorted(self.down.items())]
        self.visit.browser.cdp('Input.dispatchTouchEvent', {'type': kind, 'touchPoints': points})

    def press(self, finger, x, y):
        self.down[finger] = (round(x), round(y))
        self._send('touchStart')

    def move(self, finger, x, y):
        self.down[finger] = (round(x), round(y))
        self._send('touchMove')

    def lift(self, finger):
        del self.down[finger]
        # With fingers left, the missing one is the one lifted.
        self._send('touchMove' if self.down else 'touchEnd')

    def drag(self, finger, x, y, dx, steps=8):
        self.press(finger, x, y)
        for i in range(1, steps + 1):
            self.move(finger, x + dx * i / steps, y)
            time.sleep(0.02)
        self.lift(finger)


PHONE = (390, 844)


def phone(browser, width, height):
    angle, kind = (0, 'portraitPrimary') if height > width else (90, 'landscapePrimary')
    browser.cdp('Emulation.setDeviceMetricsOverride', {
        'width': width, 'height': height, 'deviceScaleFactor': 1, 'mobile': True,
        'screenWidth': width, 'screenHeight': height,
        'screenOrientation': {'type': kind, 'angle': angle}})


def touch_case(package, shots, probe, turned):
    name = 'touch-turned' if turned else 'touch-upright'
    visit = Visit(package, probe, shots, width=PHONE[0], height=PHONE[1])
    try:
        visit.browser.cdp('Emulation.setTouchEmulationEnabled', {'enabled': True, 'maxTouchPoints': 5})
        phone(visit.browser, *PHONE)
        visit.driver.refresh()  # loaded as on the phone, with its coarse pointer
        visit.wait_status(r'^running$')
        if turned:
            visit.first_frame(f'{name}-upright')
            phone(visit.browser, PHONE[1], PHONE[0])
        width, height = visit.js('return [innerWidth, innerHeight];')
        note(f'{name}: the page is {width}x{height}')
        start = visit.first_frame(f'{name}-start')

        # What a phone's visitor sees: the pad in the lower left, within the
        # screen and finger-sized, the buttons too, the hint for fingers.
        layout = visit.js('''
            const box = id => { const r = document.getElementById(id).getBoundingClientRect();
                                return [r.left, r.top, r.width, r.height]; };
            const style = getComputedStyle(document.body);
            return { pad: box("pad"), fullscreen: box("fullscreen"),
                     coarse: matchMedia("(pointer: coarse)").matches,
                     touchAction: [getComputedStyle(document.getElementById("canvas")).touchAction,
                                   getComputedStyle(document.getElementById("pad")).touchAction],
                     overscroll: style.overscrollBehaviorY, select: style.userSelect,
                     scroll: [document.scrollingElement.scrollWidth, document.scrollingElement.scrollHeight],
                     viewport: document.querySelector('meta[name=viewport]').content };''')
        note(f'{name}: {layout}')
        x, y, w, h = layout['pad']
        if not (w >= 44 and h >= 44 and x >= 0 and x + w <= width / 2 and y + h / 2 >= height / 2
                and y + h <= height):
            fail(f'the pad at {layout["pad"]} is not a finger-sized pad in the lower left')
        fx, fy, fw, fh = layout['fullscreen']
        if fw and (fw < 44 or fh < 44):
            fail(f'the fullscreen button is {fw}x{fh} CSS pixels')
        if layout['touchAction'] != ['none', 'none'] or layout['overscroll'] != 'none' or layout['select'] != 'none':
            fail(f'the page may scroll, zoom the picture, pull to refresh or select under the fingers: {layout}')
        # The page itself may be zoomed (for reading it), on the bar.
        if re.search(r'user-scalable\s*=\s*(no|0)|maximum-scale', layout['viewport']):
            fail(f'the viewport forbids zoom: {layout["viewport"]!r}')
        if layout['scroll'][0] > width or layout['scroll'][1] > height:
            fail(f'the page scrolls: {layout["scroll"]} in {width}x{height}')
        visit.browser.shot(os.path.join(shots, f'{name}-page.png'))  # as a visitor sees it
        hint = visit.hint()
        if 'Drag' not in hint or 'pad' not in hint or re.search(r'Click|W A S D', hint):
            fail(f'the hint on a touch screen says {hint!r}')

        touch = Touch(visit)
        cx, cy = x + w / 2, y + h / 2
        r = w * 0.4
        look = (width * 0.6, height * 0.35)

        # The test's own ears on the canvas: SDL listens there, and a pad's
        # finger must never reach it (as a touch, or as the mouse events a
        # browser makes of a touch).
        visit.js('window.canvasHeard = 0; const c = document.getElementById("canvas");'
                 'for (const type of ["touchstart", "touchmove", "touchend", "mousedown", "mousemove"])'
                 '  c.addEventListener(type, () => { canvasHeard += 1; });')

        def hold(direction, seconds):
            dx, dy = direction
            heard = visit.js('return canvasHeard;')
            touch.press(1, cx + dx * r, cy + dy * r)
            time.sleep(seconds)
            touch.lift(1)
            if visit.js('return canvasHeard;') != heard:
                fail(f'the canvas heard the pad\'s finger at {direction}')

        # The pad's lower part flies back: the map shrinks. From close by it
        # fills the screen (more so on a phone's narrow one); from afar the
        # sky shows beside it, which the checks after this need: held until
        # a fifth of the screen is sky.
        far = start
        for i in range(12):
            hold((0, 1), 0.4)
            m = visit.shot(f'{name}-pad-back-{i}')
            note(f'the pad back: {far["map_pixels"]} -> {m["map_pixels"]} map pixels, '
                 f'{m["sky_pixels"]} of sky')
            if m['map_pixels'] > far['map_pixels'] or \
                    m['map_pixels'] == far['map_pixels'] < width * height:
                fail('the pad\'s lower part did not fly back')
            far = m
            if m['sky_pixels'] * 5 > width * height:
                break
        else:
            fail('the sky never showed beside the map')

        # A drag on the picture turns the view, as the mouse does (a finger
        # moving right turns it right, the map going left); the same drag
        # back turns it back to the very same picture.
        touch.drag(0, look[0] - BOTH_PX / 2, look[1], BOTH_PX)
        dragged = visit.shot(f'{name}-dragged')
        share = changed_share(far, dragged)
        note(f'a drag to the right: map centroid x {far["map_cx"]} -> {dragged["map_cx"]}, '
             f'{share:.0%} of the picture changed, horizon {far["horizon_y"]} -> {dragged["horizon_y"]}')
        if dragged['map_pixels'] > 0 and dragged['map_cx'] > far['map_cx'] - 20 or share < 0.1 or \
                min(dragged['horizon_y'], far['horizon_y']) >= 0 and \
                abs(dragged['horizon_y'] - far['horizon_y']) > 3:
            fail('a drag did not turn the view right')
        touch.drag(0, look[0] + BOTH_PX / 2, look[1], -BOTH_PX)
        back = visit.shot(f'{name}-dragged-back')
        check_same_view(visit, far, back, 'the drag back')

        # The other parts fly their ways, and none turns the view: the sky,
        # at infinity, stays as it was wherever it shows in both pictures.
        before = back
        for what, direction, seconds, check in (
                ('forward', (0, -1), 0.2, lambda a, b: b['map_pixels'] > a['map_pixels']),
                ('left', (-1, 0), 0.15, lambda a, b: b['map_cx'] > a['map_cx'] + 10),
                ('right', (1, 0), 0.15, lambda a, b: b['map_cx'] < a['map_cx'] - 10)):
            hold(direction, seconds)
            after = visit.shot(f'{name}-pad-{what}')
            changed = visit.sky_changed(before, after, 0.0)
            note(f'the pad {what}: {before["map_pixels"]} -> {after["map_pixels"]} map pixels, '
                 f'centroid x {before["map_cx"]} -> {after["map_cx"]}, {changed:.1%} of the sky changed')
            if not check(before, after):
                fail(f'the pad\'s {what} part did not fly {what}')
            if changed > STILL_SKY:
                fail(f'the pad\'s {what} part turned the view')
            before = after

        # Each part holds the keys the program flies with, two at the
        # diagonals, none in the middle; lifting the finger lets go of them.
        visit.js('window.keysSeen = [];'
                 'for (const type of ["keydown", "keyup"]) window.addEventListener(type,'
                 '  e => keysSeen.push((type === "keydown" ? "+" : "-") + e.code), true);')
        for direction, keys in (((0, -1), 'KeyW'), ((0.7, -0.7), 'KeyD KeyW'), ((1, 0), 'KeyD'),
                                ((0.7, 0.7), 'KeyD KeyS'), ((0, 1), 'KeyS'), ((-0.7, 0.7), 'KeyA KeyS'),
                                ((-1, 0), 'KeyA'), ((-0.7, -0.7), 'KeyA KeyW'), ((0.05, 0.05), '')):
            touch.press(1, cx + direction[0] * r, cy + direction[1] * r)
            held = sorted(k[1:] for k in visit.js('return keysSeen.splice(0);'))
            touch.lift(1)
            released = sorted(k[1:] for k in visit.js('return keysSeen.splice(0);'))
            if ' '.join(held) != keys or released != held:
                fail(f'the pad at {direction} held {held} and let go of {released}, not {keys!r}')
        note('the pad\'s eight parts hold W, W+D, D, D+S, S, S+A, A, A+W; its middle nothing')

        # Both at once: one thumb holds the pad's lower part, the other drags
        # on the picture. The drag turns the view while the pad flies, and
        # the pad goes on flying after the drag has ended.
        touch.press(1, cx, cy + r)
        time.sleep(0.2)
        a = visit.shot(f'{name}-both-a')
        touch.drag(0, look[0] - BOTH_PX / 2, look[1], BOTH_PX)
        b = visit.shot(f'{name}-both-b')
        time.sleep(0.3)
        c = visit.shot(f'{name}-both-c')
        touch.lift(1)
        note(f'both at once: map centroid x {a["map_cx"]} -> {b["map_cx"]} -> {c["map_cx"]}, '
             f'map pixels {a["map_pixels"]} -> {b["map_pixels"]} -> {c["map_pixels"]}, '
             f'{visit.sky_changed(b, c, 0.0):.1%} of the sky changed after the drag')
        if not b['map_cx'] < a['map_cx'] - 20:
            fail('the drag did not turn the view while the pad was held')
        if not c['map_pixels'] < b['map_pixels'] or visit.sky_changed(b, c, 0.0) > STILL_SKY:
            fail('the pad did not go on flying back after the drag')
        if visit.hint() != '':
            fail(f'the hint still shows after looking and flying: {visit.hint()!r}')
        visit.running()
        errors = page_errors(visit)
        if errors:
            fail(f'uncaught errors in the console: {errors}')
    finally:
        visit.close()


def changed_share(a, b):
    """The share of the pixels that differ by more than a rasterizer's
    rounding between two shots."""
    import numpy
    from PIL import Image
    x = numpy.asarray(Image.open(a['path']).convert('RGB'), dtype=numpy.int16)
    y = numpy.asarray(Image.open(b['path']).convert('RGB'), dtype=numpy.int16)
    return float((numpy.abs(x - y).max(axis=2) > 8).mean())


CASES = {
    'embedded_no_lock': case_embedded_no_lock,
    'embedded_lock': case_embedded_lock,
    'fullscreen_refused': case_fullscreen_refused,
    'context_lost': case_context_lost,
    'touch_upright': lambda *a: touch_case(*a, turned=False),
    'touch_turned': lambda *a: touch_case(*a, turned=True),
}


if __name__ == '__main__':
    sys.exit(e2e.run_cases(sys.argv, CASES, __doc__))
