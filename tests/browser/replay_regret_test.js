// The regret on the replay page in a real Chromium: the plot under the board and its jump to a
// move, the ten moves where the regret rose most, and the cheapest way from the move shown, each
// against the game record (the JSON of the same log) and the cheapest way also against the game
// engine, which must play it to the exit at the cost the record gives.
//
//   node replay_regret_test.js TAVRIK_REPLAY TAVRIK TAVRIK_GEN MAKE_LOG WORK_DIR
"use strict";
const test = require("node:test");
const assert = require("node:assert/strict");
const fs = require("fs");
const path = require("path");
const { execFileSync } = require("child_process");
const { launch, openPage } = require("./lib.js");

const [replayExe, tavrikExe, genExe, makeLog, work] = process.argv.slice(2);

// Step 1. The games: the built-in robot on a maze with blocks and on open floor with blocks, and the
// random walker's long game (it carries a block nearly all the time).
fs.rmSync(work, { recursive: true, force: true });
fs.mkdirSync(work, { recursive: true });
function builtIn(name, genArgs) {
  const dir = path.join(work, name);
  fs.mkdirSync(dir);
  execFileSync(genExe, [...genArgs, "-o", path.join(dir, "lab.txt")]);
  execFileSync(tavrikExe, ["lab.txt"], { cwd: dir, stdio: "ignore" });
  const log = path.join(work, name + ".txt");
  fs.copyFileSync(path.join(dir, "gameLog.txt"), log);
  return log;
}
const logs = {
  maze: builtIn("maze", ["maze", "--size", "31x21", "--seed", "4", "--blocks", "0.1"]),
  field: builtIn("field", ["field", "--size", "40x30", "--seed", "2", "--blocks", "0.1"]),
  long: path.join(work, "long.txt")
};
execFileSync(makeLog, [logs.long, "100", "100", "10", "7"]);
const records = {}, pages = {};
for (const [g, log] of Object.entries(logs)) {
  pages[g] = path.join(work, g + ".html");
  execFileSync(replayExe, [log, "-o", pages[g]]);
  records[g] = JSON.parse(execFileSync(replayExe, ["--json", log], { maxBuffer: 1 << 30 }));
}
const stateOf = (rec, n) => n === 0 ? Object.assign({ cost: 0, regret: 0 }, rec.start) : rec.moves[n - 1];
const regretOf = (rec, n) => n === 0 ? (rec.start.fullCost === null ? null : 0) : rec.moves[n - 1].regret;

let b;
test.before(async () => { b = await launch(); });
test.after(async () => { if (b) await b.close(); });

async function opened(g, size) {
  const { page, errors } = await openPage(b.browser, pages[g], size);
  await page.waitForFunction(() => document.documentElement.dataset.ready === "1");
  return { page, errors };
}

test("the page shows the record's full-knowledge cost and regret at every move", async () => {
  for (const g of ["maze", "field"]) {
    const rec = records[g], N = rec.moves.length;
    const { page, errors } = await opened(g);
    const got = await page.evaluate(n => {
      const out = [];
      for (let k = 0; k <= n; k++) { const s = window.tavrikReplay.state(window.tavrikReplay.goTo(k)); out.push([s.fullCost, s.regret]); }
      return out;
    }, N);
    for (let n = 0; n <= N; n++)
      assert.deepEqual(got[n], [stateOf(rec, n).fullCost, regretOf(rec, n)], g + ": move " + n);
    assert.ok(rec.moves.some(m => m.regret > 0), g + ": a game whose regret rises somewhere");
    assert.deepEqual(errors(), []);
    await page.close();
  }
});

test("a click on the regret plot goes to that move, a drag follows", async () => {
  const rec = records.long, N = rec.moves.length;
  const { page, errors } = await opened("long");
  await page.$eval("#regretPlot", el => el.scrollIntoView({ block: "center" }));
  const box = await (await page.$("#regretPlot")).boundingBox();
  const pad = 4, xOf = n => box.x + pad + n / N * (box.width - 2 * pad), y = box.y + box.height / 2;
  for (const n of [0, 12345, 54321, N]) {
    await page.mouse.click(xOf(n), y);
    const s = await page.evaluate(() => window.tavrikReplay.state());
    // A pixel of the plot stands for about N / width moves.
    assert.ok(Math.abs(s.move - n) <= N / (box.width - 2 * pad), "clicked at move " + n + ", went to " + s.move);
    assert.equal(s.regret, regretOf(rec, s.move));
  }
  await page.mouse.move(xOf(1000), y);
  await page.mouse.down();
  await page.mouse.move(xOf(80000), y, { steps: 5 });
  const dragged = await page.evaluate(() => window.tavrikReplay.state().move);
  await page.mouse.up();
  assert.ok(Math.abs(dragged - 80000) <= N / (box.width - 2 * pad), "dragged to " + dragged);
  assert.deepEqual(errors(), []);
  await page.close();
});

// The moves from a pick-up to the state where no block is held again (or the game is won with
// it) count as one rise.
test("the ten moves where the regret rose most are listed, largest first, each a link", async () => {
  let carried = 0;
  for (const g of ["maze", "field", "long"]) {
    const rec = records[g], N = rec.moves.length;
    const rises = [];
    for (let n = 1, from = 0; n <= N; n++) {
      const m = rec.moves[n - 1];
      if (m.burden && m.fullCost !== 0) continue;
      const a = regretOf(rec, from), c = regretOf(rec, n), first = from + 1;
      from = n;
      if (a !== null && c !== null && c > a) rises.push({ move: first, last: n, rise: c - a });
    }
    rises.sort((p, q) => q.rise - p.rise || p.move - q.move);
    const want = rises.slice(0, 10).map(r => ["#move=" + r.move, r.last === r.move
      ? "Move " + r.move + " +" + r.rise + " (" + rec.moves[r.move - 1].move + ")"
      : "Moves " + r.move + "\u2013" + r.last + " +" + r.rise + " (a block carried)"]);
    carried += want.filter(([, text]) => text.startsWith("Moves")).length;
    const { page, errors } = await opened(g);
    const got = await page.$$eval("#rises li", lis => lis.map(li => [li.querySelector("a").getAttribute("href"), li.textContent]));
    assert.deepEqual(got, want, g);
    assert.ok(rises.length >= 2, g + ": rises to list");
    await page.click("#rises li:nth-child(2) a");
    await page.waitForFunction(m => window.tavrikReplay.state().move === m, {}, rises[1].move);
    assert.deepEqual(errors(), []);
    await page.close();
  }
  assert.ok(carried > 0, "a rise over a carried block among them");
});

// The log up to move n, then the way's moves and the win: the engine must accept it.
function logWithWay(logText, rec, n, moves) {
  const lines = logText.split("\n");
  const firstMove = rec.moves[0].line;  // 1-based
  const head = lines.slice(0, firstMove - 1 + n);
  return head.concat(moves.map(m => "Move " + m), ["Won Cestitamo, prisel si do izhoda.", ""]).join("\n");
}

test("the cheapest way from the move shown is drawn on demand and the engine plays it at its cost", async () => {
  for (const g of ["maze", "field", "long"]) {
    const rec = records[g], N = rec.moves.length;
    const text = fs.readFileSync(logs[g], "latin1");
    const { page, errors } = await opened(g);
    assert.equal(await page.evaluate(() => window.tavrikReplay.state().way), null, "no way until it is asked for");
    await page.click("#way");
    for (const n of [0, 1, Math.floor(N / 3), Math.floor(N / 2), N - 2].filter(k => k >= 0 && k < N)) {
      const s = await page.evaluate(k => window.tavrikReplay.state(window.tavrikReplay.goTo(k)), n);
      const want = stateOf(rec, n);
      if (want.fullCost === null) { assert.equal(s.way, null); continue; }
      assert.ok(s.way, g + ": a way at move " + n);
      assert.equal(s.way.cost, want.fullCost, g + ": the way's cost at move " + n);
      const file = path.join(work, g + "-way-" + n + ".txt");
      fs.writeFileSync(file, logWithWay(text, rec, n, s.way.moves), "latin1");
      // The game so far and then the way may hold more moves than the move limit lets a log.
      const played = JSON.parse(execFileSync(replayExe, ["--max-moves", "1000000", "--json", file], { maxBuffer: 1 << 30 }));
      assert.equal(played.verdict.result, "won", g + ": the way from move " + n);
      assert.equal(played.moves[played.moves.length - 1].cost, want.cost + want.fullCost, g + ": what the way cost from move " + n);
    }
    await page.keyboard.press("w");
    assert.equal(await page.evaluate(() => window.tavrikReplay.state().way), null, "W hides it");
    assert.deepEqual(errors(), []);
    await page.close();
  }
});

test("a screenshot of the regret and the way is kept", async () => {
  const { page, errors } = await opened("maze", { width: 1400, height: 900 });
  await page.evaluate(() => { window.tavrikReplay.goTo(40); window.tavrikReplay.showWay(true); });
  await page.screenshot({ path: path.join(work, "regret.png") });
  assert.deepEqual(errors(), []);
  await page.close();
});
