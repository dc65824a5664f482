# SPDX-License-Identifier: GPL-3.0-or-later
"""Headless Chromium reads a page with script switched off.

    chromium.py dom URL                  the document as Chromium built it
    chromium.py scripted-dom URL         the same after the page's script ran
    chromium.py pdf URL FILE             its printout
    chromium.py png URL FILE WIDTH HEIGHT  a screenshot of that viewport
    ... -- CHROMIUM-ARGUMENTS            the browser's own switches

The report's page holds no script of its own, so a script in it can only
have been planted: it does not run, and a planted alert() cannot hold the
browser until the test's bound.  Chromium's --dump-dom, --print-to-pdf and
--screenshot all need script themselves, so the page is read through the
DevTools protocol over a pipe (DOM.getOuterHTML, Page.printToPDF,
Page.captureScreenshot), with script execution disabled before the page is
loaded.  A test that adds a script of its own to measure the page reads it
with scripted-dom, with the switches the test support gives for it.
"""

import base64
import json
import os
import subprocess
import sys
import tempfile


class Browser:
    def __init__(self, switches):
        # Chromium reads the protocol from descriptor 3, writes it to 4.
        to_browser, self._writer = os.pipe()
        self._reader, from_browser = os.pipe()

        def descriptors():
            os.dup2(to_browser, 3)
            os.dup2(from_browser, 4)

        # Its chatter goes to a file: a pipe nobody reads would fill and
        # stop it.
        self._errors = tempfile.TemporaryFile()
        self._process = subprocess.Popen(
            ["chromium", *switches, "--remote-debugging-pipe", "about:blank"],
            pass_fds=(3, 4), preexec_fn=descriptors,
            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=self._errors)
        os.close(to_browser)
        os.close(from_browser)
        self._out = os.fdopen(self._writer, "wb", buffering=0)
        self._in = os.fdopen(self._reader, "rb")
        self._pending = b""
        self._serial = 0
        self.session = None

    def _read(self):
        while b"\0" not in self._pending:
            chunk = self._in.read1(1 << 16)
            if not chunk:
                self._process.wait()
                self._errors.seek(0)
                error = self._errors.read().decode(errors="replace")
                raise SystemExit("chromium ended before it answered:\n" + error[-2000:])
            self._pending += chunk
        message, self._pending = self._pending.split(b"\0", 1)
        return json.loads(message)

    def _send(self, method, params, session):
        self._serial += 1
        message = {"id": self._serial, "method": method, "params": params}
        if session:
            message["sessionId"] = session
        self._out.write(json.dumps(message).encode() + b"\0")
        return self._serial

    def call(self, method, params=None, browser=False):
        serial = self._send(method, params or {}, None if browser else self.session)
        while True:
            message = self._read()
            if message.get("id") == serial:
                if "error" in message:
                    raise SystemExit(method + ": " + json.dumps(message["error"]))
                return message["result"]

    def open(self, url, width=None, height=None, script=False):
        target = self.call("Target.createTarget", {"url": "about:blank"}, browser=True)["targetId"]
        self.session = self.call("Target.attachToTarget", {"targetId": target, "flatten": True},
                                 browser=True)["sessionId"]
        self.call("Emulation.setScriptExecutionDisabled", {"value": not script})
        if width:
            self.call("Emulation.setDeviceMetricsOverride",
                      {"width": width, "height": height, "deviceScaleFactor": 1, "mobile": False})
        self.call("Page.enable")
        self.call("Page.navigate", {"url": url})
        while self._read().get("method") != "Page.loadEventFired":
            pass

    def close(self):
        self._send("Browser.close", {}, None)
        try:
            self._process.wait(10)
        except subprocess.TimeoutExpired:
            self._process.kill()


def main():
    arguments = sys.argv[1:]
    switches = []
    if "--" in arguments:
        at = arguments.index("--")
        arguments, switches = arguments[:at], arguments[at + 1:]
    mode, url = arguments[0], arguments[1]
    browser = Browser(switches)
    try:
        if mode in ("dom", "scripted-dom"):
            browser.open(url, script=mode == "scripted-dom")
            root = browser.call("DOM.getDocument", {"depth": 0})["root"]["nodeId"]
            sys.stdout.write(browser.call("DOM.getOuterHTML", {"nodeId": root})["outerHTML"])
        elif mode == "pdf":
            browser.open(url)
            printed = browser.call("Page.printToPDF", {"printBackground": True, "preferCSSPageSize": True,
                                                       "displayHeaderFooter": False})
            with open(arguments[2], "wb") as pdf:
                pdf.write(base64.b64decode(printed["data"]))
        elif mode == "png":
            browser.open(url, int(arguments[3]), int(arguments[4]))
            shot = browser.call("Page.captureScreenshot", {"format": "png"})
            with open(arguments[2], "wb") as png:
                png.write(base64.b64decode(shot["data"]))
        else:
            raise SystemExit("unknown mode " + mode)
    finally:
        browser.close()


if __name__ == "__main__":
    main()
