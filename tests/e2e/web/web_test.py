#!/usr/bin/python3
"""The web page in headless Chromium, served from 127.0.0.1 by this script.

Checks: exact frames against flurvane-render, a slider change restarting the
animation with the new settings (the live canvas equal to flurvane-render's
frame), the saved Flurvane.ini against the dialog's first-save bytes, the
controls built from settings.json, pacing at no more than 60 frames a
second, no drawing while hidden, no request beyond the page's own files and
no console error. Takes the page's screenshots at 1280x800 and 390x844 and
measures the page's frame cost against the native benchmark's portable path,
the file sizes and the time to the first frame.

usage: web_test.py --web build/web --render flurvane-render [--bench flurvane-bench]
                   [--screenshots DIR] [--figures FILE] [--keep DIR]
"""

import argparse
import base64
import functools
import gzip
import hashlib
import http.server
import json
import os
import shutil
import subprocess
import sys
import tempfile
import threading
import time
import urllib.parse

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys

CHROMIUM = '/usr/bin/chromium'
CHROMEDRIVER = '/usr/bin/chromedriver'
TIME_STEP = '0.0325'

# Flurvane.ini keys in table order, as Unicode; the file holds their code
# page 932 bytes.
KEYS = ['ｻｲｽﾞ', '爆発度', '飛散度', '数量', 'ｽﾊﾟﾝ',
        'ｻｲｽﾞ(ﾗﾝﾀﾞﾑ)', '爆発度(ﾗﾝﾀﾞﾑ)', '飛散度(ﾗﾝﾀﾞﾑ)', '数量(ﾗﾝﾀﾞﾑ)']
NAMES = ['sparkSize', 'explosion', 'scatter', 'quantity', 'span',
         'sizeRandom', 'explosionRandom', 'scatterRandom', 'quantityRandom']
ENGLISH = ['Size', 'Explosion', 'Scatter', 'Quantity', 'Span',
           'Random size', 'Random explosion', 'Random scatter', 'Random quantity']
HEAVY = {'sparkSize': '10', 'explosion': '100', 'scatter': '100', 'quantity': '1000',
         'sizeRandom': '0', 'explosionRandom': '0', 'scatterRandom': '0', 'quantityRandom': '0'}


def first_save_bytes(values):
    """What the dialog's first save into a new file writes: the section, then
    each key with its value after a blank, every line ending in CR LF."""
    lines = [b'[Section]']
    for key, value in zip(KEYS, values):
        text = f' {value}' if value >= 0 else str(value)
        lines.append(key.encode('cp932') + b'=' + text.encode('ascii'))
    return b'\r\n'.join(lines) + b'\r\n'


class Handler(http.server.SimpleHTTPRequestHandler):
    extensions_map = {**http.server.SimpleHTTPRequestHandler.extensions_map,
                      '.wasm': 'application/wasm', '.js': 'text/javascript', '.json': 'application/json'}
    requested = []

    def end_headers(self):
        # Cross-origin isolation gives performance.now() its fine resolution.
        self.send_header('Cross-Origin-Opener-Policy', 'same-origin')
        self.send_header('Cross-Origin-Embedder-Policy', 'require-corp')
        self.send_header('Cache-Control', 'no-store')
        super().end_headers()

    def log_message(self, *args):
        Handler.requested.append(self.path)


class Page:
    def __init__(self, web_dir, downloads):
        self.server = http.server.ThreadingHTTPServer(('127.0.0.1', 0), functools.partial(Handler, directory=web_dir))
        threading.Thread(target=self.server.serve_forever, daemon=True).start()
        self.origin = f'http://127.0.0.1:{self.server.server_port}'
        self.profile = tempfile.mkdtemp(prefix='flurvane-chromium-')
        options = webdriver.ChromeOptions()
        options.binary_location = CHROMIUM
        args = ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-dev-shm-usage',
                '--disable-background-networking', '--disable-component-update', '--disable-sync',
                f'--user-data-dir={self.profile}', '--window-size=1280,800']
        if os.geteuid() == 0:
            args.append('--no-sandbox')  # Chromium's sandbox refuses to start as root
        for arg in args:
            options.add_argument(arg)
        options.set_capability('goog:loggingPrefs', {'browser': 'ALL'})
        self.driver = webdriver.Chrome(service=Service(CHROMEDRIVER), options=options)
        self.driver.execute_cdp_cmd('Browser.setDownloadBehavior', {'behavior': 'allow', 'downloadPath': downloads})
        self.console = []

    def viewport(self, width, height, scale=1, mobile=False):
        self.driver.execute_cdp_cmd('Emulation.setDeviceMetricsOverride', {
            'width': width, 'height': height, 'deviceScaleFactor': scale, 'mobile': mobile})

    def open(self, query=''):
        self.collect_console()
        self.driver.get(f'{self.origin}/{query}')

    def js(self, script, *args):
        return self.driver.execute_script(script, *args)

    def wait(self, script, timeout=120, what='the page'):
        end = time.monotonic() + timeout
        while time.monotonic() < end:
            failure = self.js('return document.body && document.body.dataset.failure')
            if failure:
                raise AssertionError(f'page failed: {failure}')
            value = self.js(script)
            if value:
                return value
            time.sleep(0.05)
        raise AssertionError(f'timed out waiting for {what}')

    def canvas_rgba(self):
        width, height, data = self.js('''
            const c = document.getElementById('saver');
            const d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
            let s = '';
            for (let i = 0; i < d.length; i += 0x8000) s += String.fromCharCode.apply(null, d.subarray(i, i + 0x8000));
            return [c.width, c.height, btoa(s)];''')
        return width, height, base64.b64decode(data)

    def collect_console(self):
        self.console += self.driver.get_log('browser')

    def close(self):
        self.collect_console()
        self.driver.quit()
        self.server.shutdown()
        shutil.rmtree(self.profile, ignore_errors=True)


class Suite:
    def __init__(self, args):
        self.args = args
        self.work = tempfile.mkdtemp(prefix='flurvane-web-test-')
        self.downloads = os.path.join(self.work, 'downloads')
        os.mkdir(self.downloads)
        self.page = Page(args.web, self.downloads)
        self.table = json.load(open(os.path.join(args.web, 'settings.json'), encoding='utf-8'))['settings']
        self.figures = {}
        self.passed = 0
        self.failed = 0
        self.kept = False

    # flurvane-render's frame, turned into top-down RGBA as a canvas holds it.
    def render(self, width, height, step, frames, settings=None):
        raw = os.path.join(self.work, 'render.raw')
        command = [self.args.render, '--size', f'{width}x{height}', '--time-step', step,
                   '--frames', str(frames), '--raw', raw]
        if settings is not None:
            ini = os.path.join(self.work, 'render.ini')
            with open(ini, 'wb') as f:
                f.write(first_save_bytes([int(settings.get(name, default)) for name, default in
                                          zip(NAMES, [3, 10, 10, 800, 5, 1, 1, 1, 1])]))
            command += ['--settings', ini]
        subprocess.run(command, check=True)
        data = open(raw, 'rb').read()
        rows = []
        stride = width * 4
        for line in range(height):
            row = data[(height - 1 - line) * stride:(height - line) * stride]
            rgba = bytearray(stride)
            rgba[0::4] = row[2::4]
            rgba[1::4] = row[1::4]
            rgba[2::4] = row[0::4]
            rgba[3::4] = b'\xff' * width
            rows.append(bytes(rgba))
        return b''.join(rows)

    def compare(self, name, width, height, got, want):
        if got == want:
            return
        differing = [i // 4 for i in range(0, len(want), 4) if got[i:i + 4] != want[i:i + 4]]
        where = ', '.join(f'({p % width}, {p // width})' for p in differing[:5])
        message = f'{name}: {len(differing)} of {width * height} pixels differ, first at {where}'
        if self.args.keep:
            os.makedirs(self.args.keep, exist_ok=True)
            for suffix, data in (('page', got), ('render', want)):
                with open(os.path.join(self.args.keep, f'{name}.{suffix}.rgba'), 'wb') as f:
                    f.write(data)
            self.kept = True
            message += f' (both kept in {self.args.keep})'
        raise AssertionError(message)

    def check(self, name, test):
        t0 = time.monotonic()
        try:
            test()
        except Exception as error:  # a failed check, or the browser giving up
            self.failed += 1
            print(f'FAIL {name}: {error}', flush=True)
        else:
            self.passed += 1
            print(f'ok   {name} ({time.monotonic() - t0:.1f}s)', flush=True)

    # --- the checks ---

    def exact_frames(self):
        cases = [
            (320, 240, '0.1', 200, {}),
            (800, 600, '0.0325', 400, {}),
            (152, 112, '0.0325', 300, {}),
            (1280, 720, '0.0325', 900, {'sparkSize': '7', 'quantity': '1000', 'span': '2', 'explosionRandom': '0',
                                        'scatter': '60'}),
        ]
        self.page.viewport(1280, 800)
        for width, height, step, frames, settings in cases:
            query = urllib.parse.urlencode({**settings, 'size': f'{width}x{height}', 'step': step, 'frame': frames})
            self.page.open('?' + query)
            self.page.wait(f'return document.body.dataset.frame === "{frames}"', what=f'frame {frames}')
            assert self.page.js('return document.querySelectorAll("canvas").length') == 1, 'not the only canvas'
            got_w, got_h, got = self.page.canvas_rgba()
            assert (got_w, got_h) == (width, height), f'canvas is {got_w}x{got_h}'
            self.compare(f'{width}x{height}-{frames}', width, height, got, self.render(width, height, step, frames,
                                                                                        settings or None))
            print(f'     {width}x{height} step {step} frame {frames}: equal '
                  f'(sha256 {hashlib.sha256(got).hexdigest()[:16]})', flush=True)

    def exact_frames_with_settings_of_the_address(self):
        # The address's settings go through the INI reader's conversion: "2.5"
        # stays 2.5, a span of "5.9" becomes 5, and letters become 0.
        # The random switches re-roll a level at each span change, so the
        # explosion's own is off for its value to last.
        self.page.open('?' + urllib.parse.urlencode({'size': '320x240', 'step': '0.0325', 'frame': 300}) +
                       '&explosion=%2025.5%20&span=5.9&scatterRandom=abc&explosionRandom=0')
        self.page.wait('return document.body.dataset.frame === "300"')
        _, _, got = self.page.canvas_rgba()
        ini = os.path.join(self.work, 'address.ini')
        with open(ini, 'wb') as f:
            f.write('[Section]\r\n爆発度= 25.5 \r\nｽﾊﾟﾝ=5.9\r\n飛散度(ﾗﾝﾀﾞﾑ)=abc\r\n爆発度(ﾗﾝﾀﾞﾑ)=0\r\n'.encode('cp932'))
        raw = os.path.join(self.work, 'address.raw')
        subprocess.run([self.args.render, '--size', '320x240', '--time-step', '0.0325', '--frames', '300',
                        '--settings', ini, '--raw', raw], check=True)
        want = self.render_raw_to_rgba(open(raw, 'rb').read(), 320, 240)
        self.compare('address-settings', 320, 240, got, want)
        # and they differ from the defaults' frame, so the settings did arrive
        assert got != self.render(320, 240, '0.0325', 300), 'the settings changed nothing'

    @staticmethod
    def render_raw_to_rgba(data, width, height):
        out = bytearray()
        for line in range(height):
            row = data[(height - 1 - line) * width * 4:(height - line) * width * 4]
            rgba = bytearray(width * 4)
            rgba[0::4], rgba[1::4], rgba[2::4] = row[2::4], row[1::4], row[0::4]
            rgba[3::4] = b'\xff' * width
            out += rgba
        return bytes(out)

    def controls_from_the_table(self):
        self.page.viewport(1280, 800)
        self.page.open()
        self.page.wait('return globalThis.flurvaneStats && flurvaneStats.drawn > 0', what='the first frame')
        controls = self.page.js('''return [...document.querySelectorAll('#settings input')].map(i => {
            const label = document.querySelector(`label[for="${i.id}"]`);
            return [i.name, i.type, i.min, i.max, i.value, i.checked, i.indeterminate,
                    [label.querySelector('[lang=ja]').textContent, label.querySelector('.english').textContent]];
            })''')
        assert [c[0] for c in controls] == NAMES, f'controls {controls}'
        for (name, kind, low, high, value, checked, _, label), row, key, english in zip(controls, self.table, KEYS,
                                                                                       ENGLISH):
            assert label == [key, english], f'{name} is labelled {label!r}'
            if row['control'] == 'slider':
                assert kind == 'range' and (int(low), int(high)) == (row['minimum'], row['maximum']), name
                assert int(value) == row['default'], f'{name} shows {value}'
            else:
                assert kind == 'checkbox' and checked, f'{name} is not ticked'
        width, height, ratio = self.page.js('return [innerWidth, innerHeight, devicePixelRatio]')
        canvas = self.page.js('const c = document.getElementById("saver"); return [c.width, c.height]')
        assert canvas == [round(width * ratio), round(height * ratio)], f'canvas {canvas} for {width}x{height}@{ratio}'

    def slider_change_restarts_with_the_new_settings(self):
        # With its random switch off, the size lasts beyond the first span.
        self.page.viewport(640, 400)
        self.page.open('?sizeRandom=0')
        self.page.wait('return globalThis.flurvaneStats && flurvaneStats.frames > 30', what='frames')
        starts = self.page.js('return flurvaneStats.starts')
        # The keyboard moves the slider as a person would: to the end (10),
        # then one step back.
        slider = self.page.driver.find_element(By.ID, 'setting-sparkSize')
        slider.send_keys(Keys.END, Keys.ARROW_LEFT)
        assert slider.get_attribute('value') == '9', slider.get_attribute('value')
        self.page.wait(f'return flurvaneStats.starts > {starts} && flurvaneStats.frames > 200', what='the restart')
        self.page.js('flurvaneStats.hold = true')
        time.sleep(0.2)
        frames = self.page.js('return flurvaneStats.frames')
        width, height, got = self.page.canvas_rgba()
        query = self.page.js('return location.search')
        stored = self.page.js('return localStorage.getItem("flurvane.settings")')
        self.page.js('flurvaneStats.hold = false')
        assert urllib.parse.parse_qs(query[1:]) == {'sparkSize': ['9'], 'sizeRandom': ['0']}, f'address {query}'
        assert json.loads(stored) == {'sparkSize': '9', 'sizeRandom': '0'}, f'local storage {stored}'
        self.compare('live-size-9', width, height, got,
                     self.render(width, height, TIME_STEP, frames, {'sparkSize': '9', 'sizeRandom': '0'}))
        assert got != self.render(width, height, TIME_STEP, frames, {'sizeRandom': '0'}), 'size 9 looks like size 3'
        # A visit without settings in the address takes them from local storage.
        self.page.open()
        self.page.wait('return globalThis.flurvaneStats && flurvaneStats.drawn > 0')
        assert self.page.js('return document.getElementById("setting-sparkSize").value') == '9', 'storage not read'
        self.page.driver.find_element(By.ID, 'defaults').click()
        assert self.page.js('return [location.search, document.getElementById("setting-sparkSize").value]') == ['', '3']

    def saved_ini_is_the_dialogs_first_save(self):
        cases = [
            # what the address says -> the controls the dialog would show and save
            ({}, [3, 10, 10, 800, 5, 1, 1, 1, 1]),
            ({'sparkSize': '7', 'explosion': '55', 'scatter': '0', 'quantity': '1000', 'span': '20',
              'sizeRandom': '0', 'quantityRandom': '2'}, [7, 55, 0, 1000, 20, 0, 1, 1, 2]),
            # out of range, fractions, not numbers: the slider's design value,
            # halves to even, a switch other than 0-2 clear
            ({'sparkSize': '2.5', 'explosion': '250', 'quantity': 'abc', 'span': '5.9', 'scatterRandom': '7'},
             [2, 0, 10, 500, 5, 1, 1, 0, 1]),
        ]
        self.page.viewport(1280, 800)
        for settings, values in cases:
            for name in os.listdir(self.downloads):
                os.remove(os.path.join(self.downloads, name))
            self.page.open()
            self.page.js('localStorage.clear()')
            self.page.open('?' + urllib.parse.urlencode(settings) if settings else '')
            self.page.wait('return globalThis.flurvaneStats && flurvaneStats.drawn > 0')
            self.page.driver.find_element(By.ID, 'save-ini').click()
            path = os.path.join(self.downloads, 'Flurvane.ini')
            end = time.monotonic() + 20
            while not os.path.exists(path) and time.monotonic() < end:
                time.sleep(0.05)
            time.sleep(0.2)
            got = open(path, 'rb').read()
            want = first_save_bytes(values)
            assert got == want, f'{settings}: saved {got!r}, the dialog writes {want!r}'
        # A switch click follows the dialog: dimmed becomes clear, clear ticked.
        self.page.open('?quantityRandom=2')
        self.page.wait('return globalThis.flurvaneStats && flurvaneStats.drawn > 0')
        box = self.page.driver.find_element(By.ID, 'setting-quantityRandom')
        assert self.page.js('return arguments[0].indeterminate', box), 'a switch of 2 is not dimmed'
        states = []
        for _ in range(2):
            box.click()
            states.append(self.page.js('return [arguments[0].checked, arguments[0].indeterminate, location.search]',
                                       box))
        assert states == [[False, False, '?quantityRandom=0'], [True, False, '?quantityRandom=1']], states

    def long_settings_reach_the_core_whole(self):
        # Texts longer than the module's first text buffer (64 KiB): blanks
        # before the value, which the INI reader trims, so only a text that
        # arrives whole reads as the value.
        self.page.viewport(640, 400)
        self.page.open()
        long_size = ' ' * 70000 + '7'
        long_span = ' ' * 300000 + '12'
        self.page.js('localStorage.setItem("flurvane.settings", JSON.stringify(arguments[0]))',
                     {'sparkSize': long_size, 'span': long_span, 'explosion': '55', 'sizeRandom': '0'})
        self.page.open()
        self.page.wait('return globalThis.flurvaneStats && flurvaneStats.drawn > 0')
        values = self.page.js('return ["sparkSize", "explosion", "span", "sizeRandom"].map(n => { '
                              'const i = document.getElementById(`setting-${n}`); '
                              'return i.type === "checkbox" ? String(+i.checked) : i.value; })')
        assert values == ['7', '55', '12', '0'], f'the controls show {values}'
        # A change writes the address: under 8 KiB, with what fits in it and
        # the mark that the rest is in local storage, which keeps it all.
        self.page.driver.find_element(By.ID, 'setting-explosion').send_keys(Keys.ARROW_RIGHT)
        self.page.wait('return location.search.includes("explosion=56")', what='the new address')
        href, stored = self.page.js('return [location.href, localStorage.getItem("flurvane.settings")]')
        assert len(href.encode()) < 8192, f'the address is {len(href.encode())} bytes'
        query = urllib.parse.parse_qs(urllib.parse.urlsplit(href).query, keep_blank_values=True)
        assert query == {'explosion': ['56'], 'sizeRandom': ['0'], 'rest': ['1']}, f'address {query}'
        assert json.loads(stored) == {'sparkSize': long_size, 'explosion': '56', 'span': long_span,
                                      'sizeRandom': '0'}, 'local storage lost a setting'
        # The address alone (as a bookmark) still gives every setting.
        self.page.open('?' + urllib.parse.urlsplit(href).query)
        self.page.wait('return globalThis.flurvaneStats && flurvaneStats.drawn > 0')
        values = self.page.js('return ["sparkSize", "explosion", "span"].map(n => '
                              'document.getElementById(`setting-${n}`).value)')
        assert values == ['7', '56', '12'], f'from the address and storage: {values}'
        self.page.js('localStorage.clear()')

    def sizes_that_do_not_fit_are_said_on_the_page(self):
        self.page.viewport(1280, 800)
        # The largest surface of this width that the check passes runs; one
        # line more is refused on the page before anything is allocated.
        fits = (2 ** 31 - 96 * 2 ** 20) // 8 // 16384
        self.page.open(f'?size=16384x{fits + 1}&step=0.0325&frame=1')
        end = time.monotonic() + 30
        failure = None
        while not failure and time.monotonic() < end:
            failure = self.page.js('return document.body && document.body.dataset.failure')
            time.sleep(0.05)
        assert 'does not fit' in failure, failure
        shown = self.page.js('const f = document.getElementById("failure"); return f.hidden ? "" : f.textContent')
        assert 'does not fit' in shown, f'the page shows {shown!r}'
        t0 = time.monotonic()
        self.page.open(f'?size=16384x{fits}&step=0.0325&frame=1')
        self.page.wait('return document.body.dataset.frame === "1"', what=f'frame 1 at 16384x{fits}', timeout=180)
        print(f'     16384x{fits} (the largest of that width) ran in {time.monotonic() - t0:.1f} s', flush=True)
        self.page.driver.get('about:blank')  # the 2 GB module goes with its page
        # The live page in a window wider than a surface can be: it says so
        # on the page and runs at the largest size of the window's proportions.
        self.page.viewport(20480, 256)
        self.page.open()
        self.page.wait('return globalThis.flurvaneStats && flurvaneStats.drawn > 10', what='frames')
        notice, size, canvas = self.page.js('''const n = document.getElementById("notice");
            const c = document.getElementById("saver");
            return [n.hidden ? "" : n.textContent, flurvaneStats.size, [c.width, c.height]]''')
        assert size == [16384, 204] and canvas == size, f'runs at {size}, canvas {canvas}'
        assert '20480x256' in notice and '16384x204' in notice, f'the page says {notice!r}'
        self.page.viewport(1280, 800)
        self.page.open()
        self.page.wait('return globalThis.flurvaneStats && flurvaneStats.drawn > 0')
        assert self.page.js('return document.getElementById("notice").hidden'), 'a notice where all fits'

    def download_links_only_for_built_packages(self):
        present = sorted(os.listdir(os.path.join(self.args.web, 'downloads')))
        self.page.open()
        self.page.wait('return globalThis.flurvaneStats && flurvaneStats.drawn > 0')
        shown = self.page.js('''return [...document.querySelectorAll("a[data-file]")]
            .filter(a => !a.closest("li").hidden).map(a => a.textContent)''')
        assert sorted(shown) == present, f'links {shown}, files {present}'
        assert self.page.js('return document.getElementById("no-downloads").hidden') == bool(present)

    def paced_at_sixty_and_idle_while_hidden(self):
        self.page.viewport(1280, 800)
        self.page.open()
        self.page.wait('return globalThis.flurvaneStats && flurvaneStats.drawn > 10')
        first = self.page.js('return [flurvaneStats.drawn, performance.now()]')
        time.sleep(3)
        last = self.page.js('return [flurvaneStats.drawn, performance.now()]')
        rate = (last[0] - first[0]) * 1000 / (last[1] - first[1])
        self.figures['live fps'] = rate
        print(f'     live page: {rate:.1f} frames per second', flush=True)
        assert rate <= 61, f'{rate:.1f} frames per second is faster than 60'
        # Another tab in front hides the page: nothing is drawn meanwhile.
        page_tab = self.page.driver.current_window_handle
        before = self.page.js('return [flurvaneStats.drawn, flurvaneStats.hidden]')
        self.page.driver.switch_to.new_window('tab')
        time.sleep(1.5)
        self.page.driver.close()
        self.page.driver.switch_to.window(page_tab)
        after = self.page.js('return [flurvaneStats.drawn, flurvaneStats.hidden, flurvaneStats.drawnWhileHidden]')
        assert after[1] > before[1], f'the page was never hidden ({after})'
        assert after[2] == 0, f'{after[2]} frames drawn while hidden'
        self.page.wait(f'return flurvaneStats.drawn > {after[0] + 10}', what='drawing again')

    def only_its_own_files(self):
        self.page.open()
        self.page.wait('return globalThis.flurvaneStats && flurvaneStats.drawn > 0')
        resources = self.page.js('return performance.getEntriesByType("resource").map(e => e.name)')
        foreign = [r for r in resources if not r.startswith(self.page.origin + '/')]
        assert not foreign, f'requests beyond the page: {foreign}'
        assert not self.page.js('return document.querySelector("script[src^=http], link[href^=http]")')

    def screenshots(self):
        for width, height, scale, mobile in ((1280, 800, 1, False), (390, 844, 2, True)):
            self.page.viewport(width, height, scale, mobile)
            self.page.open()
            # After the first span the chain has left the corner.
            self.page.wait('return globalThis.flurvaneStats && flurvaneStats.frames > 420', what='frames')
            path = os.path.join(self.args.screenshots, f'web-{width}x{height}.png')
            self.page.driver.save_screenshot(path)
            print(f'     {path}', flush=True)

    def caption_first_in_the_readers_language(self):
        # A reader whose browser asks for English sees each English name
        # first and the Japanese caption beside it; a Japanese reader the
        # caption first, as the dialog under a Japanese locale.
        order = '''return [...document.querySelectorAll('#settings label')].map(l =>
            l.querySelector('[lang=ja], .english').matches('[lang=ja]') ? 'ja' : 'en')'''
        self.page.viewport(1280, 800)
        self.page.open()
        self.page.wait('return globalThis.flurvaneStats && flurvaneStats.drawn > 0')
        first = self.page.js('return navigator.languages[0]')
        assert not first.lower().startswith('ja'), f'the browser here reads {first}'
        assert set(self.page.js(order)) == {'en'}, f'{first}: {self.page.js(order)}'
        script = self.page.driver.execute_cdp_cmd('Page.addScriptToEvaluateOnNewDocument', {
            'source': "Object.defineProperty(navigator, 'languages', {get: () => ['ja-JP', 'en']});"})
        try:
            self.page.open()
            self.page.wait('return globalThis.flurvaneStats && flurvaneStats.drawn > 0')
            assert set(self.page.js(order)) == {'ja'}, f'ja-JP: {self.page.js(order)}'
        finally:
            self.page.driver.execute_cdp_cmd('Page.removeScriptToEvaluateOnNewDocument',
                                             {'identifier': script['identifier']})

    def nothing_scrolls_sideways(self):
        # A narrow desktop window and a phone: neither the page nor any block
        # in it may be wider than the window (long commands wrap).
        for width, height, scale, mobile in ((500, 800, 1, False), (390, 844, 2, True)):
            self.page.viewport(width, height, scale, mobile)
            self.page.open()
            self.page.wait('return globalThis.flurvaneStats && flurvaneStats.drawn > 0')
            wide = self.page.js('''
                const inner = document.documentElement.clientWidth;
                const out = [];
                if (document.documentElement.scrollWidth > inner)
                  out.push(`page ${document.documentElement.scrollWidth}px`);
                for (const e of document.querySelectorAll('#page *')) {
                  if (e.scrollWidth > e.clientWidth + 1 && getComputedStyle(e).overflowX !== 'visible')
                    out.push(`${e.tagName.toLowerCase()} scrolls ${e.scrollWidth}px in ${e.clientWidth}px`);
                  const r = e.getBoundingClientRect();
                  if (r.width && (r.right > inner + 0.5 || r.left < -0.5))
                    out.push(`${e.tagName.toLowerCase()} "${e.textContent.slice(0, 30)}" ${r.left}..${r.right}`);
                }
                return out.slice(0, 8);''')
            assert not wide, f'at {width} px: {wide}'
            print(f'     {width}x{height}: nothing wider than the window', flush=True)

    def no_console_errors(self):
        self.page.collect_console()
        errors = [e for e in self.page.console if e.get('level') == 'SEVERE']
        assert not errors, f'console errors: {errors}'

    def figures_table(self):
        # Each figure is the least disturbed of three runs, as the benchmark's
        # summary keeps the least disturbed repetition.
        rows = []
        for scenario, settings in (('default', {}), ('heavy', HEAVY)):
            self.page.viewport(1280, 800)
            runs = []
            for _ in range(3):
                self.page.open('?' + urllib.parse.urlencode({**settings, 'size': '1920x1080', 'step': TIME_STEP,
                                                             'frame': 2500, 'bench': 1000}))
                self.page.wait('return document.body.dataset.frame === "2500"', timeout=300)
                runs.append(self.page.js('return [+document.body.dataset.coreUs, +document.body.dataset.frameUs]'))
            native = self.native_frame_us(scenario)
            rows.append((scenario, native, min(r[0] for r in runs), min(r[1] for r in runs)))
        self.page.viewport(1280, 800)
        self.page.open()
        first = float(self.page.wait('return document.body.dataset.firstFrameMs', what='the first frame'))
        sizes = []
        for name in ('flurvane.wasm', 'flurvane.js', 'index.html', 'style.css', 'settings.json'):
            data = open(os.path.join(self.args.web, name), 'rb').read()
            sizes.append((name, len(data), len(gzip.compress(data, 9))))
        lines = ['| Scenario (1920x1080, 1000 frames after 1500; least of 3 runs) | Native portable path, us '
                 '| Page core, us '
                 '| Page core / native | Page frame (core, RGBA copy, canvas), us |',
                 '|---|---:|---:|---:|---:|']
        for scenario, native, core, frame in rows:
            native_text = f'{native:.1f}' if native else 'n/a'
            ratio = f'{core / native:.2f}x' if native else 'n/a'
            lines.append(f'| {scenario} | {native_text} | {core:.1f} | {ratio} | {frame:.1f} |')
        lines += ['', '| File | Bytes | gzip -9 |', '|---|---:|---:|']
        lines += [f'| {name} | {raw} | {packed} |' for name, raw, packed in sizes]
        lines += ['', f'Time to the first frame (1280x800, from navigation start): {first:.0f} ms; '
                      f'live page: {self.figures.get("live fps", 0):.1f} frames per second.']
        table = '\n'.join(lines)
        print(table, flush=True)
        if self.args.figures:
            with open(self.args.figures, 'w', encoding='utf-8') as f:
                f.write(table + '\n')

    def native_frame_us(self, scenario):
        if not self.args.bench:
            return None
        out = os.path.join(self.work, 'bench.json')
        subprocess.run([self.args.bench, '--no-present', '--no-turns', f'--benchmark_filter=^Frame/{scenario}/portable/',
                        '--benchmark_repetitions=3', f'--benchmark_out={out}', '--benchmark_out_format=json'],
                       check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        runs = [r for r in json.load(open(out))['benchmarks'] if r.get('run_type', 'iteration') == 'iteration']
        unit = {'ns': 1e-3, 'us': 1.0, 'ms': 1e3}
        return min(r['real_time'] * unit[r['time_unit']] for r in runs)

    def run(self):
        try:
            self.check('exact frames equal flurvane-render', self.exact_frames)
            self.check('settings in the address load as from Flurvane.ini', self.exact_frames_with_settings_of_the_address)
            self.check('controls come from settings.json', self.controls_from_the_table)
            self.check('a slider change restarts with the new settings', self.slider_change_restarts_with_the_new_settings)
            self.check('saved Flurvane.ini is the dialog\'s first save', self.saved_ini_is_the_dialogs_first_save)
            self.check('long settings reach the core whole; the address stays under 8 KiB',
                       self.long_settings_reach_the_core_whole)
            self.check('sizes that do not fit are said on the page', self.sizes_that_do_not_fit_are_said_on_the_page)
            self.check('download links only for built packages', self.download_links_only_for_built_packages)
            self.check('at most 60 frames a second, none while hidden', self.paced_at_sixty_and_idle_while_hidden)
            self.check('no request beyond the page\'s own files', self.only_its_own_files)
            self.check('each name first in the reader\'s language', self.caption_first_in_the_readers_language)
            self.check('nothing scrolls sideways at 500 px and on a 390 px phone', self.nothing_scrolls_sideways)
            if self.args.screenshots:
                self.check('screenshots', self.screenshots)
            self.check('figures', self.figures_table)
            self.check('no console errors', self.no_console_errors)
        finally:
            self.page.close()
            shutil.rmtree(self.work, ignore_errors=True)
        print(f'{self.passed} passed, {self.failed} failed')
        return 1 if self.failed else 0


def main():
    parser = argparse.ArgumentParser(description=__doc__.split('\n')[0])
    parser.add_argument('--web', required=True, help='the built page (build/web)')
    parser.add_argument('--render', required=True, help='flurvane-render')
    parser.add_argument('--bench', help='flurvane-bench, for the native figures')
    parser.add_argument('--screenshots', help='folder for the page screenshots')
    parser.add_argument('--figures', help='file for the figures table (Markdown)')
    parser.add_argument('--keep', help='folder for the pictures of a failed frame comparison')
    sys.exit(Suite(parser.parse_args()).run())


if __name__ == '__main__':
    main()
