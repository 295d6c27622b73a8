// Measures the replay page of a large game in Chromium: its size, the time to its first frame,
// and the time of a step.  Prints figures; asserts nothing (timings belong in measurements, not
// in tests).
//
//   node measure_replay_page.js TAVRIK_REPLAY MAKE_LOG WORK_DIR [W H VIS | LOG]
//
// Without LOG it measures the random walker's game on a random W x H labyrinth (100 x 100,
// visibility 10 by default).
"use strict";
const fs = require("fs");
const path = require("path");
const { execFileSync } = require("child_process");
const { launch, openPage } = require("./lib.js");

async function main() {
  const args = process.argv.slice(2);
  const [replayExe, makeLog, work] = args;
  const given = args.length === 4 ? args[3] : null;
  const [w, h, vis] = given ? ["?", "?", "?"] : [args[3] || "100", args[4] || "100", args[5] || "10"];
  fs.mkdirSync(work, { recursive: true });
  const log = given || path.join(work, "long.txt"), html = path.join(work, "long.html");
  if (!given) execFileSync(makeLog, [log, w, h, vis, "7"]);
  let t = process.hrtime.bigint();
  execFileSync(replayExe, [log, "-o", html]);
  const writeMs = Number(process.hrtime.bigint() - t) / 1e6;
  const bytes = fs.statSync(html).size;
  const b = await launch();
  try {
    const loads = [];
    for (let i = 0; i < 5; i++) {
      const { page, errors } = await openPage(b.browser, html);
      await page.waitForFunction(() => document.documentElement.dataset.ready === "1");
      // performance.now() counts from the start of the navigation: parse, decode, first frame.
      loads.push(await page.evaluate(() => performance.now()));
      if (errors().length) throw new Error(errors().join("; "));
      if (i < 4) await page.close();
      else {
        const steps = await page.evaluate(() => {
          const r = window.tavrikReplay, one = [], jump = [];
          r.goTo(0);
          for (let n = 1; n <= 2000; n++) { const a = performance.now(); r.goTo(n); one.push(performance.now() - a); }
          for (let k = 0; k < 200; k++) { const n = (k * 7919 * 13) % (r.moves + 1); const a = performance.now(); r.goTo(n); jump.push(performance.now() - a); }
          const stat = xs => { const s = xs.slice().sort((p, q) => p - q); return { median: s[s.length >> 1], p95: s[Math.floor(s.length * 0.95)], max: s[s.length - 1] }; };
          return { moves: r.moves, one: stat(one), jump: stat(jump) };
        });
        const f = x => x.toFixed(2);
        loads.sort((p, q) => p - q);
        console.log("replay page of " + (given ? log : "a " + w + " x " + h + " game, vis " + vis) + ", " + steps.moves + " moves");
        console.log("  page size:            " + (bytes / 1e6).toFixed(2) + " MB (" + bytes + " bytes)");
        console.log("  tavrik-replay writes: " + writeMs.toFixed(0) + " ms");
        console.log("  first frame:          median " + loads[2].toFixed(0) + " ms, slowest " + loads[4].toFixed(0) + " ms (5 loads)");
        console.log("  one step:             median " + f(steps.one.median) + " ms, p95 " + f(steps.one.p95) + " ms, max " + f(steps.one.max) + " ms (2000 steps)");
        console.log("  jump anywhere:        median " + f(steps.jump.median) + " ms, p95 " + f(steps.jump.p95) + " ms, max " + f(steps.jump.max) + " ms (200 jumps)");
      }
    }
  } finally {
    await b.close();
  }
}

main().then(() => process.exit(0), e => { console.log(String(e.stack || e)); process.exit(1); });
