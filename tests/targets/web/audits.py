#!/usr/bin/python3
"""usage: audits.py mobile|desktop PACKAGE_DIR OUT_DIR

Lighthouse's accessibility, best-practices and SEO audits of the unpacked
zip (PACKAGE_DIR), served as a host would (audit.py), with Lighthouse's
mobile or desktop preset, one run: each category must score 100. A page
that crashes fails too: its errors in the console are a best-practices
audit. Lighthouse's report is kept in OUT_DIR/<preset>.json."""
import os
import sys

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import audit  # noqa: E402

CATEGORIES = ('accessibility', 'best-practices', 'seo')


def main():
    if len(sys.argv) != 4 or sys.argv[1] not in audit.PRESETS:
        print(__doc__, file=sys.stderr)
        return 2
    preset, package, out_dir = sys.argv[1:]
    with audit.web.Server(package) as server:
        report = audit.run(server.url('/index.html'), preset, CATEGORIES, out_dir)
    failed = False
    for warning in report.get('runWarnings') or []:
        # A slow or busy machine (its benchmark index low) weighs only on
        # the performance score, which is not judged here.
        if 'slower CPU than' in warning:
            index = (report.get('environment') or {}).get('benchmarkIndex')
            print(f'-- Lighthouse found the CPU slow (benchmark index {index}); '
                  'not a category of these')
            continue
        print(f'FAIL: Lighthouse warned: {warning}')
        failed = True
    for category in CATEGORIES:
        score = audit.score(report, category)
        print(f'-- {category}: {score}')
        if score != 100:
            failed = True
            for audit_id, title, got, items in audit.failing(report, category):
                where = [(i.get('node') or {}).get('snippet') or i.get('url') or i for i in items]
                print(f'FAIL: {category}: {audit_id} ({title}) scored {got}: {str(where)[:400]}')
    if failed:
        return 1
    print(f'PASS: {preset}: accessibility, best practices and SEO 100 '
          f'(Lighthouse {report["lighthouseVersion"]}, {report["environment"]["hostUserAgent"]})')
    return 0


if __name__ == '__main__':
    sys.exit(main())
