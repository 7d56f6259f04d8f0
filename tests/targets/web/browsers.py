"""The browser engines the web end-to-end tests drive, each through its own
WebDriver, behind one interface:

    browser = ENGINES[name](width, height, **options)
    browser.open(url)                 loads a page, waits for its load event
    browser.run(body, *args)          runs a function body in the page (with
                                      `arguments`), returns what it returns
    browser.set_viewport(w, h)        the page's size in CSS pixels (1 device
                                      pixel each); the screen's size is set
                                      at start: a page sees it, and SDL takes
                                      its display mode from it
    browser.shot(path)                a PNG of the viewport
    browser.element_shot(id, path)    a PNG of one element's box; its size
    browser.press(key, hold_s)        a key down, then up; key_down, key_up
    browser.click(x, y)               pointer actions in CSS pixels: a left
    browser.move_by(dx, dy)           click, a move from where the pointer
    browser.drag_by(dx, dy)           is, the same with the left button held
    browser.console()                 new console entries as (level, source,
                                      text): INFO, WARNING or SEVERE, source
                                      "console-api" for the page's own calls;
                                      None where the engine gives no console
    browser.close()

and what each can show, as class attributes: `mouse_look`, how a test can
turn the view with the mouse there ("lock": moves under pointer lock;
"drag": moves with a button held, for a page that looks around that way
without the lock; None: not through this WebDriver).

  chromium  Debian's headless Chromium through chromedriver (Selenium),
            WebGL 2 on SwiftShader (scripts/targets/web-chromium.py)
  firefox   Firefox ESR through WebDriver BiDi, on Xvfb (firefox.py)
  webkit    WebKitGTK's MiniBrowser through WebKitWebDriver (Selenium), on
            Xvfb

Every browser, its driver and its X server run in process groups of their
own that close() ends, so none outlives the test. A browser that crashes
makes the next command fail."""
import importlib.util
import io
import os
import shutil
import subprocess
import sys
import tempfile
import time

here = os.path.dirname(os.path.realpath(__file__))
sys.path.insert(0, here)
sys.dont_write_bytecode = True  # no __pycache__ in the source tree
import firefox  # noqa: E402  (this folder, put on the path above)

root = os.path.dirname(os.path.dirname(os.path.dirname(here)))
_found = importlib.util.spec_from_file_location(
    'web_chromium', os.path.join(root, 'scripts', 'targets', 'web-chromium.py'))
web = importlib.util.module_from_spec(_found)
_found.loader.exec_module(web)

WEBKIT_DRIVER = '/usr/bin/WebKitWebDriver'
# The MiniBrowser sits in the library's folder (libwebkit2gtk-4.1-0), not on
# the path.
WEBKIT_BROWSER = '/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser'


def crop(png, box, path):
    """Saves box (x, y, w, h) of a PNG's bytes as a PNG."""
    from PIL import Image
    x, y, w, h = box
    with Image.open(io.BytesIO(png)) as im:
        im.crop((x, y, x + w, y + h)).save(path)


class Selenium:
    """What the engines driven through Selenium share."""
    mouse_look = None

    def open(self, url):
        self.driver.get(url)

    def run(self, body, *args):
        return self.driver.execute_script(body, *args)

    def _actions(self):
        from selenium.webdriver.common.action_chains import ActionChains
        return ActionChains(self.driver)

    def key_down(self, key):
        self._actions().key_down(firefox.KEYS.get(key, key)).perform()

    def key_up(self, key):
        self._actions().key_up(firefox.KEYS.get(key, key)).perform()

    def press(self, key, hold_s=0):
        key = firefox.KEYS.get(key, key)
        self._actions().key_down(key).pause(hold_s).key_up(key).perform()

    def click(self, x, y):
        chain = self._actions()
        chain.w3c_actions.pointer_action.move_to_location(int(x), int(y))
        chain.w3c_actions.pointer_action.click()
        chain.perform()

    def move_by(self, dx, dy):
        self._actions().move_by_offset(int(dx), int(dy)).perform()

    def drag_by(self, dx, dy):
        self._actions().click_and_hold().move_by_offset(int(dx), int(dy)).release().perform()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()


class Chromium(Selenium):
    """Headless Chromium (web-chromium.py's Browser), which grants pointer
    lock without asking. flags are added to Chromium's command line."""
    mouse_look = 'lock'

    def __init__(self, width=1280, height=720, flags=()):
        self.browser = web.Browser(width, height, flags)
        self.driver = self.browser.driver

    def __getattr__(self, name):
        # The rest is web-chromium.py's Browser's: set_viewport(), shot(),
        # element_shot(), console(), close(), cdp() and what else it offers.
        if name == 'browser':
            raise AttributeError(name)
        return getattr(self.browser, name)


class Firefox(firefox.Firefox):
    """firefox.Firefox, which has the interface itself. Under Xvfb its
    document never has the focus, so it refuses pointer lock: the mouse
    looks around only on a page that does so by dragging."""
    mouse_look = 'drag'


class WebKit(Selenium):
    """WebKitGTK's MiniBrowser in automation mode, driven by WebKitWebDriver,
    on an Xvfb screen of the viewport's size. The driver gives no console
    log, and under pointer lock its synthesized mouse moves come in pairs
    that cancel, so mouse look cannot be shown through it (keys can)."""

    def __init__(self, width=1280, height=720):
        from selenium import webdriver
        from selenium.webdriver.webkitgtk.options import Options
        self.driver = self.service = self.xvfb = None
        self.frame = (0, 0)  # what the window has beside the page
        self.home = tempfile.mkdtemp(prefix='kelvo-webkit-')
        try:
            self.xvfb, display = firefox.start_xvfb(width, height)
            port = firefox.free_port()
            # Its caches and settings in a home of its own; no session bus here.
            env = dict(os.environ, DISPLAY=display, HOME=self.home, NO_AT_BRIDGE='1',
                       XDG_CACHE_HOME=os.path.join(self.home, 'cache'),
                       XDG_DATA_HOME=os.path.join(self.home, 'data'),
                       XDG_CONFIG_HOME=os.path.join(self.home, 'config'))
            self.service = subprocess.Popen(
                [WEBKIT_DRIVER, f'--port={port}', '--host=127.0.0.1'], env=env,
                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True)
            self._wait_for_service(port)
            options = Options()
            options.binary_location = WEBKIT_BROWSER
            options.add_argument('--automation')
            self.driver = webdriver.Remote(command_executor=f'http://127.0.0.1:{port}',
                                           options=options)
            self.set_viewport(width, height)
        except BaseException:
            self.close()
            raise

    def _wait_for_service(self, port):
        web.wait_for_driver(self.service, port, 'WebKitWebDriver')

    def set_viewport(self, width, height):
        # The window's size counts the MiniBrowser's tool bar: the window is
        # made larger by what the page lacks until the page has the size.
        # The page learns of a new window size a moment after the driver
        # has set it: its outer size shows when, and its inner size may
        # follow a frame later still (read too soon, a stale one once gave a
        # page 38 rows taller than asked), so both are read once they have
        # held over two frames.
        deadline = time.monotonic() + 10
        w, h = width + self.frame[0], height + self.frame[1]
        while True:
            if w < 1 or h < 1:
                raise RuntimeError(f'the MiniBrowser\'s window cannot give a page of {width}x{height}')
            self.driver.set_window_rect(0, 0, w, h)
            sizes = None
            while True:
                before, sizes = sizes, self.driver.execute_async_script(
                    'const done = arguments[arguments.length - 1];'
                    'requestAnimationFrame(() => requestAnimationFrame(() =>'
                    '  done([outerWidth, outerHeight, innerWidth, innerHeight])));')
                if sizes[:2] == [w, h] and sizes == before:
                    break
                if time.monotonic() > deadline:
                    raise RuntimeError(f'the MiniBrowser\'s window is {sizes[0]}x{sizes[1]}, '
                                       f'not {w}x{h}')
                time.sleep(0.02)
            _, _, inner_w, inner_h = sizes
            self.frame = (w - inner_w, h - inner_h)
            if (inner_w, inner_h) == (width, height):
                return
            if time.monotonic() > deadline:
                raise RuntimeError(f'the page is {inner_w}x{inner_h} in a window of {w}x{h}, '
                                   f'not {width}x{height}')
            w, h = width + self.frame[0], height + self.frame[1]

    def shot(self, path):
        # The driver's shot may hold more than the viewport: cut to it.
        self.element_shot(None, path)

    def element_shot(self, element_id, path):
        # Its shot shows what was last painted: a change made just before
        # (the overlays hidden) needs the page's next frame painted first.
        self.driver.execute_async_script(
            'const done = arguments[arguments.length - 1];'
            'requestAnimationFrame(() => requestAnimationFrame(() => done()));')
        if element_id is None:
            x, y, w, h = 0, 0, *self.run('return [innerWidth, innerHeight];')
        else:
            x, y, w, h = (int(round(v)) for v in self.run(
                'const r = document.getElementById(arguments[0]).getBoundingClientRect();'
                'return [r.left, r.top, r.width, r.height];', element_id))
        crop(self.driver.get_screenshot_as_png(), (x, y, w, h), path)
        return w, h

    def console(self):
        return None

    def close(self):
        if self.driver is not None:
            try:
                self.driver.quit()
            except Exception:  # pylint: disable=broad-except
                pass
            self.driver = None
        firefox.end_group(self.service)
        self.service = None
        firefox.end_group(self.xvfb)
        self.xvfb = None
        shutil.rmtree(self.home, ignore_errors=True)


ENGINES = {'chromium': Chromium, 'firefox': Firefox, 'webkit': WebKit}
