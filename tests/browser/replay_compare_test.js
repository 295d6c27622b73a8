// tavrik-replay --compare in a real Chromium: the two games stepped together by the page's
// controls, its keys and its plot, each frame showing its own game as the record has it, both
// regret curves in the plot; a phone and a desktop; and logs of different labyrinths refused.
//
//   node replay_compare_test.js TAVRIK_REPLAY TAVRIK TAVRIK_SERVER WALL_FOLLOWER DATA_DIR WORK_DIR
"use strict";
const test = require("node:test");
const assert = require("node:assert/strict");
const fs = require("fs");
const path = require("path");
const { execFileSync, spawnSync } = require("child_process");
const { launch, openPage } = require("./lib.js");

const [replayExe, tavrikExe, serverExe, wallFollower, dataDir, work] = process.argv.slice(2);

// Step 1. Two robots on one labyrinth: the built-in robot's local game and the wall follower's
// game through the server.
fs.rmSync(work, { recursive: true, force: true });
fs.mkdirSync(work, { recursive: true });
fs.copyFileSync(path.join(dataDir, "scripted.lab"), path.join(work, "lab.txt"));
execFileSync(tavrikExe, ["lab.txt"], { cwd: work, stdio: "ignore" });
fs.renameSync(path.join(work, "gameLog.txt"), path.join(work, "builtin.txt"));
// A port that is free now, for the server and its robot.
const port = execFileSync("python3", ["-c",
  "import socket; s = socket.socket(); s.bind(('127.0.0.1', 0)); print(s.getsockname()[1])"]).toString().trim();
execFileSync(serverExe, ["-lab", "lab.txt", "-port", port, "-log", "wall.txt", "-maxPotez", "2000",
  "-client", "python3", wallFollower, "127.0.0.1", port], { cwd: work, stdio: "ignore", timeout: 60000 });
const logs = { builtin: path.join(work, "builtin.txt"), wall: path.join(work, "wall.txt") };
const records = {};
for (const [g, log] of Object.entries(logs)) records[g] = JSON.parse(execFileSync(replayExe, ["--json", log]));
const page = path.join(work, "compare.html");
const made = execFileSync(replayExe, ["--compare", logs.builtin, logs.wall, "-o", page]).toString();
const N = Math.max(records.builtin.moves.length, records.wall.moves.length);

function at(rec, n) {
  n = Math.min(n, rec.moves.length);
  const s = n === 0 ? Object.assign({ cost: 0 }, rec.start) : rec.moves[n - 1];
  return { move: n, x: s.x, y: s.y, dir: s.dir, cost: s.cost, fullCost: s.fullCost,
    regret: n === 0 ? (rec.start.fullCost === null ? null : 0) : s.regret };
}

let b;
test.before(async () => { b = await launch(); });
test.after(async () => { if (b) await b.close(); });

async function opened(size) {
  const o = await openPage(b.browser, page, size);
  await o.page.waitForFunction(() => document.documentElement.dataset.ready === "1");
  return o;
}

// Waits until both frames have told of move n, and gives what they told.
async function shownAt(p, n) {
  await p.waitForFunction(n => {
    const s = window.tavrikCompare.state();
    return s.move === n && s.games.every(g => g && g.move === Math.min(n, g.moves));
  }, {}, n);
  return p.evaluate(() => window.tavrikCompare.state());
}

function checkBoth(s, n) {
  ["builtin", "wall"].forEach((g, i) => {
    const want = at(records[g], n), got = s.games[i];
    for (const k of Object.keys(want)) assert.deepEqual(got[k], want[k], g + " at move " + n + ": " + k);
  });
}

test("the page is written and names both games", () => {
  assert.match(made, /builtin\.txt vs .*wall\.txt: \d+ and \d+ moves -> /);
  assert.ok(records.builtin.moves.length !== records.wall.moves.length, "two games that differ");
});

test("both games step together through the controls, the keys, the plot and the address", async () => {
  const { page: p, errors } = await opened();
  checkBoth(await shownAt(p, 0), 0);
  await p.click("#fwd"); checkBoth(await shownAt(p, 1), 1);
  await p.click("#fwd10"); checkBoth(await shownAt(p, 11), 11);
  await p.keyboard.press("ArrowRight"); checkBoth(await shownAt(p, 12), 12);
  await p.keyboard.press("End"); checkBoth(await shownAt(p, N), N);  // the shorter game stays at its end
  await p.keyboard.press("Home"); checkBoth(await shownAt(p, 0), 0);
  // A key pressed in a frame moves both games too.
  const frame = p.frames().find(f => f !== p.mainFrame());
  await frame.focus("body");
  await p.keyboard.press("PageDown"); checkBoth(await shownAt(p, 10), 10);
  // Each frame's own panel: its counters at that move, as its record has them.
  for (const f of p.frames().filter(f => f !== p.mainFrame())) {
    const s = await f.evaluate(() => window.tavrikReplay.state());
    const rec = s.moves === records.builtin.moves.length ? records.builtin : records.wall;
    assert.deepEqual(Object.values(s.counters), rec.moves[9].counters);
  }
  // The plot: a click at the middle goes to about the middle move.
  await p.$eval("#plot", el => el.scrollIntoView({ block: "center" }));
  const box = await (await p.$("#plot")).boundingBox();
  await p.mouse.click(box.x + box.width / 2, box.y + box.height / 2);
  const mid = (await p.evaluate(() => window.tavrikCompare.state())).move;
  assert.ok(Math.abs(mid - N / 2) <= 1 + N / box.width, "the plot's middle went to move " + mid);
  checkBoth(await shownAt(p, mid), mid);
  await p.waitForFunction(m => location.hash === "#move=" + m, {}, mid);
  // Played to the end, both stop there.
  await p.evaluate(() => window.tavrikCompare.goTo(window.tavrikCompare.moves - 3));
  await p.select("#speed", "100");
  await p.click("#play");
  await p.waitForFunction(() => !window.tavrikCompare.state().playing);
  checkBoth(await shownAt(p, N), N);
  assert.deepEqual(errors(), []);
  await p.close();
  // #move=N opens there.
  const { page: q, errors: qErrors } = await openPage(b.browser, page + "#move=7");
  checkBoth(await shownAt(q, 7), 7);
  assert.deepEqual(qErrors(), []);
  await q.close();
});

test("both regret curves are drawn in one plot", async () => {
  const { page: p, errors } = await opened();
  const colours = await p.$eval("#plot", c => {
    const d = c.getContext("2d").getImageData(0, 0, c.width, c.height).data;
    let blue = 0, orange = 0;
    for (let i = 0; i < d.length; i += 4) {
      if (d[i] < 80 && d[i + 1] > 80 && d[i + 2] > 200) blue++;
      if (d[i] > 200 && d[i + 1] > 90 && d[i + 1] < 140 && d[i + 2] < 60) orange++;
    }
    return { blue, orange };
  });
  assert.ok(colours.blue > 20 && colours.orange > 20, JSON.stringify(colours));
  assert.deepEqual(errors(), []);
  await p.close();
});

test("the page fits a phone and a desktop, the controls on screen with the first board", async () => {
  for (const [width, height] of [[390, 844], [1400, 900]]) {
    const { page: p, errors } = await opened({ width, height });
    const m = await p.evaluate(() => {
      const box = el => { const r = el.getBoundingClientRect(); return { top: r.top, bottom: r.bottom, right: r.right }; };
      return { scrollWidth: document.documentElement.scrollWidth, frame: box(document.querySelector("iframe")), play: box(document.getElementById("play")) };
    });
    assert.ok(m.scrollWidth <= width, width + ": " + m.scrollWidth + " px wide");
    assert.ok(m.play.top >= 0 && m.play.bottom <= height && m.play.right <= width, width + ": Play on screen");
    assert.ok(m.frame.top < m.play.top - 100, width + ": the first board on screen above the controls");
    await p.screenshot({ path: path.join(work, "compare-" + width + "x" + height + ".png") });
    assert.deepEqual(errors(), []);
    await p.close();
  }
});

test("logs of different labyrinths are refused with one line", () => {
  const dir = path.join(work, "other");
  fs.mkdirSync(dir, { recursive: true });
  fs.writeFileSync(path.join(dir, "lab.txt"), "6 3 1\nZZZZZZ\nZ>...x\nZZZZZZ\n");
  execFileSync(tavrikExe, ["lab.txt"], { cwd: dir, stdio: "ignore" });
  const other = path.join(work, "other.txt");
  fs.renameSync(path.join(dir, "gameLog.txt"), other);
  const out = path.join(work, "refused.html");
  const r = spawnSync(replayExe, ["--compare", logs.builtin, other, "-o", out], { encoding: "utf8" });
  assert.equal(r.status, 4);
  assert.equal(r.stdout, "");
  assert.match(r.stderr, /^tavrik-replay: .*builtin\.txt and .*other\.txt are games of different labyrinths \(\d+ x \d+, visibility \d+, against 6 x 3, visibility 1\); --compare needs two games of one labyrinth\n$/);
  assert.ok(!fs.existsSync(out));
  const one = spawnSync(replayExe, ["--compare", logs.builtin], { encoding: "utf8" });
  assert.equal(one.status, 2);
  assert.equal(one.stderr, "tavrik-replay: --compare takes two logs, not 1\n");
});
