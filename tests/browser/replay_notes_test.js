// The robot's notes on the replay page in a real Chromium: the example robot, started by
// tavrik-server with -notes, writes a note when it changes its mind and marks each tile it steps
// onto; the page shows every move's notes at that move, as text, and the mark on the very tile
// the robot stands on after the step, by the game record.  A notes file that is not one is refused.
//
//   node replay_notes_test.js TAVRIK_REPLAY TAVRIK_SERVER TAVRIK_GEN WALL_FOLLOWER WORK_DIR
"use strict";
const test = require("node:test");
const assert = require("node:assert/strict");
const fs = require("fs");
const path = require("path");
const { execFileSync, spawnSync } = require("child_process");
const { launch, openPage } = require("./lib.js");

const [replayExe, serverExe, genExe, wallFollower, work] = process.argv.slice(2);

fs.rmSync(work, { recursive: true, force: true });
fs.mkdirSync(work, { recursive: true });
execFileSync(genExe, ["braid", "--size", "25x15", "--seed", "2", "-o", path.join(work, "lab.txt")]);
const port = execFileSync("python3", ["-c",
  "import socket; s = socket.socket(); s.bind(('127.0.0.1', 0)); print(s.getsockname()[1])"]).toString().trim();
execFileSync(serverExe, ["-lab", "lab.txt", "-port", port, "-log", "g.txt", "-notes", "g.notes", "-maxPotez", "3000",
  "-client", "python3", wallFollower, "--notes", "127.0.0.1", port], { cwd: work, stdio: "ignore", timeout: 60000 });
const log = path.join(work, "g.txt"), notesFile = path.join(work, "g.notes"), page = path.join(work, "g.html");
execFileSync(replayExe, [log, "--notes", notesFile, "-o", page]);
const rec = JSON.parse(execFileSync(replayExe, ["--json", log]));
const notes = fs.readFileSync(notesFile, "utf8").split("\n").filter(Boolean).map(l => {
  const space = l.indexOf(" ");
  return [Number(l.slice(0, space)), l.slice(space + 1)];
});

test("the server kept the robot's notes by move, and the page shows each move's at that move", async () => {
  const N = rec.moves.length;
  assert.ok(notes.length > 10 && notes.some(([, t]) => t.startsWith("@")) && notes.some(([, t]) => !t.startsWith("@")),
    "notes and marks: " + notes.length);
  assert.ok(notes.every(([m], i) => m >= 0 && m <= N && (i === 0 || notes[i - 1][0] <= m)), "in move order");
  const b = await launch();
  try {
    const { page: p, errors } = await openPage(b.browser, page);
    await p.waitForFunction(() => document.documentElement.dataset.ready === "1");
    const shown = await p.evaluate(n => {
      const out = [];
      for (let k = 0; k <= n; k++) { window.tavrikReplay.goTo(k); out.push(window.tavrikReplay.state().notes); }
      return out;
    }, N);
    let marks = 0;
    for (let n = 0; n <= N; n++) {
      const want = notes.filter(([m]) => m === n).map(([, t]) => t);
      assert.deepEqual(shown[n].map(s => s.text), want, "the notes of move " + n);
      for (const s of shown[n]) {
        if (!s.text.startsWith("@")) { assert.equal(s.mark, null); continue; }
        // "@X,Y next" goes with the step onto that tile: the robot stands there after the move.
        const m = rec.moves[n - 1];
        assert.equal(m.move, "Forward", "a mark at move " + n);
        assert.deepEqual(s.mark, [m.x, m.y], "the mark of move " + n);
        marks++;
      }
    }
    assert.ok(marks > 5);
    // Beside the board, as text.
    const withNote = notes.find(([, t]) => !t.startsWith("@"))[0];
    await p.evaluate(n => window.tavrikReplay.goTo(n), withNote);
    const list = await p.$$eval("#notes li", lis => lis.map(li => li.textContent));
    assert.deepEqual(list, notes.filter(([m]) => m === withNote).map(([, t]) => t));
    await p.screenshot({ path: path.join(work, "notes.png") });
    assert.deepEqual(errors(), []);
    await p.close();
  } finally {
    await b.close();
  }
});

test("a notes file that is not one is refused with one line, and no page is written", () => {
  const bad = path.join(work, "bad.notes");
  fs.writeFileSync(bad, "0 fine\nmove three\n");
  const r = spawnSync(replayExe, [log, "--notes", bad, "-o", path.join(work, "bad.html")], { encoding: "utf8" });
  assert.equal(r.status, 3);
  assert.match(r.stderr, /^tavrik-replay: .*bad\.notes:2: expected a note, "MOVE TEXT" with MOVE from 0 to \d+, not "move three"\n$/);
  // No page without the notes asked for, and no line saying one was written.
  assert.equal(r.stdout, "");
  assert.equal(fs.existsSync(path.join(work, "bad.html")), false);
});

test("a robot that writes more notes than a page holds: the first are shown, the rest said to be left out", async () => {
  // A note of 2000 bytes at every move: more than the page holds (256 KiB), less than the file may.
  const N = rec.moves.length, big = path.join(work, "big.notes"), bigPage = path.join(work, "big.html");
  let text = "";
  for (let n = 0; n <= N; n++) text += n + " note " + n + " " + "x".repeat(2000) + "\n";
  fs.writeFileSync(big, text);
  execFileSync(replayExe, [log, "--notes", big, "-o", bigPage]);
  const plain = fs.statSync(path.join(work, "plain.html"), { throwIfNoEntry: false }) ||
    (execFileSync(replayExe, [log, "-o", path.join(work, "plain.html")]), fs.statSync(path.join(work, "plain.html")));
  const kept = Math.floor((256 * 1024) / 2020);  // the notes that fit
  assert.ok(N > kept + 10, "a game long enough: " + N);
  assert.ok(fs.statSync(bigPage).size - plain.size <= 256 * 1024 + 1024, "the page grew by " + (fs.statSync(bigPage).size - plain.size));
  const b = await launch();
  try {
    const { page: p, errors } = await openPage(b.browser, bigPage, { width: 390, height: 844, isMobile: true });
    await p.waitForFunction(() => document.documentElement.dataset.ready === "1");
    const shown = await p.evaluate(n => {
      const out = [];
      for (let k = 0; k <= n; k++) { window.tavrikReplay.goTo(k); out.push(window.tavrikReplay.state().notes.length); }
      return out;
    }, N);
    const from = shown.indexOf(0);
    assert.ok(from >= kept - 1 && from <= kept + 1, "notes shown up to move " + from);
    assert.deepEqual(shown.slice(0, from), new Array(from).fill(1));
    assert.deepEqual(shown.slice(from), new Array(N + 1 - from).fill(0));
    await p.evaluate(n => window.tavrikReplay.goTo(n), from + 3);
    assert.deepEqual(await p.$$eval("#notes li", lis => lis.map(li => li.textContent)), ["left out of this page (below)"]);
    assert.equal(await p.$eval("#notesCut", el => el.textContent),
      (N + 1 - from) + " more notes (" + text.split("\n").slice(from, N + 1).reduce((s, l) => s + l.length - String(l.split(" ")[0]).length, 0) +
      " bytes), from move " + from + " on, are left out of this page.");
    assert.ok(await p.evaluate(() => document.documentElement.scrollWidth <= 390));
    assert.deepEqual(errors(), []);
    await p.close();
  } finally {
    await b.close();
  }
});
