// tavrik-league's page in a real Chromium: the standings open cleanly on a desktop and on a
// phone; a robot submitted through the form qualifies, plays and appears in the standings
// without a reload; one of its replays opens; a second version shows its comparison with the
// first.  Only the league's own server is asked for anything.  The robots play in their boxes
// where this machine can make them, and the pages say so where it cannot.
//
//   node league_page_test.js TAVRIK_LEAGUE TAVRIK_CLIENT WORK_DIR
"use strict";
const test = require("node:test");
const assert = require("node:assert/strict");
const fs = require("fs");
const path = require("path");
const { execFileSync, spawn } = require("child_process");
const { launch } = require("./lib.js");

const [leagueExe, clientExe, work] = process.argv.slice(2);
const dir = path.join(work, "lg");

fs.rmSync(work, { recursive: true, force: true });
fs.mkdirSync(work, { recursive: true });
execFileSync(leagueExe, ["init", dir, "--gen", "maze:size=11x11,vis=3", "rooms:size=14x9,vis=2",
  "--count", "3", "--starts", "1", "--seed", "3", "--max-moves", "300"], { stdio: "ignore" });
const tokenOf = name => execFileSync(leagueExe, ["entrant", "add", dir, name]).toString().trim().split("\n").pop();
const token = tokenOf("alice");
tokenOf("bob");
// The robot: the built-in robot's client, a program that needs only the system's libraries.
const robot = clientExe;
execFileSync(leagueExe, ["submit", dir, "bob", robot], { stdio: "ignore" });
// A version refused with a long reason (its last words) under a long file name: long texts that
// the tables must wrap.
const refused = path.join(work, "robot-with-a-rather-long-file-name-" + "x".repeat(55) + ".sh");
fs.writeFileSync(refused, "#!/bin/sh\necho " + "word ".repeat(40) + "\necho " + "y".repeat(300) + " >&2\nexit 3\n",
  { mode: 0o755 });
execFileSync(leagueExe, ["submit", dir, "bob", refused], { stdio: "ignore" });

// The server on a free port, which its first line names: boxed, or where no box can be made
// here (status 5), unboxed.
function serve(extra = []) {
  return new Promise((resolve, reject) => {
    const p = spawn(leagueExe, ["serve", dir, "--listen", "127.0.0.1:0", "--workers", "2", ...extra]);
    let out = "";
    const collect = d => {
      out += d;
      const m = /127\.0\.0\.1:(\d+)/.exec(out);
      if (m) resolve({ process: p, origin: "http://127.0.0.1:" + m[1], unboxed: extra.length > 0 });
    };
    p.stdout.on("data", collect);
    p.stderr.on("data", d => { out += d; });
    p.on("exit", code => {
      if (code === 5 && extra.length === 0) serve(["--unboxed"]).then(resolve, reject);
      else reject(new Error("serve ended with " + code + ": " + out));
    });
  });
}

// Opens "url" at the given size; errors() lists page errors, console errors, failed requests
// and requests to anywhere but the league's server.
async function open(browser, origin, url, width, height) {
  const page = await browser.newPage();
  await page.setViewport({ width, height });
  const errors = [];
  page.on("pageerror", e => errors.push("page error: " + e.message));
  page.on("console", m => { if (m.type() === "error") errors.push("console error: " + m.text()); });
  page.on("requestfailed", r => errors.push("request failed: " + r.url()));
  page.on("request", r => { if (!r.url().startsWith(origin)) errors.push("outside request: " + r.url()); });
  await page.goto(url, { waitUntil: "load" });
  return { page, errors: () => errors.slice() };
}

async function submitThroughForm(page) {
  // A reloaded page may keep what was typed before.
  await page.$eval("#submit-token", input => { input.value = ""; });
  await page.type("#submit-token", token);
  const input = await page.$("#submit-file");
  await input.uploadFile(robot);
  await page.click("#submit-form button");
  await page.waitForFunction(() => ["ranked", "refused"].includes(document.getElementById("submit-state").dataset.state),
    { timeout: 120000, polling: 200 });
  const state = await page.$eval("#submit-state", p => p.textContent);
  assert.match(state, /: ranked$/);
}

const noSideScroll = page => page.evaluate(() => document.documentElement.scrollWidth <= window.innerWidth);
// The tables that are wider than the screen, or that scroll sideways in their box.
const wideTables = page => page.evaluate(() => [...document.querySelectorAll("table")]
  .filter(t => t.getBoundingClientRect().right > window.innerWidth + 0.5 ||
    t.parentElement.scrollWidth > t.parentElement.clientWidth + 0.5)
  .map(t => (t.id || "a table") + " is " + Math.round(t.getBoundingClientRect().width) + " px wide"));

test("a robot submitted through the form qualifies, plays, appears without a reload, and replays", async () => {
  const server = await serve();
  const b = await launch();
  try {
    // Step 1. The standings on a desktop, with bob's version playing or ranked.
    const { page, errors } = await open(b.browser, server.origin, server.origin + "/", 1400, 900);
    await page.evaluate(() => { window.notReloaded = true; });
    assert.equal(await page.evaluate(() => !!document.getElementById("unboxed")), server.unboxed,
      "the page says whether the robots play unboxed");
    await submitThroughForm(page);
    // Step 2. The new row arrives by the page's own polling.
    await page.waitForFunction(() => !!document.querySelector("#standings-body tr[data-entrant=alice]"),
      { timeout: 30000, polling: 200 });
    const facts = await page.evaluate(() => ({
      notReloaded: window.notReloaded === true,
      updates: window.tavrikLeague.updates,
      entrants: [...document.querySelectorAll("#standings-body tr")].map(r => r.dataset.entrant).sort(),
    }));
    assert.equal(facts.notReloaded, true, "the page was not reloaded");
    assert.ok(facts.updates > 0);
    assert.deepEqual(facts.entrants, ["alice", "bob"]);
    await page.screenshot({ path: path.join(work, "standings.png"), fullPage: true });
    assert.deepEqual(errors(), []);

    // Step 3. Alice's page, and the replay of one of her worst games.
    const entrant = await open(b.browser, server.origin, server.origin + "/entrants/alice", 1400, 900);
    const replay = await entrant.page.$eval("#worst a.replay", a => a.href);
    const opened = await open(b.browser, server.origin, replay, 1400, 900);
    await new Promise(resolve => setTimeout(resolve, 300));
    assert.ok(await opened.page.evaluate(() => !!window.tavrikReplay), "the replay page runs");
    assert.deepEqual(opened.errors(), []);
    assert.deepEqual(entrant.errors(), []);
    // Pages of one site share a renderer: a replay left playing would slow the others.
    await opened.page.close();
    await entrant.page.close();

    // Step 4. A second version, and its comparison with the first on alice's page.
    await page.reload({ waitUntil: "load" });
    await submitThroughForm(page);
    const again = await open(b.browser, server.origin, server.origin + "/entrants/alice", 1400, 900);
    const comparison = await again.page.$eval("#versions tbody tr td.comparison", td => td.textContent);
    assert.match(comparison, /vs v1: \d+ better, \d+ worse, \d+ equal/);
    await again.page.screenshot({ path: path.join(work, "entrant.png"), fullPage: true });
    assert.deepEqual(again.errors(), []);
    // The same game of both versions side by side.
    const compare = await again.page.$eval("#worst a.compare", a => a.href);
    const side = await open(b.browser, server.origin, compare, 1400, 900);
    await new Promise(resolve => setTimeout(resolve, 500));
    assert.equal(await side.page.evaluate(() => document.querySelectorAll("iframe").length), 2);
    assert.deepEqual(side.errors(), []);
    await side.page.close();
    await again.page.close();

    // Step 5. On a phone and on a desktop: nothing wider than the screen, no table that scrolls
    // sideways, no error.
    for (const [width, height] of [[390, 844], [1400, 900]])
      for (const url of ["/", "/entrants/alice", "/entrants/bob", "/practice", "/versions/2", "/versions/1"]) {
        const shown = await open(b.browser, server.origin, server.origin + url, width, height);
        assert.ok(await noSideScroll(shown.page), url + " fits " + width + " px");
        assert.deepEqual(await wideTables(shown.page), [], url + " at " + width + " px");
        assert.deepEqual(shown.errors(), [], url);
        if (width === 390 && (url === "/" || url === "/entrants/bob"))
          await shown.page.screenshot({ path: path.join(work, (url === "/" ? "standings" : "entrant") + "-phone.png"),
            fullPage: true });
        await shown.page.close();
      }
  } finally {
    await b.close();
    server.process.kill("SIGKILL");
  }
});
