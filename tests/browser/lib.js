// Opening the project's pages in a real Chromium, for tests: the browser started the same way
// everywhere (headless, a fresh profile, no network of its own), and a page opened so that any
// error it raises is kept.
//
// Chromium is found in $CHROMIUM, else as chromium or chromium-browser on PATH.  puppeteer-core
// comes from the folder that setup.sh installs it into (NODE_PATH).
"use strict";
const fs = require("fs");
const os = require("os");
const path = require("path");
const puppeteer = require("puppeteer-core");

function findChromium() {
  if (process.env.CHROMIUM) return process.env.CHROMIUM;
  for (const dir of (process.env.PATH || "").split(path.delimiter))
    for (const name of ["chromium", "chromium-browser"]) {
      const p = path.join(dir, name);
      try { fs.accessSync(p, fs.constants.X_OK); return p; } catch (e) { /* next */ }
    }
  throw new Error("no Chromium found: install it (scripts/deps.sh browser) or set CHROMIUM");
}

// Starts Chromium; the caller closes it with close(), which also removes its profile.
async function launch() {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), "tavrik-chromium-"));
  const args = ["--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
    "--disable-background-networking", "--disable-component-update", "--disable-sync",
    "--user-data-dir=" + profile];
  // Chromium refuses to start as root with its sandbox; other users keep it.
  if (process.getuid && process.getuid() === 0) args.push("--no-sandbox");
  const browser = await puppeteer.launch({ executablePath: findChromium(), headless: true, args });
  return {
    browser,
    async close() {
      await browser.close();
      fs.rmSync(profile, { recursive: true, force: true });
    }
  };
}

// A file name or URL as a URL.
function urlOf(target) {
  return /^[a-z]+:/.test(target) ? target : "file://" + path.resolve(target);
}

// Opens "target" in a new page of "browser" and waits until it has loaded.  The result's
// errors() lists every uncaught exception, console error and failed or outside request so far.
// With "isMobile" the page is laid out as a phone lays it out: at the page's own viewport
// setting, or at 980 px wide when it has none.
// A page served over HTTP (the live replay's) may also fetch from its own origin.
async function openPage(browser, target, { width = 1200, height = 800, isMobile = false } = {}) {
  const page = await browser.newPage();
  await page.setViewport({ width, height, isMobile, hasTouch: isMobile });
  const errors = [];
  page.on("pageerror", e => errors.push("page error: " + e.message));
  page.on("console", m => { if (m.type() === "error") errors.push("console error: " + m.text()); });
  page.on("requestfailed", r => errors.push("request failed: " + r.url()));
  // A page of the project is self-contained: it fetches nothing beyond its own file, or, served
  // over HTTP, its own origin.
  const origin = /^https?:/.test(target) ? new URL(target).origin + "/" : null;
  page.on("request", r => {
    const url = r.url();
    if (!url.startsWith("file:") && !url.startsWith("data:") && !(origin && url.startsWith(origin)))
      errors.push("outside request: " + url);
  });
  await page.goto(urlOf(target), { waitUntil: "load" });
  return { page, errors: () => errors.slice() };
}

module.exports = { launch, openPage, urlOf, findChromium };
