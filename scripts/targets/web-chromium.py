# The web target's browser parts, shared by web-browser-run, web-serve and the
# web end-to-end tests (loaded by path: the file name has a dash).
#
#   Server(folder)    serves a folder on 127.0.0.1 at an ephemeral port as a
#                     static host would (Files below), plus pages kept in
#                     memory; with bytes_per_s, its files as slowly as a slow
#                     line would
#   Browser(w, h)     Debian's headless Chromium through chromedriver, WebGL 2
#                     on SwiftShader, kept off the network, a viewport of w x h
#
# Chromium and chromedriver run in a process group of their own that close()
# ends, so no browser outlives the run, whatever ended it.
import gzip
import hashlib
import http.server
import io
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
import urllib.parse
import urllib.request

CHROMIUM = '/usr/lib/chromium/chromium'  # the binary: /usr/bin/chromium's wrapper adds flags and keys
CHROMEDRIVER = '/usr/bin/chromedriver'

TYPES = {
    '.html': 'text/html; charset=utf-8',
    '.js': 'text/javascript; charset=utf-8',
    '.css': 'text/css; charset=utf-8',
    '.txt': 'text/plain; charset=utf-8',
    '.json': 'application/json',
    '.webmanifest': 'application/manifest+json',
    '.svg': 'image/svg+xml',
    # The type that lets the browser compile the program while it downloads
    # (WebAssembly.instantiateStreaming refuses any other).
    '.wasm': 'application/wasm',
    '.data': 'application/octet-stream',
    '.png': 'image/png',
    '.webp': 'image/webp',
    '.ico': 'image/x-icon',
}
# What is worth compressing: all but the images, which are compressed already.
COMPRESSIBLE = {'.html', '.js', '.css', '.txt', '.json', '.webmanifest', '.svg', '.wasm', '.data'}
# The codings this server gives, in its order of preference, and the suffix
# of a precompressed copy beside the file (web-package puts them in the zip).
CODINGS = (('br', '.br'), ('gzip', '.gz'))


def accepted_codings(header):
    """The content codings an Accept-Encoding header allows (q above 0)."""
    out = set()
    for part in (header or '').split(','):
        name, *params = [p.strip() for p in part.split(';')]
        q = 1.0
        for param in params:
            if param.startswith('q='):
                try:
                    q = float(param[2:])
                except ValueError:
                    q = 0.0
        if name and q > 0:
            out.add(name.lower())
    return out


def compress(data, coding):
    # At the levels hosts use for compressing as they serve (the zip's own
    # copies are made at the highest): quick even for a test's large .wasm.
    if coding == 'gzip':
        return gzip.compress(data, 6, mtime=0)
    import brotli  # python3-brotli
    return brotli.compress(data, quality=5)


class Files:
    """A folder's files as a real host gives them: the file's type, compressed
    with brotli or gzip where the request allows it (Vary: Accept-Encoding),
    its precompressed copy (file.br, file.gz) where there is one at least as
    new as the file, otherwise
    compressed here once for as long as the file stays the same; a strong
    ETag of the bytes sent and Cache-Control: no-cache, so that the browser
    asks again each time and gets 304 Not Modified while nothing changed (the
    page's service worker versions the files itself: no copy may outlive a
    new build, whose files keep their names and their zip's fixed times)."""

    def __init__(self, compress=True):
        self.compress = compress
        self.lock = threading.Lock()
        self.made = {}  # (path, stat, coding) -> (bytes, etag)

    def representation(self, path, accept_encoding):
        """(coding or None, the bytes to send, their ETag) for a file."""
        st = os.stat(path)
        key = (path, st.st_size, st.st_mtime_ns, st.st_ctime_ns, st.st_ino)
        codings = accepted_codings(accept_encoding) if self.compress else set()
        if os.path.splitext(path)[1] not in COMPRESSIBLE:
            codings = set()
        for coding, suffix in CODINGS:
            if coding not in codings:
                continue
            # A copy older than its file is left alone (the file was changed
            # after the copies were made).
            copy = path + suffix
            if os.path.isfile(copy) and os.stat(copy).st_mtime_ns >= st.st_mtime_ns:
                return (coding,) + self._read(copy, coding)
            return (coding,) + self._made(key, path, coding)
        return (None,) + self._read(path, None)

    def _read(self, path, coding):
        st = os.stat(path)
        key = (path, st.st_size, st.st_mtime_ns, st.st_ctime_ns, st.st_ino, 'file')
        with open(path, 'rb') as f:
            data = f.read()
        with self.lock:
            known = self.made.get(key)
        if known is None:
            known = (data, etag(data, coding))
            with self.lock:
                self.made[key] = known
        return data, known[1]

    def _made(self, key, path, coding):
        with self.lock:
            known = self.made.get(key + (coding,))
        if known is None:
            with open(path, 'rb') as f:
                data = compress(f.read(), coding)
            known = (data, etag(data, coding))
            with self.lock:
                self.made[key + (coding,)] = known
        return known


def etag(data, coding):
    return '"' + hashlib.sha256(data).hexdigest()[:32] + (f'-{coding}' if coding else '') + '"'


class Server:
    def __init__(self, folder, pages=None, port=0, on_post=None, bytes_per_s=None, compress=True,
                 headers=()):
        self.folder = os.path.abspath(folder)
        self.files = Files(compress)
        self.pages = dict(pages or {})
        self.on_post = on_post  # on_post(path, body bytes), for a page's reports
        owner = self

        class Handler(http.server.SimpleHTTPRequestHandler):
            # Connections kept open: a page may post its output in many requests.
            protocol_version = 'HTTP/1.1'

            def __init__(self, *args, **kwargs):
                super().__init__(*args, directory=owner.folder, **kwargs)

            def guess_type(self, path):
                return TYPES.get(os.path.splitext(path)[1], 'application/octet-stream')

            def send_head(self):
                path = self.translate_path(self.path)
                if os.path.isdir(path) and self.path.split('?', 1)[0].endswith('/'):
                    path = os.path.join(path, 'index.html')
                if not os.path.isfile(path):
                    return super().send_head()  # a folder's redirect, 404
                coding, data, tag = owner.files.representation(
                    path, self.headers.get('Accept-Encoding'))
                matches = self.headers.get('If-None-Match')
                if matches and tag in [m.strip() for m in matches.split(',')]:
                    self.send_response(304)  # no body, by definition
                    self._file_headers(tag)
                    self.end_headers()
                    return None
                self.send_response(200)
                self.send_header('Content-Type', self.guess_type(path))
                if coding:
                    self.send_header('Content-Encoding', coding)
                self.send_header('Content-Length', str(len(data)))
                self._file_headers(tag)
                self.end_headers()
                return io.BytesIO(data)

            def _file_headers(self, tag):
                self.send_header('ETag', tag)
                self.send_header('Vary', 'Accept-Encoding')
                self.send_header('Cache-Control', 'no-cache')
                for name, value in headers:  # a host's own, as a benchmark asks
                    self.send_header(name, value)

            def do_GET(self):
                page = owner.pages.get(urllib.parse.urlsplit(self.path).path)
                if page is None:
                    return super().do_GET()
                body = page.encode()
                self.send_response(200)
                self.send_header('Content-Type', TYPES['.html'])
                self.send_header('Content-Length', str(len(body)))
                self.send_header('Cache-Control', 'no-store')
                self.end_headers()
                self.wfile.write(body)

            def do_POST(self):
                body = self.rfile.read(int(self.headers.get('Content-Length', '0')))
                if owner.on_post is None:
                    self.send_error(404)
                    return
                owner.on_post(urllib.parse.urlsplit(self.path).path, body)
                self.send_response(204)
                self.send_header('Content-Length', '0')
                self.end_headers()

            def copyfile(self, source, outputfile):
                if not bytes_per_s:
                    return super().copyfile(source, outputfile)
                # In pieces of a twentieth of a second each, so that a page
                # sees its download's progress in any browser.
                piece = max(1, bytes_per_s // 20)
                start = time.monotonic()
                sent = 0
                while data := source.read(piece):
                    outputfile.write(data)
                    outputfile.flush()
                    sent += len(data)
                    time.sleep(max(0.0, start + sent / bytes_per_s - time.monotonic()))
                return None

            def log_message(self, *args):
                pass

        self.httpd = http.server.ThreadingHTTPServer(('127.0.0.1', port), Handler)
        self.httpd.daemon_threads = True
        self.port = self.httpd.server_address[1]
        self.thread = threading.Thread(target=self.httpd.serve_forever, daemon=True)
        self.thread.start()

    def url(self, path='/'):
        return f'http://127.0.0.1:{self.port}{urllib.parse.quote(path)}'

    def close(self):
        self.httpd.shutdown()
        self.httpd.server_close()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()


def free_port():
    with socket.socket() as s:
        s.bind(('127.0.0.1', 0))
        return s.getsockname()[1]


def chromium_flags(profile):
    flags = [
        '--headless=new',
        # WebGL 2 without a GPU: ANGLE on SwiftShader, which Chromium asks to
        # be allowed explicitly.
        '--use-angle=swiftshader', '--enable-unsafe-swiftshader',
        # Off the network: no component updates, sync, or first-run fetches.
        '--disable-background-networking', '--disable-component-update', '--disable-sync',
        '--no-first-run', '--no-default-browser-check', '--disable-default-apps',
        '--disable-dev-shm-usage',
    ]
    if profile:
        flags.append(f'--user-data-dir={profile}')
    if os.geteuid() == 0:
        # Chromium refuses to start as root with its sandbox.
        flags.append('--no-sandbox')
    return flags



def wait_for_driver(service, port, name):
    """Until the WebDriver server `service` (a Popen) answers on `port`;
    fails at once if it has ended, or after 20 s."""
    deadline = time.monotonic() + 20
    while time.monotonic() < deadline:
        if service.poll() is not None:
            raise RuntimeError(f'{name} ended with status {service.returncode}')
        try:
            with urllib.request.urlopen(f'http://127.0.0.1:{port}/status', timeout=1):
                return
        except OSError:
            time.sleep(0.05)
    raise RuntimeError(f'{name} did not answer within 20 s')

class Browser:
    def __init__(self, width=1280, height=720, extra_flags=()):
        from selenium import webdriver
        from selenium.webdriver.chromium.remote_connection import ChromiumRemoteConnection
        self.profile = tempfile.mkdtemp(prefix='kelvo-chromium-')
        self.driver = None
        port = free_port()
        # A session of its own: chromedriver and the Chromium it starts share
        # one process group, which close() ends as a whole.
        self.service = subprocess.Popen(
            [CHROMEDRIVER, f'--port={port}', '--allowed-ips=127.0.0.1'],
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True)
        try:
            self._wait_for_service(port)
            options = webdriver.ChromeOptions()
            options.binary_location = CHROMIUM
            for flag in chromium_flags(self.profile):
                options.add_argument(flag)
            for flag in extra_flags:
                options.add_argument(flag)
            options.add_argument(f'--window-size={width},{height}')
            options.set_capability('goog:loggingPrefs', {'browser': 'ALL'})
            # Chromium's connection knows its own commands (the DevTools one).
            connection = ChromiumRemoteConnection(f'http://127.0.0.1:{port}', vendor_prefix='goog',
                                                  browser_name='chrome', keep_alive=True)
            self.driver = webdriver.Remote(command_executor=connection, options=options)
            self.set_viewport(width, height)
        except BaseException:
            self.close()
            raise

    def _wait_for_service(self, port):
        wait_for_driver(self.service, port, 'chromedriver')

    def cdp(self, command, params):
        return self.driver.execute('executeCdpCommand', {'cmd': command, 'params': params})['value']

    def set_viewport(self, width, height):
        # --window-size counts the window's frame, so the page gets less;
        # the viewport itself is set here, at one device pixel per CSS pixel.
        # The screen too: headless Chromium's is 800x600 whatever the window,
        # and SDL takes the display mode from it.
        self.cdp('Emulation.setDeviceMetricsOverride', {
            'width': width, 'height': height, 'deviceScaleFactor': 1, 'mobile': False,
            'screenWidth': width, 'screenHeight': height})

    def console(self):
        """New console entries since the last call, as (level, source, text)."""
        entries = []
        for entry in self.driver.get_log('browser'):
            entries.append((entry['level'], entry.get('source', ''), console_text(entry)))
        return entries

    def shot(self, path):
        """Saves a screenshot of the viewport as a PNG."""
        data = self.driver.get_screenshot_as_png()
        with open(path, 'wb') as f:
            f.write(data)

    def element_shot(self, element_id, path):
        """A screenshot of the viewport cropped to one element (the canvas:
        its drawing buffer is not kept, so toDataURL cannot read it)."""
        rect = self.driver.execute_script(
            'const r = document.getElementById(arguments[0]).getBoundingClientRect();'
            'return [r.left, r.top, r.width, r.height];', element_id)
        x, y, w, h = (int(round(v)) for v in rect)
        shot = self.cdp('Page.captureScreenshot', {
            'format': 'png', 'clip': {'x': x, 'y': y, 'width': w, 'height': h, 'scale': 1}})
        import base64
        with open(path, 'wb') as f:
            f.write(base64.b64decode(shot['data']))
        return w, h

    def close(self, graceful=True):
        # Not graceful after a hang: WebDriver's commands wait on a page that
        # never answers, so the group is ended without asking.
        if self.driver is not None and graceful:
            try:
                self.driver.quit()
            except Exception:
                pass
        self.driver = None
        if self.service.poll() is None:
            try:
                os.killpg(self.service.pid, signal.SIGTERM)
                self.service.wait(5)
            except (ProcessLookupError, subprocess.TimeoutExpired):
                pass
        # Whatever of the group is left (a Chromium that did not end).
        try:
            os.killpg(self.service.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        if self.service.poll() is None:
            self.service.wait()
        shutil.rmtree(self.profile, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()


_CONSOLE = re.compile(r'^\S+ (?:\d+:\d+|-) (.*)$', re.S)


def console_text(entry):
    """The text a page logged: chromedriver prefixes the source's URL and
    position and quotes a string argument as JSON."""
    message = entry['message']
    if entry.get('source') != 'console-api':
        return message
    m = _CONSOLE.match(message)
    if not m:
        return message
    text = m.group(1)
    if text.startswith('"'):
        try:
            return json.loads(text)
        except ValueError:
            pass
    return text
