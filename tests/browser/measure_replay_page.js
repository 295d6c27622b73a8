// Measures the replay page of a large game in Chromium: its size, the time to its first frame,
// and the time of a step.  Prints figures; asserts nothing (timings belong in measurements, not
// in tests).
//
//   node measure_replay_page.js TAVRIK_REPLAY MAKE_LOG WORK_DIR [W H VIS [WALLS BLOCKS] | LOG]
//
// Without LOG it measures the random walker's 100,000-move game on a random W x H labyrinth with
// WALLS and BLOCKS percent of walls and blocks.  Without any of these, two games of a 100 x 100
// labyrinth: walled (a fifth walls, a twentieth blocks) with visibility 10, and open floor (one
// percent of each) with visibility 100, where the robot sees across the board.
"use strict";
const fs = require("fs");
const path = require("path");
const { execFileSync } = require("child_process");
const { launch, openPage } = require("./lib.js");

const [replayExe, makeLog, work, ...rest] = process.argv.slice(2);

function games() {
  if (rest.length === 1) return [{ log: rest[0], what: rest[0] }];
  if (rest.length === 0) return [["100", "100", "10", "20", "5"], ["100", "100", "100", "1", "1"]].map(gameOf);
  return [gameOf([rest[0], rest[1], rest[2], rest[3] || "20", rest[4] || "5"])];
}

function gameOf([w, h, vis, walls, blocks]) {
  const name = "long-" + [w, h, vis, walls, blocks].join("-");
  return { make: [w, h, vis, "7", walls, blocks], log: path.join(work, name + ".txt"),
    what: "a " + w + " x " + h + " game, vis " + vis + ", " + walls + "% walls, " + blocks + "% blocks" };
}

// Steps through the page: 2000 moves one at a time, then 200 jumps across the game.
function stepTimes() {
  const r = window.tavrikReplay, one = [], jump = [];
  r.goTo(0);
  for (let n = 1; n <= 2000; n++) { const a = performance.now(); r.goTo(n); one.push(performance.now() - a); }
  for (let k = 0; k < 200; k++) { const n = (k * 7919 * 13) % (r.moves + 1); const a = performance.now(); r.goTo(n); jump.push(performance.now() - a); }
  const stat = xs => { const s = xs.slice().sort((p, q) => p - q); return { median: s[s.length >> 1], p95: s[Math.floor(s.length * 0.95)], max: s[s.length - 1] }; };
  return { moves: r.moves, one: stat(one), jump: stat(jump) };
}

async function measure(browser, game) {
  if (game.make) execFileSync(makeLog, [game.log, ...game.make]);
  const html = path.join(work, path.basename(game.log).replace(/(\.[^.]*)?$/, ".html"));
  const t = process.hrtime.bigint();
  execFileSync(replayExe, [game.log, "-o", html]);
  const writeMs = Number(process.hrtime.bigint() - t) / 1e6;
  const bytes = fs.statSync(html).size;
  const loads = [];
  let steps = null;
  for (let i = 0; i < 5; i++) {
    const { page, errors } = await openPage(browser, html);
    await page.waitForFunction(() => document.documentElement.dataset.ready === "1");
    // performance.now() counts from the start of the navigation: parse, decode, first frame.
    loads.push(await page.evaluate(() => performance.now()));
    if (i === 4) steps = await page.evaluate(stepTimes);
    if (errors().length) throw new Error(errors().join("; "));
    await page.close();
  }
  const f = x => x.toFixed(2);
  loads.sort((p, q) => p - q);
  console.log("replay page of " + game.what + ", " + steps.moves + " moves");
  console.log("  page size:            " + (bytes / 1e6).toFixed(2) + " MB (" + bytes + " bytes)");
  console.log("  tavrik-replay writes: " + writeMs.toFixed(0) + " ms");
  console.log("  first frame:          median " + loads[2].toFixed(0) + " ms, slowest " + loads[4].toFixed(0) + " ms (5 loads)");
  console.log("  one step:             median " + f(steps.one.median) + " ms, p95 " + f(steps.one.p95) + " ms, max " + f(steps.one.max) + " ms (2000 steps)");
  console.log("  jump anywhere:        median " + f(steps.jump.median) + " ms, p95 " + f(steps.jump.p95) + " ms, max " + f(steps.jump.max) + " ms (200 jumps)");
}

async function main() {
  fs.mkdirSync(work, { recursive: true });
  const b = await launch();
  try {
    for (const game of games()) await measure(b.browser, game);
  } finally {
    await b.close();
  }
}

main().then(() => process.exit(0), e => { console.log(String(e.stack || e)); process.exit(1); });
