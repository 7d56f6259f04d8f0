"""The page audited by Lighthouse (pinned in tests/targets/web/lighthouse,
installed into build/lighthouse by scripts/targets/web-lighthouse) in
Debian's headless Chromium, served as a host would (web-chromium.py's
Server: compressed, precompressed copies first).

Used by the audit tests (lighthouse_test.py) and the benchmark's scores
(bench/web/lighthouse)."""
import importlib.util
import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(os.path.dirname(HERE)))
sys.dont_write_bytecode = True
_found = importlib.util.spec_from_file_location(
    'web_chromium', os.path.join(ROOT, 'scripts', 'targets', 'web-chromium.py'))
web = importlib.util.module_from_spec(_found)
_found.loader.exec_module(web)

PRESETS = ('mobile', 'desktop')


def cli():
    """The Lighthouse command, installed first where it is missing."""
    out = subprocess.run([os.path.join(ROOT, 'scripts', 'targets', 'web-lighthouse')],
                         check=True, stdout=subprocess.PIPE, text=True).stdout
    return out.splitlines()[-1]


def chrome_flags():
    # The tests' flags (WebGL 2 on SwiftShader, off the network, --no-sandbox
    # only as root) without their profile: Lighthouse's launcher makes one.
    return [f for f in web.chromium_flags(None)]


def run(url, preset, categories, out_dir, save_trace=False, cores=None, trace_categories=()):
    """Lighthouse's report (the JSON, as a dict) of one run of `url` with the
    `mobile` or `desktop` preset, for the given categories. With save_trace
    the trace is kept beside the report (out_dir/<preset>-0.trace.json),
    with trace_categories (Chromium's, such as disabled-by-default-gpu.service)
    beside Lighthouse's own."""
    os.makedirs(out_dir, exist_ok=True)
    report = os.path.join(out_dir, f'{preset}.json')
    command = ['node', cli(), url, '--output=json', f'--output-path={report}', '--quiet',
               f'--only-categories={",".join(categories)}',
               '--no-enable-error-reporting',
               f'--chrome-flags={" ".join(chrome_flags())}']
    if preset == 'desktop':
        command.append('--preset=desktop')
    if save_trace:
        command.append('--save-assets')
    if trace_categories:
        command.append(f'--additional-trace-categories={",".join(trace_categories)}')
    if cores:
        command = ['taskset', '-c', cores] + command
    env = dict(os.environ, CHROME_PATH=web.CHROMIUM)
    # Lighthouse keeps Chromium's profile in a temporary folder of its own.
    env['TMPDIR'] = tempfile.mkdtemp(prefix='kelvo-lighthouse-')
    # In a session of its own: Lighthouse and the Chromium it starts end as a
    # group, whatever ends the run (a time-out, this process stopped).
    lighthouse = subprocess.Popen(command, env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                  text=True, start_new_session=True)
    try:
        _, stderr = lighthouse.communicate(timeout=240)
    finally:
        try:
            os.killpg(lighthouse.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        lighthouse.wait()
        shutil.rmtree(env['TMPDIR'], ignore_errors=True)
    if lighthouse.returncode != 0 or not os.path.exists(report):
        raise RuntimeError(f'lighthouse ended with status {lighthouse.returncode}:\n{stderr[-3000:]}')
    with open(report) as f:
        result = json.load(f)
    if result.get('runtimeError'):
        raise RuntimeError(f'lighthouse: {result["runtimeError"]}')
    return result


def score(report, category):
    value = report['categories'][category]['score']
    return None if value is None else round(100 * value)


def failing(report, category):
    """The audits of a category that keep it below 100: (id, title, score,
    what they name)."""
    out = []
    for ref in report['categories'][category]['auditRefs']:
        audit = report['audits'][ref['id']]
        if ref.get('weight', 0) == 0 or audit.get('score') is None or audit['score'] >= 1:
            continue
        items = (audit.get('details') or {}).get('items') or []
        out.append((ref['id'], audit['title'], audit['score'], items[:5]))
    return out
