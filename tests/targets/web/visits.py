#!/usr/bin/python3
"""usage: visits.py [--engine ENGINE] CASE PACKAGE_DIR BUILD_DIR SHOT_DIR

The page's visits: the first one's first paint, and the page installable
and offline through its manifest and service worker
(packaging/web/service-worker.js), in ENGINE (chromium, the default,
firefox or webkit: browsers.py). PACKAGE_DIR is the unpacked zip; each case
serves a copy of it from a folder of its own whose path has a space and a
non-ASCII letter, on one port throughout (one origin), stopping and starting
the server as it goes. BUILD_DIR is the web build the zip was made from
(its version and time, for a second package). Cases:
  first_paint  served as a slow line would, while the program downloads: the
               controls (the status line's "loading N%", the progress bar)
               over the poster, which covers the window and is the
               program's first frame at that size within WebP's loss; then
               the poster gone at the first frame. At 800x600 and 412x823
               (Chromium)
  installable  Chromium's installability errors are none; the manifest's
               name, short name, display, colours, start URL and scope (the
               folder) and its three icons, each fetched at its size
  offline      one visit, the server stopped, a reload: the program runs
               ("running" and frames drawn) from the kept build, every file
               of it from the service worker
  update       a visit to one build, then a second build served in the same
               place (its kelvo_hex.js marked, its shader broken, so a new
               version): the next visit runs the second, every file of it,
               none of the first; then the server stopped, a reload runs the
               second from what the worker kept
Where an engine offers no service worker to the page, a case is skipped
(status 77) and says so."""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import zipfile

here = os.path.dirname(os.path.realpath(__file__))
sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, here)
import browsers  # noqa: E402  (this folder)
import e2e  # noqa: E402
from e2e import Skip, fail, note, until  # noqa: E402

web = browsers.web
root = os.path.dirname(os.path.dirname(os.path.dirname(here)))
WIDTH, HEIGHT = 800, 600
START_S = e2e.START_S
# How long a worker may take to keep a build: it fetches and hashes the
# whole package (1.7 MB) once more.
KEEP_S = 60
BUILD_DIR = None  # the web build (its version and time), from the command line


class Site:
    """A copy of the package served from a folder of its own, on one port
    for the whole case, in one browser."""

    def __init__(self, package, engine, bytes_per_s=None):
        self.bytes_per_s = bytes_per_s  # served as a slow line would
        self.tmp = tempfile.mkdtemp(prefix='kelvo-visits-')
        self.folder = os.path.join(self.tmp, 'Kelvo Hé visits', os.path.basename(package))
        shutil.copytree(package, self.folder)
        self.port = web.free_port()
        self.server = None
        self.browser = None
        self.start()
        try:
            self.browser = browsers.ENGINES[engine](WIDTH, HEIGHT)
        except BaseException:
            self.close()
            raise
        self.url = self.server.url(self.folder[len(self.tmp):].replace(os.sep, '/') + '/index.html')
        self.log = []

    def start(self):
        # The folder's parent is the server's root, so the page's path is
        # the folder's (a space, an é).
        self.server = web.Server(self.tmp, port=self.port, bytes_per_s=self.bytes_per_s)

    def stop(self):
        self.server.close()
        self.server = None

    def close(self):
        if self.browser is not None:
            self.browser.close()
        if self.server is not None:
            self.stop()
        shutil.rmtree(self.tmp, ignore_errors=True)

    def run(self, body, *args):
        return self.browser.run(body, *args)

    def status(self):
        return self.run('return document.getElementById("status").innerText;')

    def build(self):
        return self.run('return document.querySelector(\'meta[name="kelvo-build"]\').content;')

    def visit(self, reload=False):
        if reload:
            # A reload of the page the browser has (no new navigation).
            self.run('setTimeout(() => location.reload(), 0);')
            def reloaded():
                try:
                    return self.run('return document.readyState === "complete" && !window.kelvoVisited;')
                except Exception:  # pylint: disable=broad-except
                    return False  # the old document going, or the new one not yet there
            until('the reload', reloaded, 30)
        else:
            self.browser.open(self.url)
        self.run('window.kelvoVisited = true;')

    def offers_worker(self):
        return self.run('return Boolean(window.isSecureContext && navigator.serviceWorker);')

    def wait_status(self, pattern, seconds=START_S):
        return until(lambda: f'status {pattern!r} (it says {self.status()!r})',
                     lambda: re.search(pattern, self.status()), seconds)

    def frames_drawn(self, count=3):
        """Waits for `count` more frames of the program's."""
        self.run('window.kelvoFrames = 0; Module.onFrameDone = () => { kelvoFrames += 1; };')
        until('the program\'s frames', lambda: self.run('return kelvoFrames;') >= count, 30)
        if self.run('return !document.getElementById("poster").hidden;'):
            fail('the poster still covers the picture after the first frame')

    def kept(self, build):
        """Waits until the folder's worker is active and the build is kept
        whole (its cache holds index.html, which goes in last)."""
        def check():
            return self.run('''
                return (async () => {
                  const r = await navigator.serviceWorker.getRegistration();
                  if (!r || !r.active || r.active.state !== "activated") return null;
                  const name = (await caches.keys()).find(k => k.endsWith(" " + arguments[0]));
                  if (!name) return null;
                  const page = await caches.match(new URL("index.html", location), { cacheName: name });
                  return page ? name : null;
                })();''', build)
        name = until(f'build {build} kept by an active worker', check, KEEP_S)
        note(f'kept: {name!r}')
        return name

    def loaded(self):
        """The page's files as the page asked for them: (name, ?v=)."""
        entries = self.run('''
            const folder = location.pathname.replace(/[^/]*$/, "");
            return [location.href].concat(performance.getEntriesByType("resource").map(e => e.name))
              .map(u => new URL(u)).filter(u => u.pathname.startsWith(folder))
              .map(u => [decodeURIComponent(u.pathname.slice(folder.length)) || "index.html",
                         u.searchParams.get("v")]);''')
        return [tuple(e) for e in entries]

    def console(self):
        new = self.browser.console()
        if new is None:
            return None
        self.log.extend(new)
        return self.log

    def check_clean_console(self):
        bad = [e for e in (self.console() or []) if e[0] in ('SEVERE', 'WARNING')]
        if bad:
            fail(f'the console holds errors or warnings: {bad}')


def with_worker(site):
    if not site.offers_worker():
        raise Skip('this engine offers the page no service worker here')


def check_one_build(site, build, what):
    """Every file of the page's own asked for with its build, and the
    program's three among them: all but the page itself and what the
    browser asks for by the manifest's names (the manifest, the icons)."""
    loaded = site.loaded()
    note(f'{what}: {loaded}')
    wrong = [e for e in loaded if e[1] != build and
             not re.fullmatch(r'index\.html|manifest\.webmanifest|icon-[a-z0-9-]+\.png', e[0])]
    if wrong:
        fail(f'{what}: files not of build {build}: {wrong}')
    names = {e[0] for e in loaded}
    for name in ('kelvo_hex.js', 'kelvo_hex.wasm', 'kelvo_hex.data', 'program-loader.js'):
        if name not in names:
            fail(f'{what}: the page did not load {name}')


# The poster against the first frame: WebP's loss and the scaling move a
# pixel by a few levels, edges by more.
POSTER_MEAN = 4
POSTER_P99 = 30
SLOW_BYTES_PER_S = 200_000  # the package takes about 8 s


def picture(site, path):
    """The viewport without the page's controls, as an array of RGB."""
    import numpy
    from PIL import Image
    site.run('for (const id of ["bar", "hint"]) document.getElementById(id).style.visibility = "hidden";')
    try:
        site.browser.shot(path)
    finally:
        site.run('for (const id of ["bar", "hint"]) document.getElementById(id).style.visibility = "";')
    with Image.open(path) as im:
        return numpy.asarray(im.convert('RGB'), dtype=numpy.int16)


POSTER_STATE = '''
    const p = document.getElementById("poster"), r = p.getBoundingClientRect();
    const img = new Image();
    img.src = getComputedStyle(p).backgroundImage.replace(/^url\\("?|"?\\)$/g, "");
    return img.decode().then(() => [!p.hidden, r.width, r.height, img.naturalWidth]);'''


def case_first_paint(package, shots, engine):
    import numpy
    if engine != 'chromium':
        raise Skip('the first paint is looked at in Chromium')
    os.makedirs(shots, exist_ok=True)
    for width, height in ((800, 600), (412, 823)):
        name = f'{width}x{height}'
        site = Site(package, engine, bytes_per_s=SLOW_BYTES_PER_S)
        try:
            site.browser.set_viewport(width, height)
            site.visit()
            # Before the program: its status, the bar, the poster drawn.
            status = site.wait_status(r'^loading [0-9]+%$', 30).group(0)
            poster = site.run(POSTER_STATE)
            shot = picture(site, os.path.join(shots, f'first-paint-{name}.png'))
            if not site.run('return Module.calledRun !== true && '
                            '!document.getElementById("progress").hidden;'):
                fail(f'{name}: the program started, or the progress bar went, before the test looked')
            note(f'{name}: {status}; the poster shown, its box, its width: {poster}')
            if poster != [True, width, height, 2592]:
                fail(f'{name}: the poster is not over the whole window: {poster}')
            bar = site.run('const r = document.getElementById("bar").getBoundingClientRect();'
                           'return [r.top, r.height];')
            if not (bar[1] >= 30 and abs(bar[0] + bar[1] - height) < 1):
                fail(f'{name}: the bar is at {bar}')
            # The program's first frame at the same size takes its place.
            site.wait_status(r'^running$', START_S + 30)
            site.frames_drawn(1)
            frame = picture(site, os.path.join(shots, f'first-paint-{name}-frame.png'))
            diff = numpy.abs(shot - frame).max(axis=2)
            mean, p99 = float(diff.mean()), float(numpy.percentile(diff, 99))
            note(f'{name}: the poster against the first frame: mean {mean:.2f}, 99th percentile {p99}')
            if mean > POSTER_MEAN or p99 > POSTER_P99:
                fail(f'{name}: the poster is not the first frame (mean {mean:.2f}, '
                     f'99th percentile {p99})')
            site.check_clean_console()
        finally:
            site.close()


def case_installable(package, _shots, engine):
    if engine != 'chromium':
        raise Skip('installability is Chromium\'s (Page.getInstallabilityErrors)')
    site = Site(package, engine)
    try:
        site.visit()
        site.wait_status(r'^running$')
        build = site.build()
        site.kept(build)
        cdp = site.browser.cdp
        errors = cdp('Page.getInstallabilityErrors', {})
        note(f'installability errors: {errors}')
        if errors.get('installabilityErrors'):
            fail(f'Chromium finds the page not installable: {errors["installabilityErrors"]}')
        manifest = cdp('Page.getAppManifest', {})
        if manifest.get('errors'):
            fail(f'the manifest has errors: {manifest["errors"]}')
        folder = site.url[:-len('index.html')]
        if manifest.get('url') != folder + 'manifest.webmanifest':
            fail(f'the manifest is {manifest.get("url")!r}')
        parsed = manifest.get('manifest') or {}
        note(f'as Chromium resolves it: { {k: parsed.get(k) for k in ("startUrl", "scope", "id")} }')
        import json
        fields = json.loads(manifest['data'])
        note(f'manifest: {fields}')
        for key, want in (('name', 'Kelvo Hex'), ('short_name', 'Kelvo Hex'), ('display', 'fullscreen'),
                          ('start_url', './'), ('scope', './')):
            if fields.get(key) != want:
                fail(f'the manifest\'s {key} is {fields.get(key)!r}, not {want!r}')
        for key in ('background_color', 'theme_color'):
            if not re.fullmatch(r'#[0-9a-f]{6}', fields.get(key, '')):
                fail(f'the manifest has no {key}')
        # As the browser resolves them: the folder the page is served from;
        # the app's id is its start URL, so each folder is an app of its own.
        for key in ('startUrl', 'scope', 'id'):
            if key in parsed and parsed[key] != folder:
                fail(f'the manifest\'s {key} resolves to {parsed[key]!r}, not {folder!r}')
        purposes = {}
        for icon in fields['icons']:
            size = int(icon['sizes'].split('x')[0])
            got = site.run('''
                return fetch(arguments[0]).then(async r => {
                  if (!r.ok || r.headers.get("Content-Type") !== "image/png") return [r.status, 0, 0];
                  const b = await createImageBitmap(await r.blob());
                  return [r.status, b.width, b.height];
                });''', icon['src'])
            note(f'{icon["src"]} ({icon["purpose"]}): {got}')
            if got != [200, size, size]:
                fail(f'{icon["src"]}: {got}, not a {size}x{size} PNG')
            purposes.setdefault(icon['purpose'], []).append(size)
        if sorted(purposes.get('any', [])) != [192, 512] or not purposes.get('maskable'):
            fail(f'the icons are {purposes}: not 192 and 512 px and a maskable one')
        site.check_clean_console()
    finally:
        site.close()


def case_offline(package, _shots, engine):
    site = Site(package, engine)
    try:
        site.visit()
        with_worker(site)
        site.wait_status(r'^running$')
        build = site.build()
        site.kept(build)
        site.stop()
        note('the server is stopped')
        site.visit(reload=True)
        site.wait_status(r'^running$')
        site.frames_drawn()
        if site.build() != build:
            fail(f'the reload shows build {site.build()}, not {build}')
        check_one_build(site, build, 'the reload without the server')
        if site.run('return navigator.serviceWorker.controller === null;'):
            fail('no service worker answered the reload')
        site.check_clean_console()
        site.browser.press('Escape')
        site.wait_status(r'ended with exit status 0$', e2e.END_S)
    finally:
        site.close()


def second_build(package, build_dir, into):
    """The package with its kelvo_hex.js marked and its shader broken, made
    by scripts/targets/web-package from a build folder of these files: a
    new version. Returns its unpacked folder."""
    fake = os.path.join(into, 'build')
    os.makedirs(os.path.join(fake, 'bundle', 'bin'))
    os.makedirs(os.path.join(fake, 'packaging'))
    with open(os.path.join(build_dir, 'CMakeCache.txt'), encoding='utf-8') as f:
        cache = [line for line in f
                 if line.startswith(('CMAKE_PROJECT_VERSION:', 'KELVO_SOURCE_DATE_EPOCH:'))]
    with open(os.path.join(fake, 'CMakeCache.txt'), 'w', encoding='utf-8') as f:
        f.writelines(cache)
    for name in ('kelvo_hex.js', 'kelvo_hex.wasm', 'kelvo_hex.data'):
        shutil.copy(os.path.join(package, name), os.path.join(fake, 'bundle', 'bin', name))
    shutil.copy(os.path.join(package, 'licenses.txt'), os.path.join(fake, 'packaging'))
    with open(os.path.join(fake, 'bundle', 'bin', 'kelvo_hex.js'), 'a', encoding='utf-8') as f:
        f.write('\nModule.kelvoSecondBuild = true;\n')
    e2e.break_shader(os.path.join(fake, 'bundle', 'bin'))
    zip_path = subprocess.run(
        [os.path.join(root, 'scripts', 'targets', 'web-package'), '--no-build', fake,
         os.path.join(into, 'out')], check=True, stdout=subprocess.PIPE, text=True).stdout.splitlines()[-1]
    unpacked = os.path.join(into, 'unpacked')
    with zipfile.ZipFile(zip_path) as z:
        z.extractall(unpacked)
    return os.path.join(unpacked, os.path.basename(package))


def check_second(site, second, what):
    site.wait_status(r'ended with exit status [1-9]', START_S)
    if site.build() != second:
        fail(f'{what}: build {site.build()}, not the second, {second}')
    if not site.run('return Module.kelvoSecondBuild === true;'):
        fail(f'{what}: the page ran the first build\'s kelvo_hex.js')
    if not re.search(r'error', site.status(), re.I):
        fail(f'{what}: the second build\'s data (its broken shader) did not run: {site.status()!r}')
    check_one_build(site, second, what)
    note(f'{what}: {site.status()!r}')


def case_update(package, _shots, engine):
    site = Site(package, engine)
    try:
        site.visit()
        with_worker(site)
        site.wait_status(r'^running$')
        first = site.build()
        site.kept(first)
        site.frames_drawn()
        site.browser.press('Escape')
        site.wait_status(r'ended with exit status 0$', e2e.END_S)

        # The second build in the same place, file by file.
        unpacked = second_build(package, BUILD_DIR, os.path.join(site.tmp, 'second'))
        for name in os.listdir(site.folder):
            os.remove(os.path.join(site.folder, name))
        for name in os.listdir(unpacked):
            shutil.copy(os.path.join(unpacked, name), site.folder)
        with open(os.path.join(site.folder, 'index.html'), encoding='utf-8') as f:
            second = re.search(r'name="kelvo-build" content="([0-9a-f]+)"', f.read()).group(1)
        note(f'first build {first}, second {second}')
        if second == first:
            fail('the second build has the first\'s version')

        site.visit()
        check_second(site, second, 'the next visit')
        # Its worker keeps it, and without the server it comes back whole.
        site.kept(second)
        site.stop()
        note('the server is stopped')
        site.visit(reload=True)
        check_second(site, second, 'the reload without the server')
    finally:
        site.close()


CASES = {'first_paint': case_first_paint, 'installable': case_installable, 'offline': case_offline, 'update': case_update}


def main(argv):
    def run(case, engine, args):
        global BUILD_DIR
        package, BUILD_DIR, shots = args
        case(package, shots, engine)
    return e2e.run_in_engine(argv, CASES, __doc__, range(3, 4), run)


if __name__ == '__main__':
    sys.exit(main(sys.argv))
