"""Firefox ESR through WebDriver BiDi, on an Xvfb screen of its own.

Debian packages no geckodriver, and needs none: Firefox started with
--remote-debugging-port serves WebDriver BiDi itself, a JSON protocol over a
WebSocket (python3-websockets). Usable on its own:

    from firefox import Firefox
    with Firefox(800, 600) as ff:
        ff.open('http://127.0.0.1:8000/index.html')
        ff.run('return document.title')          # a function body, as Selenium's
        ff.shot('page.png')
        ff.press('w', hold_s=0.2)
        ff.click(400, 300)                      # CSS pixels in the viewport
        ff.drag_by(100, 0)
        for level, source, text in ff.console(): ...

Firefox runs on Xvfb, not --headless: headless Firefox offers no WebGL
("Exhausted GL driver options"); on X it draws WebGL 2 with the system's GL
(Mesa's llvmpipe here). The X screen has the viewport's size unless told
otherwise, since a page sees the screen's size (window.screen), and SDL takes
its display mode from it. Firefox, Xvfb and everything they start run in
process groups of their own that close() ends, so none outlives the caller.
Under Xvfb the document never has the focus (no window manager gives it), so
Firefox refuses pointer lock there ("The document is not focused"); keys and
pointer actions still reach the page."""
import asyncio
import base64
import itertools
import json
import os
import re
import shutil
import signal
import socket
import subprocess
import tempfile
import threading
import time

FIREFOX = '/usr/bin/firefox-esr'

# Kept off the network and quiet, beyond what the remote agent already sets
# for automation (its "recommended preferences").
PREFS = {
    'app.update.disabledForTesting': True,
    'browser.shell.checkDefaultBrowser': False,
    'browser.startup.homepage_override.mstone': 'ignore',
    'browser.startup.page': 0,
    'browser.newtabpage.enabled': False,
    'browser.safebrowsing.malware.enabled': False,
    'browser.safebrowsing.phishing.enabled': False,
    'browser.safebrowsing.downloads.enabled': False,
    'browser.region.network.url': '',
    'browser.region.update.enabled': False,
    'datareporting.policy.dataSubmissionEnabled': False,
    'datareporting.healthreport.uploadEnabled': False,
    'toolkit.telemetry.enabled': False,
    'toolkit.telemetry.server': '',
    'extensions.getAddons.cache.enabled': False,
    'extensions.update.enabled': False,
    'media.gmp-manager.updateEnabled': False,
    'network.captive-portal-service.enabled': False,
    'network.connectivity-service.enabled': False,
    'network.dns.disablePrefetch': True,
    'network.prefetch-next': False,
    'app.normandy.enabled': False,
    'messaging-system.rsexperimentloader.enabled': False,
    # The page's own warnings only: no "this page is slowing down" bar.
    'dom.max_script_run_time': 0,
}

# WebDriver's codes for the keys that are not characters.
KEYS = {
    'Escape': '\ue00c', 'Enter': '\ue007', 'Tab': '\ue004', 'Backspace': '\ue003',
    'Shift': '\ue008', 'Control': '\ue009', 'Alt': '\ue00a', 'Space': ' ',
    'ArrowLeft': '\ue012', 'ArrowUp': '\ue013', 'ArrowRight': '\ue014', 'ArrowDown': '\ue015',
}

# BiDi's log levels as the other engines' console() names them (Chromium's).
LEVELS = {'debug': 'INFO', 'info': 'INFO', 'warn': 'WARNING', 'error': 'SEVERE'}


class BrowserError(RuntimeError):
    """Firefox ended, or refused a command."""


class ScriptError(BrowserError):
    """The page's script threw."""


def free_port():
    with socket.socket() as s:
        s.bind(('127.0.0.1', 0))
        return s.getsockname()[1]


def start_xvfb(width, height):
    """An Xvfb screen of its own (the server picks a free display number);
    returns (process, DISPLAY)."""
    read, write = os.pipe()
    xvfb = subprocess.Popen(
        ['Xvfb', '-displayfd', str(write), '-screen', '0', f'{width}x{height}x24',
         '-nolisten', 'tcp', '-noreset'],
        pass_fds=(write,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
        start_new_session=True)
    os.close(write)
    try:
        with os.fdopen(read) as f:
            number = f.readline().strip()
        if not number:
            raise BrowserError(f'Xvfb did not start (status {xvfb.wait(5)})')
    except BaseException:
        end_group(xvfb)
        raise
    return xvfb, f':{number}'


def end_group(process, seconds=5):
    """Ends a process and its group: TERM, then KILL for what is left."""
    if process is None:
        return
    try:
        os.killpg(process.pid, signal.SIGTERM)
        process.wait(seconds)
    except (ProcessLookupError, subprocess.TimeoutExpired):
        pass
    try:
        os.killpg(process.pid, signal.SIGKILL)
    except ProcessLookupError:
        pass
    if process.poll() is None:
        process.wait()


def to_remote(value):
    """A Python value as a BiDi local value (a script's argument)."""
    if value is None:
        return {'type': 'null'}
    if isinstance(value, bool):
        return {'type': 'boolean', 'value': value}
    if isinstance(value, (int, float)):
        return {'type': 'number', 'value': value}
    if isinstance(value, str):
        return {'type': 'string', 'value': value}
    if isinstance(value, (list, tuple)):
        return {'type': 'array', 'value': [to_remote(v) for v in value]}
    if isinstance(value, dict):
        return {'type': 'object', 'value': [[str(k), to_remote(v)] for k, v in value.items()]}
    raise TypeError(f'cannot pass {type(value).__name__} to a script')


def from_remote(value):
    """A BiDi remote value (a script's result) as a Python value; nodes,
    functions and the like stay as BiDi describes them."""
    kind = value.get('type')
    if kind in ('undefined', 'null'):
        return None
    if kind == 'number':
        v = value['value']
        return {'NaN': float('nan'), '-0': -0.0, 'Infinity': float('inf'),
                '-Infinity': float('-inf')}.get(v, v) if isinstance(v, str) else v
    if kind in ('string', 'boolean'):
        return value['value']
    if kind == 'bigint':
        return int(value['value'])
    if kind in ('array', 'set'):
        return [from_remote(v) for v in value.get('value', [])]
    if kind in ('object', 'map'):
        return {(k if isinstance(k, str) else json.dumps(from_remote(k))): from_remote(v)
                for k, v in value.get('value', [])}
    return value


class Firefox:
    def __init__(self, width=1280, height=720, prefs=None, screen=None, timeout_s=60):
        """Firefox on an Xvfb screen of screen=(w, h) (default: the
        viewport's), its viewport width x height CSS pixels at one device
        pixel each, in a fresh profile that close() removes. prefs are added
        to PREFS. A command's answer is awaited for timeout_s at most."""
        self.timeout_s = timeout_s
        self.profile = tempfile.mkdtemp(prefix='kelvo-firefox-')
        self.xvfb = self.process = self.loop = self.ws = self._reader = None
        self._ids = itertools.count(1)
        self._pending = {}
        self._lock = threading.Lock()
        self._log = []
        self._events = []
        self.output = []  # Firefox's last lines of output
        self._gone = None
        try:
            self.xvfb, display = start_xvfb(*(screen or (width, height)))
            with open(os.path.join(self.profile, 'user.js'), 'w', encoding='utf-8') as f:
                for name, value in {**PREFS, **(prefs or {})}.items():
                    f.write(f'user_pref({json.dumps(name)}, {json.dumps(value)});\n')
            port = free_port()
            env = dict(os.environ, DISPLAY=display, MOZ_CRASHREPORTER_DISABLE='1')
            # No session bus here: GTK's accessibility bridge would look for one.
            env['NO_AT_BRIDGE'] = '1'
            env.pop('MOZ_HEADLESS', None)
            self.process = subprocess.Popen(
                [FIREFOX, '--remote-debugging-port', str(port), '--profile', self.profile,
                 '--no-remote', '--new-instance', 'about:blank'],
                stdout=subprocess.PIPE, stderr=subprocess.STDOUT, env=env,
                start_new_session=True)
            threading.Thread(target=self._read_output, daemon=True).start()
            self.loop = asyncio.new_event_loop()
            threading.Thread(target=self.loop.run_forever, daemon=True).start()
            self._connect(port)
            self.call('session.new', {'capabilities': {'alwaysMatch': {'unhandledPromptBehavior': 'ignore'}}})
            self.call('session.subscribe', {'events': ['log.entryAdded', 'browsingContext.load']})
            self.context = self.call('browsingContext.getTree', {})['contexts'][0]['context']
            self.set_viewport(width, height)
        except BaseException:
            self.close()
            raise

    # The protocol

    def _connect(self, port):
        import websockets

        async def connect():
            # Made in the loop's thread: the connection binds to the loop it meets.
            return await websockets.connect(f'ws://127.0.0.1:{port}/session', max_size=None,
                                            ping_interval=None, open_timeout=5)

        deadline = time.monotonic() + 30
        while True:
            if self.process.poll() is not None:
                raise BrowserError(f'Firefox ended with status {self.process.returncode} at start')
            try:
                self.ws = self._wait(connect(), 10)
                break
            except (OSError, asyncio.TimeoutError, websockets.exceptions.InvalidHandshake):
                if time.monotonic() > deadline:
                    raise BrowserError('Firefox did not serve WebDriver BiDi within 30 s') from None
                time.sleep(0.1)
        self._reader = asyncio.run_coroutine_threadsafe(self._read(), self.loop)

    def _wait(self, coroutine, seconds):
        return asyncio.run_coroutine_threadsafe(
            asyncio.wait_for(coroutine, seconds), self.loop).result()

    async def _read(self):
        try:
            async for text in self.ws:
                message = json.loads(text)
                if 'id' in message:
                    future = self._pending.pop(message['id'], None)
                    if future is not None and not future.done():
                        future.set_result(message)
                else:
                    self._event(message)
        except Exception:  # pylint: disable=broad-except
            pass
        # The connection is gone: Firefox ended or crashed.
        status = self.process.poll() if self.process else None
        if status is None:
            try:
                status = await asyncio.get_running_loop().run_in_executor(
                    None, lambda: self.process.wait(5))
            except subprocess.TimeoutExpired:
                status = 'still running'
        with self._lock:
            last = ' | '.join(self.output[-5:])
        self._gone = f'Firefox closed its connection (exit status {status}); its last output: {last}'
        for future in self._pending.values():
            if not future.done():
                future.set_exception(BrowserError(self._gone))
        self._pending.clear()

    def _read_output(self):
        # What Firefox writes of the pages' messages that BiDi does not send:
        # the engine's own warnings, WebGL's among them ("JavaScript warning:
        # , line 0: WebGL warning: ..."). The browser's own scripts' are not
        # the page's.
        for raw in self.process.stdout:
            line = raw.decode('utf-8', 'replace').rstrip('\n')
            with self._lock:
                self.output.append(line)
                del self.output[:-200]
            m = re.match(r'^JavaScript (warning|error): (.*?), line \d+: (.*)$', line)
            if m and not re.match(r'(chrome|resource|moz-extension|about):', m.group(2)):
                with self._lock:
                    self._log.append(('WARNING' if m.group(1) == 'warning' else 'SEVERE',
                                      'browser', m.group(3)))

    def _event(self, message):
        with self._lock:
            if message.get('method') == 'log.entryAdded':
                p = message['params']
                source = 'console-api' if p.get('type') == 'console' else p.get('type', '')
                self._log.append((LEVELS.get(p.get('level'), str(p.get('level')).upper()), source,
                                  p.get('text') or ''))
            else:
                self._events.append(message)

    def call(self, method, params=None, timeout_s=None):
        """One BiDi command; its result, or BrowserError with its error."""
        if self._gone:
            raise BrowserError(self._gone)
        ident = next(self._ids)

        async def send():
            future = self.loop.create_future()
            self._pending[ident] = future
            await self.ws.send(json.dumps({'id': ident, 'method': method, 'params': params or {}}))
            return await future

        try:
            answer = self._wait(send(), timeout_s or self.timeout_s)
        except asyncio.TimeoutError:
            self._pending.pop(ident, None)
            raise BrowserError(f'{method}: no answer within {timeout_s or self.timeout_s} s') from None
        except BrowserError:
            raise
        except Exception as e:  # the socket closed under the send
            raise BrowserError(self._gone or f'{method}: {e}') from None
        if answer.get('type') == 'error':
            raise BrowserError(f'{method}: {answer.get("error")}: {answer.get("message")}')
        return answer['result']

    def events(self):
        """Events other than the log's since the last call, as BiDi sends them."""
        with self._lock:
            taken, self._events = self._events, []
        return taken

    # The interface every engine has (tests/targets/web/browsers.py)

    def open(self, url):
        """Loads url and waits for its load event."""
        self.call('browsingContext.navigate', {'context': self.context, 'url': url, 'wait': 'complete'})

    def set_viewport(self, width, height):
        self.call('browsingContext.setViewport', {
            'context': self.context, 'viewport': {'width': width, 'height': height},
            'devicePixelRatio': 1})

    def run(self, body, *args):
        """Runs a function body in the page (with `arguments`, as Selenium's
        execute_script) and returns what it returns; a promise is awaited."""
        result = self.call('script.callFunction', {
            'functionDeclaration': f'function () {{\n{body}\n}}',
            'arguments': [to_remote(a) for a in args],
            'target': {'context': self.context}, 'awaitPromise': True,
            'resultOwnership': 'none', 'userActivation': False})
        return self._result(result)

    def evaluate(self, expression):
        """The value of a script expression in the page (a promise awaited)."""
        return self._result(self.call('script.evaluate', {
            'expression': expression, 'target': {'context': self.context},
            'awaitPromise': True, 'resultOwnership': 'none'}))

    @staticmethod
    def _result(result):
        if result.get('type') == 'exception':
            details = result.get('exceptionDetails', {})
            raise ScriptError(details.get('text') or json.dumps(details))
        return from_remote(result['result'])

    def shot(self, path, clip=None):
        """A PNG of the viewport, or of clip=(x, y, w, h) in CSS pixels."""
        params = {'context': self.context, 'origin': 'viewport'}
        if clip:
            x, y, w, h = clip
            params['clip'] = {'type': 'box', 'x': x, 'y': y, 'width': w, 'height': h}
        data = base64.b64decode(self.call('browsingContext.captureScreenshot', params)['data'])
        with open(path, 'wb') as f:
            f.write(data)

    def element_shot(self, element_id, path):
        """A PNG of one element's box; returns its size."""
        x, y, w, h = (int(round(v)) for v in self.run(
            'const r = document.getElementById(arguments[0]).getBoundingClientRect();'
            'return [r.left, r.top, r.width, r.height];', element_id))
        self.shot(path, (x, y, w, h))
        return w, h

    def actions(self, *sources):
        """input.performActions with the given input sources, as BiDi has them."""
        self.call('input.performActions', {'context': self.context, 'actions': list(sources)})

    def key_down(self, key):
        self.actions({'type': 'key', 'id': 'keyboard',
                      'actions': [{'type': 'keyDown', 'value': KEYS.get(key, key)}]})

    def key_up(self, key):
        self.actions({'type': 'key', 'id': 'keyboard',
                      'actions': [{'type': 'keyUp', 'value': KEYS.get(key, key)}]})

    def press(self, key, hold_s=0):
        """A key down and, hold_s later, up: a character or a name of KEYS."""
        value = KEYS.get(key, key)
        self.actions({'type': 'key', 'id': 'keyboard', 'actions': [
            {'type': 'keyDown', 'value': value},
            {'type': 'pause', 'duration': int(hold_s * 1000)},
            {'type': 'keyUp', 'value': value}]})

    def _pointer(self, *actions):
        self.actions({'type': 'pointer', 'id': 'mouse', 'parameters': {'pointerType': 'mouse'},
                      'actions': list(actions)})

    def click(self, x, y):
        """A left click at (x, y), CSS pixels in the viewport."""
        self._pointer({'type': 'pointerMove', 'x': int(x), 'y': int(y), 'origin': 'viewport'},
                      {'type': 'pointerDown', 'button': 0}, {'type': 'pointerUp', 'button': 0})

    def move_by(self, dx, dy, duration_s=0):
        """The mouse moved by (dx, dy) CSS pixels from where it is."""
        self._pointer({'type': 'pointerMove', 'x': int(dx), 'y': int(dy), 'origin': 'pointer',
                       'duration': int(duration_s * 1000)})

    def drag_by(self, dx, dy, duration_s=0.2):
        """The mouse moved by (dx, dy) from where it is, its left button held."""
        self._pointer({'type': 'pointerDown', 'button': 0},
                      {'type': 'pointerMove', 'x': int(dx), 'y': int(dy), 'origin': 'pointer',
                       'duration': int(duration_s * 1000)},
                      {'type': 'pointerUp', 'button': 0})

    def console(self):
        """New console entries since the last call, as (level, source, text):
        level INFO, WARNING or SEVERE, source "console-api" for the page's
        console calls, "javascript" for an uncaught error, "browser" for
        what the engine itself reports (from Firefox's output, where an
        uncaught error shows once more)."""
        with self._lock:
            taken, self._log = self._log, []
        return taken

    def alive(self):
        return not self._gone and self.process is not None and self.process.poll() is None

    def close(self):
        if self.ws is not None and not self._gone:
            try:
                self.call('browser.close', timeout_s=10)
            except BrowserError:
                pass
        if self.process is not None:
            try:
                self.process.wait(10)
            except subprocess.TimeoutExpired:
                pass
        end_group(self.process)
        end_group(self.xvfb)
        self.xvfb = None
        if self._reader is not None:
            # The reader ends with the connection, which ended with Firefox.
            try:
                self._reader.result(5)
            except Exception:  # pylint: disable=broad-except
                pass
        self.process = None
        if self.loop is not None:
            self.loop.call_soon_threadsafe(self.loop.stop)
            self.loop = None
        shutil.rmtree(self.profile, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

