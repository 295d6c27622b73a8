// tavrik-arena's report.html in a real Chromium, at a desktop's size and a phone's: a small
// run's page opens with no error and no request beyond its own file, fits the screen without
// scrolling sideways, shows the robots in rank order with their ranks and intervals, its plots,
// and a table of games that sorts (the games without a full-knowledge cost last either way),
// filters and pages, whose every log and replay link leads to a file of the run; and what a
// robot printed (a web page with a script) is shown as text.
// Screenshots of both sizes are kept in WORK_DIR.
//
//   node arena_report_test.js TAVRIK_ARENA TAVRIK_CLIENT ROBOTS_DIR WORK_DIR
"use strict";
const test = require("node:test");
const assert = require("node:assert/strict");
const fs = require("fs");
const path = require("path");
const { execFileSync } = require("child_process");
const { launch, openPage } = require("./lib.js");

const [arenaExe, clientExe, robotsDir, work] = process.argv.slice(2);
const run = path.join(work, "run");
const sizes = { desktop: { width: 1400, height: 900 }, phone: { width: 390, height: 844, isMobile: true } };
const gameCount = 3 * 6 * 2;  // three robots, six labyrinths, two starts each

fs.rmSync(work, { recursive: true, force: true });
// A labyrinth file deep in folders, whose path alone is wider than a phone.
const deep = path.join(work, "labyrinths", "of", "a", "contest", "with", "a", "rather", "long", "path");
fs.mkdirSync(deep, { recursive: true });
const labFile = path.join(deep, "scripted.lab");
fs.copyFileSync(path.join(__dirname, "..", "data", "scripted.lab"), labFile);
execFileSync(arenaExe, ["run", "--builtin", "--robot", `client=${clientExe} {host} {port}`,
  "--robot", `page=/usr/bin/python3 ${path.join(robotsDir, "misbehave.py")} page {host} {port}`,
  "--gen", "maze:size=12x12,vis=3,seeds=1-3", "--gen", "rooms:size=16x10,vis=2,seeds=1-2",
  labFile, "--starts", "1", "--max-moves", "60", "--out", run], { stdio: "ignore" });

// A run of the built-in robot where half the games have no full-knowledge cost (sealed mazes).
const mixed = path.join(work, "mixed");
execFileSync(arenaExe, ["run", "--builtin", "--gen", "maze:size=9x9,vis=3,seeds=1-3",
  "--gen", "maze:size=9x9,vis=3,seeds=1-3,sealed", "--max-moves", "40", "--out", mixed], { stdio: "ignore" });

const settle = () => new Promise(resolve => setTimeout(resolve, 200));

// What the test reads off the page as it stands.
function readPage() {
  const rect = e => e.getBoundingClientRect();
  const summary = [...document.querySelectorAll("#summary tr")].slice(2);
  return {
    scrollWidth: document.documentElement.scrollWidth,
    width: window.innerWidth,
    robots: summary.map(r => r.cells[1].textContent),
    ranks: summary.map(r => r.querySelector(".rank").textContent),
    intervals: summary.map(r => r.querySelector(".interval").textContent),
    rightOfRanksAndIntervals: Math.max(...summary.map(r =>
      Math.max(rect(r.querySelector(".rank")).right, rect(r.querySelector(".interval")).right))),
    plots: ["plot-ratio", "plot-paired", "plot-winrate"].map(id =>
      document.querySelectorAll(`#${id} svg rect, #${id} svg circle, #${id} svg path`).length),
    captions: ["plot-ratio", "plot-paired", "plot-winrate"].map(id =>
      (document.querySelector(`#${id} figcaption`) || { textContent: "" }).textContent),
    rows: document.querySelectorAll("#games tbody tr").length,
    where: document.querySelector("#games-pager .where").textContent,
  };
}

// The cells of one column of the games table as shown, by the column's title.
function columnOf(title) {
  const titles = [...document.querySelectorAll("#games thead th")].map(th => th.textContent);
  const i = titles.indexOf(title);
  return [...document.querySelectorAll("#games tbody tr")].map(r => r.cells[i].textContent);
}

test("report.html fits a desktop and a phone, ranked, with its plots", async () => {
  const b = await launch();
  try {
    for (const [name, size] of Object.entries(sizes)) {
      const { page, errors } = await openPage(b.browser, path.join(run, "report.html"), size);
      await settle();
      const facts = await page.evaluate(readPage);
      await page.screenshot({ path: path.join(work, `report-${name}.png`), fullPage: true });
      assert.deepEqual(errors(), [], name);
      // Laid out at the screen's width (a page without a viewport setting is 980 px wide on a
      // phone) and no wider.
      assert.equal(facts.width, size.width, `${name}: laid out ${facts.width} px wide`);
      assert.ok(facts.scrollWidth <= size.width, `${name}: ${facts.scrollWidth} px wide in ${size.width}`);
      // builtin and client are the same robot: the same score, tied, by name.
      assert.deepEqual(facts.robots, ["builtin", "client", "page"], name);
      assert.deepEqual(facts.ranks.slice(0, 2), ["1\u20132", "1\u20132"], name);
      assert.match(facts.ranks[2], /^[1-3](\u2013[1-3])?$/, name);
      for (const interval of facts.intervals) assert.match(interval, /^\d+\.\d{3}\u2013\d+\.\d{3}$/, name);
      assert.ok(facts.rightOfRanksAndIntervals <= size.width, `${name}: ranks and intervals on screen`);
      for (const marks of facts.plots) assert.ok(marks > 0, "every plot draws something");
      for (const caption of facts.captions) assert.match(caption, /(point|bar|row per robot)/, "every plot says what it shows");
      assert.equal(facts.rows, gameCount, "one page holds every game");
      // A labyrinth file by its name, its path on hover.
      const named = await page.evaluate(() =>
        [...document.querySelectorAll("#games td.lab")].filter(td => td.textContent === "scripted.lab").map(td => td.title));
      assert.equal(named.length, 3 * 2);
      for (const title of named) assert.equal(title, labFile);
      await page.close();
    }
  } finally {
    await b.close();
  }
});

test("the games table sorts, filters and pages, and links every game's log and replay", async () => {
  const b = await launch();
  try {
    const { page, errors } = await openPage(b.browser, path.join(run, "report.html"), sizes.desktop);
    await settle();
    await page.select("select[name=per]", "25");
    let facts = await page.evaluate(readPage);
    assert.equal(facts.rows, 25);
    assert.match(facts.where, /games 1\u201325 of 36, page 1 of 2/);
    await page.click("#games-pager button:nth-of-type(3)");  // next
    facts = await page.evaluate(readPage);
    assert.equal(facts.rows, 11);

    await page.select("select[name=robot]", "client");
    assert.deepEqual(new Set(await page.evaluate(columnOf, "robot")), new Set(["client"]));
    assert.equal((await page.evaluate(readPage)).rows, 12);
    await page.select("select[name=verdict]", "lost");
    for (const v of await page.evaluate(columnOf, "verdict")) assert.notEqual(v, "won");
    await page.select("select[name=robot]", "");
    await page.select("select[name=verdict]", "");

    // A title sorts by its column, again the other way.
    const costs = async () => (await page.evaluate(columnOf, "cost")).map(Number);
    const header = await page.evaluateHandle(() =>
      [...document.querySelectorAll("#games thead th")].find(th => th.textContent === "cost"));
    await header.click();
    const up = await costs();
    assert.deepEqual(up, [...up].sort((x, y) => x - y));
    await header.click();
    const down = await costs();
    assert.deepEqual(down, [...down].sort((x, y) => y - x));

    // The start of a game on one line.
    const starts = await page.evaluate(() =>
      [...document.querySelectorAll("#games tbody td.nowrap")].map(td => getComputedStyle(td).whiteSpace));
    assert.ok(starts.length > 0 && starts.every(w => w === "nowrap"));

    await page.select("select[name=per]", "100");
    const links = await page.evaluate(() =>
      [...document.querySelectorAll("#games a")].map(a => [a.textContent, a.getAttribute("href")]));
    assert.equal(links.filter(([text]) => text === "log").length, gameCount);
    assert.equal(links.filter(([text]) => text === "replay").length, gameCount);
    for (const [text, href] of links)
      assert.ok(fs.existsSync(path.join(run, href)), `${text} link ${href} leads to a file`);
    assert.deepEqual(errors(), []);

    const replay = links.find(([text]) => text === "replay")[1];
    const opened = await openPage(b.browser, path.join(run, replay));
    await settle();
    assert.deepEqual(opened.errors(), []);
  } finally {
    await b.close();
  }
});

test("games without a full-knowledge cost come last, sorted up or down", async () => {
  const b = await launch();
  try {
    const { page, errors } = await openPage(b.browser, path.join(mixed, "report.html"), sizes.desktop);
    await settle();
    for (const title of ["ratio", "full cost"]) {
      const header = await page.evaluateHandle(t =>
        [...document.querySelectorAll("#games thead th")].find(th => th.textContent === t), title);
      for (const direction of ["up", "down"]) {
        await header.click();
        const cells = await page.evaluate(columnOf, title);
        assert.equal(cells.length, 6);
        assert.deepEqual(cells.slice(3), ["", "", ""], `${title} ${direction}: ${cells}`);
        const values = cells.slice(0, 3).map(Number);
        assert.ok(values.every(v => v > 0), `${title} ${direction}: ${cells}`);
        assert.deepEqual(values, [...values].sort((x, y) => (direction === "up" ? x - y : y - x)),
          `${title} ${direction}`);
      }
    }
    assert.deepEqual(errors(), []);
  } finally {
    await b.close();
  }
});

test("what a robot printed is shown as text, never as a page of its own", async () => {
  const b = await launch();
  try {
    const { page } = await openPage(b.browser, path.join(run, "report.html"), sizes.phone);
    await settle();
    await page.select("select[name=robot]", "page");
    const links = await page.evaluate(() =>
      [...document.querySelectorAll("#games a")].map(a => [a.textContent, a.getAttribute("href")]));
    const outputs = links.filter(([text]) => text === "output").map(([, href]) => href);
    assert.equal(outputs.length, 12, "every game of the robot that printed links its output");
    for (const [, href] of links) assert.ok(!href.endsWith(".out"), `${href}: the raw output is not linked`);

    for (const size of Object.values(sizes)) {
      const shown = await openPage(b.browser, path.join(run, outputs[0]), size);
      await settle();
      const facts = await shown.page.evaluate(() => ({
        ran: window.ran, title: document.title, planted: !!document.getElementById("planted"),
        text: document.getElementById("output").textContent,
        scrollWidth: document.documentElement.scrollWidth, width: window.innerWidth,
      }));
      assert.equal(facts.ran, undefined);
      assert.notEqual(facts.title, "ran");
      assert.equal(facts.planted, false);
      assert.ok(facts.text.includes('<script>document.title = "ran"; window.ran = 1;</script>'), facts.text);
      assert.ok(facts.width === size.width && facts.scrollWidth <= size.width,
        `${facts.scrollWidth} px wide, laid out at ${facts.width}, in ${size.width}`);
      assert.deepEqual(shown.errors(), []);
      await shown.page.close();
    }
  } finally {
    await b.close();
  }
});

test("every game links the comparison with another robot's game of the same labyrinth and start", async () => {
  const b = await launch();
  try {
    const { page, errors } = await openPage(b.browser, path.join(run, "report.html"), sizes.desktop);
    await settle();
    await page.select("select[name=per]", "100");
    const compares = await page.evaluate(() =>
      [...document.querySelectorAll("#games tbody tr")].map(tr => {
        const a = [...tr.querySelectorAll("a")].find(a => a.textContent === "compare");
        return a ? a.getAttribute("href") : null;
      }));
    assert.equal(compares.filter(Boolean).length, gameCount, "three robots played every game");
    assert.deepEqual(errors(), []);
    // A comparison frames the two replay pages beside it and steps them together.
    const shown = await openPage(b.browser, path.join(run, compares[0]));
    await shown.page.waitForFunction(() => document.documentElement.dataset.ready === "1");
    await shown.page.evaluate(() => window.tavrikCompare.goTo(5));
    await shown.page.waitForFunction(() => {
      const s = window.tavrikCompare.state();
      return s.games.every(g => g && g.move === Math.min(5, g.moves));
    });
    const frames = await shown.page.$$eval("iframe", fs => fs.map(f => f.getAttribute("src")));
    for (const src of frames) assert.ok(fs.existsSync(path.join(run, "logs", decodeURIComponent(src.replace(/#.*$/, "")))), src);
    assert.deepEqual(shown.errors(), []);
  } finally {
    await b.close();
  }
});

test("a robot's output and notes are shown on its replay page as text, never run as a page", async () => {
  const b = await launch();
  try {
    const { page } = await openPage(b.browser, path.join(run, "report.html"), sizes.desktop);
    await settle();
    await page.select("select[name=robot]", "page");
    const replays = await page.evaluate(() =>
      [...document.querySelectorAll("#games a")].filter(a => a.textContent === "replay").map(a => a.getAttribute("href")));
    await page.close();
    assert.ok(replays.length > 0);
    // The notes are kept beside the log: the page robot wrote its page to standard error before
    // it connected, so they are notes of move 0.
    const notesFile = path.join(run, replays[0].replace(/\.html$/, ".notes"));
    assert.ok(fs.readFileSync(notesFile, "utf8").startsWith("0 <html><head><script>"), notesFile);
    for (const size of Object.values(sizes)) {
      const shown = await openPage(b.browser, path.join(run, replays[0]), size);
      await shown.page.waitForFunction(() => document.documentElement.dataset.ready === "1");
      const facts = await shown.page.evaluate(() => {
        window.tavrikReplay.goTo(0);
        return {
          ran: window.ran, title: document.title, planted: !!document.getElementById("planted"),
          output: document.getElementById("output").textContent,
          outputHeld: !document.getElementById("outputBox").hidden,
          outputLink: document.getElementById("outputLinkBox").hidden ? null : document.getElementById("outputLink").getAttribute("href"),
          notes: [...document.querySelectorAll("#notes li")].map(li => li.textContent),
          scrollWidth: document.documentElement.scrollWidth,
        };
      });
      assert.equal(facts.ran, undefined);
      assert.notEqual(facts.title, "ran");
      assert.equal(facts.planted, false);
      // The page links the page of what the robot printed, which shows it as text, rather than
      // holding it.
      assert.equal(facts.outputHeld, false);
      assert.equal(facts.output, "");
      assert.equal(facts.outputLink, path.basename(replays[0]).replace(/\.html$/, ".out.html"));
      assert.ok(fs.readFileSync(path.join(run, path.dirname(replays[0]), facts.outputLink), "utf8")
        .includes("&lt;script&gt;document.title = &quot;ran&quot;"));
      assert.ok(facts.notes.some(n => n.includes('<img src="x" onerror="window.ran = 2">')), facts.notes.join("|"));
      assert.ok(facts.scrollWidth <= size.width, facts.scrollWidth + " px wide");
      assert.deepEqual(shown.errors(), []);
      await shown.page.close();
    }
  } finally {
    await b.close();
  }
});
