// The replay page in a real Chromium: what it shows at moves across a game agrees with the game
// record (the JSON of the same log), its controls, keys and #move=N address move through the
// game, and no page raises an error.
//
//   node replay_test.js TAVRIK_REPLAY MAKE_LOG DATA_DIR REPLAY_DATA_DIR WORK_DIR
"use strict";
const test = require("node:test");
const assert = require("node:assert/strict");
const fs = require("fs");
const path = require("path");
const { execFileSync } = require("child_process");
const { launch, openPage } = require("./lib.js");

const [replayExe, makeLog, dataDir, replayDataDir, work] = process.argv.slice(2);
const DX = [1, 0, -1, 0], DY = [0, -1, 0, 1], DIRS = ["E", "N", "W", "S"];

// Step 1. The logs: the local game's, the server's, one cut short, a 100,000-move game, and a game
// on open floor seen across the whole board.
fs.rmSync(work, { recursive: true, force: true });
fs.mkdirSync(path.join(work, "logs"), { recursive: true });
const logs = path.join(work, "logs");
fs.copyFileSync(path.join(dataDir, "scripted_win.log"), path.join(logs, "win.txt"));
fs.copyFileSync(path.join(dataDir, "scripted_error.log"), path.join(logs, "illegal.txt"));
fs.copyFileSync(path.join(replayDataDir, "server_win.log"), path.join(logs, "server.txt"));
const cut = fs.readFileSync(path.join(dataDir, "scripted_win.log"), "utf8").split("\n").slice(0, 14).join("\n") + "\n";
fs.writeFileSync(path.join(logs, "cut.txt"), cut);
execFileSync(makeLog, [path.join(logs, "long.txt"), "100", "100", "10", "7"]);
execFileSync(makeLog, [path.join(logs, "open.txt"), "100", "100", "100", "5", "1", "1", "2000"]);
execFileSync(replayExe, [logs, "-o", path.join(work, "pages")]);
const games = ["win", "illegal", "server", "cut", "long", "open"];
const records = {};
for (const g of games)
  records[g] = JSON.parse(execFileSync(replayExe, ["--json", path.join(logs, g + ".txt")], { maxBuffer: 1 << 30 }));
const pageOf = g => path.join(work, "pages", g + ".html");

// The state the page must show at move n, from the record.
function expected(rec, n) {
  const s = n === 0 ? { x: rec.start.x, y: rec.start.y, dir: rec.start.dir, burden: false, view: rec.start.view,
    counters: rec.counterNames.map(() => 0), cost: 0, legal: true } : rec.moves[n - 1];
  const d = DIRS.indexOf(s.dir), r = (d + 3) % 4;
  const cone = rec.views[s.view].map(([l, f]) => [s.x + f * DX[d] + l * DX[r], s.y + f * DY[d] + l * DY[r]])
    .sort((a, b) => a[1] - b[1] || a[0] - b[0]);
  const counters = {};
  rec.counterNames.forEach((name, k) => { counters[name] = s.counters[k]; });
  return { move: n, x: s.x, y: s.y, dir: s.dir, burden: s.burden, cost: s.cost, legal: s.legal,
    error: s.legal ? null : s.error, counters, cone, name: n === 0 ? null : s.move };
}

// What the page shows at its current move: its state object and the panel's text.
async function shown(page) {
  return page.evaluate(() => {
    const s = window.tavrikReplay.state();
    const text = id => document.getElementById(id).textContent;
    return { s, moveNo: text("moveNo"), pos: text("pos"), cost: text("cost"), notice: text("notice"), slider: document.getElementById("slider").value, hash: location.hash };
  });
}

function checkShown(got, rec, n) {
  const want = expected(rec, n);
  for (const k of Object.keys(want)) assert.deepEqual(got.s[k], want[k], "move " + n + ": " + k);
  assert.equal(got.moveNo, "Move " + n + " of " + rec.moves.length);
  assert.equal(got.pos, "(" + want.x + ", " + want.y + ")");
  assert.equal(got.cost, String(want.cost));
  assert.equal(got.slider, String(n));
  if (!want.legal) assert.match(got.notice, new RegExp("Refused: " + want.error));
}

// A short digest of a cone, the same here and in the page: 32-bit FNV-1a of its JSON text.
function digest(cone) {
  const s = JSON.stringify(cone);
  let h = 2166136261;
  for (let i = 0; i < s.length; i++) h = Math.imul(h ^ s.charCodeAt(i), 16777619);
  return h >>> 0;
}

// The digests of the cones that the page shows at the moves from .. to, stepping forward.
async function coneDigests(page, from, to) {
  return page.evaluate(`(() => {
    const digest = ${digest}, r = window.tavrikReplay, out = [];
    for (let n = ${from}; n <= ${to}; n++) { r.goTo(n); out.push(digest(r.state().cone)); }
    return out;
  })()`);
}

let b;
test.before(async () => { b = await launch(); });
test.after(async () => { if (b) await b.close(); });

for (const g of games) {
  test("page of " + g + " shows the record's state across the game", async () => {
    const rec = records[g], N = rec.moves.length;
    const { page, errors } = await openPage(b.browser, pageOf(g));
    await page.waitForFunction(() => document.documentElement.dataset.ready === "1");
    const picks = new Set([0, 1, Math.floor(N / 3), Math.floor(N / 2), N - 1, N].filter(n => n >= 0 && n <= N));
    for (let k = 1; k <= 5; k++) picks.add(Math.floor((N * k * 7919) / 40000) % (N + 1));
    for (const n of picks) {
      await page.evaluate(n => window.tavrikReplay.goTo(n), n);
      checkShown(await shown(page), rec, n);
    }
    // The cone at every move (of the long game, its first 1500): each view is decoded as it is
    // shown, against the views it was coded against.
    const upTo = Math.min(N, 1500), want = [];
    for (let n = 0; n <= upTo; n++) want.push(digest(expected(rec, n).cone));
    const got = await coneDigests(page, 0, upTo);
    const wrong = got.findIndex((h, n) => h !== want[n]);
    if (wrong >= 0) {  // say what differs
      await page.evaluate(n => window.tavrikReplay.goTo(n), wrong);
      checkShown(await shown(page), rec, wrong);
    }
    assert.equal(wrong, -1, "the cone differs from the record's at move " + wrong);
    const last = await shown(page);
    const verdict = await page.evaluate(n => { window.tavrikReplay.goTo(n); return window.tavrikReplay.state().verdict; }, N);
    assert.deepEqual(verdict, { result: rec.verdict.result, message: rec.verdict.message });
    assert.ok(last);
    assert.deepEqual(errors(), []);
    await page.close();
  });
}

test("controls, keys and the slider move through the game", async () => {
  const rec = records.win, N = rec.moves.length;
  const { page, errors } = await openPage(b.browser, pageOf("win"));
  const at = async () => (await shown(page)).s.move;
  await page.click("#fwd"); assert.equal(await at(), 1);
  await page.keyboard.press("ArrowRight"); assert.equal(await at(), 2);
  await page.click("#fwd10"); assert.equal(await at(), 12);
  await page.click("#fwd10"); assert.equal(await at(), N, "ten steps stop at the end");
  await page.click("#back"); assert.equal(await at(), N - 1);
  await page.click("#back10"); assert.equal(await at(), N - 11);
  await page.keyboard.press("Home"); assert.equal(await at(), 0);
  await page.keyboard.press("End"); assert.equal(await at(), N);
  await page.keyboard.press("ArrowLeft"); assert.equal(await at(), N - 1);
  await page.keyboard.press("PageUp"); assert.equal(await at(), N - 11);
  await page.click("#first"); assert.equal(await at(), 0);
  await page.keyboard.press("PageDown"); assert.equal(await at(), 10);
  await page.click("#last"); assert.equal(await at(), N);
  await page.$eval("#slider", el => { el.value = "7"; el.dispatchEvent(new Event("input")); });
  checkShown(await shown(page), rec, 7);
  await page.waitForFunction(() => location.hash === "#move=7");  // the address follows the move
  // Play at the top speed, then pause with the space key.
  await page.keyboard.press("Home");
  await page.select("#speed", "1000");
  await page.keyboard.press(" ");
  await page.waitForFunction(() => window.tavrikReplay.state().move > 3);
  await page.keyboard.press(" ");
  const paused = await shown(page);
  assert.equal(paused.s.playing, false);
  const stopped = paused.s.move;
  await new Promise(resolve => setTimeout(resolve, 150));
  assert.equal(await at(), stopped, "a paused page stays");
  checkShown(await shown(page), rec, stopped);
  // Played to its end, the page stops there.
  await page.click("#play");
  await page.waitForFunction(() => !window.tavrikReplay.state().playing);
  assert.equal(await at(), N);
  assert.deepEqual(errors(), []);
  await page.close();
});

test("#move=N opens at move N and follows the address", async () => {
  const rec = records.illegal;
  const { page, errors } = await openPage(b.browser, pageOf("illegal") + "#move=2");
  checkShown(await shown(page), rec, 2);
  assert.match((await shown(page)).notice, /Refused: Ne mores spustiti kocke/);
  await page.evaluate(() => { location.hash = "#move=1"; });
  await page.waitForFunction(() => window.tavrikReplay.state().move === 1);
  checkShown(await shown(page), rec, 1);
  await page.close();
  // Past the end, the page stays at the end.
  const far = await openPage(b.browser, pageOf("long") + "#move=99999999");
  checkShown(await shown(far.page), records.long, records.long.moves.length);
  const mid = await openPage(b.browser, pageOf("long") + "#move=54321");
  checkShown(await shown(mid.page), records.long, 54321);
  assert.deepEqual([...errors(), ...far.errors(), ...mid.errors()], []);
  await far.page.close();
  await mid.page.close();
});

test("the index lists every game and links its page", async () => {
  const { page, errors } = await openPage(b.browser, path.join(work, "pages", "index.html"));
  const links = await page.$$eval("a", as => as.map(a => a.getAttribute("href")));
  assert.deepEqual(links.sort(), games.map(g => g + ".html").sort());
  const rows = await page.$$eval("tr", trs => trs.map(tr => tr.textContent));
  assert.ok(rows.some(r => r.includes("unfinished")), "the cut log is marked unfinished");
  assert.deepEqual(errors(), []);
  await page.close();
});

test("a screenshot of a page is kept", async () => {
  const { page, errors } = await openPage(b.browser, pageOf("win") + "#move=9", { width: 1000, height: 640 });
  const shot = path.join(work, "replay.png");
  await page.screenshot({ path: shot });
  assert.ok(fs.statSync(shot).size > 1000);
  assert.deepEqual(errors(), []);
  await page.close();
});

// A phone and a desktop: the page fits the screen's width, names the log by its file name (the
// whole path on hover), and shows the board and the controls at once, also after a scroll.
test("the page fits a phone and a desktop, the board and the controls on screen together", async () => {
  const deep = path.join(work, "a", "tournament", "folder", "of", "many", "games", "with", "long", "names");
  fs.mkdirSync(deep, { recursive: true });
  const log = path.join(deep, "builtin-on-maze-25x9-seed-2-from-start-3-of-many.txt");
  fs.copyFileSync(path.join(logs, "win.txt"), log);
  execFileSync(replayExe, [log, "-o", path.join(work, "deep.html")]);
  const tall = path.join(work, "tall.txt");
  execFileSync(makeLog, [tall, "12", "100", "5", "3"]);
  execFileSync(replayExe, [tall, "-o", path.join(work, "tall.html")]);
  const targets = { deep: path.join(work, "deep.html"), long: pageOf("long"), tall: path.join(work, "tall.html") };
  for (const [width, height] of [[390, 844], [1400, 900]])
    for (const [name, file] of Object.entries(targets)) {
      const { page, errors } = await openPage(b.browser, file, { width, height });
      await page.waitForFunction(() => document.documentElement.dataset.ready === "1");
      const at = what => page.evaluate(() => {
        const box = id => { const r = document.getElementById(id).getBoundingClientRect(); return { top: r.top, bottom: r.bottom, left: r.left, right: r.right }; };
        return { scrollWidth: document.documentElement.scrollWidth, board: box("board"), play: box("play"), controls: box("controls"), slider: box("slider"),
          title: document.getElementById("title").textContent, hover: document.getElementById("title").title };
      });
      const where = name + " at " + width + " x " + height;
      const top = await at();
      assert.ok(top.scrollWidth <= width, where + ": " + top.scrollWidth + " px wide");
      assert.ok(top.board.top >= 0 && top.board.right <= width && top.board.bottom <= top.controls.top, where + ": the board above the controls, on screen " + JSON.stringify(top));
      for (const k of ["play", "slider"]) assert.ok(top[k].top >= 0 && top[k].bottom <= height && top[k].right <= width, where + ": " + k + " on screen");
      if (name === "deep") {
        assert.equal(top.title, "Scripted \u2014 builtin-on-maze-25x9-seed-2-from-start-3-of-many.txt");
        assert.equal(top.hover, log);
      }
      await page.screenshot({ path: path.join(work, "screen-" + name + "-" + width + "x" + height + ".png") });
      // Scrolled to the foot of the panel, the controls are still there.
      await page.evaluate(() => window.scrollTo(0, document.documentElement.scrollHeight));
      const foot = await at();
      assert.ok(foot.play.top >= 0 && foot.play.bottom <= height, where + ": Play on screen after a scroll");
      await page.click("#play");
      assert.equal(await page.evaluate(() => window.tavrikReplay.state().playing), true, where + ": Play plays");
      await page.evaluate(() => window.tavrikReplay.pause());
      assert.deepEqual(errors(), []);
      await page.close();
    }
});
