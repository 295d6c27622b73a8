// tavrik-replay --live in a real Chromium: the page of a game that tavrik-server plays with
// tavrik-client, opened before the game begins, follows each move as the server writes the log,
// stays where the viewer stepped back to, follows again from the end, and says when the game has
// ended; what it shows agrees with the finished log's record.  The client is held back (stopped
// and let go by turns) so that the game lasts several seconds.
//
// With --notes the page also shows the robot's notes as the server writes them, each at its move.
//
//   node replay_live_test.js TAVRIK_REPLAY TAVRIK_SERVER TAVRIK_CLIENT TAVRIK_GEN WORK_DIR WALL_FOLLOWER
"use strict";
const test = require("node:test");
const assert = require("node:assert/strict");
const fs = require("fs");
const path = require("path");
const { execFileSync, spawn } = require("child_process");
const { launch, openPage } = require("./lib.js");

const [replayExe, serverExe, clientExe, genExe, work, wallFollower] = process.argv.slice(2);
const DX = [1, 0, -1, 0], DY = [0, -1, 0, 1], DIRS = ["E", "N", "W", "S"];

fs.rmSync(work, { recursive: true, force: true });
fs.mkdirSync(work, { recursive: true });
execFileSync(genExe, ["braid", "--size", "60x60", "--vis", "1", "--seed", "3", "--blocks", "0.05", "-o", path.join(work, "lab.txt")]);
const log = path.join(work, "game.txt");
const freePort = () => execFileSync("python3", ["-c",
  "import socket; s = socket.socket(); s.bind(('127.0.0.1', 0)); print(s.getsockname()[1])"]).toString().trim();
const sleep = ms => new Promise(resolve => setTimeout(resolve, ms));

// Starts a program and gives it with a promise of its exit status.
function start(exe, args) {
  const child = spawn(exe, args, { cwd: work, stdio: ["ignore", "pipe", "pipe"] });
  let out = "", err = "";
  child.stdout.on("data", d => { out += d; });
  child.stderr.on("data", d => { err += d; });
  const done = new Promise(resolve => child.on("exit", (code, signal) => resolve({ code, signal })));
  return { child, done, out: () => out, err: () => err };
}

// What the page's state must be at move n, from the finished log's record.
function expected(rec, n) {
  const s = n === 0 ? Object.assign({ cost: 0, regret: 0, burden: false }, rec.start) : rec.moves[n - 1];
  const d = DIRS.indexOf(s.dir), r = (d + 3) % 4;
  const cone = rec.views[s.view].map(([l, f]) => [s.x + f * DX[d] + l * DX[r], s.y + f * DY[d] + l * DY[r]])
    .sort((a, b) => a[1] - b[1] || a[0] - b[0]);
  return { move: n, x: s.x, y: s.y, dir: s.dir, burden: s.burden, cost: s.cost, fullCost: s.fullCost, regret: s.regret, cone };
}

test("the live page follows a game of tavrik-server and tavrik-client to its verdict", async () => {
  const live = start(replayExe, ["--live", "game.txt"]);
  const b = await launch();
  let client = null, server = null, holding = null;
  // A stop still pending from the last let-go must not land after the client is let go for good.
  let released = false;
  try {
    // Step 1. The page, before the game begins.
    for (let i = 0; i < 200 && !/http:\/\/127\.0\.0\.1:\d+\//.test(live.out()); i++) await sleep(50);
    assert.match(live.out(), /^tavrik-replay: game\.txt live at http:\/\/127\.0\.0\.1:\d+\/ \(Ctrl-C stops\)\n$/, live.err());
    const url = /http:\/\/127\.0\.0\.1:\d+\//.exec(live.out())[0];
    const { page, errors } = await openPage(b.browser, url);
    assert.match(await page.evaluate(() => document.body.textContent), /Waiting for the game log/);

    // Step 2. The game, its client let go for a millisecond in every 30.
    const port = freePort();
    server = start(serverExe, ["-lab", "lab.txt", "-port", port, "-maxPotez", "100000", "-log", "game.txt"]);
    await sleep(200);
    client = start(clientExe, ["127.0.0.1", port]);
    client.child.kill("SIGSTOP");
    holding = setInterval(() => {
      try {
        client.child.kill("SIGCONT");
        setTimeout(() => { try { if (!released) client.child.kill("SIGSTOP"); } catch (e) { /* ended */ } }, 1);
      } catch (e) { /* ended */ }
    }, 30);
    const release = () => { released = true; clearInterval(holding); client.child.kill("SIGCONT"); };

    // Step 3. The page follows the last move as the moves come.
    await page.waitForFunction(() => window.tavrikReplay && window.tavrikReplay.state().moves > 20, { timeout: 60000 });
    const seen = [];
    for (let i = 0; i < 40 && seen.length < 3; i++) {
      const s = await page.evaluate(() => window.tavrikReplay.state());
      assert.equal(s.move, s.moves, "following the last move");
      assert.equal(s.following, true);
      if (!seen.length || s.moves > seen[seen.length - 1]) seen.push(s.moves);
      await sleep(150);
    }
    assert.ok(seen.length >= 3, "moves came in several times: " + seen.join(", "));

    // Step 4. Stepped back, it stays there while the game goes on.
    await page.keyboard.press("ArrowLeft");
    const back = await page.evaluate(() => window.tavrikReplay.state());
    assert.equal(back.following, false);
    assert.match(await page.$eval("#live", el => el.textContent), /End follows it again/);
    await page.waitForFunction(m => window.tavrikReplay.state().moves > m + 5, { timeout: 60000 }, back.moves);
    assert.equal((await page.evaluate(() => window.tavrikReplay.state())).move, back.move, "it stays where the viewer is");

    // Step 5. The end of the game is said, and End goes to it.
    release();
    assert.equal((await server.done).code, 0, server.err());
    await page.waitForFunction(() => window.tavrikReplay.state().ended === true, { timeout: 30000 });
    assert.match(await page.$eval("#live", el => el.textContent), /^The game has ended: Won: Cestitamo, prisel si do izhoda\.$/);
    const rec = JSON.parse(execFileSync(replayExe, ["--json", log], { maxBuffer: 1 << 28 }));
    const N = rec.moves.length;
    assert.equal((await page.evaluate(() => window.tavrikReplay.state())).moves, N);
    assert.equal((await page.evaluate(() => window.tavrikReplay.state())).move, back.move, "still where the viewer is");
    await page.keyboard.press("End");
    const end = await page.evaluate(() => window.tavrikReplay.state());
    assert.equal(end.move, N);
    assert.equal(end.following, true);
    assert.deepEqual(end.verdict, { result: "won", message: "Cestitamo, prisel si do izhoda." });

    // Step 6. What the page holds is the record's: positions, cones, costs, regret, and the cells
    // seen so far.
    const seenBy = new Set(), seenAt = [];
    for (let n = 0; n <= N; n++) {
      for (const [x, y] of expected(rec, n).cone) if (x >= 0 && y >= 0 && x < rec.board.w && y < rec.board.h) seenBy.add(x + "," + y);
      seenAt.push(seenBy.size);
    }
    for (const n of [0, 1, 2, back.move, Math.floor(N / 3), Math.floor(N / 2), N - 1, N]) {
      const s = await page.evaluate(k => { window.tavrikReplay.goTo(k); return window.tavrikReplay.state(); }, n);
      const want = Object.assign(expected(rec, n), { seen: seenAt[n] });
      for (const k of Object.keys(want)) assert.deepEqual(s[k], want[k], "move " + n + ": " + k);
    }
    await page.screenshot({ path: path.join(work, "live.png") });
    assert.deepEqual(errors(), []);
    await page.close();
  } finally {
    released = true;
    if (holding) clearInterval(holding);
    if (client) { try { client.child.kill("SIGCONT"); client.child.kill("SIGTERM"); } catch (e) { /* ended */ } }
    if (server) { try { server.child.kill("SIGTERM"); } catch (e) { /* ended */ } }
    await b.close();
    live.child.kill("SIGTERM");
  }
  const stopped = await live.done;
  assert.equal(stopped.code, 0, "stopped by SIGTERM, the live replay ends with 0: " + live.err());
  assert.match(live.out(), /game\.txt: \d+ moves, won\n/);
  assert.equal(live.err(), "");
});

test("with --notes the live page shows the robot's notes at their moves as the server writes them", async () => {
  const live = start(replayExe, ["--live", "walled.txt", "--notes", "walled.notes"]);
  const b = await launch();
  let server = null, holding = null;
  try {
    for (let i = 0; i < 200 && !/http:\/\/127\.0\.0\.1:\d+\//.test(live.out()); i++) await sleep(50);
    const url = /http:\/\/127\.0\.0\.1:\d+\//.exec(live.out())[0];
    const { page, errors } = await openPage(b.browser, url, { width: 390, height: 844, isMobile: true });
    // The server, and with it the robot it started, held back by turns.
    const port = freePort();
    server = start(serverExe, ["-lab", "lab.txt", "-port", port, "-maxPotez", "3000", "-log", "walled.txt",
      "-notes", "walled.notes", "-client", "python3", wallFollower, "--notes", "127.0.0.1", port]);
    holding = setInterval(() => {
      try { server.child.kill("SIGCONT"); setTimeout(() => { try { if (holding) server.child.kill("SIGSTOP"); } catch (e) { /* ended */ } }, 1); } catch (e) { /* ended */ }
    }, 30);
    // During the game: notes have come with the moves, and the move shown has its own.
    await page.waitForFunction(() => window.tavrikReplay && window.tavrikReplay.state().moves > 30, { timeout: 60000 });
    const during = await page.evaluate(() => {
      const s = window.tavrikReplay.state(), out = [];
      for (let k = 0; k <= s.moves; k++) { window.tavrikReplay.goTo(k); out.push(window.tavrikReplay.state().notes.map(n => n.text)); }
      window.tavrikReplay.goTo(s.moves);
      return { moves: s.moves, ended: s.ended, notes: out };
    });
    assert.equal(during.ended, false, "seen during the game");
    assert.ok(during.notes.flat().length > 5, "notes during the game: " + during.notes.flat().length);
    clearInterval(holding);
    holding = null;
    server.child.kill("SIGCONT");
    assert.equal((await server.done).code, 0, server.err());
    await page.waitForFunction(() => window.tavrikReplay.state().ended === true, { timeout: 30000 });
    // What the page shows at every move is the finished notes file's, and was so during the game.
    const notes = fs.readFileSync(path.join(work, "walled.notes"), "utf8").split("\n").filter(Boolean).map(l => {
      const space = l.indexOf(" ");
      return [Number(l.slice(0, space)), l.slice(space + 1)];
    });
    const N = await page.evaluate(() => window.tavrikReplay.state().moves);
    const shown = await page.evaluate(n => {
      const out = [];
      for (let k = 0; k <= n; k++) { window.tavrikReplay.goTo(k); out.push(window.tavrikReplay.state().notes); }
      return out;
    }, N);
    const rec = JSON.parse(execFileSync(replayExe, ["--json", path.join(work, "walled.txt")], { maxBuffer: 1 << 28 }));
    for (let n = 0; n <= N; n++) {
      const want = notes.filter(([m]) => m === n).map(([, t]) => t);
      assert.deepEqual(shown[n].map(s => s.text), want, "the notes of move " + n);
      if (n < during.moves) assert.deepEqual(during.notes[n], want, "the notes of move " + n + " during the game");
      // "@X,Y next" marks the tile the robot stepped onto.
      for (const s of shown[n]) if (s.text.startsWith("@")) assert.deepEqual(s.mark, [rec.moves[n - 1].x, rec.moves[n - 1].y]);
    }
    assert.ok(shown.flat().some(s => s.mark), "marks among them");
    await page.screenshot({ path: path.join(work, "live-notes.png") });
    assert.deepEqual(errors(), []);
    await page.close();
  } finally {
    if (holding) clearInterval(holding);
    holding = null;
    if (server) { try { server.child.kill("SIGCONT"); server.child.kill("SIGTERM"); } catch (e) { /* ended */ } }
    await b.close();
    live.child.kill("SIGTERM");
  }
  assert.equal((await live.done).code, 0, live.err());
  assert.equal(live.err(), "");
});

test("a page whose game has ended, or whose log is faulty, loads the next game written under the name", async () => {
  execFileSync(genExe, ["maze", "--size", "15x15", "--seed", "4", "-o", path.join(work, "small.txt")]);
  const next = path.join(work, "next.txt");
  // A whole game of tavrik-client under the log's name, as the server writes it at every run.
  const play = async () => {
    const port = freePort();
    const server = start(serverExe, ["-lab", "small.txt", "-port", port, "-log", "next.txt", "-client", clientExe, "127.0.0.1", port]);
    assert.equal((await server.done).code, 0, server.err());
  };
  await play();
  const live = start(replayExe, ["--live", "next.txt"]);
  const b = await launch();
  try {
    for (let i = 0; i < 200 && !/http:\/\/127\.0\.0\.1:\d+\//.test(live.out()); i++) await sleep(50);
    const url = /http:\/\/127\.0\.0\.1:\d+\//.exec(live.out())[0];
    const { page } = await openPage(b.browser, url);
    const asks = [];
    page.on("request", r => { if (/\/moves\?/.test(r.url())) asks.push(r.url()); });
    await page.waitForFunction(() => window.tavrikReplay && window.tavrikReplay.state().ended === true, { timeout: 30000 });
    assert.equal(await page.evaluate(() => location.pathname), "/game/1/");
    // The server's next run writes the log anew: the page that showed the end loads that game.
    await play();
    await page.waitForFunction(() => location.pathname === "/game/2/" && window.tavrikReplay &&
      window.tavrikReplay.state().ended === true, { timeout: 30000, polling: 100 });
    // A log that is no game log: the page says so, and then waits without asking again and again
    // (it asked in a tight loop, each question answered at once with the fault it held).
    fs.writeFileSync(next + ".tmp", fs.readFileSync(next, "latin1").split("\n").slice(0, 20).join("\n") + "\nMove Jump\n", "latin1");
    fs.renameSync(next + ".tmp", next);
    await page.waitForFunction(() => location.pathname === "/game/3/" && document.getElementById("live") &&
      /not a game log/.test(document.getElementById("live").textContent), { timeout: 30000, polling: 100 });
    const before = asks.length;
    await sleep(2000);
    assert.ok(asks.length - before <= 2, "questions in 2 s of a faulty log: " + (asks.length - before));
    // And it loads the game written after it.
    await play();
    await page.waitForFunction(() => location.pathname === "/game/4/" && window.tavrikReplay &&
      window.tavrikReplay.state().ended === true, { timeout: 30000, polling: 100 });
    await page.close();
  } finally {
    await b.close();
    live.child.kill("SIGTERM");
  }
  assert.equal((await live.done).code, 0, live.err());
  assert.equal(live.out().match(/^next\.txt: \d+ moves, won$/mg).length, 3, live.out());
});

test("--listen takes only a loopback address and a port", () => {
  for (const [arg, status] of [["0.0.0.0:8080", 2], ["10.1.2.3:80", 2], ["127.0.0.1:70000", 2], ["127.0.0.1", 2]]) {
    const r = require("child_process").spawnSync(replayExe, ["--live", "game.txt", "--listen", arg], { encoding: "utf8" });
    assert.equal(r.status, status, arg);
    assert.match(r.stderr, /^tavrik-replay: --listen .*: expected ADDR:PORT, a loopback address/, arg);
  }
});
