// tavrik-arena's report.html in a real Chromium: a small run's page opens with no error and no
// request beyond its own file, shows a summary row per robot, its three plots and a row per
// game, every log and replay link of a game leads to a file of the run, and a replay page it
// links opens cleanly too.
//
//   node arena_report_test.js TAVRIK_ARENA TAVRIK_CLIENT WORK_DIR
"use strict";
const test = require("node:test");
const assert = require("node:assert/strict");
const fs = require("fs");
const path = require("path");
const { execFileSync } = require("child_process");
const { launch, openPage } = require("./lib.js");

const [arenaExe, clientExe, work] = process.argv.slice(2);
const run = path.join(work, "run");

fs.rmSync(work, { recursive: true, force: true });
fs.mkdirSync(work, { recursive: true });
execFileSync(arenaExe, ["run", "--builtin", "--robot", `client=${clientExe} {host} {port}`,
  "--gen", "maze:size=12x12,vis=3,seeds=1-3", "--gen", "rooms:size=16x10,vis=2,seeds=1-2",
  "--starts", "1", "--max-moves", "60", "--out", run], { stdio: "ignore" });

test("report.html opens cleanly with its tables, plots and links", async () => {
  const b = await launch();
  try {
    const { page, errors } = await openPage(b.browser, path.join(run, "report.html"));
    await new Promise(resolve => setTimeout(resolve, 200));
    const facts = await page.evaluate(() => ({
      robots: [...document.querySelectorAll("#summary tr")].slice(1).map(r => r.cells[0].textContent),
      games: document.querySelectorAll("#games tr").length - 1,
      plots: ["plot-ratio", "plot-cost", "plot-winrate"].map(id =>
        document.querySelectorAll("#" + id + " svg rect, #" + id + " svg circle, #" + id + " svg path").length),
      links: [...document.querySelectorAll("#games a")].map(a => [a.textContent, a.getAttribute("href")]),
    }));
    await page.screenshot({ path: path.join(work, "report.png"), fullPage: true });
    assert.deepEqual(errors(), []);
    assert.deepEqual(facts.robots, ["builtin", "client"]);
    assert.equal(facts.games, 2 * 5 * 2);
    for (const marks of facts.plots) assert.ok(marks > 0, "every plot draws something");
    assert.equal(facts.links.filter(([text]) => text === "log").length, facts.games);
    assert.equal(facts.links.filter(([text]) => text === "replay").length, facts.games);
    for (const [text, href] of facts.links)
      assert.ok(fs.existsSync(path.join(run, href)), `${text} link ${href} leads to a file`);
    const replay = facts.links.find(([text]) => text === "replay")[1];
    const opened = await openPage(b.browser, path.join(run, replay));
    await new Promise(resolve => setTimeout(resolve, 200));
    assert.deepEqual(opened.errors(), []);
  } finally {
    await b.close();
  }
});
